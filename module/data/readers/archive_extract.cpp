#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "base/services/format.h"
#include "base/services/sys.h"
#include "base/services/zip.h"
#include "module/data/readers/archives.h"

namespace morvit::rd {

namespace {

void extract(const std::string& archive_path, const std::filesystem::path& folder) {
  const std::string out = folder.string();
  if (trenka::sys::ext_check(archive_path, ".7z")) {
    trenka::zip::extract_7zip(archive_path, out);
  } else if (trenka::sys::ext_check(archive_path, ".tar.gz")) {
    trenka::zip::extract_tgz(archive_path, out);
  } else if (trenka::sys::ext_check(archive_path, ".zip")) {
    trenka::zip::extract_zip(archive_path, out);
  } else {
    throw std::runtime_error(
        trenka::format("Archive '{:s}' is not a .7z, .tar.gz or .zip file", archive_path));
  }
}

// Removes the folder unless released: a failed extraction leaves nothing.
class folder_guard {
 public:
  explicit folder_guard(const std::filesystem::path& folder) : folder_(folder) {}
  ~folder_guard() {
    if (armed_) {
      std::error_code ec;
      std::filesystem::remove_all(folder_, ec);
    }
  }
  void release() { armed_ = false; }
  folder_guard(const folder_guard&) = delete;
  folder_guard& operator=(const folder_guard&) = delete;

 private:
  const std::filesystem::path& folder_;
  bool armed_ = true;
};

}  // namespace

archive_t::archive_t(std::string_view archive_path) : folder(archive_folder(archive_path)) {
  const std::string source(archive_path);
  // A folder left by a run that ended without clean-up is emptied first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder.parent_path());
  std::filesystem::create_directory(folder);
  folder_guard guard(folder);

  try {
    extract(source, folder);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      files.push_back(entry.path().string());
    }
  } catch (const std::exception& e) {
    // Extractor and file-system errors name no archive of their own.
    throw std::runtime_error(trenka::format("Could not extract '{:s}' into '{:s}': {:s}", source, folder.string(),
                                            e.what()));
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) throw std::runtime_error("No files has been extracted");
  guard.release();
}

const archive_t& open_archive(std::string_view archive_path) {
  if (!archives) throw std::logic_error("The archive registry does not exist: start the module first");
  std::string key = archive_key(archive_path);
  auto it = archives->find(key);
  if (it != archives->end()) return *it->second;
  auto record = std::make_unique<archive_t>(archive_path);
  return *archives->emplace(std::move(key), std::move(record)).first->second;
}

}  // namespace morvit::rd

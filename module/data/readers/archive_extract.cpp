#include <algorithm>
#include <iterator>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "base/services/format.h"
#include "base/services/sys.h"
#include "base/services/zip.h"
#include "module/data/readers/archives.h"
#include "module/data/readers/file_stamp.h"

namespace morvit::rd {

namespace {

// The extractor of an archive by its ending, and the sum of the sizes its
// entries declare.
struct archive_kind_t {
  std::string_view ending;
  void (*extract)(std::string_view archive, std::string_view folder);
  std::uint64_t (*declared_size)(std::string_view archive);
};

constexpr archive_kind_t archive_kinds[] = {
    {".7z", trenka::zip::extract_7zip, trenka::zip::declared_size_7zip},
    {".tar.gz", trenka::zip::extract_tgz, trenka::zip::declared_size_tgz},
    {".zip", trenka::zip::extract_zip, trenka::zip::declared_size_zip},
};

const archive_kind_t& kind_of(const std::string& archive_path) {
  for (const archive_kind_t& kind : archive_kinds) {
    if (trenka::sys::ext_check(archive_path, kind.ending)) return kind;
  }
  throw std::runtime_error(trenka::format("Archive '{:s}' is not a .7z, .tar.gz or .zip file", archive_path));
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

constexpr const char* kNothingExtracted = "No files has been extracted";
constexpr const char* kOnlyFolders = "No files has been extracted: the archive holds only folders";

// Files that desktops add to what they pack: the resource forks under a
// top-level __MACOSX and beside each file ("._x.csv"), and the folder settings
// of Finder and Explorer (.DS_Store, Thumbs.db, desktop.ini, in any letter case).
constexpr std::string_view kDesktopFiles[] = {"/.DS_Store", "/Thumbs.db", "/desktop.ini"};

bool desktop_metadata(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const std::filesystem::path relative = file.lexically_relative(folder);
  if (!relative.empty() && *relative.begin() == "__MACOSX") return true;
  if (file.filename().string().starts_with("._")) return true;
  return std::any_of(std::begin(kDesktopFiles), std::end(kDesktopFiles),
                     [&](std::string_view name) { return trenka::sys::ext_check(file, name); });
}

// The regular files below folder: those at the top level in name order, then
// the others in path order, so the first is the file an archive opens; a run
// zipped with its folders ("run 1/data/x.csv") opens its file. Desktop metadata
// comes after every other file, so it is opened only from an archive of nothing
// else. `folders` tells whether any folder was met.
std::vector<std::string> regular_files(const std::filesystem::path& folder, bool& folders) {
  std::vector<std::filesystem::path> top;
  std::vector<std::filesystem::path> deeper;
  using walk_t = std::filesystem::recursive_directory_iterator;
  for (auto it = walk_t(folder); it != walk_t(); ++it) {
    const std::filesystem::file_status st = it->symlink_status();
    if (std::filesystem::is_directory(st)) folders = true;
    if (!std::filesystem::is_regular_file(st)) continue;
    (it.depth() == 0 ? top : deeper).push_back(it->path());
  }
  std::sort(top.begin(), top.end());
  std::sort(deeper.begin(), deeper.end());
  std::vector<std::filesystem::path> ordered;
  ordered.reserve(top.size() + deeper.size());
  ordered.insert(ordered.end(), top.begin(), top.end());
  ordered.insert(ordered.end(), deeper.begin(), deeper.end());
  std::stable_partition(ordered.begin(), ordered.end(),
                        [&](const std::filesystem::path& p) { return !desktop_metadata(p, folder); });
  std::vector<std::string> files;
  files.reserve(ordered.size());
  for (const auto& p : ordered) files.push_back(p.string());
  return files;
}

}  // namespace

void check_room(std::string_view archive_path, std::uint64_t declared, const std::filesystem::path& cache,
                std::uint64_t available) {
  if (declared <= available) return;
  throw std::runtime_error(trenka::format(
      "Archive '{:s}' declares {:d} bytes of files, more than the {:d} bytes free in '{:s}': nothing was extracted",
      archive_path, declared, available, cache.string()));
}

archive_t::archive_t(std::string_view archive_path, std::uint64_t sequence_number)
    : folder(archive_folder(archive_path, sequence_number)), sequence(sequence_number) {
  const std::string source(archive_path);
  // Before extraction: an archive written during it counts as changed.
  std::error_code unstamped;
  stamp = file_stamp(source, unstamped);
  stamped = !unstamped;
  const archive_kind_t& kind = kind_of(source);
  // Extractor and file-system errors name no archive of their own.
  const auto named = [&](const std::exception& e) {
    return std::runtime_error(
        trenka::format("Could not extract '{:s}' into '{:s}': {:s}", source, folder.string(), e.what()));
  };
  // A folder left by a run that ended without clean-up is emptied first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder.parent_path());
  // What the entries declare must fit before anything is written; a disk that
  // fills anyway (sizes that lie, other writers) fails the extraction, and the
  // guard below removes what it wrote.
  std::uint64_t declared = 0;
  try {
    declared = kind.declared_size(source);
  } catch (const std::exception& e) {
    throw named(e);
  }
  check_room(source, declared, folder.parent_path(), std::filesystem::space(folder.parent_path()).available);
  std::filesystem::create_directory(folder);
  folder_guard guard(folder);

  bool folders = false;
  try {
    kind.extract(source, folder.string());
    files = regular_files(folder, folders);
  } catch (const std::exception& e) {
    throw named(e);
  }
  if (files.empty()) throw std::runtime_error(folders ? kOnlyFolders : kNothingExtracted);
  guard.release();
}

const archive_t& open_archive(std::string_view archive_path) {
  if (!archives) throw std::logic_error("The archive registry does not exist: start the module first");
  std::string key = archive_key(archive_path);
  auto it = archives->find(key);
  if (it == archives->end()) {
    auto record = std::make_unique<archive_t>(archive_path);
    return *archives->emplace(std::move(key), std::move(record)).first->second;
  }
  std::unique_ptr<archive_t>& registered = it->second;
  std::error_code unstamped;
  const file_stamp_t now = file_stamp(std::string(archive_path), unstamped);
  if (registered->stamped && !unstamped && now == registered->stamp) return *registered;
  // Written anew: extracted beside the earlier extraction, whose files stay.
  auto record = std::make_unique<archive_t>(archive_path, registered->sequence + 1);
  record->earlier = std::move(registered);
  registered = std::move(record);
  return *registered;
}

}  // namespace morvit::rd

/*
 * Keeps the registry of extracted archives and derives each archive's key and extraction folder
 * from its path. archive_folder is built from archive_key, so two spellings of one path get the
 * same key and, within one process, the same folder name. The destructor of a record removes its
 * folder. archive_of walks each registered record and its chain of earlier extractions.
 */
#include "module/data/readers/archives.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "base/services/format.h"
#include "base/services/hash.h"
#include "base/services/lasting.h"
#include "base/services/sys.h"

namespace morvit::rd {

std::unique_ptr<archive_map_t>& archives = trenka::lasting<std::unique_ptr<archive_map_t>>();

std::string archive_key(std::string_view archive_path) {
  const std::filesystem::path p{std::string(archive_path)};
  std::error_code ec;
  // When absolute() fails, the path as given is normalised instead, so a key is still returned,
  // though possibly a relative one.
  std::filesystem::path full = std::filesystem::absolute(p, ec);
  if (ec) full = p;
  // lexically_normal folds "." and ".." steps, e.g. "/d/./x.zip" and "/d/y/../x.zip" both give
  // "/d/x.zip".
  return full.lexically_normal().string();
}

namespace {

// The last component: the text after the last '\' or '/'.
std::string file_name(std::string_view archive_path) {
  // Either separator counts, so "C:\runs\a.zip" and "runs/a.zip" both give "a.zip"; a path with no
  // separator is returned whole.
  const auto cut = archive_path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? archive_path : archive_path.substr(cut + 1));
}

}  // namespace

std::filesystem::path archive_folder(std::string_view archive_path, std::uint64_t sequence) {
  std::string name = trenka::format("{:s}-{:016x}-{:d}", file_name(archive_path),
                                    trenka::fnv1a_64(archive_key(archive_path)), static_cast<long>(::getpid()));
  // Only later extractions get this suffix, e.g. "-1" for the sequence open_archive passes as the
  // registered one's plus one.
  if (sequence > 0) name += trenka::format("-{:d}", sequence);
  return trenka::sys::cache_path() / name;
}

archive_t::~archive_t() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(folder, ec);
}

const std::string* archive_of(std::string_view file) {
  if (!archives) return nullptr;
  const std::string wanted = std::string(file);
  for (const auto& [path, record] : *archives) {
    // Follows the earlier links, so files of replaced extractions still lead to their path.
    for (const archive_t* r = record.get(); r != nullptr; r = r->earlier.get()) {
      if (!r->files.empty() && r->files.front() == wanted) return &path;
    }
  }
  return nullptr;
}

}  // namespace morvit::rd

#pragma once
// File facts the base library needs beyond std::filesystem.
// query_file: stat of a path; `created` is the birth time where the file system
//   records one, but never later than the last modification, so that an entry
//   whose modification time was set back counts as that old.
// can_create_file_in: creates and removes a uniquely named file in a folder.
// error_text: the system's text for an errno value; empty when it has none.
// file_identity: which file a path (or an open descriptor) names and which
//   version of it: a file replaced by another of the same size and
//   modification time differs in its inode or its change time, which no one
//   can set back. One statx call; `error` is its errno when not ok.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ombrix::os {

struct file_info_t {
  bool ok = false;
  std::int64_t size = 0;
  std::int64_t created = 0;  // seconds since 1970
};

file_info_t query_file(const std::filesystem::path& path);

struct file_identity_t {
  bool ok = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // since 1970
  std::int64_t changed_ns = 0;   // since 1970
  bool regular = false;          // a regular file (links followed)
  int error = 0;

  auto operator<=>(const file_identity_t&) const = default;
};

file_identity_t file_identity(const std::filesystem::path& path);
file_identity_t file_identity(int fd);
// 0 on success, else the errno value of the failure.
int can_create_file_in(const std::filesystem::path& folder);
std::string error_text(int code);

}  // namespace ombrix::os

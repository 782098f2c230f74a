#pragma once
// Replacing a file whole. The new bytes go to a uniquely named sibling,
// "<name>.tmp-<pid>-<n>", which is flushed to disk and renamed over the file:
// a reader, a crash or a kill sees either the old file whole or the new one
// whole. The new file keeps the permission bits of the file it replaces.
//
// - A symbolic link is written through: the file it leads to is replaced and
//   the link stays.
// - A device or a pipe has nothing to replace and is written in place; a pipe
//   without a reader is refused (ENXIO) rather than waited for.
// - An existing file the caller may not write is refused (EACCES), although
//   its folder would allow the rename.
// - Siblings of that naming whose process is gone (a kill mid-write) are
//   removed before a new one is made.
//
// Not a lock: of two concurrent writers the last rename wins.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <string_view>

namespace ombrix::os {

// A file by device and inode.
using file_id_t = std::pair<std::uint64_t, std::uint64_t>;

class ReplacingFile {
 public:
  // Makes the sibling, or opens the device; error() tells when that failed.
  explicit ReplacingFile(const std::filesystem::path& path);
  // Abandons what was written unless commit succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The errno value of the first failure; 0 while there is none.
  int error() const noexcept { return error_; }
  // Appends bytes; false once anything has failed.
  bool write(std::string_view bytes);
  // Writes out, flushes to disk and renames over the file. 0, or the errno
  // value of the first failure, and then the file is as it was.
  int commit();
  // Removes the sibling; the file stays as it was.
  void abandon() noexcept;

  // The file that is replaced: the path with its links followed.
  const std::filesystem::path& target() const noexcept { return target_; }

 private:
  bool flush_buffer();

  std::filesystem::path target_;
  std::string temp_;  // empty when the target is written in place
  std::string buffer_;
  file_id_t file_;  // the sibling's
  int fd_ = -1;
  int error_ = 0;
  bool done_ = false;
};

// The whole of `bytes` as the new content of `path`. 0 on success, else the
// errno value of the step that failed (nothing is left behind).
int replace_file(const std::filesystem::path& path, std::string_view bytes);

// The file replace_file(path) writes, named one way whatever way `path` names
// it: the links of its last part followed (to where a missing file would be
// made), made absolute, its folders' links and dot parts resolved.
std::filesystem::path replaced_file(const std::filesystem::path& path);

// Removes the siblings "<name>.tmp-<pid>-<n>" of `path` (links followed) whose
// process is gone, and those with this process's id that it is not writing
// (left by an earlier process that had the same id). Those of other live
// processes stay.
void remove_stale_siblings(const std::filesystem::path& path);

}  // namespace ombrix::os

#pragma once
// Size, modification time, device and inode of a file: a file keeping all of
// them is taken as unchanged since it was last read; another file moved into
// its place has another inode.
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace morvit::rd {

struct file_stamp_t {
  std::uint64_t size = 0;
  std::filesystem::file_time_type time;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const file_stamp_t&) const = default;
  auto operator<=>(const file_stamp_t&) const = default;
};

// The stamp of the file at `path`; `ec` tells why there is none (a folder or
// another file that is no regular file has none either). One stat.
file_stamp_t file_stamp(const std::filesystem::path& path, std::error_code& ec);

// The stamp of the file a reader reads, taken with one stat: of the file at
// `path`, or of the file it holds open as `fd` (opened as `path`), whatever
// `path` names now. Throws trenka::exc::error_t "File '…' is not a regular
// file" or "Cannot read file '…': …" naming `path`.
file_stamp_t stamp_now(const std::filesystem::path& path);
file_stamp_t stamp_now(int fd, const std::filesystem::path& path);

// The file at `path` opened for reading, for a reader that holds it, and its
// stamp; -1 when it cannot be opened or is no regular file (a pipe is never
// waited for).
int open_held(const std::filesystem::path& path, file_stamp_t& stamp);

}  // namespace morvit::rd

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

// The stamp of the file at `path`; `ec` tells why there is none.
file_stamp_t file_stamp(const std::filesystem::path& path, std::error_code& ec);

}  // namespace morvit::rd

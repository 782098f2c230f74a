#include "module/data/readers/file_stamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "platform/os/file_system.h"

namespace morvit::rd {

namespace {

// The stamp of a file by its identity; `ec` tells why there is none: the
// stat's error, or not_supported for a file that is no regular file.
file_stamp_t stamp_of(const ombrix::os::file_identity_t& identity, std::error_code& ec) {
  if (!identity.ok) {
    ec.assign(identity.error, std::generic_category());
    return {};
  }
  if (!identity.regular) {
    ec = std::make_error_code(std::errc::not_supported);
    return {};
  }
  ec.clear();
  file_stamp_t stamp;
  stamp.size = static_cast<std::uint64_t>(identity.size);
  stamp.time = std::chrono::file_clock::from_sys(
      std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(identity.modified_ns)));
  stamp.device = identity.device;
  stamp.inode = identity.inode;
  return stamp;
}

file_stamp_t checked(const ombrix::os::file_identity_t& identity, const std::filesystem::path& path) {
  std::error_code ec;
  const file_stamp_t stamp = stamp_of(identity, ec);
  if (ec && identity.ok) {
    throw trenka::exc::error_t(trenka::format("File '{:s}' is not a regular file", path.string()));
  }
  if (ec) throw trenka::exc::error_t(trenka::format("Cannot read file '{:s}': {:s}", path.string(), ec.message()));
  return stamp;
}

}  // namespace

file_stamp_t file_stamp(const std::filesystem::path& path, std::error_code& ec) {
  return stamp_of(ombrix::os::file_identity(path), ec);
}

file_stamp_t stamp_now(const std::filesystem::path& path) {
  return checked(ombrix::os::file_identity(path), path);
}

file_stamp_t stamp_now(int fd, const std::filesystem::path& path) {
  return checked(ombrix::os::file_identity(fd), path);
}

int open_held(const std::filesystem::path& path, file_stamp_t& stamp) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  std::error_code ec;
  stamp = stamp_of(ombrix::os::file_identity(fd), ec);
  if (ec) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace morvit::rd

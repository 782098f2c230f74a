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

file_stamp_t stamp_of(const ombrix::os::file_identity_t& identity) {
  file_stamp_t stamp;
  stamp.size = static_cast<std::uint64_t>(identity.size);
  stamp.time = std::chrono::file_clock::from_sys(
      std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(identity.modified_ns)));
  stamp.device = identity.device;
  stamp.inode = identity.inode;
  return stamp;
}

file_stamp_t checked(const ombrix::os::file_identity_t& identity, const std::filesystem::path& path) {
  if (!identity.ok) {
    const std::error_code ec(identity.error, std::generic_category());
    throw trenka::exc::error_t(trenka::format("Cannot read file '{:s}': {:s}", path.string(), ec.message()));
  }
  if (!identity.regular) {
    throw trenka::exc::error_t(trenka::format("File '{:s}' is not a regular file", path.string()));
  }
  return stamp_of(identity);
}

}  // namespace

file_stamp_t file_stamp(const std::filesystem::path& path, std::error_code& ec) {
  const ombrix::os::file_identity_t identity = ombrix::os::file_identity(path);
  if (!identity.ok) {
    ec.assign(identity.error, std::generic_category());
    return {};
  }
  if (!identity.regular) {
    ec = std::make_error_code(std::errc::not_supported);
    return {};
  }
  ec.clear();
  return stamp_of(identity);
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
  const ombrix::os::file_identity_t identity = ombrix::os::file_identity(fd);
  if (!identity.ok || !identity.regular) {
    ::close(fd);
    return -1;
  }
  stamp = stamp_of(identity);
  return fd;
}

}  // namespace morvit::rd

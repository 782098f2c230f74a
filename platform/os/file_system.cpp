/*
 * Answers file questions with single system calls: statx for size, times and identity, mkstemp for
 * whether a folder takes new files, and strerror_r for error texts. query_file and identity_at
 * each fill a fresh struct and set ok only after statx succeeds, so a failed call leaves every
 * other field at its default.
 */
#include "platform/os/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ombrix::os {

file_info_t query_file(const std::filesystem::path& path) {
  file_info_t info;
  struct statx sx {};
  // Flags 0 follow a final symbolic link; a failed call returns the default info with ok false.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0) {
    return info;
  }
  info.ok = true;
  info.size = static_cast<std::int64_t>(sx.stx_size);
  std::int64_t mtime = sx.stx_mtime.tv_sec;
  // Some file systems report no birth time and leave STATX_BTIME out of the mask. Then mtime is
  // used. Example: btime 1000 and mtime 800 give created 800.
  info.created =
      (sx.stx_mask & STATX_BTIME) != 0 ? std::min<std::int64_t>(sx.stx_btime.tv_sec, mtime) : mtime;
  return info;
}

namespace {

file_identity_t identity_at(int dirfd, const char* path, int flags) {
  constexpr std::int64_t ns_per_second = 1000000000;
  file_identity_t identity;
  struct statx sx {};
  constexpr unsigned wanted = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
  if (statx(dirfd, path, flags, wanted, &sx) != 0) {
    identity.error = errno != 0 ? errno : EIO;
    return identity;
  }
  // statx may fill fewer fields than asked. Comparing two identities is only meaningful when all
  // five are present, so a partial answer counts as ENOTSUP.
  if ((sx.stx_mask & wanted) != wanted) {
    identity.error = ENOTSUP;
    return identity;
  }
  identity.ok = true;
  // Example: major 8 and minor 1 give 0x0000000800000001, so distinct (major, minor) pairs never
  // collide.
  identity.device = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  identity.inode = sx.stx_ino;
  identity.size = static_cast<std::int64_t>(sx.stx_size);
  identity.modified_ns = sx.stx_mtime.tv_sec * ns_per_second + sx.stx_mtime.tv_nsec;
  identity.changed_ns = sx.stx_ctime.tv_sec * ns_per_second + sx.stx_ctime.tv_nsec;
  identity.regular = S_ISREG(sx.stx_mode);
  return identity;
}

}  // namespace

file_identity_t file_identity(const std::filesystem::path& path) { return identity_at(AT_FDCWD, path.c_str(), 0); }

// An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, whatever its name
// points to now.
file_identity_t file_identity(int fd) { return identity_at(fd, "", AT_EMPTY_PATH); }

int can_create_file_in(const std::filesystem::path& folder) {
  // An empty folder means the current one. mkstemp replaces the trailing XXXXXX in place, so the
  // buffer must be writable.
  std::string pattern = (folder.empty() ? std::filesystem::path(".") : folder) / "XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return errno != 0 ? errno : EACCES;
  close(fd);
  unlink(pattern.c_str());
  return 0;
}

std::string error_text(int code) {
  char buf[512];
  // GNU strerror_r may return a static text instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  // glibc fills in "Unknown error N" for codes it has no text for; those are returned as empty.
  if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return {};
  return text;
}

}  // namespace ombrix::os

#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace ombrix::os {

namespace {
constexpr mode_t lock_file_mode = 0644;
}

FileLock::FileLock(const std::filesystem::path& lock_file) {
  fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, lock_file_mode);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  // Each open file description locks on its own, so two holders in one
  // process exclude each other as two processes do.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

FileLock::~FileLock() {
  // Closing the last descriptor of the description lets the lock go.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace ombrix::os

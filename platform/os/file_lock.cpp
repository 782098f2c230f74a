#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <thread>

namespace ombrix::os {

namespace {

constexpr mode_t lock_file_mode = 0644;
constexpr std::size_t max_pid_text = 24;

bool is_regular(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// The lock file, opened for writing when it may be, else for reading only
// (flock does not ask for more); a link is not followed and only a regular
// file is used. The descriptor, or -1 with `error` set.
int open_lock_file(const std::filesystem::path& lock_file, bool& writable, int& error) {
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, lock_file_mode);
  if (fd >= 0) {
    if (is_regular(fd)) {
      writable = true;
      return fd;
    }
    ::close(fd);
    error = ENOLCK;
    return -1;
  }
  error = errno;
  if (error == ELOOP) return -1;
  fd = ::open(lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;  // the read-write open's reason says more
  if (is_regular(fd)) {
    writable = false;
    error = 0;
    return fd;
  }
  ::close(fd);
  return -1;
}

// The process id the holder keeps in the lock file; 0 when there is none, or
// its process is gone (a holder that was killed leaves its id behind).
long holder_of(int fd) {
  char text[max_pid_text];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  if (n <= 0) return 0;
  long pid = 0;
  const char* end = text + n;
  const auto [stop, failure] = std::from_chars(text, end, pid);
  if (failure != std::errc() || pid <= 0 || (stop != end && *stop != '\n')) return 0;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return 0;
  return pid;
}

// Written whole before the old text is cut, so a waiter reads one id or none.
void mark_holder(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
    static_cast<void>(::ftruncate(fd, static_cast<off_t>(text.size())));
  }
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lock_file, const waiting_t& waiting) {
  fd_ = open_lock_file(lock_file, writable_, error_);
  if (fd_ < 0) return;
  // Each open file description locks on its own, so two holders in one
  // process exclude each other as two processes do.
  const auto start = std::chrono::steady_clock::now();
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      error_ = errno;
    } else if (waiting) {
      const auto waited = std::chrono::steady_clock::now() - start;
      if (!waiting(std::chrono::duration_cast<std::chrono::milliseconds>(waited), holder_of(fd_))) error_ = EINTR;
    }
    if (error_ != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    std::this_thread::sleep_for(poll_interval);
  }
  if (writable_) mark_holder(fd_);
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  if (writable_) static_cast<void>(::ftruncate(fd_, 0));
  // Closing the last descriptor of the description lets the lock go.
  ::close(fd_);
}

}  // namespace ombrix::os

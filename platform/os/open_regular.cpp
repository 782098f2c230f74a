/*
 * Opens a path read-only and without blocking, checks the opened descriptor with fstat, and hands
 * it to a stdio stream only if it is a regular file. Every failure closes the descriptor and sets
 * error.
 */
#include "platform/os/open_regular.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ombrix::os {

std::FILE* open_regular_file(const std::filesystem::path& path, int& error) {
  error = 0;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    error = not_regular_file;
    ::close(fd);
    return nullptr;
  }
  // Reads of a regular file never wait; the flag only mattered for the open.
  const int flags = ::fcntl(fd, F_GETFL);
  // If the flags cannot be read, the descriptor keeps O_NONBLOCK, which does not change reads of a
  // regular file.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // On success the stream owns the descriptor, and fclose releases it.
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    error = errno;
    ::close(fd);
  }
  return f;
}

}  // namespace ombrix::os

#pragma once
// An open C stream, closed when its owner goes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace fdrdeck {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

using File = std::unique_ptr<std::FILE, FileCloser>;

// A regular file opened for reading; null when it cannot be opened or is no
// regular file. Opened without blocking, so that a FIFO or a device never
// stalls the caller, and checked on the open descriptor, so that a file
// swapped for one after a check is refused too.
inline File open_file(const char* path, const char* mode) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) ::close(fd);
  return File(file);
}

}  // namespace fdrdeck

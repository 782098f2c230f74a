#include "platform/os/held_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/os/replace_file.h"

namespace ombrix::os {
namespace {

namespace fs = std::filesystem;

// A copy made by one process can be replaced or removed by another between
// the steps; each round starts again from what the path names then.
constexpr int max_rounds = 4;
constexpr std::size_t compare_chunk = 1 << 16;
// Answers of hold_existing besides errno values.
constexpr int make_anew = -1;

int take_lock(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Whether the descriptor is the file the path names now: not unlinked, not
// replaced by a rename.
bool still_named(int fd, const fs::path& path) {
  struct stat open_file {};
  struct stat named {};
  if (::fstat(fd, &open_file) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return open_file.st_nlink > 0 && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool same_bytes(int fd, std::string_view bytes) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || static_cast<std::size_t>(status.st_size) != bytes.size()) return false;
  std::array<char, compare_chunk> buffer;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t wanted = std::min(buffer.size(), bytes.size() - at);
    const ssize_t n = ::pread(fd, buffer.data(), wanted, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (std::memcmp(buffer.data(), bytes.data() + at, static_cast<std::size_t>(n)) != 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// 0 when the path already holds the bytes and is now held (the descriptor
// stays open for the life of the process); make_anew when it is missing,
// another file or was removed meanwhile; else an errno value.
int hold_existing(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A link in the copy's place would have the copy written through it.
    if (errno == ELOOP && ::unlink(path.c_str()) == 0) return make_anew;
    return errno == ENOENT ? make_anew : errno;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : EEXIST;
    ::close(fd);
    return error;
  }
  if (const int error = take_lock(fd, LOCK_SH); error != 0) {
    ::close(fd);
    return error;
  }
  if (!still_named(fd, path) || !same_bytes(fd, bytes)) {
    ::close(fd);
    return make_anew;
  }
  return 0;
}

// Removes a regular file unless a process holds it; true when it is gone.
bool remove_file_unless_held(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // gone, or no holder could open it either
  const bool held = take_lock(fd, LOCK_EX | LOCK_NB) != 0;
  // Unlinked under the lock: a holder that waited for it sees the file gone.
  if (!held) ::unlink(file.c_str());
  ::close(fd);
  return !held;
}

}  // namespace

int hold_copy(const fs::path& path, std::string_view bytes) {
  for (int round = 0; round < max_rounds; ++round) {
    const int held = hold_existing(path, bytes);
    if (held != make_anew) return held;
    if (const int error = replace_file(path, bytes); error != 0) return error;
  }
  return EAGAIN;
}

bool remove_unless_held(const fs::path& entry) {
  struct stat status {};
  if (::lstat(entry.c_str(), &status) != 0) return errno == ENOENT;
  if (S_ISREG(status.st_mode)) return remove_file_unless_held(entry);
  if (S_ISDIR(status.st_mode)) {
    DIR* dir = ::opendir(entry.c_str());
    if (dir == nullptr) return false;
    bool held = false;
    while (const dirent* item = ::readdir(dir)) {
      const std::string name = item->d_name;
      if (name == "." || name == "..") continue;
      const fs::path file = entry / name;
      struct stat inner {};
      if (::lstat(file.c_str(), &inner) != 0 || !S_ISREG(inner.st_mode)) continue;
      if (!remove_file_unless_held(file)) {
        held = true;
        break;
      }
    }
    ::closedir(dir);
    if (held) return false;
  }
  std::error_code ec;
  fs::remove_all(entry, ec);
  return !ec;
}

}  // namespace ombrix::os

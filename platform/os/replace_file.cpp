/*
 * Replaces a file by writing its new bytes to a sibling named "<target>.tmp-<pid>-<n>" and
 * renaming that sibling over the target, so readers see either the old file or the whole new one.
 * Links in the last part of the path are followed first, so the link's target is replaced. An
 * existing target that is not a regular file is written in place instead. Before each new sibling,
 * siblings left by dead processes are removed. The in_flight set keeps siblings this process is
 * still writing from being swept. ReplacingFile buffers writes, and commit flushes, syncs, renames
 * and syncs the folder. abandon, which the destructor calls if commit never ran, removes the
 * sibling.
 */
#include "platform/os/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ombrix::os {
namespace {

namespace fs = std::filesystem;

// Only a name clash (EEXIST) moves on to the next counter value; this caps those tries.
constexpr int max_name_attempts = 100;
constexpr int max_link_depth = 40;  // the kernel's own limit for a path
constexpr mode_t default_mode = 0666;  // narrowed by the umask
constexpr std::size_t buffer_size = 1 << 16;
constexpr std::string_view sibling_mark = ".tmp-";

// The counter is shared by the whole process, so two threads replacing the same target get
// different names.
std::atomic<unsigned> temp_counter{0};

// The siblings this process is writing now, by device and inode: one with
// this process's id that is not among them was left by an earlier process
// that had the same id. Making a sibling and sweeping this process's own
// names both hold the lock, so a sibling is never seen before it is listed.
struct in_flight_t {
  std::mutex mutex;
  std::set<file_id_t> files;
};

// A function-local static is created on first use, whatever the order of static initialisation.
in_flight_t& in_flight() {
  static in_flight_t state;
  return state;
}

file_id_t identity(const struct stat& status) { return {status.st_dev, status.st_ino}; }

void drop_in_flight(const file_id_t& file) {
  const std::lock_guard lock(in_flight().mutex);
  in_flight().files.erase(file);
}

// lstat makes sure a link or a folder that happens to carry a sibling's name is never removed.
void unlink_regular(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::unlink(path.c_str());
}

// A short write continues from where it stopped. EINTR is retried, and any other failure returns
// its errno.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// `path` with the links of its last part followed; 0 or ELOOP. A part that
// cannot be looked at ends the walk: opening it then says why.
int follow_links(fs::path path, fs::path& out) {
  // A relative link is resolved against the link's own folder. Example: /a/b pointing to c gives
  // /a/c. After 40 links the walk stops with ELOOP.
  for (int depth = 0; depth < max_link_depth; ++depth) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      out = std::move(path);
      return 0;
    }
    std::error_code ec;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) return ec.value();
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return ELOOP;
}

// The process id of a sibling name's tail "<pid>-<n>"; 0 when it is not one.
pid_t sibling_pid(std::string_view tail) {
  const auto dash = tail.find('-');
  // Example: "123-7" gives 123. "-7", "123-", "123" and "12a-7" give 0.
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == tail.size()) return 0;
  constexpr std::size_t max_pid_digits = 9;
  // At most 9 digits, so the sum below always fits in pid_t.
  if (dash > max_pid_digits) return 0;
  const auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
  if (!digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1))) return 0;
  pid_t pid = 0;
  for (const char c : tail.substr(0, dash)) pid = pid * 10 + (c - '0');
  return pid;
}

// Signal 0 only probes whether the process exists. EPERM means it exists but belongs to another
// user, so it counts as alive.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Names are only collected while the folder is read, and removed after closedir, so the listing
// never changes mid-read. A sibling of another process is removed only if that process is gone.
void remove_stale_siblings_of(const fs::path& target) {
  const std::string name = target.filename().string();
  const std::string prefix = name + std::string(sibling_mark);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<fs::path> others;
  std::vector<fs::path> own;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view found = entry->d_name;
    if (found.size() <= prefix.size() || found.substr(0, prefix.size()) != prefix) continue;
    const pid_t pid = sibling_pid(found.substr(prefix.size()));
    if (pid <= 0) continue;
    const fs::path path = folder / std::string(found);
    if (pid == self) {
      own.push_back(path);
    } else if (!process_alive(pid)) {
      others.push_back(path);
    }
  }
  ::closedir(dir);
  for (const auto& path : others) unlink_regular(path);
  if (own.empty()) return;
  // The lock is needed because a sibling of this process's own id is removed only when it is not
  // in the in-flight set. A name from this process that is not listed was left by an earlier
  // process with the same id.
  const std::lock_guard lock(in_flight().mutex);
  for (const auto& path : own) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || in_flight().files.count(identity(status)) != 0) continue;
    unlink_regular(path);
  }
}

// Syncs the folder that holds `path`, so the rename itself is on disk.
void sync_folder(const fs::path& path) {
  // Failures are ignored: the rename has already happened, and this only makes it durable.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

ReplacingFile::ReplacingFile(const fs::path& path) {
  error_ = follow_links(path, target_);
  if (error_ != 0) return;
  struct stat old {};
  const bool had_old = ::stat(target_.c_str(), &old) == 0;
  // A device or FIFO is written in place. temp_ stays empty, so commit skips fsync and rename for
  // it.
  if (had_old && !S_ISREG(old.st_mode)) {
    // A folder fails here with EISDIR.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return;
  }
  // rename needs write permission only on the folder. This check keeps a target the caller may not
  // write from being replaced anyway.
  if (had_old && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    error_ = errno;
    return;
  }
  // The sweep takes the in-flight mutex itself, and that mutex is not recursive, so the sweep must
  // run before the lock below.
  remove_stale_siblings_of(target_);
  const std::lock_guard lock(in_flight().mutex);
  for (int attempt = 0; attempt < max_name_attempts && fd_ < 0; ++attempt) {
    temp_ = target_.string() + std::string(sibling_mark) + std::to_string(::getpid()) + "-" +
            std::to_string(temp_counter.fetch_add(1));
    // O_EXCL never opens an existing file, so a clash gives EEXIST and the next counter value is
    // tried.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, default_mode);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = errno;
    temp_.clear();
    return;
  }
  struct stat made {};
  if (::fstat(fd_, &made) != 0) {
    error_ = errno;
    ::close(fd_);
    ::unlink(temp_.c_str());
    fd_ = -1;
    temp_.clear();
    return;
  }
  file_ = identity(made);
  // The sibling is listed while the lock is still held, so a sweep never sees it unlisted.
  in_flight().files.insert(file_);
  // The old permission bits, special bits included, are copied to the new file. If that fails,
  // commit abandons the sibling.
  if (had_old && ::fchmod(fd_, old.st_mode & 07777) != 0) error_ = errno;
}

ReplacingFile::~ReplacingFile() {
  if (!done_) abandon();
}

// The buffer is emptied even after an error, so nothing is written twice.
bool ReplacingFile::flush_buffer() {
  if (error_ == 0 && !buffer_.empty()) error_ = write_all(fd_, buffer_);
  buffer_.clear();
  return error_ == 0;
}

bool ReplacingFile::write(std::string_view bytes) {
  if (error_ != 0 || done_ || fd_ < 0) return false;
  // Example: with 60000 bytes buffered, a write of 10000 reaches 65536 or more. The 60000 are
  // flushed first, then the 10000 are buffered. A write of 65536 or more goes straight out after
  // the flush, which keeps bytes in order.
  if (buffer_.size() + bytes.size() < buffer_size) {
    buffer_.append(bytes);
    return true;
  }
  if (!flush_buffer()) return false;
  if (bytes.size() < buffer_size) {
    buffer_.append(bytes);
    return true;
  }
  error_ = write_all(fd_, bytes);
  return error_ == 0;
}

int ReplacingFile::commit() {
  // A second commit returns the first result unchanged.
  if (done_) return error_;
  if (fd_ >= 0) {
    flush_buffer();
    // The data reaches disk before the name points to it. Otherwise a crash could leave the target
    // naming an incomplete file.
    if (error_ == 0 && !temp_.empty() && ::fsync(fd_) != 0) error_ = errno;
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  if (error_ == 0 && !temp_.empty()) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      error_ = errno;
    } else {
      drop_in_flight(file_);
      temp_.clear();
      sync_folder(target_);
    }
  }
  // Any failure removes the sibling, and the target keeps its old contents.
  if (error_ != 0) abandon();
  done_ = true;
  return error_;
}

void ReplacingFile::abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    drop_in_flight(file_);
    temp_.clear();
  }
  // A commit after this reports that nothing was written.
  if (!done_ && error_ == 0) error_ = ECANCELED;
  done_ = true;
}

int replace_file(const fs::path& path, std::string_view bytes) {
  ReplacingFile file(path);
  // The result of write is not checked because commit returns the same error_.
  file.write(bytes);
  return file.commit();
}

fs::path replaced_file(const fs::path& path) {
  fs::path target;
  // If the links cannot be followed, the path as given is used.
  if (follow_links(path, target) != 0) target = path;
  std::error_code ec;
  const fs::path absolute = fs::absolute(target, ec);
  if (ec) return target;
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  // weakly_canonical also resolves links in the folders. When it fails, the absolute path is only
  // tidied lexically.
  return ec ? absolute.lexically_normal() : resolved;
}

void remove_stale_siblings(const fs::path& path) {
  fs::path target;
  // When the links cannot be followed, no siblings are removed.
  if (follow_links(path, target) == 0) remove_stale_siblings_of(target);
}

}  // namespace ombrix::os

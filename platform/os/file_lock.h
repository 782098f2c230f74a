#pragma once
// An advisory lock between processes (and between holders in one process),
// taken on a lock file that is made when missing and never removed: removing
// it would let two holders lock two different files. Held until the object
// goes. Only holders that take the same lock file are held back; nothing
// stops a writer that does not ask for it.
//
// - A lock file that cannot be opened for writing (read-only, another user's)
//   is opened for reading only and locked all the same. One that is a
//   symbolic link is not followed, and one that is not a regular file (a
//   folder, a FIFO) is not used: then nothing is held.
// - A holder that could open it for writing keeps its process id in it while
//   it holds it, so that those who wait can name it.
// - The wait polls: it never blocks in the kernel, so the one waiting can
//   give up between two tries.
#include <chrono>
#include <filesystem>
#include <functional>

namespace ombrix::os {

class FileLock {
 public:
  // Called about every `poll_interval` while another holds the lock, with the
  // time waited so far and the holder's process id (0 when it is not known);
  // false gives the wait up.
  using waiting_t = std::function<bool(std::chrono::milliseconds waited, long holder)>;

  static constexpr std::chrono::milliseconds poll_interval{50};

  // Opens (or makes) `lock_file` and waits for the lock, until it is had or
  // `waiting` gives up; error() tells when the file could not be opened or
  // locked, or the wait was given up (EINTR), and then nothing is held.
  explicit FileLock(const std::filesystem::path& lock_file, const waiting_t& waiting = {});
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // The errno value of the failure; 0 while the lock is held.
  int error() const noexcept { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool writable_ = false;
};

}  // namespace ombrix::os

#pragma once
// An advisory lock between processes (and between holders in one process),
// taken on a lock file that is made when missing and never removed: removing
// it would let two holders lock two different files. Waits until the lock is
// free; held until the object goes. Only holders that take the same lock file
// are held back; nothing stops a writer that does not ask for it.
#include <filesystem>

namespace ombrix::os {

class FileLock {
 public:
  // Opens (or makes) `lock_file` and waits for the lock; error() tells when
  // the file could not be opened or locked, and then nothing is held.
  explicit FileLock(const std::filesystem::path& lock_file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // The errno value of the failure; 0 while the lock is held.
  int error() const noexcept { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace ombrix::os

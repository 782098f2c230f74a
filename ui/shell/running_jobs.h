#pragma once
// The count of Python jobs still running, raised when a job starts and lowered
// when it ends (any thread). Shut-down waits on it before the interpreter is
// finalised. It belongs to the status bar, whose spinner shows it.
#include <atomic>
#include <cstdint>

namespace selkar {

class Status {
 public:
  static inline std::atomic<std::int32_t> running_jobs{0};
};

}  // namespace selkar

#pragma once
// Waiting for the tag table: for its lock between processes, and for the
// other threads of this process that use it.
//
// A thread in the table holds what it held before it came, the interpreter
// lock too: letting that go inside the table would let in another thread
// that then waits for the table with the interpreter lock held. So
// - a thread that finds the table taken by another thread of the process
//   waits for it with the interpreter lock let go (`released`);
// - the wait for another process polls, asks `interrupted` between two tries
//   and gives up with exc::interrupt_t when a signal asks it to;
// - after `notice_after` of waiting it says so once, in the log and through
//   `notice`.
// The Python module sets the hooks. Without them a wait goes on until the
// lock is had, and is told in the log only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace ombrix::os {
class FileLock;
}

namespace trenka::tag {

struct wait_hooks_t {
  // Runs a step that blocks, with the interpreter lock let go when the
  // thread holds it.
  std::function<void(const std::function<void()>& step)> released;
  // True when a signal asks the waiting thread to stop.
  std::function<bool()> interrupted;
  // Shows a line to the user at once.
  std::function<void(std::string_view line)> notice;
};

// Replaces the hooks; empty ones are not called.
void set_wait_hooks(wait_hooks_t hooks);

namespace wait {

inline constexpr std::chrono::seconds notice_after{2};

// `mutex`, taken: a thread that finds it held waits with the interpreter
// lock let go.
std::unique_lock<std::mutex> serial(std::mutex& mutex);

// The lock between processes for `table`: the file "<file>.lock" beside the
// file the table is written to, the same whichever way (a link, a relative
// path) `table` names it. Null, said once in the log, when no lock can be
// had: texts are then numbered without it. Throws exc::interrupt_t when a
// signal stops the wait.
std::unique_ptr<ombrix::os::FileLock> take_lock(const std::filesystem::path& table);

}  // namespace wait
}  // namespace trenka::tag

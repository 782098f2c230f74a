/*
 * Waits for the tag table's two locks: the mutex within the process through serial, and the lock
 * file shared between processes through take_lock. Hooks set by set_wait_hooks are copied when a
 * wait begins. They let a caller run the blocking step inside its own callback (released), hear of
 * a long wait (notice), and stop it (interrupted).
 */
#include "base/services/tag_wait.h"

#include <string>
#include <utility>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "platform/os/file_lock.h"
#include "platform/os/file_system.h"
#include "platform/os/replace_file.h"

namespace fs = std::filesystem;

namespace trenka::tag {

namespace {

struct hooks_state_t {
  // Guards hooks only.
  std::mutex mutex;
  wait_hooks_t hooks;
};

hooks_state_t& hooks_state() {
  static auto& s = lasting<hooks_state_t>();
  return s;
}

// A copy, taken when a wait begins only.
wait_hooks_t hooks() {
  auto& s = hooks_state();
  const std::lock_guard lock(s.mutex);
  return s.hooks;
}

std::string waiting_line(const fs::path& table, long holder) {
  std::string line = trenka::format("Waiting for the tag table '{:s}'", table.string());
  // The holder's process id is shown only when it is positive.
  if (holder > 0) line += trenka::format(" (held by process {:d})", holder);
  return line;
}

}  // namespace

void set_wait_hooks(wait_hooks_t hooks) {
  auto& s = hooks_state();
  const std::lock_guard lock(s.mutex);
  s.hooks = std::move(hooks);
}

namespace wait {

std::unique_lock<std::mutex> serial(std::mutex& mutex) {
  // Tried first, so an uncontended mutex calls no hook.
  std::unique_lock lock(mutex, std::try_to_lock);
  if (lock.owns_lock()) return lock;
  const wait_hooks_t h = hooks();
  if (h.released) {
    // The returned lock owns the mutex only if released calls the callback it is given.
    h.released([&] { lock.lock(); });
  } else {
    lock.lock();
  }
  return lock;
}

std::unique_ptr<ombrix::os::FileLock> take_lock(const fs::path& table) {
  // The lock file's name is replaced_file(table) with ".lock" appended.
  fs::path lock_file = ombrix::os::replaced_file(table);
  lock_file += ".lock";
  const wait_hooks_t h = hooks();
  bool told = false;
  bool stopped = false;
  // FileLock calls this during the wait with the time waited and the holder; returning false stops
  // the wait. The warning is given once, after notice_after. Because the lambda is noexcept, any
  // exception from the log or the hooks is swallowed.
  const auto waiting = [&](std::chrono::milliseconds waited, long holder) noexcept {
    try {
      if (!told && waited >= notice_after) {
        told = true;
        const std::string line = waiting_line(table, holder);
        log::write(log::warn, line);
        if (h.notice) h.notice(line);
      }
      stopped = h.interrupted && h.interrupted();
    } catch (...) {
    }
    return !stopped;
  };
  auto lock = std::make_unique<ombrix::os::FileLock>(lock_file, waiting);
  // Checked before error(): an interrupted wait throws, and the lock object is freed, so nothing
  // stays held.
  if (stopped) throw exc::interrupt_t{};
  if (lock->error() == 0) return lock;
  // Any other failure warns once per table and returns null, so numbering goes on without the
  // lock.
  log::write_once(log::warn,
                  trenka::format("The tag table {:s} is numbered without its lock file {:s}: {:s}", table.string(),
                                 lock_file.string(), ombrix::os::error_text(lock->error())),
                  table.string());
  return nullptr;
}

}  // namespace wait
}  // namespace trenka::tag

#include "ui/shell/tasks.h"

#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "base/services/spinlock.h"
#include "ui/shell/trace.h"

namespace selkar::tasks {

namespace {

struct entry_t {
  task_t task;
  bool held = false;  // the close of the window waits for it
};

// Built at library load, never destroyed before unload.
struct queue_t {
  trenka::spinlock::spinlock_t lock;
  std::vector<entry_t> tasks;
};

// Held tasks not yet run; main thread only, like everything that changes it:
// the drain, hold_queued, and pushes made by a held task while it runs.
std::size_t held_left = 0;
// True while the main thread runs a held task: what it pushes is held too.
thread_local bool running_held = false;

queue_t& queue() {
  static queue_t q;
  return q;
}

// Puts batch[from..] back at the front of the queue, in order.
void put_back(queue_t& q, std::vector<entry_t>& batch, std::size_t from) {
  std::lock_guard<trenka::spinlock::spinlock_t> held(q.lock);
  q.tasks.insert(q.tasks.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(from)),
                 std::make_move_iterator(batch.end()));
}

// Runs the tasks queued so far, in order, asking `more()` after each one
// whether the next may run too; the ones left go back to the queue.
template <typename More>
void run_batch(More&& more) {
  queue_t& q = queue();
  std::vector<entry_t> batch;
  {
    std::lock_guard<trenka::spinlock::spinlock_t> held(q.lock);
    batch.swap(q.tasks);
  }
  std::size_t next = 0;
  try {
    while (next < batch.size()) {
      entry_t entry = std::move(batch[next]);
      ++next;
      // Counted as run before it runs: a task that throws is spent too.
      if (entry.held) --held_left;
      running_held = entry.held;
      entry.task();
      running_held = false;
      if (next < batch.size() && !more()) break;
    }
  } catch (...) {
    running_held = false;
    // The thrown task is spent; the rest run first at the next drain.
    put_back(q, batch, next);
    throw;
  }
  if (next < batch.size()) put_back(q, batch, next);
}

}  // namespace

void push(const task_t& task) {
  trace_t trace("push");
  queue_t& q = queue();
  std::lock_guard<trenka::spinlock::spinlock_t> held(q.lock);
  q.tasks.push_back({task, running_held});
  if (running_held) ++held_left;
}

void drain() {
  run_batch([] { return true; });
}

void drain(std::chrono::nanoseconds budget, const now_t& now) {
  const auto read = [&] { return now ? now() : std::chrono::steady_clock::now(); };
  const auto start = read();
  run_batch([&] { return read() - start < budget; });
}

std::size_t pending() {
  queue_t& q = queue();
  std::lock_guard<trenka::spinlock::spinlock_t> held(q.lock);
  return q.tasks.size();
}

std::size_t hold_queued() {
  queue_t& q = queue();
  std::lock_guard<trenka::spinlock::spinlock_t> lock(q.lock);
  for (entry_t& entry : q.tasks) {
    if (!entry.held) {
      entry.held = true;
      ++held_left;
    }
  }
  return held_left;
}

std::size_t held() { return held_left; }

}  // namespace selkar::tasks

#include "ui/shell/tasks.h"

#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "base/services/spinlock.h"
#include "ui/shell/trace.h"

namespace selkar::tasks {

namespace {

// Built at library load, never destroyed before unload.
struct queue_t {
  trenka::spinlock::spinlock_t lock;
  std::vector<task_t> tasks;
};

queue_t& queue() {
  static queue_t q;
  return q;
}

// Puts batch[from..] back at the front of the queue, in order.
void put_back(queue_t& q, std::vector<task_t>& batch, std::size_t from) {
  std::lock_guard<trenka::spinlock::spinlock_t> held(q.lock);
  q.tasks.insert(q.tasks.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(from)),
                 std::make_move_iterator(batch.end()));
}

// Runs the tasks queued so far, in order, asking `more()` after each one
// whether the next may run too; the ones left go back to the queue.
template <typename More>
void run_batch(More&& more) {
  queue_t& q = queue();
  std::vector<task_t> batch;
  {
    std::lock_guard<trenka::spinlock::spinlock_t> held(q.lock);
    batch.swap(q.tasks);
  }
  std::size_t next = 0;
  try {
    while (next < batch.size()) {
      task_t task = std::move(batch[next]);
      ++next;
      task();
      if (next < batch.size() && !more()) break;
    }
  } catch (...) {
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
  q.tasks.push_back(task);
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

}  // namespace selkar::tasks

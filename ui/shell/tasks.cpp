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

}  // namespace

void push(const task_t& task) {
  trace_t trace("push");
  queue_t& q = queue();
  std::lock_guard<trenka::spinlock::spinlock_t> held(q.lock);
  q.tasks.push_back(task);
}

void drain() {
  queue_t& q = queue();
  std::vector<task_t> batch;
  {
    std::lock_guard<trenka::spinlock::spinlock_t> held(q.lock);
    batch.swap(q.tasks);
  }
  std::size_t next = 0;
  try {
    for (; next < batch.size(); ++next) {
      task_t task = std::move(batch[next]);
      task();
    }
  } catch (...) {
    // The thrown task is spent; the rest run first at the next drain.
    std::lock_guard<trenka::spinlock::spinlock_t> held(q.lock);
    q.tasks.insert(q.tasks.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(next) + 1),
                   std::make_move_iterator(batch.end()));
    throw;
  }
}

std::size_t pending() {
  queue_t& q = queue();
  std::lock_guard<trenka::spinlock::spinlock_t> held(q.lock);
  return q.tasks.size();
}

}  // namespace selkar::tasks

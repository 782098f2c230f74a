/*
 * Runs a caller's work on threads kept in one process-wide pool. helpers_t::start posts `count`
 * queue entries that all point at one shared helper_runs_t, and each pool thread that takes an
 * entry runs its work unless the run is closed. finish closes the run and waits until `running`
 * drops to zero, so any entries still queued are used up without doing the work.
 */
#include "module/data/readers/helpers.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/services/sys.h"

namespace morvit::rd {

struct helper_runs_t {
  std::mutex mutex;
  std::condition_variable ended;
  bool closed = false;
  std::size_t running = 0;
  std::function<void()> work;
  std::string thread_name;
};

namespace {

class pool_t {
 public:
  void post(const std::shared_ptr<helper_runs_t>& runs, std::size_t count) {
    // hardware_concurrency may report 0, so the pool always allows at least one thread.
    const std::size_t most = std::max(1u, std::thread::hardware_concurrency());
    {
      const std::lock_guard lock(mutex_);
      queue_.insert(queue_.end(), count, runs);
      try {
        // Threads are made only for queued entries that no idle or starting thread will take: with
        // 3 queued, 1 idle and 0 starting, up to 2 more are made, capped by `most`.
        while (idle_ + starting_ < queue_.size() && threads_ < most) {
          std::thread([this] { serve(); }).detach();
          ++threads_;
          ++starting_;
        }
      } catch (const std::system_error&) {
        // fewer helpers: the caller does the work left
      }
    }
    for (std::size_t i = 0; i < count; ++i) wake_.notify_one();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    --starting_;
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      std::shared_ptr<helper_runs_t> runs = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run(*runs);
      // The reference is dropped before relocking, so a run whose helpers_t has already finished
      // is freed outside the pool's lock.
      runs.reset();
      lock.lock();
    }
  }

  static void run(helper_runs_t& runs) {
    {
      const std::lock_guard lock(runs.mutex);
      // A closed run spends its queue entry without work; this is how unstarted runs never start.
      if (runs.closed) return;
      ++runs.running;
    }
    trenka::sys::set_thread_name(runs.thread_name);
    runs.work();
    const std::lock_guard lock(runs.mutex);
    if (--runs.running == 0) runs.ended.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<helper_runs_t>> queue_;
  std::size_t idle_ = 0;
  std::size_t threads_ = 0;
  std::size_t starting_ = 0;  // threads made that have not yet looked for work
};

std::atomic<pool_t*> the_pool{nullptr};

// Kept for the life of the process; a forked child has none of the parent's
// threads and starts a pool of its own.
pool_t& pool() {
  static std::once_flag once;
  std::call_once(once, [] {
    the_pool = new pool_t;
    // In a forked child the copied pool's counts name threads the child does not have, so it gets
    // an empty pool.
    pthread_atfork(nullptr, nullptr, [] { the_pool = new pool_t; });
  });
  return *the_pool.load();
}

}  // namespace

helpers_t::~helpers_t() { finish(); }

void helpers_t::start(std::size_t count, std::function<void()> work, std::string thread_name) {
  // A zero count, or a second start, does nothing.
  if (count == 0 || runs_) return;
  runs_ = std::make_shared<helper_runs_t>();
  runs_->work = std::move(work);
  runs_->thread_name = std::move(thread_name);
  pool().post(runs_, count);
}

void helpers_t::finish() {
  if (!runs_) return;
  {
    std::unique_lock lock(runs_->mutex);
    runs_->closed = true;
    runs_->ended.wait(lock, [this] { return runs_->running == 0; });
    runs_->work = nullptr;
  }
  runs_.reset();
}

}  // namespace morvit::rd

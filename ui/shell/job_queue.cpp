/*
 * Runs pushed jobs one at a time on a detached worker thread that shares state_t with the queue
 * through a shared_ptr. push appends under the mutex and starts a worker only when none is
 * flagged. The worker pops each job under the lock, runs its body and then its done outside the
 * lock, and clears the flag and leaves when it finds the queue empty. drop_pending takes the
 * pending jobs out under the lock and runs their done on the caller's thread.
 */
#include "ui/shell/job_queue.h"

#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "base/services/log.h"

namespace selkar {

struct job_queue_t::state_t {
  mutable std::mutex mutex;
  std::deque<job_t> jobs;
  bool worker = false;   // a worker thread drains the queue
  bool running = false;  // it runs a job now
};

namespace {

// A job's body or done never ends the worker.
void run_guarded(const std::function<void()>& part) {
  if (!part) return;
  try {
    part();
  } catch (const std::exception& e) {
    trenka::log::write_format(trenka::log::error, "Error in a queued job: {:s}", e.what());
  } catch (...) {
    trenka::log::write(trenka::log::error, "Unknown error in a queued job");
  }
}

}  // namespace

job_queue_t::job_queue_t() : state_(std::make_shared<state_t>()) {}

void job_queue_t::push(job_t job) {
  std::lock_guard lock(state_->mutex);
  state_->jobs.push_back(std::move(job));
  if (state_->worker) return;
  try {
    // The lambda holds its own copy of the shared_ptr, which keeps the state alive after the queue
    // object is gone.
    std::thread([state = state_] {
      for (;;) {
        job_t next;
        {
          std::lock_guard held(state->mutex);
          if (state->jobs.empty()) {
            state->worker = false;
            return;
          }
          next = std::move(state->jobs.front());
          state->jobs.pop_front();
          state->running = true;
        }
        run_guarded(next.body);
        {
          std::lock_guard held(state->mutex);
          state->running = false;
        }
        run_guarded(next.done);
      }
    }).detach();
  } catch (...) {
    // A failed start leaves the flag clear and the job unqueued.
    state_->jobs.pop_back();
    throw;
  }
  state_->worker = true;
}

std::size_t job_queue_t::drop_pending() {
  std::deque<job_t> dropped;
  {
    std::lock_guard lock(state_->mutex);
    dropped.swap(state_->jobs);
  }
  for (const job_t& job : dropped) run_guarded(job.done);
  return dropped.size();
}

std::size_t job_queue_t::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->jobs.size() + (state_->running ? 1 : 0);
}

}  // namespace selkar

#pragma once
// The queue of user jobs (typed lines, editor runs, tree and menu statements,
// dropped files): they run one at a time, each to its end, in the order they
// were pushed, as a user reads lines typed one after the other as a program.
//
//   push -> queue -> worker: body, then done -> next job ... -> queue empty: worker ends
//   drop_pending -> done of every job not yet started (its body never runs)
//
// One worker thread drains the queue. It starts with the first job pushed
// while none is there and ends once the queue is empty; it shares the queue's
// state, so the queue object may go away before the worker does.
#include <cstddef>
#include <functional>
#include <memory>

namespace selkar {

class job_queue_t {
 public:
  struct job_t {
    std::function<void()> body;
    // Runs once the body ended, or instead of it when the job is dropped.
    std::function<void()> done;
  };

  job_queue_t();

  // Queues a job behind the others. When no worker thread can be started the
  // std::system_error of std::thread reaches the caller and the job is not queued.
  void push(job_t job);
  // Removes the jobs not yet started, runs their `done` and returns how many
  // there were. The running job goes on.
  std::size_t drop_pending();
  // Jobs queued or running.
  std::size_t size() const;

 private:
  struct state_t;
  std::shared_ptr<state_t> state_;
};

}  // namespace selkar

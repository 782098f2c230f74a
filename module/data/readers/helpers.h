#pragma once
// Threads kept for the life of the process that help a calling thread with its
// work, so that a load starts no threads of its own. A run that has not
// started when its caller finishes never starts: the caller does whatever work
// no helper has taken, so it never waits for a thread to be scheduled.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace morvit::rd {

struct helper_runs_t;

class helpers_t {
 public:
  helpers_t() = default;
  ~helpers_t();
  helpers_t(const helpers_t&) = delete;
  helpers_t& operator=(const helpers_t&) = delete;

  // Runs work on up to `count` kept threads at once, each named thread_name
  // while it runs it; work must not throw. Once per helpers_t.
  void start(std::size_t count, std::function<void()> work, std::string thread_name);
  // Waits for the runs that have started to end; the others never start.
  void finish();

 private:
  std::shared_ptr<helper_runs_t> runs_;
};

}  // namespace morvit::rd

#pragma once
// A scope timer: on destruction writes "Executed '<name>' in N.NN sec" at
// severity debug. The viewed names must outlive the timer.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace trenka::utc {

class Timer {
 public:
  explicit Timer(std::string_view name);
  Timer(std::string_view name, std::string_view second_name);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // The message for an elapsed time in nanoseconds.
  static std::string message(std::string_view name, std::string_view second_name,
                             std::int64_t elapsed_ns);

 private:
  std::string_view name_;
  std::string_view second_name_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace trenka::utc

/*
 * Measures how long a scope runs, on the steady clock from construction to destruction, and logs
 * the time at debug severity through the static message, which can also be called on its own with
 * any nanosecond count.
 */
#include "base/services/timer.h"

#include "base/services/format.h"
#include "base/services/log.h"

namespace trenka::utc {
namespace {
constexpr std::int64_t ns_per_ms = 1'000'000;
constexpr double seconds_per_ms = 0.001;
}  // namespace

// An empty second name is what message takes as absent, so only the single-name form is printed.
Timer::Timer(std::string_view name) : Timer(name, {}) {}

Timer::Timer(std::string_view name, std::string_view second_name)
    : name_(name), second_name_(second_name), start_(std::chrono::steady_clock::now()) {}

Timer::~Timer() {
  // Any exception from logging or formatting is swallowed, so a throw can never leave the
  // destructor, for example while the stack is unwinding.
  try {
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - start_);
    log::write(log::debug, message(name_, second_name_, elapsed.count()));
  } catch (...) {
  }
}

std::string Timer::message(std::string_view name, std::string_view second_name,
                           std::int64_t elapsed_ns) {
  // Milliseconds are truncated before the division: 1234.9 ms gives 1.23.
  double seconds = static_cast<double>(elapsed_ns / ns_per_ms) * seconds_per_ms;
  if (!second_name.empty()) {
    return fmt_ns::format("Executed '{}'.'{}' in {:.2f} sec", name, second_name, seconds);
  }
  return fmt_ns::format("Executed '{}' in {:.2f} sec", name, seconds);
}

}  // namespace trenka::utc

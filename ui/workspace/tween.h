#pragma once
// One animated measure of the data workspace's layout: it eases from where it
// was towards a new target over 350 ms.
#include <cstdint>

namespace selkar::tb4 {

inline constexpr std::int64_t tween_ms = 350;

struct tween_t {
  float value = 0.0f;
  float start = 0.0f;
  float target = 0.0f;
  std::int64_t elapsed = 0;

  // A target other than the current one restarts from the current value; an
  // equal one changes nothing.
  void set_target(float x);
  // Adds d milliseconds and evaluates the curve.
  void advance(std::int64_t d);
  // Value, start and target at x, finished (no animation).
  void jump(float x);
  bool moving() const { return elapsed <= tween_ms; }
};

}  // namespace selkar::tb4

#pragma once
// The easing curves of the window's animations: cubic Beziers from (0, 0) to
// (1, 1), each held as a table of its x at t = 0, 0.05, ..., 1 plus its two
// control points, solved for x by a table start and Newton steps (bisection
// where the curve is too flat). `ease` is the widgets' curve through (0.65, 0)
// and (0.35, 1).
#include <array>
#include <cstdint>

namespace selkar::widgets {

inline constexpr int bezier_steps = 20;

struct bezier_t {
  std::array<float, bezier_steps + 1> xs{};
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
};

// Bezier coordinate with end points 0 and 1 and control points a, b.
constexpr float bezier_coordinate(float t, float a, float b) {
  const float u = 1.0f - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

constexpr bezier_t make_bezier(float x1, float y1, float x2, float y2) {
  bezier_t curve{{}, x1, y1, x2, y2};
  for (int i = 0; i <= bezier_steps; ++i) curve.xs[i] = bezier_coordinate(static_cast<float>(i) / bezier_steps, x1, x2);
  return curve;
}

// The curve's y where its x is t (t clamped to 0..1).
float ease(const bezier_t& curve, float t);
float ease(float t);

// from at elapsed <= 0, to at elapsed >= duration, eased in between.
float tween(const bezier_t& curve, float from, float to, std::int64_t duration_ms, std::int64_t elapsed_ms);
float tween(float from, float to, std::int64_t duration_ms, std::int64_t elapsed_ms);

// An animated value: `value` follows from -> to as `elapsed` grows.
struct tween_t {
  float value = 0.0f;
  float from = 0.0f;
  float to = 0.0f;
  std::int64_t elapsed = 0;

  // value = from = to = at, finished.
  void set(float at);
  // Starts over from the current value towards `target`.
  void restart(float target);
  // Adds the frame time and evaluates the curve.
  float advance(const bezier_t& curve, std::int64_t duration_ms, std::int64_t frame_ms);
  bool running(std::int64_t duration_ms) const { return elapsed < duration_ms && from != to; }
};

}  // namespace selkar::widgets

/*
 * Finds the parameter t at which a cubic Bezier reaches a given x, then returns the curve's y at
 * that t. solve takes the table step that brackets x and interpolates t linearly within it. It
 * then refines t with Newton steps where the curve is steep enough, or by bisection within that
 * step where it is flat. ease clamps its input, tween maps elapsed time over a duration, and
 * tween_t keeps that state from frame to frame.
 */
#include "ui/shell/easing.h"

#include <cmath>

namespace selkar::widgets {
namespace {

constexpr float table_step = 1.0f / bezier_steps;
constexpr float min_slope = 0.001f;
constexpr int newton_steps = 4;
constexpr int bisections = 10;
constexpr float precision = 1e-7f;

// The derivative dx/dt of bezier_coordinate for control points a and b.
constexpr float slope(float t, float a, float b) {
  const float u = 1.0f - t;
  return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1.0f - b);
}

constexpr bezier_t widgets_curve = make_bezier(0.65f, 0.0f, 0.35f, 1.0f);

float solve(const bezier_t& c, float x) {
  const auto& table = c.xs;
  // i ends at the first table index whose x exceeds the given x. An x at or past the
  // second-to-last entry goes straight to the last step.
  int i = bezier_steps;
  if (x < table[bezier_steps - 1]) {
    i = 1;
    while (i < bezier_steps && !(table[i] > x)) ++i;
  }
  const float low = (i - 1) * table_step;
  const float span = table[i] - table[i - 1];
  // For example, an x halfway between table[i-1] and table[i] gives t = low + 0.025.
  float t = low + (span > 0 ? table_step * (x - table[i - 1]) / span : 0.0f);
  const float s = slope(t, c.x1, c.x2);
  // Newton steps run when the slope is at least 0.001, bisection runs below that, and a slope of
  // exactly zero keeps the interpolated t.
  if (s >= min_slope) {
    for (int step = 0; step < newton_steps; ++step) {
      const float d = slope(t, c.x1, c.x2);
      if (d == 0.0f) break;
      t -= (bezier_coordinate(t, c.x1, c.x2) - x) / d;
    }
  } else if (s != 0.0f) {
    float a = low;
    float b = low + table_step;
    for (int step = 0; step < bisections; ++step) {
      t = 0.5f * (a + b);
      const float e = bezier_coordinate(t, c.x1, c.x2) - x;
      if (std::fabs(e) <= precision) break;
      if (e > 0) {
        b = t;
      } else {
        a = t;
      }
    }
  }
  return t;
}

}  // namespace

float ease(const bezier_t& curve, float t) {
  // The negated test also sends NaN to 0.
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  return bezier_coordinate(solve(curve, t), curve.y1, curve.y2);
}

float ease(float t) { return ease(widgets_curve, t); }

float tween(const bezier_t& curve, float from, float to, std::int64_t duration_ms, std::int64_t elapsed_ms) {
  // A duration of 0 or less with a positive elapsed returns `to`, so the division below never sees
  // a zero duration.
  if (elapsed_ms <= 0) return from;
  if (elapsed_ms >= duration_ms) return to;
  return from + (to - from) * ease(curve, static_cast<float>(elapsed_ms) / static_cast<float>(duration_ms));
}

float tween(float from, float to, std::int64_t duration_ms, std::int64_t elapsed_ms) {
  return tween(widgets_curve, from, to, duration_ms, elapsed_ms);
}

void tween_t::set(float at) {
  // With from equal to to, running() is false right away.
  value = from = to = at;
  elapsed = 0;
}

void tween_t::restart(float target) {
  // Starting from the current value means a new target set during an animation continues without a
  // jump.
  from = value;
  to = target;
  elapsed = 0;
}

float tween_t::advance(const bezier_t& curve, std::int64_t duration_ms, std::int64_t frame_ms) {
  // elapsed stops growing once it reaches the duration, so it overshoots by at most one frame.
  if (elapsed < duration_ms) elapsed += frame_ms;
  value = tween(curve, from, to, duration_ms, elapsed);
  return value;
}

}  // namespace selkar::widgets

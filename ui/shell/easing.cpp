#include "ui/shell/easing.h"

#include <array>
#include <cmath>

namespace selkar::widgets {
namespace {

constexpr float x1 = 0.65f;
constexpr float x2 = 0.35f;
constexpr int table_steps = 20;
constexpr float table_step = 1.0f / table_steps;
constexpr float min_slope = 0.001f;
constexpr int newton_steps = 4;
constexpr int bisections = 10;
constexpr float precision = 1e-7f;

// Bezier coordinate with end points 0 and 1 and control points a, b.
constexpr float curve(float t, float a, float b) {
  const float u = 1.0f - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

constexpr float slope(float t, float a, float b) {
  const float u = 1.0f - t;
  return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1.0f - b);
}

constexpr std::array<float, table_steps + 1> make_table() {
  std::array<float, table_steps + 1> table{};
  for (int i = 0; i <= table_steps; ++i) table[i] = curve(i * table_step, x1, x2);
  return table;
}

constexpr auto table = make_table();

float solve(float x) {
  int i = table_steps;
  if (x < table[table_steps - 1]) {
    i = 1;
    while (i < table_steps && !(table[i] > x)) ++i;
  }
  const float low = (i - 1) * table_step;
  const float span = table[i] - table[i - 1];
  float t = low + (span > 0 ? table_step * (x - table[i - 1]) / span : 0.0f);
  const float s = slope(t, x1, x2);
  if (s >= min_slope) {
    for (int step = 0; step < newton_steps; ++step) {
      const float d = slope(t, x1, x2);
      if (d == 0.0f) break;
      t -= (curve(t, x1, x2) - x) / d;
    }
  } else if (s != 0.0f) {
    float a = low;
    float b = low + table_step;
    for (int step = 0; step < bisections; ++step) {
      t = 0.5f * (a + b);
      const float e = curve(t, x1, x2) - x;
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

float ease(float t) {
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  return curve(solve(t), 0.0f, 1.0f);
}

float tween(float from, float to, std::int64_t duration_ms, std::int64_t elapsed_ms) {
  if (elapsed_ms <= 0) return from;
  if (elapsed_ms >= duration_ms) return to;
  return from + (to - from) * ease(static_cast<float>(elapsed_ms) / static_cast<float>(duration_ms));
}

}  // namespace selkar::widgets

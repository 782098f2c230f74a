#pragma once
// The easing curve of every animation of the window: the cubic Bezier through
// (0, 0), (0.65, 0), (0.35, 1), (1, 1), solved for x by a table start and
// Newton steps (bisection where the curve is too flat).
#include <cstdint>

namespace selkar::widgets {

// The curve's y where its x is t (t clamped to 0..1).
float ease(float t);

// from at elapsed <= 0, to at elapsed >= duration, eased in between.
float tween(float from, float to, std::int64_t duration_ms, std::int64_t elapsed_ms);

}  // namespace selkar::widgets

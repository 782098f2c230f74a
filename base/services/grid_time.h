#pragma once
// A time on a regular grid (start + k * step) and the samples that count as
// at it. A grid time and a sample's stamp each carry their own rounding,
// which near 1.7e9 s is about 2.4e-7 s, so a stamp within the tolerance
// below of a grid time is taken as on it: the export's lookup of the first
// sample at or after t - tolerance and the model's hold of the last sample
// at or before t + tolerance agree on it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace trenka::num {

// The share of the step that always counts as on a grid time.
inline constexpr double grid_step_share = 1e-9;
// Roundings of |t| that count as on a grid time.
inline constexpr double grid_roundings = 4.0;
// The tolerance never reaches this share of the step, so neighbouring grid
// times never share a sample.
inline constexpr double grid_step_most = 0.25;

// The gap from |t| to the next double above it; infinite past the largest.
inline double ulp_of(double t) {
  const double a = std::fabs(t);
  if (!std::isfinite(a)) return a;
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) + 1) - a;
}

// min(max(1e-9 step, 4 ulp(|t|)), step / 4).
inline double grid_tolerance(double t, double step) {
  const double rounding = std::max(grid_step_share * step, grid_roundings * ulp_of(t));
  return std::min(rounding, grid_step_most * step);
}

// Whether grid time t is not above `end` within t's tolerance, so that an end
// typed as, or taken from, a sample's stamp keeps the grid time on it.
inline bool grid_not_past(double t, double end, double step) { return t <= end + grid_tolerance(t, step); }

}  // namespace trenka::num

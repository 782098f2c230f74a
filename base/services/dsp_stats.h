#pragma once
#include <cstdint>

#include "base/services/dsp_types.h"

namespace trenka::dsp {

// Largest single-precision value: the starting extremes of stats_t, kept by
// an empty range.
inline constexpr double kStatsStart = 3.4028234663852886e38;

struct stats_t {
  double max = -kStatsStart;
  double min = kStatsStart;
  double mean = 0.0;
  double stdev = 0.0;
};

// Smallest and largest value of a range and how many values they come from.
struct extent_t {
  double lo = 0.0;
  double hi = 0.0;
  uint64_t taken = 0;
};

// The extremes of y[first, end), NaN passed over (with finite_only, the
// infinities too). Without a value taken, lo is +inf and hi is -inf.
extent_t extent(const double* y, uint64_t first, uint64_t end, bool finite_only);

// Extremes, mean and population standard deviation of the range, NaN samples
// passed over (infinities are not). A range of NaN only keeps the starting
// extremes and has a NaN mean and deviation.
stats_t statistics(const arg_t& a);

}  // namespace trenka::dsp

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

// The largest and the smallest value of y[first, end), NaN passed over; NaN
// when no value is a number.
double largest(const double* y, uint64_t first, uint64_t end);
double smallest(const double* y, uint64_t first, uint64_t end);

// Extremes, mean and population standard deviation of the range, NaN samples
// passed over (infinities are not). A range of NaN only keeps the starting
// extremes and has a NaN mean and deviation.
stats_t statistics(const arg_t& a);

}  // namespace trenka::dsp

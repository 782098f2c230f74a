#include "base/services/dsp_stats.h"

#include <algorithm>
#include <cmath>

#include "base/services/dsp_internal.h"

namespace trenka::dsp {

double mean(const double* y, uint64_t first, uint64_t end) {
  if (end <= first) return 0.0;
  const double n = static_cast<double>(end - first);
  double sum = 0.0;
  for (uint64_t i = first; i < end; ++i) sum += y[i] / n;
  return sum;
}

double stdev(const double* y, uint64_t first, uint64_t end, double mean) {
  if (end <= first) return 0.0;
  const double count = static_cast<double>(end - first);
  double sum = 0.0;
  for (uint64_t i = first; i < end; ++i) {
    const double d = y[i] - mean;
    sum += d * d / count;
  }
  return std::sqrt(sum);
}

bool finite_range(const arg_t& a, double& lo, double& hi) {
  bool seen = false;
  for (uint64_t i = a.first; i < a.end; ++i) {
    const double v = a.y[i];
    if (!std::isfinite(v)) continue;
    lo = seen ? std::min(lo, v) : v;
    hi = seen ? std::max(hi, v) : v;
    seen = true;
  }
  return seen;
}

stats_t statistics(const arg_t& a) {
  stats_t r;
  const uint64_t n = samples(a);
  if (n == 0) return r;
  // The first non-NaN sample is taken outright, so values beyond the
  // single-precision starting extremes are still found.
  bool seen = false;
  for (uint64_t i = a.first; i < a.end; ++i) {
    const double v = a.y[i];
    if (std::isnan(v)) continue;
    if (!seen || v > r.max) r.max = v;
    if (!seen || v < r.min) r.min = v;
    seen = true;
  }
  r.mean = mean(a.y, a.first, a.end);
  r.stdev = stdev(a.y, a.first, a.end, r.mean);
  return r;
}

}  // namespace trenka::dsp

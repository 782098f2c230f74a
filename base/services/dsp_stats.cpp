#include "base/services/dsp_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/services/dsp_internal.h"

namespace trenka::dsp {

double mean(const double* y, uint64_t first, uint64_t end) {
  if (end <= first) return 0.0;
  const double n = static_cast<double>(end - first);
  double sum = 0.0;
  for (uint64_t i = first; i < end; ++i) sum += y[i] / n;
  return sum;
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
  // NaN samples (bad cells) are passed over by all four figures; infinities
  // stay in. The first sample taken is taken outright, so values beyond the
  // single-precision starting extremes are still found.
  uint64_t taken = 0;
  for (uint64_t i = a.first; i < a.end; ++i) {
    const double v = a.y[i];
    if (std::isnan(v)) continue;
    if (taken == 0 || v > r.max) r.max = v;
    if (taken == 0 || v < r.min) r.min = v;
    ++taken;
  }
  if (taken == 0) {
    r.mean = r.stdev = std::numeric_limits<double>::quiet_NaN();
    return r;
  }
  // Each term divided by the count before it is added, so no sum overflows.
  const double count = static_cast<double>(taken);
  for (uint64_t i = a.first; i < a.end; ++i) {
    if (!std::isnan(a.y[i])) r.mean += a.y[i] / count;
  }
  double spread = 0.0;
  for (uint64_t i = a.first; i < a.end; ++i) {
    if (std::isnan(a.y[i])) continue;
    const double d = a.y[i] - r.mean;
    spread += d * d / count;
  }
  r.stdev = std::sqrt(spread);
  return r;
}

}  // namespace trenka::dsp

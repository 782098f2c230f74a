/*
 * Cross-correlation by direct summation: each window's mean is removed, then for every lag the
 * products of samples overlapping at that lag are summed, costing about na·nb multiply-adds.
 */
#include "base/services/dsp_xcorr.h"

#include <algorithm>

#include "base/services/dsp_internal.h"

namespace trenka::dsp {

xcorr_t xcorr(const arg_t& a, const arg_t& b) {
  xcorr_t r;
  const auto na = static_cast<int64_t>(samples(a));
  const auto nb = static_cast<int64_t>(samples(b));
  // One entry per lag; two empty windows give zero entries.
  r.count = static_cast<uint64_t>(na + nb);
  r.lag = std::make_unique<double[]>(r.count);
  r.value = std::make_unique<double[]>(r.count);
  const double ma = mean(a.y, a.first, a.end);
  const double mb = mean(b.y, b.first, b.end);

  const auto a_first = static_cast<int64_t>(a.first);
  const auto a_end = a_first + na;
  const auto b_first = static_cast<int64_t>(b.first);
  const auto b_end = b_first + nb;
  // Lags −nb … na − 1: every lag at which equal-origin ranges overlap.
  uint64_t k = 0;
  for (int64_t lag = -nb; lag < na; ++lag, ++k) {
    // Clips j to b's range and to where j + lag lies in a's. For example, a and b both starting at
    // 0, na = 3, nb = 2, lag −2: lo = 2, hi = 2, so the sum stays 0.
    const int64_t lo = std::max(b_first, a_first - lag);
    const int64_t hi = std::min(b_end, a_end - lag);
    double sum = 0.0;
    for (int64_t j = lo; j < hi; ++j) sum += (a.y[j + lag] - ma) * (b.y[j] - mb);
    r.lag[k] = static_cast<double>(lag);
    r.value[k] = sum;
  }
  return r;
}

}  // namespace trenka::dsp

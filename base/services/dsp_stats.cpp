#include "base/services/dsp_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/services/dsp_internal.h"

namespace trenka::dsp {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The passes below run on lanes of two doubles, four lanes a step, so that
// each step's comparisons and sums do not wait on the previous step's.
#if defined(__GNUC__)
#define TRENKA_DSP_LANES 1
using lane_t = double __attribute__((vector_size(16)));
using mask_t = decltype(lane_t{} < lane_t{});
constexpr uint64_t kLane = 2;
constexpr uint64_t kLanes = 4;
constexpr uint64_t kStep = kLane * kLanes;

lane_t load(const double* p) {
  lane_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
#endif

// A value's stand-in for the extremes: NaN for what is passed over. An
// infinity minus itself is NaN, a finite value minus itself zero.
template <bool FiniteOnly, typename T>
T kept(T v) {
  if constexpr (FiniteOnly) return v + (v - v);
  return v;
}

// Smallest and largest value of a range and how many values they come from.
struct extent_t {
  double lo = 0.0;
  double hi = 0.0;
  uint64_t taken = 0;
};

// NaN compares false, so the running extremes never take it.
template <bool FiniteOnly>
extent_t extent_of(const double* y, uint64_t first, uint64_t end) {
  extent_t r{kInf, -kInf, 0};
  uint64_t i = first;
  uint64_t passed = 0;
#if defined(TRENKA_DSP_LANES)
  lane_t lo[kLanes], hi[kLanes];
  mask_t out[kLanes];
  for (uint64_t j = 0; j < kLanes; ++j) {
    lo[j] = lane_t{kInf, kInf};
    hi[j] = -lo[j];
    out[j] = mask_t{};
  }
  for (; i + kStep <= end; i += kStep) {
#pragma GCC unroll 4
    for (uint64_t j = 0; j < kLanes; ++j) {
      const lane_t v = kept<FiniteOnly>(load(y + i + j * kLane));
      lo[j] = v < lo[j] ? v : lo[j];
      hi[j] = v > hi[j] ? v : hi[j];
      // A true comparison is -1 in each lane.
      out[j] += v != v;
    }
  }
  for (uint64_t j = 0; j < kLanes; ++j) {
    for (uint64_t k = 0; k < kLane; ++k) {
      r.lo = std::min(r.lo, lo[j][k]);
      r.hi = std::max(r.hi, hi[j][k]);
      passed += static_cast<uint64_t>(-out[j][k]);
    }
  }
#endif
  for (; i < end; ++i) {
    const double v = kept<FiniteOnly>(y[i]);
    if (v < r.lo) r.lo = v;
    if (v > r.hi) r.hi = v;
    passed += v != v ? 1 : 0;
  }
  r.taken = (end > first ? end - first : 0) - passed;
  return r;
}

// The one extreme, NaN passed over: half the work of extent_of per value.
// Without a value taken it stays at its starting infinity.
template <bool Largest>
double extreme_of(const double* y, uint64_t first, uint64_t end) {
  constexpr double start = Largest ? -kInf : kInf;
  double best = start;
  uint64_t i = first;
#if defined(TRENKA_DSP_LANES)
  constexpr uint64_t kWide = 2 * kLanes;
  lane_t acc[kWide];
  for (uint64_t j = 0; j < kWide; ++j) acc[j] = lane_t{start, start};
  for (; i + kWide * kLane <= end; i += kWide * kLane) {
#pragma GCC unroll 8
    for (uint64_t j = 0; j < kWide; ++j) {
      const lane_t v = load(y + i + j * kLane);
      if constexpr (Largest) {
        acc[j] = v > acc[j] ? v : acc[j];
      } else {
        acc[j] = v < acc[j] ? v : acc[j];
      }
    }
  }
  for (uint64_t j = 0; j < kWide; ++j) {
    for (uint64_t k = 0; k < kLane; ++k) best = Largest ? std::max(best, acc[j][k]) : std::min(best, acc[j][k]);
  }
#endif
  for (; i < end; ++i) {
    const double v = y[i];
    if (Largest ? v > best : v < best) best = v;
  }
  return best;
}

// Sum over the values that are not NaN of f(v) / count, so that no sum
// overflows.
template <typename F>
double sum_over_count(const double* y, uint64_t first, uint64_t end, double count, F f) {
  double total = 0.0;
  uint64_t i = first;
#if defined(TRENKA_DSP_LANES)
  const lane_t zero = {};
  lane_t sums[kLanes] = {zero, zero, zero, zero};
  for (; i + kStep <= end; i += kStep) {
#pragma GCC unroll 4
    for (uint64_t j = 0; j < kLanes; ++j) {
      const lane_t v = load(y + i + j * kLane);
      const lane_t term = f(v) / count;
      sums[j] += v == v ? term : zero;
    }
  }
  total = ((sums[0][0] + sums[0][1]) + (sums[1][0] + sums[1][1])) +
          ((sums[2][0] + sums[2][1]) + (sums[3][0] + sums[3][1]));
#endif
  for (; i < end; ++i) {
    if (!std::isnan(y[i])) total += f(y[i]) / count;
  }
  return total;
}

template <bool Largest>
double extreme(const double* y, uint64_t first, uint64_t end) {
  const double best = extreme_of<Largest>(y, first, end);
  if (best != (Largest ? -kInf : kInf)) return best;
  // At the start: an infinity taken, or no value at all.
  for (uint64_t i = first; i < end; ++i) {
    if (!std::isnan(y[i])) return best;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double mean(const double* y, uint64_t first, uint64_t end) {
  if (end <= first) return 0.0;
  const double n = static_cast<double>(end - first);
  double sum = 0.0;
  for (uint64_t i = first; i < end; ++i) sum += y[i] / n;
  return sum;
}

double largest(const double* y, uint64_t first, uint64_t end) { return extreme<true>(y, first, end); }

double smallest(const double* y, uint64_t first, uint64_t end) { return extreme<false>(y, first, end); }

bool finite_range(const arg_t& a, double& lo, double& hi) {
  const extent_t e = extent_of<true>(a.y, a.first, a.end);
  if (e.taken == 0) return false;
  lo = e.lo;
  hi = e.hi;
  return true;
}

stats_t statistics(const arg_t& a) {
  stats_t r;
  const uint64_t n = samples(a);
  if (n == 0) return r;
  // NaN samples (bad cells) are passed over by all four figures; infinities
  // stay in. The extremes start from the infinities, so values beyond the
  // single-precision starting extremes are still found.
  const extent_t e = extent_of<false>(a.y, a.first, a.end);
  if (e.taken == 0) {
    r.mean = r.stdev = std::numeric_limits<double>::quiet_NaN();
    return r;
  }
  r.max = e.hi;
  r.min = e.lo;
  // Each term divided by the count before it is added, so no sum overflows.
  const double count = static_cast<double>(e.taken);
  r.mean = sum_over_count(a.y, a.first, a.end, count, [](auto v) { return v; });
  const double m = r.mean;
  r.stdev = std::sqrt(sum_over_count(a.y, a.first, a.end, count, [m](auto v) {
    const auto d = v - m;
    return d * d;
  }));
  return r;
}

}  // namespace trenka::dsp

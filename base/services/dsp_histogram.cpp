#include "base/services/dsp_histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/services/dsp_internal.h"
#include "base/services/dsp_stats.h"
#include "base/services/str.h"

namespace trenka::dsp {
namespace {

// Labels name the second edge and the last one, so fewer bins have no texts.
constexpr size_t kMinBins = 2;
// Texts are written to a tenth of a bin width.
constexpr double kTextResolution = 0.1;

// Bin of a finite value: the last edge at or below it, and the first bin for
// anything at or below the first edge.
size_t bin_of(double v, const std::vector<double>& edges) {
  if (v <= edges.front()) return 0;
  const auto above = std::upper_bound(edges.begin(), edges.end(), v);
  return above == edges.begin() ? 0 : static_cast<size_t>(above - edges.begin()) - 1;
}

// The same bin for edges lo + i * width: a guess from the width, moved to
// where the edges themselves put the value (the guess may be one off where
// rounding lands it beside an edge).
size_t equal_bin_of(double v, const std::vector<double>& edges, double lo, double per_width) {
  const size_t last = edges.size() - 1;
  if (v <= edges.front()) return 0;
  const double guess = (v - lo) * per_width;
  size_t k = guess < static_cast<double>(last) ? static_cast<size_t>(guess) : last;
  while (k < last && edges[k + 1] <= v) ++k;
  while (k > 0 && edges[k] > v) --k;
  return k;
}

// Counts per bin of the finite samples, and how many there are. Four tallies
// take turns, so that runs of one bin do not wait on each other's stores.
template <typename Bin>
double count_into(const arg_t& a, std::vector<double>& counts, Bin bin) {
  constexpr size_t kTallies = 4;
  const size_t bins = counts.size();
  std::vector<uint64_t> tally(kTallies * bins, 0);
  for (uint64_t i = a.first; i < a.end; ++i) {
    const double v = a.y[i];
    if (!(v - v == 0.0)) continue;  // NaN and the infinities
    ++tally[(i % kTallies) * bins + bin(v)];
  }
  uint64_t total = 0;
  for (size_t k = 0; k < bins; ++k) {
    uint64_t sum = 0;
    for (size_t t = 0; t < kTallies; ++t) sum += tally[t * bins + k];
    counts[k] = static_cast<double>(sum);
    total += sum;
  }
  return static_cast<double>(total);
}

// The histogram over the given lower edges; per_width > 0 says they are
// lo + i / per_width, which finds a value's bin without a search.
histogram_t counted(const arg_t& a, std::vector<double> edges, double per_width, double lo) {
  histogram_t r;
  const size_t bins = edges.size();
  r.edges = std::move(edges);
  r.counts.assign(bins, 0.0);

  // Non-finite samples belong to no bin and are not counted.
  if (per_width > 0.0) {
    r.total = count_into(a, r.counts, [&](double v) { return equal_bin_of(v, r.edges, lo, per_width); });
  } else {
    r.total = count_into(a, r.counts, [&](double v) { return bin_of(v, r.edges); });
  }

  // The same figures as the statistics panel: NaN samples passed over.
  const stats_t figures = statistics(a);
  r.mean = figures.mean;
  r.stdev = figures.stdev;

  const double width = r.edges[1] - r.edges[0];
  const double res = width == 0.0 ? 1.0 : width * kTextResolution;
  const auto text = [res](double v) { return str::from_flt(v, res); };
  r.percents.reserve(bins);
  r.labels.reserve(bins);
  for (size_t i = 0; i < bins; ++i) {
    const double share = r.total > 0.0 ? r.counts[i] / r.total * 100.0 : 0.0;
    r.percents.push_back(text(share) + "%");
    if (i == 0) {
      r.labels.push_back("<" + text(r.edges[1]));
    } else if (i == bins - 1) {
      r.labels.push_back(">" + text(r.edges[bins - 1]));
    } else {
      r.labels.push_back("[" + text(r.edges[i]) + "," + text(r.edges[i + 1]) + ")");
    }
  }
  return r;
}

}  // namespace

histogram_t histogram(const arg_t& a, size_t bins) {
  double lo = 0.0;
  double hi = 0.0;
  if (!finite_range(a, lo, hi) || bins < kMinBins) return {};
  const double w = (hi - lo) / static_cast<double>(bins);
  std::vector<double> edges(bins);
  for (size_t i = 0; i < bins; ++i) edges[i] = static_cast<double>(i) * w + lo;
  return counted(a, std::move(edges), w > 0.0 ? 1.0 / w : 0.0, lo);
}

histogram_t histogram(const arg_t& a, size_t bins, const double* edges) {
  if (bins < kMinBins || edges == nullptr) return {};
  return counted(a, std::vector<double>(edges, edges + bins), 0.0, 0.0);
}

}  // namespace trenka::dsp

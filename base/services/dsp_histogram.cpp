#include "base/services/dsp_histogram.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

histogram_t histogram(const arg_t& a, size_t bins) {
  double lo = 0.0;
  double hi = 0.0;
  if (!finite_range(a, lo, hi) || bins < kMinBins) return {};
  const double w = (hi - lo) / static_cast<double>(bins);
  std::vector<double> edges(bins);
  for (size_t i = 0; i < bins; ++i) edges[i] = static_cast<double>(i) * w + lo;
  return histogram(a, bins, edges.data());
}

histogram_t histogram(const arg_t& a, size_t bins, const double* edges) {
  histogram_t r;
  if (bins < kMinBins || edges == nullptr) return r;
  r.edges.assign(edges, edges + bins);
  r.counts.assign(bins, 0.0);

  // Non-finite samples belong to no bin and are not counted.
  for (uint64_t i = a.first; i < a.end; ++i) {
    const double v = a.y[i];
    if (!std::isfinite(v)) continue;
    r.counts[bin_of(v, r.edges)] += 1.0;
    r.total += 1.0;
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

}  // namespace trenka::dsp

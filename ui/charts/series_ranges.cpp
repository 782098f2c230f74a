/*
 * Finds the finite y range of each series' visible window and merges those ranges per axis side.
 * side_y_range calls visible_y_range for each series on the side. visible_y_range either refreshes
 * the series' MinMaxSummary and queries it, or scans the samples itself.
 */
#include "ui/charts/series_ranges.h"

#include <algorithm>
#include <cmath>

#include "ui/charts/series_drawing.h"
#include "ui/charts/series_summary.h"

namespace selkar::tb4::ch {

bool value_range_t::known() const { return min <= max; }

value_range_t visible_y_range(const series_draw_t& s) {
  value_range_t r;
  if (s.y == nullptr) return r;
  const std::uint64_t end = std::min(s.end, s.size);
  // The summary is checked against the whole buffer before the query, so a moved, resized or
  // re-versioned buffer is summarised again first.
  if (s.summary != nullptr) {
    s.summary->update(s.y, s.size, s.version);
    double lo = 0.0, hi = 0.0;
    if (s.summary->range(s.first, end, lo, hi)) r = {lo, hi};
    return r;
  }
  for (std::uint64_t i = s.first; i < end; ++i) {
    const double v = s.y[i];
    if (!std::isfinite(v)) continue;
    r.min = std::min(r.min, v);
    r.max = std::max(r.max, v);
  }
  return r;
}

value_range_t side_y_range(std::span<const series_draw_t> series, std::uint64_t side) {
  value_range_t r;
  for (const auto& s : series) {
    if (s.side != side) continue;
    const value_range_t one = visible_y_range(s);
    if (!one.known()) continue;
    r.min = std::min(r.min, one.min);
    r.max = std::max(r.max, one.max);
  }
  return r;
}

}  // namespace selkar::tb4::ch

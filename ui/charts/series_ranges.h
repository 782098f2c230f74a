#pragma once
// Value ranges of series for the charts' axes. Samples that are not finite
// count nowhere, so one NaN or infinity does not spoil an axis; a side whose
// series hold no finite value keeps the "not yet known" range.
#include <cstdint>
#include <span>

#include "ui/charts/scaler.h"

namespace selkar::tb4::ch {

struct series_draw_t;

struct value_range_t {
  double min = Scaler::unknown_min;
  double max = Scaler::unknown_max;
  // Some finite value was seen (min <= max).
  bool known() const;
};

// The finite y values of the visible window: from the series' summary when
// it has one (made first if needed), else by a scan.
value_range_t visible_y_range(const series_draw_t& s);

// Over the visible windows of every series on the side (0 left, 1 right),
// hidden ones included.
value_range_t side_y_range(std::span<const series_draw_t> series, std::uint64_t side);

}  // namespace selkar::tb4::ch

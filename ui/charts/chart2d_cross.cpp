/*
 * Builds the series that the cross plot and the cross-correlation chart display from the sources
 * the user added. Sources are kept in `sources`, and each displayed series in `series` is a dco_t
 * of the chart's own making whose data set_view_x refills. The cross plot fills series k from
 * sources 2k and 2k + 1 through pair_in_time, and the correlation chart fills it from source 0 and
 * source k + 1 through correlate. After each refill the x view becomes the data range of the
 * displayed series, so the x axis shows values rather than time. Removal erases the matching
 * sources so that series and source indices stay linked.
 */
#include "ui/charts/chart2d_cross.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/services/dsp_types.h"
#include "ui/charts/derived_series.h"
#include "ui/charts/painter.h"

namespace selkar::tb4::ch {

namespace {

constexpr std::uint64_t cross_flags = 0x800010400;
constexpr std::uint64_t xcorr_flags = 0x800010000;
constexpr const char* derived_arrow = " \u2192 ";

// The visible window of a source as the signal operations take it.
trenka::dsp::arg_t window_of(const dco_t& s) {
  // Both the size and the window bounds are clamped to the shorter buffer: with an x of 10, a y of
  // 8, first 3 and end 12, the window is [3, 8).
  const std::uint64_t size = std::min(s.x.size(), s.y.size());
  return {s.x.data(), s.y.data(), std::min(s.first, size), std::min(s.end, size)};
}

std::shared_ptr<dco_t> derived(const dco_t& from, const dco_t& to) {
  // Only the name is set here, and the data stays empty until set_view_x fills it.
  auto made = std::make_shared<dco_t>();
  made->name = shown_name(from) + derived_arrow + shown_name(to);
  return made;
}

// The value zoom; after a change, the displayed series' windows for [a, b]
// and the y ranges.
void zoom_by_value(Chart2D& chart, double a, double b) {
  // The call returns early when zoom_values reports false, which leaves the windows and y ranges
  // as they were.
  if (!zoom_values(*chart.scaler_x, a, b)) return;
  find_visible_range(chart.series, a, b);
  chart.calc_range_y();
}

// The x view becomes the x data range of the displayed series.
void view_all_x(Chart2D& chart) {
  // calc_range_x reads the displayed series, not the sources, so the view below spans the paired
  // or correlated values.
  chart.calc_range_x();
  chart.calc_range_y();
  chart.scaler_x->set_view_range(chart.scaler_x->data_min, chart.scaler_x->data_max);
}

void erase_source(series_list_t& sources, std::size_t index) {
  if (index < sources.size()) sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

// ---- Chart2DCross -------------------------------------------------------------

Chart2DCross::Chart2DCross(std::uint64_t key) : Chart2D(key) {
  kind = "crossplot";
  flags |= cross_flags;
}

void Chart2DCross::add_series(std::shared_ptr<dco_t> item) {
  if (!item || refuse_unequal_sizes(*item)) return;
  sources.push_back(std::move(item));
  if (sources.size() % 2 != 0) return;  // an odd source waits for its partner
  series.push_back(derived(*sources[sources.size() - 1], *sources[sources.size() - 2]));
  assign_color(series.size() - 1);
  calc_x_data_range(sources);
}

void Chart2DCross::remove_series_at(std::size_t index) {
  if (!erase_series(index)) return;
  // The higher source is erased first so that index 2i still points at the right source
  // afterwards. An index out of range is ignored by erase_source.
  erase_source(sources, 2 * index + 1);
  erase_source(sources, 2 * index);
  after_removal();
}

void Chart2DCross::set_view_x(double a, double b) {
  find_visible_range(sources, a, b);
  for (std::size_t k = 0; k < series.size() && 2 * k + 1 < sources.size(); ++k) {
    dco_t& shown = *series[k];
    const std::uint64_t pairs =
        pair_in_time(window_of(*sources[2 * k]), window_of(*sources[2 * k + 1]), shown.x, shown.y);
    if (pairs == 0) continue;
    shown.first = 0;
    shown.end = pairs;
  }
  view_all_x(*this);
}

void Chart2DCross::zoom_x(double a, double b) { zoom_by_value(*this, a, b); }

void Chart2DCross::draw_series(gfx::Painter& painter) {
  set_transforms(painter);
  draw_scatter(painter, *scaler_x, *scaler_left, *scaler_right, draw_views(series, painter.theme()));
}

// ---- Chart2DXCorr -------------------------------------------------------------

Chart2DXCorr::Chart2DXCorr(std::uint64_t key) : Chart2D(key) {
  kind = "xcorrplot";
  flags |= xcorr_flags;
}

void Chart2DXCorr::add_series(std::shared_ptr<dco_t> item) {
  if (!item || refuse_unequal_sizes(*item)) return;
  sources.push_back(std::move(item));
  if (sources.size() < 2) return;  // the reference alone shows nothing
  series.push_back(derived(*sources.back(), *sources.front()));
  assign_color(series.size() - 1);
  calc_x_data_range(sources);
}

void Chart2DXCorr::remove_series_at(std::size_t index) {
  if (!erase_series(index)) return;
  // Source 0 is the reference and is never erased here.
  erase_source(sources, index + 1);
  after_removal();
}

void Chart2DXCorr::set_view_x(double a, double b) {
  find_visible_range(sources, a, b);
  for (std::size_t k = 0; k < series.size() && k + 1 < sources.size(); ++k) {
    dco_t& shown = *series[k];
    // Unlike the cross plot, an empty correlation still replaces the old data and sets end to 0.
    correlate(window_of(*sources[0]), window_of(*sources[k + 1]), shown.x, shown.y);
    shown.first = 0;
    shown.end = shown.x.size();
  }
  view_all_x(*this);
}

void Chart2DXCorr::zoom_x(double a, double b) { zoom_by_value(*this, a, b); }

void Chart2DXCorr::draw_series(gfx::Painter& painter) {
  set_transforms(painter);
  draw_stems(painter, *scaler_x, *scaler_left, *scaler_right, draw_views(series, painter.theme()));
}

}  // namespace selkar::tb4::ch

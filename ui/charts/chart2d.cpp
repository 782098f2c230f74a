/*
 * Builds the two-dimensional charts on the Chart base. draw_view turns a series into a
 * series_draw_t, with raw pointers into its x and y, which the range and drawing helpers read.
 * Chart2D fills the shared slots with two y sides, the 2D axis helpers and the script writers.
 * Chart2DLine adds series, keeps the x and y ranges in step with the view and draws each series by
 * its style. Chart2DBool draws every series as a lane over a fixed left y range.
 */
#include "ui/charts/chart2d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/services/sys.h"
#include "ui/charts/axes_2d.h"
#include "ui/charts/chart2d_script.h"
#include "ui/charts/painter.h"
#include "ui/charts/series_ranges.h"
#include "ui/charts/series_summary.h"
#include "ui/shell/startup.h"

namespace selkar::tb4::ch {

namespace {

constexpr std::uint64_t line_flags = 0xc00036e60;
constexpr std::uint64_t bool_flags_cleared = 0xc00436e7b;
constexpr std::uint64_t bool_flags = 0xc00020c20;
// A used axis whose series hold no finite value: the drawing template then
// shows "Data is not valid".
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Read from the used counters that draw_axis_y sets each frame, not from the series directly.
sides_t sides_of(const Chart& chart) { return {chart.left_axis_used != 0, chart.right_axis_used != 0}; }

// Relies on the Chart constructor making every scaler a ScalerLinear.
ScalerLinear& linear(Scaler& s) { return static_cast<ScalerLinear&>(s); }

}  // namespace

series_draw_t draw_view(dco_t& s, std::int32_t theme) {
  // The summary is made on first use and kept on the series for later frames.
  if (!s.summary) s.summary = std::make_shared<MinMaxSummary>();
  series_draw_t d;
  // These pointers stay valid only while the series' vectors are not changed or reallocated.
  d.x = s.x.data();
  d.y = s.y.data();
  // x and y are walked together.
  d.size = std::min(s.x.size(), s.y.size());
  d.first = s.first;
  d.end = s.end;
  d.colour = s.color.for_theme(theme);
  d.highlighted = s.highlight != 0;
  d.hidden = s.hidden != 0;
  d.side = s.side;
  d.summary = s.summary.get();
  return d;
}

std::vector<series_draw_t> draw_views(const series_list_t& list, std::int32_t theme) {
  std::vector<series_draw_t> views;
  views.reserve(list.size());
  for (const auto& s : list) views.push_back(draw_view(*s, theme));
  return views;
}

void write_series_lines(trenka::sys::File& file, series_list_t& list, const Chart& chart, bool full,
                        std::string_view keywords) {
  std::vector<series_script_t> lines;
  for (const auto& s : list) {
    series_name_t named = series_script_name(*s, full);
    // A series whose name is lost gets its lost-lines text in place of a reference and gets no
    // keywords.
    if (!named.lost.empty()) {
      lines.push_back({{}, s->side, s->style, script_lost_lines(named.lost)});
      continue;
    }
    lines.push_back({named.ref + std::string(keywords), s->side, s->style, {}});
  }
  for (const auto& line : series_script_lines(chart.kind, chart.name, lines)) file.print("{:s}", line);
}

// ---- Chart2D ------------------------------------------------------------------

bool Chart2D::has_side(int side) {
  return std::any_of(series.begin(), series.end(),
                     [side](const auto& s) { return s->side == static_cast<std::uint64_t>(side); });
}

bool Chart2D::all_right() { return !any_left(); }

bool Chart2D::any_left() { return has_side(axis_left); }

std::uint64_t Chart2D::set_flag(std::uint64_t bits) {
  // If any requested bit is already set, nothing changes.
  if ((flags & bits) != 0) return flags;
  if (bits & flag_bars) {
    flags |= flag_legend_shown | flag_y_axes_shown;
    flags &= ~flag_pie;
  }
  if (bits & flag_pie) flags &= ~(flag_bars | flag_y_axes_shown | flag_legend_shown);
  if (bits & flags_fit) {
    // Without the fit offer the call returns here, but any bars or pie changes made above stay;
    // with it, a new fit kind replaces the old one, e.g. asking for linear while exponential is
    // set clears exponential and empties the equations.
    if ((flags & flag_fit_offered) == 0) return flags;
    flags &= ~flags_fit;
    fit.fit_kind = bits & flags_fit;
    fit.equations.clear();
  }
  flags |= bits;
  return flags;
}

void Chart2D::clear_flag(std::uint64_t bits) { flags &= ~bits; }

void Chart2D::write_script(trenka::sys::File& file, bool settings, bool full) {
  // A chart with no kind writes nothing; derived kinds write their sources rather than their
  // series.
  if (kind.empty()) return;
  write_series_lines(file, sources.empty() ? series : sources, *this, full, series_keywords());
  if (!settings) return;
  if (writes_settings())
    for (const auto& line : settings_script_lines(name, flags, *scaler_left, *scaler_right)) file.print("{:s}", line);
  write_objects(file);
}

// Recomputes only the x data range, from the sources.
void Chart2D::reset_view_x() { calc_x_data_range(sources); }

void Chart2D::draw_axis_x(gfx::Painter& painter) { ch::draw_axis_x(painter, *scaler_x, flags); }

void Chart2D::draw_axis_y(gfx::Painter& painter) {
  // Refreshed every frame here, so draw_labels_y, which the template calls later, sees the same
  // sides.
  left_axis_used = has_side(axis_left) ? 1 : 0;
  right_axis_used = has_side(axis_right) ? 1 : 0;
  ch::draw_axis_y(painter, linear(*scaler_left), linear(*scaler_right), sides_of(*this), flags);
}

void Chart2D::draw_labels_x(gfx::Painter& painter) { ch::draw_labels_x(painter, *scaler_x, flags, xlabel); }

void Chart2D::draw_labels_y(gfx::Painter& painter) {
  ch::draw_labels_y(painter, *scaler_left, *scaler_right, sides_of(*this), panel_boxes());
}

void Chart2D::calc_range_x() {
  value_range_t r;
  for (const auto& s : series) {
    for (const double v : s->x) {
      if (!std::isfinite(v)) continue;
      r.min = std::min(r.min, v);
      r.max = std::max(r.max, v);
    }
  }
  // With no series the range is left as value_range_t starts it.
  if (!series.empty() && !r.known()) r = {not_a_number, not_a_number};
  scaler_x->set_data_range(r.min, r.max);
}

void Chart2D::calc_range_y() {
  // Theme 0 is enough here, because only the values are read, not the colours.
  const auto views = draw_views(series, 0);
  for (const int side : {axis_left, axis_right}) {
    value_range_t r = side_y_range(views, side);
    if (has_side(side) && !r.known()) r = {not_a_number, not_a_number};
    (side == axis_left ? scaler_left : scaler_right)->set_data_range(r.min, r.max);
  }
}

void Chart2D::set_transforms(gfx::Painter& painter) {
  const double width = painter.area_width(), height = painter.area_height();
  scaler_x->set_transform(width, 1, 0);
  // Both y scalers map upwards over the height, while x runs left to right over the width.
  scaler_left->set_transform(height, -1, height);
  scaler_right->set_transform(height, -1, height);
}

bool Chart2D::erase_series(std::size_t index) {
  if (index >= series.size()) return false;
  const auto& colour = series[index]->color;
  for (auto& entry : palette) {
    // Every entry with this colour's name is freed before the erase, while the reference still
    // points at a live series.
    if (entry.name == colour.name) entry.used = 0;
  }
  series.erase(series.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void Chart2D::after_removal() {
  // With no series left nothing is recomputed; otherwise the y range, and the colours too when
  // tweak_color_reset is set.
  if (series.empty()) return;
  calc_range_y();
  if (tweak_color_reset) reassign_colors();
}

// ---- Chart2DLine --------------------------------------------------------------

Chart2DLine::Chart2DLine(std::uint64_t key) : Chart2D(key) {
  kind = "plot";
  flags |= line_flags;
}

std::string Chart2DLine::text_x(double px, double width) { return time_text_x(*scaler_x, px, width); }

void Chart2DLine::add_series(std::shared_ptr<dco_t> item) {
  // Null series and those that refuse_unequal_sizes rejects are dropped; an added series gets a
  // colour, then both x ranges are updated.
  if (!item || refuse_unequal_sizes(*item)) return;
  series.push_back(std::move(item));
  assign_color(series.size() - 1);
  calc_range_x();
  calc_x_data_range(series);
}

void Chart2DLine::remove_series_at(std::size_t index) {
  if (erase_series(index)) after_removal();
}

void Chart2DLine::set_view_x(double a, double b) {
  scaler_x->set_view_range(a, b);
  // The visible part of each series is found first, so the y range that follows is computed for
  // the new x view.
  find_visible_range(series, a, b);
  calc_range_y();
}

void Chart2DLine::zoom_x(double a, double b) { set_view_x(a, b); }

void Chart2DLine::reset_view_x() {
  calc_range_x();
  calc_x_data_range(series);
}

void Chart2DLine::draw_series(gfx::Painter& painter) {
  set_transforms(painter);
  const auto views = draw_views(series, painter.theme());
  for (std::size_t i = 0; i < views.size(); ++i) {
    const auto& v = views[i];
    if (v.hidden) continue;
    const Scaler& sy = v.side == axis_left ? *scaler_left : *scaler_right;
    // Style 1 draws a bool series, which also gets its index and the series count; style 2 draws
    // dots; any other style draws a line.
    switch (series[i]->style) {
      case 1:
        draw_series_bool(painter, *scaler_x, v, i, views.size());
        break;
      case 2:
        draw_series_dots(painter, *scaler_x, sy, v);
        break;
      default:
        draw_series_line(painter, *scaler_x, sy, v);
    }
  }
}

// ---- Chart2DBool --------------------------------------------------------------

Chart2DBool::Chart2DBool(std::uint64_t key) : Chart2DLine(key) {
  kind = "boolplot";
  // The flag word is replaced, not added to, so Chart2DLine's bits are not kept.
  flags = (flags_at_construction & ~bool_flags_cleared) | bool_flags;
}

void Chart2DBool::calc_range_y() {
  // The left range spans 0 to the series count plus one with step 1, e.g. three series give 0 to
  // 4; the right scaler is left as it was.
  const auto top = static_cast<double>(series.size() + 1);
  scaler_left->set_data_range(0, top);
  scaler_left->set_view_range(0, top);
  scaler_left->step = 1;
}

void Chart2DBool::draw_series(gfx::Painter& painter) {
  set_transforms(painter);
  draw_bool_lanes(painter, *scaler_x, draw_views(series, painter.theme()));
}

}  // namespace selkar::tb4::ch

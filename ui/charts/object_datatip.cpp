// The data tip: its placement beside its point, drawing, grabbing, tracking
// the pointer across series and the statement that recreates it.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/python/script_text.h"
#include "base/services/sys.h"
#include "ui/charts/axes_2d.h"
#include "ui/charts/chart.h"
#include "ui/charts/objects.h"
#include "ui/charts/painter.h"
#include "ui/workspace/tb4.h"

namespace selkar::tb4::ch {
namespace {

// Pointer moves under 2 px on both axes leave the tip where it is.
constexpr double snap_hysteresis = 2.0;
constexpr double point_radius = 4.0;
constexpr double tip_line_width = 2.0;
// Larger than any normalized distance, so the first visible candidate always wins over it.
constexpr double no_distance = 1e100;

const Scaler& side_scaler(const Chart& chart, const dco_t& series) {
  // A non-zero side means the right y axis.
  return series.side != 0 ? *chart.scaler_right : *chart.scaler_left;
}

// Index of the first sample whose x is not below `x`, the last one past the
// end; false without samples.
bool sample_at(const dco_t& series, double x, std::uint64_t& index) {
  const std::uint64_t n = std::min(series.x.size(), series.y.size());
  if (n == 0) return false;
  // Clamped so x beyond the last sample picks the last one; n uses the shorter of x and y.
  index = std::min(lower_bound_of(series, x), n - 1);
  return true;
}

}  // namespace

// Shared by every data tip: the offset between the pointer and the tip's point, and the series it
// was measured on.
grab_cache_t grab_cache;

bool ObjectDataTip::point(double width, double height, double& x, double& y) const {
  if (chart == nullptr || series == nullptr) return false;
  // Turns the tip's data point into pixels with the x scaler and the y scaler of the series' side.
  x = chart->scaler_x->to_pixel(geometry->x, width, 1.0, 0.0);
  y = side_scaler(*chart, *series).to_pixel(geometry->y, height, -1.0, 1.0);
  return true;
}

void ObjectDataTip::box(double px, double py, double w, double h, double width, double& left, double& top) const {
  double dx = offset_x;
  // Example: width 300, point 250, box 80 wide, offset 20: 350 would overflow, so dx becomes -30
  // and the box ends at 300. Only the right edge is checked.
  if (px + dx + w > width) dx = width - w - px;
  double dy = offset_y;
  // The box normally sits offset_y above the point; dy is replaced when its top would go above 0.
  if (py - dy - h < 0.0) dy = -h - py;
  left = px + dx;
  top = py - dy - h;
}

void ObjectDataTip::layout(gfx::Painter& painter, double width, double height) {
  double x = 0.0, y = 0.0;
  if (!point(width, height, x, y)) {
    // A tip without chart or series keeps no box.
    geometry->pw = geometry->ph = 0.0;
    return;
  }
  painter.use_font_small();
  const gfx::extent_t size = painter.measure_text(geometry->text);
  box(x, y, size.width, size.height, width, geometry->px, geometry->py);
  geometry->pw = size.width;
  geometry->ph = size.height;
}

void ObjectDataTip::draw(gfx::Painter& painter) {
  const double width = painter.area_width(), height = painter.area_height();
  double x = 0.0, y = 0.0;
  if (!point(width, height, x, y) || series->hidden != 0) return;
  // Points scrolled out of the area draw nothing.
  if (!(x >= 0.0 && x <= width && y >= 0.0 && y <= height)) return;
  painter.use_font_small();
  // The text is rebuilt when the global time format changed or the views are not yet known.
  if (text_format != tb4::time_format || !text_views_known) update_text();
  const gfx::extent_t size = painter.measure_text(geometry->text);
  double left = 0.0, top = 0.0;
  box(x, y, size.width, size.height, width, left, top);
  const gfx::rgba_t marker = chart_colours(painter.theme()).text;
  // The leader line ends at the box corner nearest the point: the right edge when the box lies
  // left of it, the bottom edge when it lies above it.
  const double ex = left <= x ? left + size.width : left;
  const double ey = top <= y ? top + size.height : top;
  // The circle and line are drawn before the box, so the box covers the line's end.
  painter.circle(marker, x, y, point_radius, tip_line_width);
  painter.line(marker, x, y, ex, ey, tip_line_width);
  const gfx::rgba_t colour = color_or(unset_color(painter.theme()));
  painter.fill_rectangle(colour, left, top, size.width, size.height);
  painter.text(contrast_color(colour), left, top, geometry->text);
}

void ObjectDataTip::move_by(double, double) {
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  offset_x += delta.x;
  // Subtracted because a larger offset_y lifts the box (top = py - dy - h) while screen y grows
  // downward.
  offset_y -= delta.y;
}

void ObjectDataTip::grab(double width, double height) {
  double x = 0.0, y = 0.0;
  if (!point(width, height, x, y)) return;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Keeps the pointer's place relative to the point, so track follows without a jump.
  grab_cache.dx = static_cast<float>(x - (mouse.x - origin_x_));
  grab_cache.dy = static_cast<float>(y - (mouse.y - origin_y_));
  grab_cache.series = series;
}

void ObjectDataTip::track(double width, double height) {
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const double px = mouse.x - origin_x_, py = mouse.y - origin_y_;
  // After a grab on another tip, or after snap switched this tip to a new series, the offset is
  // measured again against the current point.
  if (grab_cache.series != series) {
    double x = 0.0, y = 0.0;
    if (!point(width, height, x, y)) return;
    grab_cache.dx = static_cast<float>(x - px);
    grab_cache.dy = static_cast<float>(y - py);
    grab_cache.series = series;
  }
  snap(px + grab_cache.dx, py + grab_cache.dy, width, height);
}

void ObjectDataTip::snap(double px, double py, double width, double height) {
  if (std::fabs(px - last_x) < snap_hysteresis && std::fabs(py - last_y) < snap_hysteresis) return;
  // Stored before the chart check, so the hysteresis also holds without a chart.
  last_x = px;
  last_y = py;
  if (chart == nullptr) return;
  const double at_x = chart->scaler_x->to_value(px, width, 1.0, 0.0);
  const double at_left = chart->scaler_left->to_value(py, height, -1.0, 1.0);
  const double at_right = chart->scaler_right->to_value(py, height, -1.0, 1.0);
  double best = no_distance;
  dco_t* winner = nullptr;
  std::uint64_t winner_index = 0;
  for (const auto& candidate : chart->series) {
    std::uint64_t index = 0;
    if (!candidate || candidate->hidden != 0 || !sample_at(*candidate, at_x, index)) continue;
    const Scaler& sy = side_scaler(*chart, *candidate);
    const double span = sy.view_max - sy.view_min;
    // Only the vertical distance counts; every candidate is sampled at the same x.
    double distance = candidate->y[index] - (candidate->side != 0 ? at_right : at_left);
    // A view without span compares plain distances.
    if (span > 0.0 && std::isfinite(span)) distance /= span;
    distance = std::fabs(distance);
    // Strictly less, so ties keep the earlier series.
    if (distance < best) {
      best = distance;
      winner = candidate.get();
      winner_index = index;
    }
  }
  if (winner == nullptr) return;
  series = winner;
  geometry->x = winner->x[winner_index];
  geometry->y = winner->y[winner_index];
  // The tip's time becomes the global time.
  tb4::global_time = geometry->x;
  update_text();
}

void ObjectDataTip::write_script(trenka::sys::File& file, std::string_view chart_ref, bool) {
  // A tip that never found a series writes no statement.
  if (series == nullptr) return;
  // The module names the series by its full name, else by the name the chart
  // shows, which the replayed chart finds it by.
  const std::string& shown = series->full_name.empty() ? series->name : series->full_name;
  file.print("ombrix.datatip(chart={:s}, name={:s}, x={:s}{:s})", chart_ref, python::python_literal(shown),
             python::python_number(geometry->x), color_suffix());
}

}  // namespace selkar::tb4::ch

#include "ui/charts/axes_2d.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/charts/chart.h"
#include "ui/charts/painter.h"
#include "ui/charts/scaler.h"
#include "ui/charts/tick_labels.h"
#include "ui/shell/theme.h"

namespace selkar::tb4::ch {

namespace {

constexpr std::uint64_t flags_all_auto =
    flag_left_tick_auto | flag_right_tick_auto | flag_left_limits_auto | flag_right_limits_auto;

constexpr double edge = 10.0;        // no tick this close to the left or top edge
constexpr double grid_inset = 10.0;  // x grid lines end this far from top and bottom
constexpr double label_lift = 8.0;   // x label boxes end this far above the bottom
constexpr double xlabel_left = 20.0;
constexpr double grid_width = 1.0;
constexpr double zero_line_width = 2.0;

gfx::rgba_t rgba(const theme::pair_t& pair, int theme) {
  const ImVec4& c = pair[theme::index(theme)];
  return {c.x, c.y, c.z, c.w};
}

using formatter_t = std::string (*)(double, double);

formatter_t x_formatter(std::uint64_t flags) {
  if (flags & flag_time_axis) return format_tick_time;
  if (flags & flag_x_powers_of_ten) return format_tick_log10;
  return format_tick_number;
}

// A label box of (w + 2) x (h + 1) at (left, top), text inset by one pixel
// (half a pixel down).
void boxed_text(gfx::Painter& painter, const gfx::rgba_t& fill, const gfx::rgba_t& outline, const gfx::rgba_t& ink,
                double left, double top, const gfx::extent_t& size, const std::string& text) {
  painter.fill_rectangle(fill, left, top, size.width + 2, size.height + 1);
  painter.rectangle(outline, left, top, size.width + 2, size.height + 1, grid_width);
  painter.text(ink, left + 1, top + 0.5, text);
}

// Calls out(v, px) for each x tick on the area: first_tick, then every
// next_tick value, skipping px <= 10 and ending at px >= W. An area with no
// room past the edge has no ticks; a walk that is over (+inf) or lost (NaN)
// ends, and so does one that outlasts the scaler's tick limit, whatever the
// pixels do.
template <class Out>
void walk_x_ticks(Scaler& sx, double width, Out&& out) {
  if (!(width > edge)) return;
  sx.first_tick();
  for (int k = 0; k <= Scaler::max_ticks; ++k) {
    const double v = sx.next_tick();
    if (!std::isfinite(v)) break;
    const double px = std::round(sx.to_pixel(v, width, 1, 0));
    if (!(px < width)) break;
    if (px <= edge) continue;
    out(v, px);
  }
}

// A plot area with room to draw in: charts squeezed to nothing draw no axes.
bool has_room(const gfx::Painter& painter) { return painter.area_width() > 0.0 && painter.area_height() > 0.0; }

double y_of(const Scaler& s, double v, double height) { return s.to_pixel(v, height, -1, 1); }

bool holds_zero(const Scaler& s) { return s.view_min < 0.0 && 0.0 < s.view_max; }

// A step the grid can walk: finite and above 0.
bool walkable(double step) { return std::isfinite(step) && step > 0.0; }

}  // namespace

chart_colours_t chart_colours(int theme) {
  return {rgba(theme::background, theme), rgba(theme::text, theme), rgba(theme::grey1, theme),
          rgba(theme::grey2, theme)};
}

void draw_axis_x(gfx::Painter& painter, Scaler& sx, std::uint64_t flags) {
  if (!has_room(painter)) return;
  const double width = painter.area_width(), height = painter.area_height();
  if (flags & flag_x_tick_auto) {
    if (auto* linear = dynamic_cast<ScalerLinear*>(&sx)) linear->step = linear->tick_step(width);
  }
  const gfx::rgba_t faint = chart_colours(painter.theme()).faint;
  walk_x_ticks(sx, width, [&](double, double px) {
    painter.dashed_line(faint, px, grid_inset, px, height - grid_inset, grid_width);
  });
}

bool align_zero(ScalerLinear& left, ScalerLinear& right, sides_t sides, std::uint64_t flags) {
  if (!sides.left || !sides.right || (flags & flags_all_auto) != flags_all_auto) return false;
  if (!holds_zero(left) || !holds_zero(right) || !walkable(left.step) || !walkable(right.step)) return false;
  for (ScalerLinear* s : {&left, &right}) {
    const double n = std::ceil(std::max(std::fabs(s->view_min), std::fabs(s->view_max)) / s->step);
    s->set_view_range(-n * s->step, n * s->step);
  }
  return true;
}

void draw_axis_y(gfx::Painter& painter, ScalerLinear& left, ScalerLinear& right, sides_t sides, std::uint64_t flags) {
  if (!has_room(painter)) return;
  const double width = painter.area_width(), height = painter.area_height();
  if (sides.left) left.autoscale(height, flags & flag_left_tick_auto, flags & flag_left_limits_auto);
  if (sides.right) right.autoscale(height, flags & flag_right_tick_auto, flags & flag_right_limits_auto);
  const ScalerLinear& grid = sides.left ? left : right;
  align_zero(left, right, sides, flags);

  const chart_colours_t colours = chart_colours(painter.theme());
  if (walkable(grid.step)) {
    // Steps by multiples, so that the rows do not drift; at most max_ticks lines.
    for (int k = 1; k <= Scaler::max_ticks; ++k) {
      const double y = std::round(y_of(grid, grid.view_min + k * grid.step, height));
      if (!(y > edge)) break;
      painter.dashed_line(colours.faint, 0, y, width, y, grid_width);
    }
  }
  if ((flags & flag_time_axis) && holds_zero(grid)) {
    const double y = y_of(grid, 0.0, height);
    painter.dashed_line(colours.zero_line, 0, y, width, y, zero_line_width);
  }
}

void draw_labels_x(gfx::Painter& painter, Scaler& sx, std::uint64_t flags, std::string_view xlabel) {
  if (!has_room(painter)) return;
  const double width = painter.area_width(), height = painter.area_height();
  const chart_colours_t colours = chart_colours(painter.theme());
  const formatter_t format = x_formatter(flags);
  const double bottom = static_cast<int>(height - label_lift);
  walk_x_ticks(sx, width, [&](double v, double px) {
    const std::string text = format(v, sx.step);
    if (text.empty()) return;
    const gfx::extent_t size = painter.measure_text(text);
    const double left = static_cast<int>(px) - (size.width + 2) / 2;
    boxed_text(painter, colours.chart_bg, colours.faint, colours.text, left, bottom - (size.height + 1), size, text);
  });
  if (xlabel.empty()) return;
  const std::string text(xlabel);
  const gfx::extent_t size = painter.measure_text(text);
  boxed_text(painter, colours.text, colours.text, colours.chart_bg, xlabel_left, bottom - (size.height + 1), size,
             text);
}

bool boxes_meet(const area_box_t& a, const area_box_t& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void draw_labels_y(gfx::Painter& painter, const Scaler& left, const Scaler& right, sides_t sides,
                   std::span<const area_box_t> keep_clear) {
  if (!has_room(painter)) return;
  const double width = painter.area_width(), height = painter.area_height();
  const chart_colours_t colours = chart_colours(painter.theme());
  const Scaler& primary = sides.left ? left : right;
  if (!walkable(primary.step)) return;
  const bool both = sides.left && sides.right;
  const bool at_right = !sides.left && sides.right;
  const auto label = [&](const std::string& text, double y, bool right_edge) {
    const gfx::extent_t size = painter.measure_text(text);
    const double top = static_cast<int>(y) - (size.height + 1) / 2;
    const double x = right_edge ? static_cast<int>(width) - (size.width + 2) : 1.0;
    const area_box_t box{x, top, size.width + 2, size.height + 1};
    if (std::any_of(keep_clear.begin(), keep_clear.end(), [&](const area_box_t& b) { return boxes_meet(b, box); }))
      return;
    boxed_text(painter, colours.chart_bg, colours.faint, colours.text, x, top, size, text);
  };
  // The right column shows the right scaler's values on the left grid's rows,
  // which lie this far apart.
  const double right_spacing = primary.step * (right.view_max - right.view_min) / (primary.view_max - primary.view_min);
  for (int k = 1; k <= Scaler::max_ticks; ++k) {
    const double v = primary.view_min + k * primary.step;
    const double y = y_of(primary, v, height);
    if (!(y > edge)) break;
    label(format_tick_number(v, primary.step), y, at_right);
    if (both) label(format_tick_number(right.to_value(y, height, -1, 1), right_spacing), y, true);
  }
}

std::string time_text_x(const Scaler& sx, double px, double width) {
  return format_tick_time(sx.to_value(px, width, 1, 0), sx.step);
}

}  // namespace selkar::tb4::ch

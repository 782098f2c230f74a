// The box objects: synoptic gauges and the fit, legend and statistics panels
// every chart carries.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/python/script_text.h"
#include "base/services/format.h"
#include "base/services/str.h"
#include "base/services/sys.h"
#include "ui/charts/axes_2d.h"
#include "ui/charts/chart.h"
#include "ui/charts/number_text.h"
#include "ui/charts/objects.h"
#include "ui/charts/painter.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb4::ch {
namespace {

// The gauge width splits 70/30 between the name box and the bar, and gauge_gap pixels are taken
// off the bar.
constexpr double gauge_name_share = 0.7;
constexpr double gauge_bar_share = 0.3;
constexpr double gauge_gap = 2.0;
constexpr double gauge_name_inset = 4.0;
constexpr double gauge_value_inset = 6.0;
constexpr double fit_line_step = 1.5;
constexpr double fit_marker = 4.0;
// There are about ten fit markers per series, spaced evenly over the visible window.
constexpr std::uint64_t fit_marker_count = 10;
constexpr std::size_t fit_pol_min_samples = 5;
// The degree is three, matching the four coefficients the polynomial equation prints.
constexpr std::size_t fit_pol_degree = 3;
constexpr double legend_swatch_share = 1.2;
constexpr double legend_extra = 18.0;
constexpr double legend_row_gap = 2.0;
constexpr double legend_swatch_left = 6.0;
constexpr double legend_name_left = 12.0;
constexpr double legend_line = 2.0;
constexpr double legend_line_highlight = 4.0;
constexpr double legend_frame = 1.0;
// The labels are padded to one width, so in the mono font the "=" signs line up.
constexpr std::array<const char*, 4> statistics_labels{"  MAX = ", "  MIN = ", "  AVG = ", "STDEV = "};

// A nonzero side means the right axis; any other value means the left.
const Scaler& side_scaler(const Chart& chart, const dco_t& series) {
  return series.side != 0 ? *chart.scaler_right : *chart.scaler_left;
}

// Samples of the visible window that both buffers hold.
std::uint64_t window_end(const dco_t& series) {
  // This clamps the window end to the shorter buffer. For example, end 120 with x holding 100 and
  // y holding 110 gives 100.
  return std::min<std::uint64_t>(series.end, std::min(series.x.size(), series.y.size()));
}

// With first 30 and window end 100 this gives 70. If first is at or past the end, it gives 0
// instead of wrapping the unsigned subtraction.
std::uint64_t window_size(const dco_t& series) {
  const std::uint64_t end = window_end(series);
  return end > series.first ? end - series.first : 0;
}

// An int for the module's integer arguments; 0 for what is not finite.
long long whole(double value) {
  // The clamp keeps llround below the long long limit of about 9.22e18, so huge values saturate
  // instead of overflowing.
  if (!std::isfinite(value)) return 0;
  constexpr double limit = 9.0e18;
  return std::llround(std::clamp(value, -limit, limit));
}

// The line height of a panel's font: that of "A".
constexpr const char* line_probe = "A";

// A box around lines in the current font, of size `font`: the widest, and
// `step` x each line's height down; `line` takes the font's line height.
// The lines and the probe are measured again only when they changed.
void fit_lines(gfx::Painter& painter, TextSizes& measured, double font, const std::vector<std::string>& lines,
               double step, obj2d_t& box, double* line = nullptr) {
  std::vector<std::string> texts = lines;
  texts.emplace_back(line_probe);
  const std::vector<gfx::extent_t>& sizes = measured.measure(painter, font, texts);
  double widest = 0.0, height = 0.0;
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    widest = std::max(widest, sizes[i].width);
    height += step * sizes[i].height;
  }
  box.pw = widest;
  box.ph = height;
  if (line != nullptr) *line = sizes.back().height;
}

}  // namespace

// ---------------------------------------------------------------- gauge

std::string gauge_text(double value) { return shortest_fixed_text(value); }

double ObjectGauge::value() const {
  // The result is NaN with no series or an empty buffer. Otherwise it is the sample at the lower
  // bound of the global time, clamped to the last sample held.
  if (!series) return std::numeric_limits<double>::quiet_NaN();
  const std::uint64_t n = std::min(series->x.size(), series->y.size());
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  return series->y[std::min(lower_bound_of(*series, tb4::global_time), n - 1)];
}

double ObjectGauge::fraction() const {
  // For a gauge, geometry x holds the minimum and y the maximum. With min 0, max 50 and value 20
  // this gives 0.4, and a value of 80 clamps to 1.
  const double v = value(), min = geometry->x, max = geometry->y;
  if (std::isnan(v)) return 0.0;
  // Without a range the bar is full from the maximum on.
  if (!(max != min) || !std::isfinite(max - min)) return v >= max ? 1.0 : 0.0;
  const double f = (v - min) / (max - min);
  // A NaN quotient draws an empty bar.
  return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

// The gauge's box is set in pixels by the constructor and moved only by move_pixels, so nothing
// here derives it from the chart.
void ObjectGauge::layout(gfx::Painter&, double, double) {}

void ObjectGauge::draw(gfx::Painter& painter) {
  const obj2d_t& g = *geometry;
  const double name_width = gauge_name_share * g.pw;
  const double bar_width = gauge_bar_share * g.pw - gauge_gap;
  painter.use_font_small();
  const gfx::rgba_t box = object_color(painter.theme());
  painter.fill_rectangle(box, g.px, g.py, name_width, g.ph);
  painter.fill_rectangle(box, g.px + name_width + gauge_gap, g.py, bar_width, g.ph);
  const double f = fraction();
  // The bar is filled only for a positive fraction, over the share of bar_width it gives.
  if (f > 0.0)
    painter.fill_rectangle(color_or(default_color), g.px + name_width + gauge_gap, g.py, f * bar_width, g.ph);
  const std::string name = series ? shown_name(*series) : std::string();
  std::string shown;
  if (!name.empty()) {
    // The number of characters that fit is estimated from the average character width. For
    // example, a 20-character name 100 pixels wide gives 5 pixels a character, so a 70-pixel name
    // box keeps 14 characters.
    const double per_char = painter.measure_text(name).width / static_cast<double>(name.size());
    const double fits = per_char > 0.0 ? name_width / per_char : static_cast<double>(name.size());
    shown = trenka::str::elide(name, fits > 0.0 ? static_cast<std::size_t>(fits) : 0);
  }
  const std::string text = gauge_text(value());
  // The name and the value share one top, centred on the value text's height.
  const double text_top = g.py + (g.ph - painter.measure_text(text).height) / 2.0;
  const gfx::rgba_t ink = contrast_color(box);
  painter.text(ink, g.px + gauge_name_inset, text_top, shown);
  painter.text(ink, g.px + name_width + gauge_value_inset, text_top, text);
}

void ObjectGauge::move_by(double, double) { move_pixels(); }

void ObjectGauge::write_script(trenka::sys::File& file, std::string_view chart_ref, bool full) {
  if (!series) return;
  // A series the backup cannot name stops its chart's statements with the
  // reason, as a chart line does.
  const series_name_t by = series_script_name(*series, full);
  // When the series cannot be named, only the reason lines are written and no gauge call follows.
  if (!by.lost.empty()) {
    for (const std::string& line : script_lost_lines(by.lost)) file.print("{:s}", line);
    return;
  }
  const std::string& named = by.ref;
  // The module takes the box as whole pixels.
  file.print("ombrix.synoptic(id={:s}, {:s}, x={:d}, y={:d}, width={:d}, min={:s}, max={:s}{:s})", chart_ref, named,
             whole(geometry->px), whole(geometry->py), whole(geometry->pw), python::python_number(geometry->x),
             python::python_number(geometry->y), color_suffix());
}

// ---------------------------------------------------------------- fit

void ObjectFit::recompute() {
  // The cache holds while the counts match the series list, the kind is unchanged and the first
  // series' first and end are the same. A window change in any other series alone does not refit.
  const series_list_t& list = chart->series;
  const std::uint64_t f0 = list.empty() ? 0 : list.front()->first;
  const std::uint64_t e0 = list.empty() ? 0 : list.front()->end;
  if (fits.size() == list.size() && equations.size() == list.size() && f0 == first && e0 == end &&
      computed_kind == fit_kind)
    return;
  fits.clear();
  equations.clear();
  // Each series gets one fit and one equation, empty when nothing is visible or the polynomial
  // window is under five samples. This keeps both vectors index-aligned with chart->series, which
  // draw relies on.
  for (const auto& s : list) {
    const std::uint64_t n = window_size(*s);
    trenka::dsp::fit_t fit;
    std::string equation;
    const double* x = n > 0 ? s->x.data() + s->first : nullptr;
    const double* y = n > 0 ? s->y.data() + s->first : nullptr;
    if (n == 0) {
      // Nothing visible: no fit.
    } else if (fit_kind == flag_fit_exponential) {
      fit = trenka::dsp::fit_exp(x, y, n);
      equation = trenka::format("Y = {:s} * exp({:s}X), r = {:s}", general_text(fit.coef[0]),
                                general_text(fit.coef[1]), general_text(fit.r));
    } else if (fit_kind == flag_fit_linear) {
      fit = trenka::dsp::fit_lin(x, y, n);
      equation = trenka::format("Y = {:s}X + {:s}, r = {:s}", general_text(fit.coef[0]), general_text(fit.coef[1]),
                                general_text(fit.r));
    } else if (fit_kind == flag_fit_polynomial && n >= fit_pol_min_samples) {
      // The window less its last sample.
      fit = trenka::dsp::fit_pol(x, y, n - 1, fit_pol_degree);
      equation = trenka::format("Y = {:s} + {:s}X + {:s}X^2 + {:s}X^3, r = {:s}", general_text(fit.coef[0]),
                                general_text(fit.coef[1]), general_text(fit.coef[2]), general_text(fit.coef[3]),
                                general_text(fit.r));
    }
    fits.push_back(std::move(fit));
    equations.push_back(std::move(equation));
  }
  first = f0;
  end = e0;
  computed_kind = fit_kind;
}

bool ObjectFit::panel(gfx::Painter& painter, double, double, panel_t& out) {
  if (chart == nullptr) return false;
  recompute();
  painter.use_font_small();
  obj2d_t size;
  fit_lines(painter, text_sizes_, painter.font_size_small(), equations, fit_line_step, size);
  // The panel box is the equations' text box at the stored position. It may slide on both axes,
  // and panel_box decides the final place.
  out = {{geometry->px, geometry->py, size.pw, size.ph}, slide_t::both, true};
  return true;
}

void ObjectFit::layout(gfx::Painter& painter, double width, double height) {
  if (chart == nullptr) return;
  // Moved clear of another panel, it stays where it was moved.
  layout_as_panel(painter, width, height);
}

void ObjectFit::draw(gfx::Painter& painter) {
  if (chart == nullptr) return;
  const double width = painter.area_width(), height = painter.area_height();
  const area_box_t box = chart->panel_box(painter, *this, width, height);
  painter.use_font_small();
  obj2d_t size;
  double line = 0.0;
  // Each equation row sits fit_line_step font line heights below the previous one, the same
  // spacing panel used to size the box.
  fit_lines(painter, text_sizes_, painter.font_size_small(), equations, fit_line_step, size, &line);
  for (std::size_t i = 0; i < fits.size() && i < chart->series.size(); ++i) {
    const dco_t& s = *chart->series[i];
    const gfx::rgba_t colour = s.color.for_theme(painter.theme());
    painter.text(colour, box.x, box.y + fit_line_step * line * static_cast<double>(i), equations[i]);
    const std::uint64_t win_end = window_end(s);
    // Markers need at least two samples in the window and fitted values to read.
    if (win_end <= s.first + 1 || !fits[i].fitted) continue;
    // Markers are spaced evenly by index. For a window of 101 samples, (101 - 1) / 10 gives step
    // 10, so markers fall at offsets 0, 10, ..., 90. With fewer than ten samples the step stays at
    // 1.
    const std::uint64_t step = std::max<std::uint64_t>(1, (win_end - 1 - s.first) / fit_marker_count);
    const Scaler& sy = side_scaler(*chart, s);
    // The offset test keeps each read inside the fitted array, whose length is count.
    for (std::uint64_t index = s.first; index < win_end - 1 && index - s.first < fits[i].count; index += step) {
      const double x = chart->scaler_x->to_pixel(s.x[index], width, 1.0, 0.0);
      const double y = sy.to_pixel(fits[i].fitted[index - s.first], height, -1.0, 1.0);
      painter.fill_rectangle(colour, x - fit_marker, y - fit_marker, 2.0 * fit_marker, 2.0 * fit_marker);
    }
  }
}

void ObjectFit::move_by(double, double) { move_pixels(); }

// ---------------------------------------------------------------- legend

void ObjectLegend::layout(gfx::Painter& painter, double, double) {
  std::vector<gfx::extent_t> sizes;
  double font = 0.0;
  const area_box_t b = box(painter, &sizes, &font);
  // show_swatches multiplies the width, so the swatch zone is 0 when swatches are off.
  swatch_ = show_swatches * font * legend_swatch_share;
  rows_.clear();
  // The rows are stored in chart-area pixels for interact_rows to hit-test. Hover and highlight
  // flags are cleared here, and interact_rows sets them again in the same frame, since interact
  // runs layout first.
  double top = geometry->py + legend_row_gap;
  for (std::size_t i = 0; i < chart->series.size() && i < sizes.size(); ++i) {
    rows_.push_back({top, sizes[i].height});
    top += sizes[i].height + legend_row_gap;
    dco_t& s = *chart->series[i];
    s.highlight = 0;
    s.hover_side = 0;
    s.hover_name = 0;
  }
  // The hit box is the drawn box, also without swatches.
  geometry->pw = b.width;
  geometry->ph = b.height;
}

area_box_t ObjectLegend::box(gfx::Painter& painter, std::vector<gfx::extent_t>* sizes, double* font) const {
  // The height starts at one gap and grows by each row's height plus a gap. For example, three
  // rows 14 pixels high give 2 + 3 × 16 = 50.
  area_box_t b{geometry->px, geometry->py, 0.0, legend_row_gap};
  if (chart == nullptr) return b;
  painter.use_font_small();
  const double small = painter.font_size_small();
  if (font != nullptr) *font = small;
  std::vector<std::string> names;
  names.reserve(chart->series.size());
  for (const auto& s : chart->series) names.push_back(shown_name(*s, geometry->flag != 0));
  double widest = 0.0;
  for (const gfx::extent_t& size : text_sizes_.measure(painter, small, names)) {
    widest = std::max(widest, size.width);
    b.height += size.height + legend_row_gap;
    if (sizes != nullptr) sizes->push_back(size);
  }
  b.width = widest + show_swatches * small * legend_swatch_share + legend_extra;
  return b;
}

bool ObjectLegend::panel(gfx::Painter& painter, double, double, panel_t& out) {
  if (chart == nullptr) return false;
  out = {box(painter), slide_t::both, true};
  return true;
}

void ObjectLegend::draw(gfx::Painter& painter) {
  if (chart == nullptr) return;
  std::vector<gfx::extent_t> sizes;
  double font = 0.0;
  const area_box_t b = box(painter, &sizes, &font);
  const double swatch = show_swatches * font * legend_swatch_share;
  const chart_colours_t theme = chart_colours(painter.theme());
  const double px = b.x, py = b.y;
  painter.fill_rectangle(theme.chart_bg, px, py, b.width, b.height);
  painter.rectangle(theme.faint, px, py, b.width, b.height, legend_frame);
  double top = py + legend_row_gap;
  for (std::size_t i = 0; i < chart->series.size(); ++i) {
    const dco_t& s = *chart->series[i];
    if (show_swatches != 0) {
      const gfx::rgba_t colour = s.color.for_theme(painter.theme());
      const double mid = top + sizes[i].height / 2.0;
      const double lw = s.highlight != 0 ? legend_line_highlight : legend_line;
      const double left = px + legend_swatch_left;
      // The vertical tick sits at the swatch's right end for a right-axis series and at its left
      // end otherwise.
      const double tick = s.side != 0 ? left + swatch : left;
      painter.line(colour, left, mid, left + swatch, mid, lw);
      painter.line(colour, tick, mid - font / 2.0, tick, mid + font / 2.0, lw);
    }
    // Names of hidden series are drawn in the faint colour.
    painter.text(s.hidden != 0 ? theme.faint : theme.text, px + legend_name_left + swatch, top,
                 shown_name(s, geometry->flag != 0));
    top += sizes[i].height + legend_row_gap;
  }
}

void ObjectLegend::move_by(double, double) { move_pixels(); }

// Each row splits into a swatch zone, the first legend_name_left + swatch_ pixels, and a name zone
// out to the box width. A click in the swatch zone flips the series' side and recomputes the y
// range, but only where the chart offers sides. A click on the name toggles hidden.
void ObjectLegend::interact_rows(double x0, double y0) {
  const std::size_t rows = std::min(rows_.size(), chart->series.size());
  const double swatch_zone = legend_name_left + swatch_;
  for (std::size_t i = 0; i < rows; ++i) {
    dco_t& s = *chart->series[i];
    const double left = x0 + geometry->px, top = y0 + rows_[i].top;
    const double bottom = top + rows_[i].height + legend_row_gap;
    const ImVec2 a(static_cast<float>(left), static_cast<float>(top));
    const ImVec2 mid(static_cast<float>(left + swatch_zone), static_cast<float>(bottom));
    const ImVec2 b(static_cast<float>(left + geometry->pw), static_cast<float>(bottom));
    s.hover_side = ImGui::IsMouseHoveringRect(a, mid, false) ? 1 : 0;
    s.hover_name = s.hover_side == 0 && ImGui::IsMouseHoveringRect(ImVec2(mid.x, a.y), b, false) ? 1 : 0;
    s.highlight = (s.hover_side | s.hover_name) != 0 ? 1 : 0;
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) continue;
    if (s.hover_side != 0 && (chart->flags & flag_side_offered) != 0) {
      s.side = s.side != 0 ? 0 : 1;
      chart->calc_range_y();
    } else if (s.hover_name != 0) {
      s.hidden = s.hidden != 0 ? 0 : 1;
    }
  }
}

void ObjectLegend::write_script(trenka::sys::File& file, std::string_view chart_ref, bool) {
  file.print("ombrix.legend(chart={:s}, x={:s}, y={:s}, full={:s}, visible=True)", chart_ref,
             python::python_number(geometry->px), python::python_number(geometry->py),
             geometry->flag != 0 ? "True" : "False");
}

// ---------------------------------------------------------------- statistics

void ObjectStatistics::recompute() {
  // The cache is keyed on the workspace view window and on holding four lines per series. A change
  // in one series' data under the same view does not recompute.
  const Cronos& cronos = tb4::workspace.cronos;
  const series_list_t& list = chart->series;
  if (cronos.view_min == window_min && cronos.view_max == window_max && lines.size() == 4 * list.size()) return;
  stats.clear();
  lines.clear();
  for (const auto& s : list) {
    // Statistics are taken over the samples from first up to the window end both buffers hold.
    const trenka::dsp::stats_t st = trenka::dsp::statistics({s->x.data(), s->y.data(), s->first, window_end(*s)});
    stats.push_back(st);
    // An empty window (or one of NaN only) has no extremes to show.
    const bool any = window_size(*s) > 0 && st.max >= st.min;
    const std::array<double, 4> values{st.max, st.min, st.mean, st.stdev};
    for (std::size_t k = 0; k < values.size(); ++k)
      lines.push_back(any ? statistics_labels[k] + fixed_text(values[k])
                          : std::string(statistics_labels[k]));
  }
  window_min = cronos.view_min;
  window_max = cronos.view_max;
}

bool ObjectStatistics::panel(gfx::Painter& painter, double, double, panel_t& out) {
  if (chart == nullptr) return false;
  recompute();
  painter.use_font_mono();
  obj2d_t size;
  // The box is sized in the mono font with a step of 1.0, matching the line spacing draw uses.
  fit_lines(painter, text_sizes_, painter.font_size_small(), lines, 1.0, size);
  out = {{geometry->px, geometry->py, size.pw, size.ph}, slide_t::both, true};
  return true;
}

void ObjectStatistics::layout(gfx::Painter& painter, double width, double height) {
  if (chart == nullptr) return;
  // Moved clear of another panel, it stays where it was moved.
  layout_as_panel(painter, width, height);
}

void ObjectStatistics::draw(gfx::Painter& painter) {
  if (chart == nullptr) return;
  const area_box_t box = chart->panel_box(painter, *this, painter.area_width(), painter.area_height());
  painter.use_font_mono();
  obj2d_t size;
  double line = 0.0;
  fit_lines(painter, text_sizes_, painter.font_size_small(), lines, 1.0, size, &line);
  double y = box.y;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Every four consecutive lines belong to one series, in chart order.
    const std::size_t index = i / statistics_labels.size();
    if (index >= chart->series.size()) break;
    painter.text(chart->series[index]->color.for_theme(painter.theme()), box.x, y, lines[i]);
    y += line;
  }
}

void ObjectStatistics::move_by(double, double) { move_pixels(); }

}  // namespace selkar::tb4::ch

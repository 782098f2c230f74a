/*
 * Draws the 3D line chart as a unit cube whose x edge carries time, its y edge the first series'
 * values and its z edge the second series' values. Matrices are row-major 4×4 arrays used with row
 * vectors, so in a product a·b the matrix a applies first. prepare_frame must run before any
 * projection, because it rebuilds the view from the eye and stores rotation·view·projection in
 * `transform`, which project reads. Values pass through normalised into [0, 1] of their scaler's
 * view before they are projected, and the axis, label and series drawers all share these two
 * steps.
 */
#include "ui/charts/chart3d.h"
#include "ui/charts/number_text.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/services/format.h"
#include "base/services/str.h"
#include "ui/charts/axes_2d.h"
#include "ui/charts/chart2d.h"
#include "ui/charts/console.h"
#include "ui/charts/painter.h"
#include "ui/charts/series_ranges.h"
#include "ui/charts/tick_labels.h"
#include "ui/shell/startup.h"

namespace selkar::tb4::ch {

namespace {

constexpr std::uint64_t line3d_flags = 0xc00008000;
constexpr double axis_width = 2.0;
constexpr double line_width_3d = 2.0;
constexpr double label_gap = 6.0;  // between a y label and its point
// These are the pixel offsets of the y and z rows below the projected origin, and corner_box takes
// the third one for its height.
constexpr double corner_second_row = 20.0;
constexpr double corner_third_row = 42.0;
// A segment is drawn once the point lies this far from the last drawn one.
constexpr double thinning_pixels = 2.0;
// A third scaler whose minimum lies above this has never had a range.
constexpr double no_range_above = 1e80;

vec3_t cross(const vec3_t& a, const vec3_t& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const vec3_t& a, const vec3_t& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

vec3_t normalise(const vec3_t& v) {
  const double n = std::sqrt(dot(v, v));
  // A zero vector comes back unchanged instead of being divided by zero.
  return n > 0.0 ? vec3_t{v[0] / n, v[1] / n, v[2] / n} : v;
}

// With row vectors this maps (x, y, z, w) to (x, −y, w, −z), and project reads only the first two
// of these.
mat4_t projection_matrix() {
  // Rows (1, 0, 0, 0), (0, -1, 0, 0), (0, 0, 0, -1), (0, 0, 1, 0).
  return {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0};
}

// The finite extremes of the buffer.
value_range_t finite_range(const trenka::shared_vector<double>& values) {
  value_range_t r;
  // NaN and infinite values are skipped, so a buffer with no finite value leaves r at its initial
  // value.
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    r.min = std::min(r.min, v);
    r.max = std::max(r.max, v);
  }
  return r;
}

void set_data(Scaler& scaler, const value_range_t& r) { scaler.set_data_range(r.min, r.max); }

}  // namespace

// ---- matrices -----------------------------------------------------------------

mat4_t identity4() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

mat4_t multiply4(const mat4_t& a, const mat4_t& b) {
  mat4_t m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      // Element (r, c) sits at index r * 4 + c, and each entry is the dot product of row r of a
      // with column c of b.
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      m[r * 4 + c] = sum;
    }
  return m;
}

vec4_t transform4(const vec4_t& v, const mat4_t& m) {
  vec4_t out{};
  // v is a row vector, so out = v · m and component c comes from column c of m.
  for (int c = 0; c < 4; ++c) out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
  return out;
}

mat4_t look_at(const vec3_t& eye, const vec3_t& target, const vec3_t& up) {
  const vec3_t f = normalise({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
  const vec3_t s = normalise(cross(f, up));
  const vec3_t u = cross(s, f);
  // The s, u and −f vectors fill the first three columns, and the last row moves the eye to the
  // origin, which is the row-vector form of a look-at matrix.
  return {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, -dot(eye, s), -dot(eye, u), dot(eye, f), 1};
}

// ---- Chart3D ------------------------------------------------------------------

Chart3D::Chart3D(std::uint64_t key) : Chart(key), projection(projection_matrix()) {}

std::uint64_t Chart3D::set_flag(std::uint64_t bits) {
  // If any of the bits are already set, flags is returned unchanged; otherwise all of them are
  // OR'd in.
  if ((flags & bits) != 0) return flags;
  flags |= bits;
  return flags;
}

void Chart3D::clear_flag(std::uint64_t bits) { flags &= ~bits; }

void Chart3D::rotate(double dx, double) {
  // Only horizontal drag turns the chart, and it turns about the y axis. Because every turn shares
  // that axis, prepending a turn gives the same result as appending it.
  const double angle = dx * radians_per_pixel;
  const double c = std::cos(angle), s = std::sin(angle);
  const mat4_t turn = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
  rotation = multiply4(turn, rotation);
}

void Chart3D::prepare_frame(gfx::Painter&) {
  view = look_at(eye, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0});
  // In row-vector order a point is rotated first, then viewed, then projected.
  transform = multiply4(multiply4(rotation, view), projection);
}

point2_t Chart3D::project(double cx, double cy, double cz, double width, double height) const {
  const double half_w = width / 2.0, half_h = height / 2.0;
  const mat4_t& t = transform;
  // Only columns 0 and 1 are used, with no division by w. A col0 of −1 maps to 0 and 1 maps to
  // width, so 0.5 on a 400-pixel area gives 300.
  const double col0 = cx * t[0] + cy * t[4] + cz * t[8] + t[12];
  const double col1 = cx * t[1] + cy * t[5] + cz * t[9] + t[13];
  return {half_w + col0 * half_w, half_h + col1 * half_h};
}

double Chart3D::normalised(double v, const Scaler& scaler) {
  // Example: a view of 10..20 maps 15 to 0.5. draw_series and the axis drawers call usable first,
  // since an empty span would divide by zero.
  return (v - scaler.view_min) / (scaler.view_max - scaler.view_min);
}

bool Chart3D::usable(const Scaler& scaler) {
  const double span = scaler.view_max - scaler.view_min;
  // A NaN or infinite span fails isfinite, and a reversed or zero-width view fails span > 0.
  return std::isfinite(span) && span > 0.0;
}

void Chart3D::label_at(gfx::Painter& painter, double left, double top, const std::string& text) {
  const chart_colours_t colours = chart_colours(painter.theme());
  const gfx::extent_t size = painter.measure_text(text);
  // The box is 2 pixels wider and 1 pixel taller than the text, which sits 1 pixel in and 0.5
  // pixel down.
  painter.fill_rectangle(colours.chart_bg, left, top, size.width + 2, size.height + 1);
  painter.rectangle(colours.faint, left, top, size.width + 2, size.height + 1, 1.0);
  painter.text(colours.text, left + 1, top + 0.5, text);
}

void Chart3D::label_below(gfx::Painter& painter, double x, double y, const std::string& text,
                          const area_box_t* keep_clear) {
  const gfx::extent_t size = painter.measure_text(text);
  const double left = x - (size.width + 2) / 2;
  // The label is centred on x with its top at y, and it is dropped entirely when its box would
  // meet keep_clear.
  if (keep_clear != nullptr && boxes_meet(*keep_clear, {left, y, size.width + 2, size.height + 1})) return;
  label_at(painter, left, y, text);
}

void Chart3D::label_left_of(gfx::Painter& painter, double x, double y, const std::string& text) {
  const gfx::extent_t size = painter.measure_text(text);
  // The box ends label_gap pixels left of the point and is centred vertically on y.
  label_at(painter, x - label_gap - (size.width + 2), y - (size.height + 1) / 2, text);
}

void Chart3D::corner_labels(gfx::Painter& painter, const std::string& x_text, const std::string& y_text,
                            const std::string& z_text) const {
  const point2_t o = project(0, 0, 0, painter.area_width(), painter.area_height());
  // The origin is where normalised values are all 0, so the three rows stack below the corner that
  // shows each view's minimum.
  label_below(painter, o.x, o.y, "x=" + x_text);
  label_below(painter, o.x, o.y + corner_second_row, "y=" + y_text);
  label_below(painter, o.x, o.y + corner_third_row, "z=" + z_text);
}

area_box_t Chart3D::corner_box(gfx::Painter& painter, const std::string& x_text, const std::string& y_text,
                               const std::string& z_text) const {
  const point2_t o = project(0, 0, 0, painter.area_width(), painter.area_height());
  double widest = 0.0, height = 0.0;
  for (const std::string& text : {"x=" + x_text, "y=" + y_text, "z=" + z_text}) {
    const gfx::extent_t size = painter.measure_text(text);
    widest = std::max(widest, size.width + 2);
    height = size.height + 1;
  }
  // The box spans the widest of the three texts and reaches from the origin to the bottom of the
  // third row, matching corner_labels' offsets. Its height uses the last text's height.
  return {o.x - widest / 2, o.y, widest, corner_third_row + height};
}

void Chart3D::cube_line(gfx::Painter& painter, const gfx::rgba_t& colour, const vec3_t& a, const vec3_t& b,
                        double width) const {
  const double w = painter.area_width(), h = painter.area_height();
  const point2_t p = project(a[0], a[1], a[2], w, h), q = project(b[0], b[1], b[2], w, h);
  painter.line(colour, p.x, p.y, q.x, q.y, width);
}

// ---- Chart3DLine --------------------------------------------------------------

Chart3DLine::Chart3DLine(std::uint64_t key) : Chart3D(key) {
  kind = "plot3d";
  flags |= line3d_flags;
}

std::string Chart3DLine::text_x(double px, double width) { return time_text_x(*scaler_x, px, width); }

void Chart3DLine::add_series(std::shared_ptr<dco_t> item) {
  // The series cap, a null item and unequal x and y sizes are all refused without any message.
  if (!item || series.size() >= max_line_series || refuse_unequal_sizes(*item)) return;
  series.push_back(std::move(item));
  assign_color(series.size() - 1);
  calc_range_x();
  calc_x_data_range(series);
  // Sample i takes its depth from the second series' index i: past the
  // shorter one's end there is no complete sample to draw.
  if (series.size() == 2 && series[0]->y.size() != series[1]->y.size()) {
    const std::uint64_t n0 = series[0]->y.size(), n1 = series[1]->y.size();
    console_write(trenka::format("Variables '{:s}' ({:d} samples) and '{:s}' ({:d} samples) differ in length: the 3D "
                                 "line draws the first {:d} samples",
                                 series[0]->name, n0, series[1]->name, n1, std::min(n0, n1)));
  }
}

void Chart3DLine::remove_series_at(std::size_t index) {
  if (index >= series.size()) return;
  const auto& colour = series[index]->color;
  // Every palette entry with the same colour name is released, not only the first one.
  for (auto& entry : palette)
    if (entry.name == colour.name) entry.used = 0;
  series.erase(series.begin() + static_cast<std::ptrdiff_t>(index));
  // With no series left, the earlier ranges are kept as they were.
  if (series.empty()) return;
  calc_range_y();
  calc_range_z();
  if (tweak_color_reset) reassign_colors();
}

void Chart3DLine::write_script(trenka::sys::File& file, bool settings, bool full) {
  write_series_lines(file, series, *this, full);
  if (settings) write_objects(file);
}

void Chart3DLine::set_view_x(double a, double b) {
  scaler_x->set_view_range(a, b);
  find_visible_range(series, a, b);
  calc_range_y();
  calc_range_z();
}

void Chart3DLine::reset_view_x() {
  calc_range_x();
  calc_x_data_range(series);
}

void Chart3DLine::calc_range_x() {
  value_range_t r;
  for (const auto& s : series) {
    const value_range_t one = finite_range(s->x);
    r.min = std::min(r.min, one.min);
    r.max = std::max(r.max, one.max);
  }
  set_data(*scaler_x, r);
}

void Chart3DLine::calc_range_y() {
  // The y limits come from series 0's visible window and the z limits from series 1's, so any
  // later series adds nothing to either range.
  if (!series.empty()) set_data(*scaler_left, visible_y_range(draw_view(*series[0], 0)));
}

void Chart3DLine::calc_range_z() {
  if (series.size() > 1) set_data(*scaler_third, visible_y_range(draw_view(*series[1], 0)));
}

void Chart3DLine::prepare_frame(gfx::Painter& painter) {
  Chart3D::prepare_frame(painter);
  const double h = painter.area_height();
  // draw_axis_y and draw_axis_z autoscale on their own, and when the shown flag is clear the same
  // scaling is done here instead.
  if ((flags & flag_y_axes_shown) == 0) scale_y(h);
  if ((flags & flag_z_axis_shown) == 0) scale_z(h);
}

void Chart3DLine::scale_y(double height) {
  static_cast<ScalerLinear&>(*scaler_left)
      .autoscale(height / 2, (flags & flag_left_tick_auto) != 0, (flags & flag_left_limits_auto) != 0);
}

bool Chart3DLine::scale_z(double height) {
  auto& sz = static_cast<ScalerLinear&>(*scaler_third);
  // The negated test also refuses a NaN minimum. A refused scaler is not autoscaled, and the false
  // result tells the caller so.
  if (!(sz.data_min <= no_range_above)) return false;
  sz.autoscale(height / 2, (flags & flag_left_tick_auto) != 0, (flags & flag_left_limits_auto) != 0);
  return true;
}

void Chart3DLine::draw_series(gfx::Painter& painter) {
  if (series.empty()) return;
  const dco_t& s0 = *series[0];
  const dco_t* s1 = series.size() > 1 ? series[1].get() : nullptr;
  if (!usable(*scaler_x) || !usable(*scaler_left) || (s1 != nullptr && !usable(*scaler_third))) return;
  // Example: with s0 at 1000 samples and s1 at 800, the line stops at sample 800.
  std::uint64_t end = std::min({s0.end, s0.x.size(), s0.y.size()});
  // The depth of sample i is series 1's y[i]: the line stops where that ends.
  if (s1 != nullptr) end = std::min<std::uint64_t>(end, s1->y.size());
  if (s0.first >= end) return;
  const double w = painter.area_width(), h = painter.area_height();
  const gfx::rgba_t colour = s0.color.for_theme(painter.theme());
  const auto at = [&](std::uint64_t i, double depth) {
    const double cz = s1 != nullptr ? normalised(depth, *scaler_third) : 0.0;
    return project(normalised(s0.x[i], *scaler_x), normalised(s0.y[i], *scaler_left), cz, w, h);
  };
  const auto complete = [](const point2_t& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  std::uint64_t i = s0.first;
  // The start takes the depth at the second series' own first visible index
  // where it has one.
  const std::uint64_t start_depth = s1 != nullptr && s1->first < s1->y.size() ? s1->first : i;
  point2_t last = at(i, s1 != nullptr ? s1->y[start_depth] : 0.0);
  // A start without all three values (a NaN) would fail every distance test
  // after it: the line starts at the first complete sample.
  while (!complete(last) && ++i < end) last = at(i, s1 != nullptr ? s1->y[i] : 0.0);
  for (++i; i < end; ++i) {
    const point2_t p = at(i, s1 != nullptr ? s1->y[i] : 0.0);
    // A step is drawn only once it moves more than 2 pixels in x or y. Smaller steps add up from
    // the last drawn point, and a NaN point fails both tests, so the line bridges over it.
    if (!(std::fabs(p.x - last.x) > thinning_pixels || std::fabs(p.y - last.y) > thinning_pixels)) continue;
    painter.line(colour, last.x, last.y, p.x, p.y, line_width_3d);
    last = p;
  }
}

void Chart3DLine::draw_axis_x(gfx::Painter& painter) {
  auto& sx = static_cast<ScalerLinear&>(*scaler_x);
  if (!usable(sx)) return;
  const double w = painter.area_width(), h = painter.area_height();
  // The tick spacing is sized for half the area width, matching the half height that scale_y uses.
  sx.step = sx.tick_step(w / 2);
  cube_line(painter, chart_colours(painter.theme()).text, {0, 0, 0}, {1, 0, 0}, axis_width);
  walk_ticks(sx, [&](double t, double f) {
    const point2_t p = project(f, 0, 0, w, h);
    label_below(painter, p.x, p.y, format_tick_time(t, sx.step));
  });
}

void Chart3DLine::draw_axis_y(gfx::Painter& painter) {
  auto& sy = static_cast<ScalerLinear&>(*scaler_left);
  const double w = painter.area_width(), h = painter.area_height();
  // Autoscaling runs before the usable check, so the check sees the newly scaled view.
  scale_y(h);
  if (!usable(sy)) return;
  cube_line(painter, chart_colours(painter.theme()).text, {0, 0, 0}, {0, 1, 0}, axis_width);
  walk_ticks(sy, [&](double t, double f) {
    const point2_t p = project(0, f, 0, w, h);
    label_left_of(painter, p.x, p.y, resolution_text(t, sy.step));
  });
}

void Chart3DLine::draw_axis_z(gfx::Painter& painter) {
  auto& sz = static_cast<ScalerLinear&>(*scaler_third);
  const double w = painter.area_width(), h = painter.area_height();
  // A false result from scale_z means the third scaler never had a range, so no z axis is drawn.
  if (!scale_z(h) || !usable(sz)) return;
  cube_line(painter, chart_colours(painter.theme()).text, {0, 0, 0}, {0, 0, 1}, axis_width);
  const auto texts = corner_texts();
  // A tick near the origin would sit under the corner labels.
  const area_box_t corner = corner_box(painter, texts[0], texts[1], texts[2]);
  walk_ticks(sz, [&](double t, double f) {
    const point2_t p = project(0, 0, f, w, h);
    label_below(painter, p.x, p.y, resolution_text(t, sz.step), &corner);
  });
}

void Chart3DLine::draw_labels_z(gfx::Painter& painter) {
  const auto& sz = *scaler_third;
  // This is the same never-had-a-range test that scale_z makes, so the corner labels appear only
  // together with a z axis.
  if (!(sz.data_min <= no_range_above) || !usable(sz)) return;
  const auto texts = corner_texts();
  corner_labels(painter, texts[0], texts[1], texts[2]);
}

std::array<std::string, 3> Chart3DLine::corner_texts() const {
  // Each text shows a view minimum, which is the value at the projected origin: x is written as a
  // time, and y and z at the resolution of their tick steps.
  return {format_tick_time(scaler_x->view_min, scaler_x->step),
          resolution_text(scaler_left->view_min, scaler_left->step),
          resolution_text(scaler_third->view_min, scaler_third->step)};
}

}  // namespace selkar::tb4::ch

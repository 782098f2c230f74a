/*
 * Builds and draws a 3D surface from a single grid series. add_series checks the grid's shape, and
 * reset_view_x with the calc_range_* methods set each scaler's data range and view from the finite
 * values of x, y and z. prepare_frame lets the base class set the transform, then picks the tick
 * steps. faces() compares a snapshot of the transform, the views and the buffers with the one the
 * kept faces came from, and rebuilds only when they differ: it projects each grid point, keys each
 * cell by its nearest corner and sorts farthest first. draw_series fills each face as two
 * triangles in that order, then draws the colour bar; draw_axis adds the axis line, grid walls and
 * tick labels.
 */
#include "ui/charts/chart3d_mesh.h"
#include "ui/charts/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/services/format.h"
#include "base/services/str.h"
#include "base/services/sys.h"
#include "ui/charts/axes_2d.h"
#include "ui/charts/console.h"
#include "ui/charts/painter.h"
#include "ui/charts/series_ranges.h"

namespace selkar::tb4::ch {

namespace {

// The variable the workspace script binds a surface chart's new key to.
constexpr std::string_view mesh_chart_ref = "mesh_chart";
// One hue sector of the six-sector rule in hsv_colour, and the hue step per unit of 5 x height in
// mesh_colour.
constexpr double degrees_per_sector = 60.0;
constexpr double saturation_dark = 0.6;
constexpr double saturation_light = 0.8;
constexpr double face_value = 0.6;
constexpr double face_alpha = 0.4;
constexpr double hue_span = 300.0;  // 60 degrees for the lowest, 360 for the highest
constexpr double axis_width = 2.0;
constexpr double grid_width = 1.0;
// The step rule's tick count is pixels x 0.01: the mesh axes ask for one tick.
constexpr double tick_pixels_share = 0.01;
// The colour bar sits 10 pixels from the right edge and is 40 wide, so its left edge is 50 pixels
// in from the area's right side.
constexpr double bar_right_gap = 10.0;
constexpr double bar_width = 40.0;
constexpr double bar_left_inset = bar_right_gap + bar_width;
constexpr double bar_top = 10.0;
constexpr double bar_band = 20.0;
// The bar's height is (area height - 20) x 0.05 rounded up, in bands of 20 pixels: an area 420
// high gives ceil(400 x 0.05) = 20 bands, 400 pixels.
constexpr double bar_height_share = 0.05;
constexpr double bar_label_resolution = 0.001;
constexpr std::size_t min_grid_values = 2;

// Theme 0 gets the dark saturation; every other theme value gets the light one.
double saturation_of(int theme) { return theme == 0 ? saturation_dark : saturation_light; }

// Gives the scaler as a ScalerLinear so that prepare_frame can set its step from tick_step.
ScalerLinear& linear(Scaler& s) { return static_cast<ScalerLinear&>(s); }

// Values that are not finite are skipped. If none is finite, the range handed on is the one
// value_range_t starts with.
void data_range(Scaler& scaler, const trenka::shared_vector<double>& values) {
  value_range_t r;
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    r.min = std::min(r.min, v);
    r.max = std::max(r.max, v);
  }
  scaler.set_data_range(r.min, r.max);
}

// Sets the view to the whole data range.
void view_all(Scaler& scaler) { scaler.set_view_range(scaler.data_min, scaler.data_max); }

// The unit vector of an axis (0 x, 1 y, 2 z) scaled by f.
vec3_t along(int axis, double f) {
  vec3_t v{0.0, 0.0, 0.0};
  v[static_cast<std::size_t>(axis)] = f;
  return v;
}

}  // namespace

// Six-sector rule, for example hue 90, saturation 0.6 and value 0.6: h = 1.5, sector 1, f = 0.5, p
// = 0.24, q = t = 0.42, giving (0.42, 0.6, 0.24).
gfx::rgba_t hsv_colour(double hue, double saturation, double value, double alpha) {
  const auto a = static_cast<float>(alpha);
  if (!(saturation > 0.0)) {
    const auto v = static_cast<float>(value);
    return {v, v, v, a};
  }
  // fmod keeps the sign of the hue, so a negative result is moved up by 360 to land in [0, 360).
  double h = std::fmod(hue, 360.0);
  if (h < 0.0) h += 360.0;
  h /= degrees_per_sector;
  // A quotient that rounds up to exactly 6 comes back to sector 0 through the % 6.
  const int sector = static_cast<int>(std::floor(h)) % 6;
  const double f = h - std::floor(h);
  const double p = value * (1.0 - saturation);
  const double q = value * (1.0 - saturation * f);
  const double t = value * (1.0 - saturation * (1.0 - f));
  // These are the sector 0 values, which the default case keeps.
  double r = value, g = t, b = p;
  switch (sector) {
    case 1:
      r = q, g = value, b = p;
      break;
    case 2:
      r = p, g = value, b = t;
      break;
    case 3:
      r = p, g = q, b = value;
      break;
    case 4:
      r = t, g = p, b = value;
      break;
    case 5:
      r = value, g = p, b = q;
      break;
    default:
      break;
  }
  return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), a};
}

// Hue = (5 x height + 1) x 60: height 0 gives 60 degrees, 0.5 gives 210 (sector 3), and 1 gives
// 360, which fmod folds to 0.
gfx::rgba_t mesh_colour(double height, int theme) {
  return hsv_colour((height * 5.0 + 1.0) * degrees_per_sector, saturation_of(theme), face_value, face_alpha);
}

Chart3DMesh::Chart3DMesh(std::uint64_t key) : Chart3D(key) {
  kind = "mesh";
  legend.geometry->flag = 0;
  legend.show_swatches = 0;
}

// A second series, or a null one, is ignored without a console line.
void Chart3DMesh::add_series(std::shared_ptr<dco_t> item) {
  if (!item || !series.empty()) return;
  const std::size_t nx = item->x.size(), nz = item->z.size();
  if (nx < min_grid_values || nz < min_grid_values) {
    console_write(trenka::format("Variable '{:s}' needs at least 2 grid values along x and along z ({:d} and {:d})",
                                 item->name, nx, nz));
    return;
  }
  // Face corners are kept as 32-bit grid indexes.
  const bool too_many = nz > std::numeric_limits<std::uint32_t>::max() / nx;
  // nz > max / nx is the same test as nx x nz > 2^32 - 1, done without multiplying. For example,
  // 70000 x 70000 is refused. The test comes before the product nx x nz is compared with the y
  // size.
  if (too_many || item->y.size() != nx * nz) {
    console_write(trenka::format("Variable '{:s}' ydata must hold {:d} x {:d} heights ({:d} given)", item->name, nx, nz,
                                 item->y.size()));
    return;
  }
  series.push_back(std::move(item));
  // The ranges and views are set at once, so the first frame already has usable views.
  reset_view_x();
}

// Clears every cache along with the series. valid_ = false makes the next faces() call rebuild.
void Chart3DMesh::remove_series_at(std::size_t) {
  series.clear();
  faces_.clear();
  points_.clear();
  colours_.clear();
  valid_ = false;
}

void Chart3DMesh::write_script(trenka::sys::File& file, bool settings, bool full) {
  // The call makes the chart anew under a new key, which it returns: the
  // statements of the chart's objects reach it through that.
  for (const auto& s : series) {
    // A series that series_script_object reports as lost writes the lines of script_lost_lines
    // instead of the mesh call.
    const series_name_t named = series_script_object(*s, full);
    if (!named.lost.empty()) {
      for (const std::string& line : script_lost_lines(named.lost)) file.print("{:s}", line);
      continue;
    }
    file.print("{:s} = ombrix.mesh(obj={:s})", mesh_chart_ref, named.ref);
  }
  // An empty chart gives write_objects an empty reference in place of mesh_chart.
  if (settings) write_objects(file, series.empty() ? std::string_view() : mesh_chart_ref);
}

// The data ranges come first, because each view is then copied from its scaler's data range.
void Chart3DMesh::reset_view_x() {
  if (series.empty()) return;
  calc_range_x();
  calc_range_y();
  calc_range_z();
  view_all(*scaler_x);
  view_all(*scaler_left);
  view_all(*scaler_third);
}

void Chart3DMesh::calc_range_x() {
  if (!series.empty()) data_range(*scaler_x, series[0]->x);
}

void Chart3DMesh::calc_range_y() {
  if (!series.empty()) data_range(*scaler_left, series[0]->y);
}

void Chart3DMesh::calc_range_z() {
  if (!series.empty()) data_range(*scaler_third, series[0]->z);
}

// Each axis passes half the area's size times 0.01 to tick_step: an area 800 wide passes 4 for x.
// The y and depth axes both take half the height.
void Chart3DMesh::prepare_frame(gfx::Painter& painter) {
  Chart3D::prepare_frame(painter);
  const double w = painter.area_width() / 2, h = painter.area_height() / 2;
  linear(*scaler_x).step = linear(*scaler_x).tick_step(w * tick_pixels_share);
  linear(*scaler_left).step = linear(*scaler_left).tick_step(h * tick_pixels_share);
  linear(*scaler_third).step = linear(*scaler_third).tick_step(h * tick_pixels_share);
}

// The buffers are compared by address and length, not by content. Any change of rotation, view or
// buffer makes the snapshot differ from built_.
Chart3DMesh::basis_t Chart3DMesh::basis() const {
  basis_t b;
  b.transform = transform;
  const Scaler* scalers[3] = {scaler_x.get(), scaler_left.get(), scaler_third.get()};
  for (int k = 0; k < 3; ++k) {
    b.views[2 * k] = scalers[k]->view_min;
    b.views[2 * k + 1] = scalers[k]->view_max;
  }
  if (series.empty()) return b;
  const dco_t& s = *series[0];
  b.x = s.x.data();
  b.y = s.y.data();
  b.z = s.z.data();
  b.nx = s.x.size();
  b.nz = s.z.size();
  return b;
}

const std::vector<mesh_face_t>& Chart3DMesh::faces() {
  const basis_t now = basis();
  // Rebuilds after remove_series_at (valid_ false) or when the snapshot differs, then stores the
  // new snapshot.
  if (!valid_ || !(now == built_)) {
    built_ = now;
    build_faces();
    valid_ = true;
  }
  return faces_;
}

void Chart3DMesh::build_faces() {
  // Counts the rebuilds, which builds() reports.
  ++builds_;
  faces_.clear();
  points_.clear();
  colours_.clear();
  // A view that cannot be normalised leaves the face list and point list empty, and draw_series
  // then returns.
  if (series.empty() || !usable(*scaler_x) || !usable(*scaler_left) || !usable(*scaler_third)) return;
  const dco_t& s = *series[0];
  const std::size_t nx = s.x.size(), nz = s.z.size();
  if (nx < min_grid_values || nz < min_grid_values || s.y.size() != nx * nz) return;
  const mat4_t& t = transform;
  // Each grid point once: its place in the projected plane and its distance
  // to the reference point.
  points_.resize(2 * nx * nz);
  std::vector<float> distance(nx * nz);
  for (std::size_t i = 0; i < nz; ++i) {
    const double cz = normalised(s.z[i], *scaler_third);
    for (std::size_t j = 0; j < nx; ++j) {
      const std::size_t k = j + i * nx;
      const double cx = normalised(s.x[j], *scaler_x), cy = normalised(s.y[k], *scaler_left);
      // The row vector (cx, cy, cz, 1) times T, with only columns 0 and 1 worked out: the position
      // in the projected plane.
      const double col0 = cx * t[0] + cy * t[4] + cz * t[8] + t[12];
      const double col1 = cx * t[1] + cy * t[5] + cz * t[9] + t[13];
      points_[2 * k] = static_cast<float>(col0);
      points_[2 * k + 1] = static_cast<float>(col1);
      distance[k] = static_cast<float>(std::hypot(col0 - reference[0], col1 - reference[1]));
    }
  }
  // An nx x nz grid has (nx - 1) x (nz - 1) cells, each at most one face.
  faces_.reserve((nx - 1) * (nz - 1));
  for (std::size_t i = 0; i + 1 < nz; ++i) {
    for (std::size_t j = 0; j + 1 < nx; ++j) {
      const std::size_t k = j + i * nx;
      // The cell's corners are k, k + 1 (next x), k + nx (next z) and k + nx + 1.
      const float d[4] = {distance[k], distance[k + 1], distance[k + nx], distance[k + nx + 1]};
      // A corner that is not finite leaves the face out (and out of the sort).
      if (!std::all_of(std::begin(d), std::end(d), [](float v) { return std::isfinite(v); })) continue;
      // The key is the distance of the nearest corner. Sorting largest first paints the farther
      // faces before the nearer ones, which then cover them.
      const float key = std::min({d[0], d[1], d[2], d[3]});
      // The colour comes from the normalised height of the cell's corner k + nx.
      const auto value = static_cast<float>(normalised(s.y[k + nx], *scaler_left));
      faces_.push_back({static_cast<std::uint32_t>(k), key, value});
    }
  }
  // Ties in the key fall back to the corner index, so the order of equal keys does not depend on
  // the sort.
  std::sort(faces_.begin(), faces_.end(), [](const mesh_face_t& a, const mesh_face_t& b) {
    return a.key != b.key ? a.key > b.key : a.corner < b.corner;
  });
}

void Chart3DMesh::draw_series(gfx::Painter& painter) {
  if (series.empty()) return;
  const std::vector<mesh_face_t>& list = faces();
  if (list.empty() && points_.empty()) return;
  const double half_w = painter.area_width() / 2, half_h = painter.area_height() / 2;
  const std::size_t nx = series[0]->x.size();
  const int theme = painter.theme();
  // Colours are remade when the theme changes or when the number of faces differs from the number
  // of kept colours.
  if (colours_theme_ != theme || colours_.size() != list.size()) {
    colours_.resize(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) colours_[k] = mesh_colour(list[k].value, theme);
    colours_theme_ = theme;
  }
  // Projected coordinates are scaled about the area's centre: col0 = 0.5 on an area 800 wide gives
  // 400 + 200 = 600.
  const auto x_of = [&](std::size_t k) { return half_w + points_[2 * k] * half_w; };
  const auto y_of = [&](std::size_t k) { return half_h + points_[2 * k + 1] * half_h; };
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::size_t c0 = list[k].corner, c1 = c0 + 1, c2 = c0 + nx, c3 = c2 + 1;
    const gfx::rgba_t& colour = colours_[k];
    // The two triangles (c0, c1, c2) and (c2, c3, c1) split the cell along its c1 to c2 diagonal.
    painter.fill_triangle(colour, x_of(c0), y_of(c0), x_of(c1), y_of(c1), x_of(c2), y_of(c2));
    painter.fill_triangle(colour, x_of(c2), y_of(c2), x_of(c3), y_of(c3), x_of(c1), y_of(c1));
  }
  draw_colour_bar(painter);
}

void Chart3DMesh::draw_colour_bar(gfx::Painter& painter) {
  const double w = painter.area_width(), h = painter.area_height();
  const double left = w - bar_left_inset;
  const double bar_height = std::ceil((h - 2 * bar_top) * bar_height_share) * bar_band;
  const double saturation = saturation_of(painter.theme());
  for (double y = bar_top; y < bar_height + bar_top; y += bar_band) {
    // The hue falls towards the bottom, as mesh_colour's hue falls with height: y = 10 on an area
    // 420 high gives about 353 degrees.
    const double hue = (1.0 - y / h) * hue_span + degrees_per_sector;
    painter.line(hsv_colour(hue, saturation, face_value, face_alpha), left, y, w - bar_right_gap, y, bar_band);
  }
  // The frame starts at the top edge, not at bar_top, and is bar_height high.
  painter.rectangle(chart_colours(painter.theme()).faint, left, 0, bar_width, bar_height, grid_width);
  const Scaler& sy = *scaler_left;
  // Labels are written to a thousandth of the y tick step.
  const double resolution = bar_label_resolution * sy.step;
  const auto label = [&](double value, double top_of) {
    const std::string text = resolution_text(value, resolution);
    const gfx::extent_t size = painter.measure_text(text);
    // The box's right edge is 2 pixels short of the bar's left edge, and its top is raised by the
    // share top_of / h of its own height.
    label_at(painter, left - (size.width + 2), top_of - (size.height + 1) * (top_of / h), text);
  };
  // Tops at 0, centred on H / 2, bottom at H: the fraction of the box above
  // the anchor follows the anchor's place on the area.
  label(sy.view_max, 0);
  label((sy.view_min + sy.view_max) / 2, h / 2);
  label(sy.view_min, h);
}

void Chart3DMesh::draw_axis(gfx::Painter& painter, int axis) {
  if (series.empty() || !usable(*scaler_x) || !usable(*scaler_left) || !usable(*scaler_third)) return;
  const Scaler* scalers[3] = {scaler_x.get(), scaler_left.get(), scaler_third.get()};
  const Scaler& scaler = *scalers[axis];
  const double w = painter.area_width(), h = painter.area_height();
  const gfx::rgba_t faint = chart_colours(painter.theme()).faint;
  // Draws the axis line from the origin to the cube's edge along this axis.
  cube_line(painter, faint, {0, 0, 0}, along(axis, 1), axis_width);
  // The walls through the other two axes.
  const int wall_a = axis == 0 ? 1 : 0, wall_b = axis == 2 ? 1 : 2;
  // At each tick, one grid line runs across each of the two walls that hold this axis.
  walk_ticks(scaler, [&](double t, double f) {
    const vec3_t at = along(axis, f);
    vec3_t to_a = at, to_b = at;
    to_a[static_cast<std::size_t>(wall_a)] = 1;
    to_b[static_cast<std::size_t>(wall_b)] = 1;
    cube_line(painter, faint, at, to_a, grid_width);
    cube_line(painter, faint, at, to_b, grid_width);
    const point2_t p = project(at[0], at[1], at[2], w, h);
    const std::string text = resolution_text(t, scaler.step);
    // The y axis puts its labels left of its ticks; x and z put them below.
    if (axis == 1) {
      label_left_of(painter, p.x, p.y, text);
    } else {
      label_below(painter, p.x, p.y, text);
    }
  });
}

// The labels appear only when all three views are usable, as for the faces.
void Chart3DMesh::draw_labels_z(gfx::Painter& painter) {
  if (series.empty() || !usable(*scaler_x) || !usable(*scaler_left) || !usable(*scaler_third)) return;
  corner_labels(painter, resolution_text(scaler_x->view_min, scaler_x->step),
                resolution_text(scaler_left->view_min, scaler_left->step),
                resolution_text(scaler_third->view_min, scaler_third->step));
}

void Chart3DMesh::draw_axis_x(gfx::Painter& painter) { draw_axis(painter, 0); }

void Chart3DMesh::draw_axis_y(gfx::Painter& painter) { draw_axis(painter, 1); }

void Chart3DMesh::draw_axis_z(gfx::Painter& painter) { draw_axis(painter, 2); }

}  // namespace selkar::tb4::ch

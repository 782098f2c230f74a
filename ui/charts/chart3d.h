#pragma once
// The charts drawn in a rotatable unit cube: the shared 3D machinery
// (rotation R, view V, projection P, transform T = R x V x P, the projection
// of cube points onto the drawing area, axis labels) and the 3D line chart.
// The surface chart is in chart3d_mesh.h.
//
// Matrices are 4 x 4, row-major, applied to row vectors: a point (x, y, z, 1)
// is multiplied from the left. A data value reaches the cube through its
// scaler's view, c = (v - view min) / (view max - view min); x uses the x
// scaler, y the left scaler, z the third scaler. A view that is not a finite,
// positive span draws nothing.
//
//   prepare_frame: V = look-at of the eye, T = R x V x P
//   draw slot:     cube point -> c T -> (col 0 x W/2, col 1 x H/2) + area centre
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/charts/chart.h"
#include "ui/charts/scaler.h"

namespace selkar::tb4::ch {

using mat4_t = std::array<double, 16>;
using vec3_t = std::array<double, 3>;
using vec4_t = std::array<double, 4>;

mat4_t identity4();
// a x b.
mat4_t multiply4(const mat4_t& a, const mat4_t& b);
// The row vector v times m.
vec4_t transform4(const vec4_t& v, const mat4_t& m);
// The view matrix of an eye looking at `target` with `up` as the vertical:
// columns s, u, -f and (0, 0, 0, 1), last row the translation -eye times them.
mat4_t look_at(const vec3_t& eye, const vec3_t& target, const vec3_t& up);

// A position on the painter's area.
struct point2_t {
  double x = 0.0;
  double y = 0.0;
};

class Chart3D : public Chart {
 public:
  // Pointer pixels to radians of rotation about the vertical axis.
  static constexpr double radians_per_pixel = 0.025;

  explicit Chart3D(std::uint64_t key);

  bool has_side(int) override { return false; }
  bool all_right() override { return !any_left(); }
  bool any_left() override { return has_side(axis_left); }
  std::uint64_t set_flag(std::uint64_t bits) override;
  void clear_flag(std::uint64_t bits) override;
  // Turns by dx x 0.025 rad about the vertical axis; dy plays no part.
  void rotate(double dx, double dy) override;
  // V from the eye, then T.
  void prepare_frame(gfx::Painter& painter) override;
  void draw_labels_x(gfx::Painter&) override {}
  void draw_labels_y(gfx::Painter&) override {}
  void draw_labels_z(gfx::Painter&) override {}

  // The cube point (cx, cy, cz) on an area of width x height, in painter
  // coordinates (the area's centre added).
  point2_t project(double cx, double cy, double cz, double width, double height) const;
  // (v - view min) / span of the scaler's view.
  static double normalised(double v, const Scaler& scaler);
  // The view has a finite, positive span.
  static bool usable(const Scaler& scaler);

  mat4_t rotation = identity4();   // R
  mat4_t view = identity4();       // V
  mat4_t projection;               // P
  mat4_t transform = identity4();  // T
  vec3_t eye{1.0, 1.0, 1.0};
  std::array<double, 2> reference{1.0, 1.0};  // in the projected plane

 protected:
  // Each tick t of the scaler's step from floor_to_decade(view min, span) with
  // f = its place in the view: f <= 0 is skipped, f > 1 ends the walk.
  template <class Out>
  static void walk_ticks(const Scaler& scaler, Out&& out) {
    const double span = scaler.view_max - scaler.view_min;
    const double start = floor_to_decade(scaler.view_min, span);
    if (!usable(scaler) || !(scaler.step > 0.0) || !std::isfinite(scaler.step)) return;
    for (int k = 0; k < Scaler::max_ticks; ++k) {
      const double t = start + k * scaler.step;
      const double f = (t - scaler.view_min) / span;
      if (!(f <= 1.0)) break;
      if (f > 0.0) out(t, f);
    }
  }
  // A label box (w + 2 by h + 1) centred horizontally on (x, y), its top there;
  // left out when it would meet `keep_clear`.
  static void label_below(gfx::Painter& painter, double x, double y, const std::string& text,
                          const area_box_t* keep_clear = nullptr);
  // A label box whose right edge is 6 pixels left of (x, y), centred vertically.
  static void label_left_of(gfx::Painter& painter, double x, double y, const std::string& text);
  // A label box with its top-left at (left, top).
  static void label_at(gfx::Painter& painter, double left, double top, const std::string& text);
  // The three texts under each other, centred on the projected origin.
  void corner_labels(gfx::Painter& painter, const std::string& x_text, const std::string& y_text,
                     const std::string& z_text) const;
  // The box the three corner labels take.
  area_box_t corner_box(gfx::Painter& painter, const std::string& x_text, const std::string& y_text,
                        const std::string& z_text) const;
  // A line between two cube points.
  void cube_line(gfx::Painter& painter, const gfx::rgba_t& colour, const vec3_t& a, const vec3_t& b,
                 double width) const;
};

// The 3D line chart: series 0 gives time (x) and value (y), series 1, when
// present, the depth (z): its y at the same sample index. A third series is
// dropped.
class Chart3DLine : public Chart3D {
 public:
  static constexpr std::size_t max_line_series = 2;

  explicit Chart3DLine(std::uint64_t key);

  std::string text_x(double px, double width) override;
  void add_series(std::shared_ptr<dco_t> item) override;
  void remove_series_at(std::size_t index) override;
  void write_script(trenka::sys::File& file, bool settings, bool full) override;
  void set_view_x(double a, double b) override;
  void zoom_x(double a, double b) override { set_view_x(a, b); }
  void reset_view_x() override;
  // V and T; a y or depth view whose axis is hidden is scaled here, as its
  // axis pass would, so that the line draws without the axes.
  void prepare_frame(gfx::Painter& painter) override;
  // A polyline through series 0's visible window, thinned to 2 pixels; it
  // ends where the shorter of the two series ends.
  void draw_series(gfx::Painter& painter) override;
  void draw_axis_x(gfx::Painter& painter) override;
  void draw_axis_y(gfx::Painter& painter) override;
  // Only once the depth has a range.
  void draw_axis_z(gfx::Painter& painter) override;
  // With the depth axis, the corner labels, drawn over the line.
  void draw_labels_z(gfx::Painter& painter) override;
  void calc_range_x() override;
  // Series 0's y over its visible window.
  void calc_range_y() override;
  // Series 1's y over its visible window.
  void calc_range_z() override;

 private:
  // The y and depth views by the automatic bits for an area `height` high;
  // false for a depth that has no range yet.
  void scale_y(double height);
  bool scale_z(double height);
  // "x=", "y=" and "z=" values of the corner labels: the views' minimums.
  std::array<std::string, 3> corner_texts() const;
};

}  // namespace selkar::tb4::ch

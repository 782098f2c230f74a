#pragma once
// The 3D surface chart: one mesh series (x buffer = the grid's nx x values,
// z buffer = its nz z values, y buffer = nx x nz heights row by row along z)
// drawn as colour-coded faces, farthest first, with a colour bar.
//
// The faces are built, transformed and sorted once and kept until the
// rotation, a view or the series change; a frame then only fills them.
//
//   faces: grid points -> c T (columns 0 and 1) -> per cell: depth key, colour
//          value -> sort by key, largest first
//   frame: two triangles per face, colour bar, axes with grid walls
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/charts/chart3d.h"

namespace selkar::tb4::ch {

// Hue in degrees (0..360), saturation, value and alpha to a colour by the
// six-sector rule; a saturation of 0 or less gives grey (v, v, v).
gfx::rgba_t hsv_colour(double hue, double saturation, double value, double alpha);

// The face colour of a normalised height (0 lowest, 1 highest): hue 60 to
// 360 degrees, saturation 0.6 (dark theme) or 0.8 (light), value 0.6, alpha 0.4.
gfx::rgba_t mesh_colour(double height, int theme);

// One face of the surface: its first corner's grid index (j + i x nx), its
// depth key and its colour value.
struct mesh_face_t {
  std::uint32_t corner = 0;
  float key = 0.0f;
  float value = 0.0f;
};

class Chart3DMesh : public Chart3D {
 public:
  explicit Chart3DMesh(std::uint64_t key);

  // Only into an empty chart; a series whose y buffer does not hold nx x nz
  // heights, or with fewer than 2 grid values along x or z, is refused with
  // a line on the console.
  void add_series(std::shared_ptr<dco_t> item) override;
  // Empties the chart, whatever the index.
  void remove_series_at(std::size_t index) override;
  // "mesh_chart = ombrix.mesh(obj=<variable>)", then the settings, whose
  // statements name the chart by mesh_chart: the call makes it anew.
  void write_script(trenka::sys::File& file, bool settings, bool full) override;
  void set_view_x(double, double) override {}
  void zoom_x(double, double) override {}
  // The three data ranges and views from the mesh.
  void reset_view_x() override;
  // V and T, then the axes' tick steps.
  void prepare_frame(gfx::Painter& painter) override;
  void draw_series(gfx::Painter& painter) override;
  void draw_axis_x(gfx::Painter& painter) override;
  void draw_axis_y(gfx::Painter& painter) override;
  void draw_axis_z(gfx::Painter& painter) override;
  // The corner labels at the origin, drawn after the faces (which would
  // cover them, being translucent) rather than with the depth axis.
  void draw_labels_z(gfx::Painter& painter) override;
  void calc_range_x() override;
  void calc_range_y() override;
  void calc_range_z() override;

  // The faces for the present rotation and views, built when anything they
  // depend on changed since the last call.
  const std::vector<mesh_face_t>& faces();
  // How many times the faces were built.
  std::uint64_t builds() const { return builds_; }

 private:
  // What the kept faces were built from.
  struct basis_t {
    mat4_t transform{};
    double views[6]{};
    const double* x = nullptr;
    const double* y = nullptr;
    const double* z = nullptr;
    std::size_t nx = 0;
    std::size_t nz = 0;
    bool operator==(const basis_t&) const = default;
  };

  basis_t basis() const;
  void build_faces();
  void draw_colour_bar(gfx::Painter& painter);
  // Axis line, grid walls and tick labels of one axis (0 x, 1 y, 2 z).
  void draw_axis(gfx::Painter& painter, int axis);

  std::vector<mesh_face_t> faces_;
  // Columns 0 and 1 of c T of every grid point, pairwise.
  std::vector<float> points_;
  // The faces' colours, in their order, for the painter theme they were made for.
  std::vector<gfx::rgba_t> colours_;
  int colours_theme_ = -1;
  basis_t built_;
  bool valid_ = false;
  std::uint64_t builds_ = 0;
};

}  // namespace selkar::tb4::ch

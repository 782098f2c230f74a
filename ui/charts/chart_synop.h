#pragma once
// The synoptic chart: one gauge per series, showing the series' value at the
// global time. The series' options and limits place the gauge (first option
// x, second y, third width in pixels; fifth to seventh red, green, blue
// 0..255; first and second limit minimum and maximum). No axes and no series
// drawing: the drawing template draws the gauges as the chart's objects.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/charts/chart.h"

namespace selkar::tb4::ch {

// Charts without an x-y plot.
class Chart1D : public Chart {
 public:
  using Chart::Chart;
};

class Chart1DSynop : public Chart1D {
 public:
  static constexpr double first_x = 4.0;
  static constexpr double first_y = 4.0;
  static constexpr double gap = 4.0;
  static constexpr double default_width = 250.0;
  static constexpr double default_min = 0.0;
  static constexpr double default_max = 10.0;

  explicit Chart1DSynop(std::uint64_t key);

  bool has_side(int) override { return false; }
  bool all_right() override { return true; }
  bool any_left() override { return true; }
  std::uint64_t set_flag(std::uint64_t bits) override;
  void clear_flag(std::uint64_t bits) override;
  // Appends the series and its gauge. The first gauge sits at (4, 4); a later
  // one without a position takes the previous gauge's x and stacks 4 pixels
  // below it.
  void add_series(std::shared_ptr<dco_t> item) override;
  // Erases the series and marks its own gauge deleted (the page drops it).
  void remove_series_at(std::size_t index) override;
  // The gauges' statements and an empty line.
  void write_script(trenka::sys::File& file, bool settings, bool full) override;
  void set_view_x(double, double) override {}
  void zoom_x(double, double) override {}
  // x data range and view [0, 0.1]: the drawing template then draws the gauges.
  void reset_view_x() override;
  void draw_series(gfx::Painter&) override {}
  void draw_axis_x(gfx::Painter&) override {}
  void draw_axis_y(gfx::Painter&) override {}
  void draw_axis_z(gfx::Painter&) override {}
  void draw_labels_x(gfx::Painter&) override {}
  void draw_labels_y(gfx::Painter&) override {}
  void draw_labels_z(gfx::Painter&) override {}
  void calc_range_x() override {}
  void calc_range_y() override {}
  void calc_range_z() override {}

  // The live gauge showing `series` (none: nullptr). Other objects on the
  // chart (flags, marks, shapes) are never taken for a gauge.
  ObjectGauge* gauge_of(const dco_t* series) const;
};

}  // namespace selkar::tb4::ch

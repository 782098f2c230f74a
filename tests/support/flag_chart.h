#pragma once
// A chart kind for tests that need a kind's flag word without its drawing: it
// keeps the series and the flag word (the line kind's own bits, the 2D
// exclusive fit group), draws nothing and writes no script.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/charts/chart.h"

namespace ombrix::test {

class FlagChart : public selkar::tb4::ch::Chart {
 public:
  FlagChart(std::uint64_t key, int type);

  bool has_side(int side) override;
  bool all_right() override;
  bool any_left() override;
  std::uint64_t set_flag(std::uint64_t bits) override;
  void clear_flag(std::uint64_t bits) override;
  void add_series(std::shared_ptr<selkar::tb4::ch::dco_t> item) override;
  void remove_series_at(std::size_t index) override;
  void write_script(trenka::sys::File&, bool, bool) override {}
  void set_view_x(double, double) override {}
  void zoom_x(double, double) override {}
  void reset_view_x() override {}
  void draw_series(selkar::gfx::Painter&) override {}
  void draw_axis_x(selkar::gfx::Painter&) override {}
  void draw_axis_y(selkar::gfx::Painter&) override {}
  void draw_axis_z(selkar::gfx::Painter&) override {}
  void draw_labels_x(selkar::gfx::Painter&) override {}
  void draw_labels_y(selkar::gfx::Painter&) override {}
  void draw_labels_z(selkar::gfx::Painter&) override {}
  void calc_range_x() override {}
  void calc_range_y() override {}
  void calc_range_z() override {}

  int type = 0;
};

}  // namespace ombrix::test

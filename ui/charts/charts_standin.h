#pragma once
// Stand-in for the rest of the charts and printing subsystem: the chart kinds
// not built yet, with the names and signatures the shell
// calls.
// Bodies keep the state those calls change and record what was asked; they
// draw nothing, keep no undo entries and raise no redraws. The remaining
// chart kinds replace this file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/shared_vector.h"
#include "ui/charts/chart.h"
#include "ui/charts/gfx.h"
#include "ui/charts/page.h"
#include "ui/charts/printer.h"
#include "ui/workspace/tb4.h"

namespace selkar::tb4::ch {

// Stands in for the twelve chart kinds: keeps the series and the flag word
// (the line kind's own bits, the 2D exclusive groups), draws nothing and
// writes no script. The kinds replace it.
class StandinChart : public Chart {
 public:
  StandinChart(std::uint64_t key, int type);

  bool has_side(int side) override;
  bool all_right() override;
  bool any_left() override;
  std::uint64_t set_flag(std::uint64_t bits) override;
  void clear_flag(std::uint64_t bits) override;
  void add_series(std::shared_ptr<dco_t> item) override;
  void remove_series_at(std::size_t index) override;
  void write_script(trenka::sys::File&, bool, bool) override {}
  void set_view_x(double, double) override {}
  void zoom_x(double, double) override {}
  void reset_view_x() override {}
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

  int type = 0;
};

// Texts written to the Python console by the charts, kept in order (the
// console itself only sees them while an interpreter runs).
std::vector<std::string>& console_record();

}  // namespace selkar::tb4::ch

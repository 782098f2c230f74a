#pragma once
// A chart kind for tests of the chart base and of code that holds charts: it
// records every slot call by name, and its drawing slots write their own name
// as a text through the painter, so a recording painter shows their order
// among the objects' drawing. set_flag and clear_flag change the word plainly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/charts/chart.h"

namespace ombrix::test {

class MockChart : public selkar::tb4::ch::Chart {
 public:
  explicit MockChart(std::uint64_t key) : Chart(key) {}

  std::vector<std::string> calls;

  bool has_side(int side) override;
  bool all_right() override;
  bool any_left() override;
  std::uint64_t set_flag(std::uint64_t bits) override;
  void clear_flag(std::uint64_t bits) override;
  void add_series(std::shared_ptr<selkar::tb4::ch::dco_t> item) override;
  void remove_series_at(std::size_t index) override;
  void write_script(trenka::sys::File& file, bool settings, bool full) override;
  void set_view_x(double a, double b) override;
  void zoom_x(double a, double b) override;
  void reset_view_x() override;
  void prepare_frame(selkar::gfx::Painter& painter) override;
  void draw_series(selkar::gfx::Painter& painter) override;
  void draw_axis_x(selkar::gfx::Painter& painter) override;
  void draw_axis_y(selkar::gfx::Painter& painter) override;
  void draw_axis_z(selkar::gfx::Painter& painter) override;
  void draw_labels_x(selkar::gfx::Painter& painter) override;
  void draw_labels_y(selkar::gfx::Painter& painter) override;
  void draw_labels_z(selkar::gfx::Painter& painter) override;
  void calc_range_x() override;
  void calc_range_y() override;
  void calc_range_z() override;

 private:
  void drawn(selkar::gfx::Painter& painter, const char* slot);
};

}  // namespace ombrix::test

#pragma once
// The two-dimensional charts whose x axis is time: what every 2D chart shares
// (sides, flags, x and y ranges, axes, labels, script lines) and the line and
// Boolean kinds. The cross plot and the cross-correlation chart are in
// chart2d_cross.h.
//
// Series draw through series_drawing.h: 2-pixel thinning, and per pixel
// column from each series' min/max summary when the visible samples far
// exceed the width.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/charts/chart.h"
#include "ui/charts/series_drawing.h"

namespace selkar::tb4::ch {

// How a drawing sees one series on a painter of the given theme (its summary
// made on first use).
series_draw_t draw_view(dco_t& series, std::int32_t theme);
std::vector<series_draw_t> draw_views(const series_list_t& list, std::int32_t theme);

// The lines of `list` for the chart's script: "ombrix.<kind>(id=..., ...)".
void write_series_lines(trenka::sys::File& file, series_list_t& list, const Chart& chart, bool full,
                        std::string_view keywords = {});

class Chart2D : public Chart {
 public:
  using Chart::Chart;

  bool has_side(int side) override;
  bool all_right() override;
  bool any_left() override;
  std::uint64_t set_flag(std::uint64_t bits) override;
  void clear_flag(std::uint64_t bits) override;
  void write_script(trenka::sys::File& file, bool settings, bool full) override;
  // The x data limits from the sources.
  void reset_view_x() override;
  void draw_axis_x(gfx::Painter& painter) override;
  void draw_axis_y(gfx::Painter& painter) override;
  void draw_axis_z(gfx::Painter&) override {}
  void draw_labels_x(gfx::Painter& painter) override;
  void draw_labels_y(gfx::Painter& painter) override;
  void draw_labels_z(gfx::Painter&) override {}
  // The finite extremes of every series' whole x buffer.
  void calc_range_x() override;
  // Per side, the finite extremes of the visible windows (hidden series too).
  void calc_range_y() override;
  void calc_range_z() override {}

 protected:
  // Keywords after the series reference in each series line (", nfft=...");
  // none by default.
  virtual std::string series_keywords() const { return {}; }
  // Whether the settings lines (y limits, ticks, fit) are written: not by a
  // chart whose y axis the user never sets.
  virtual bool writes_settings() const { return true; }
  // Transforms of the three scalers for the painter's area.
  void set_transforms(gfx::Painter& painter);
  // Frees series i's palette entry and erases it; false when out of range.
  bool erase_series(std::size_t index);
  // After a removal: the y ranges while series remain, then the colours
  // again in list order when the colour-reset setting is on.
  void after_removal();
};

class Chart2DLine : public Chart2D {
 public:
  explicit Chart2DLine(std::uint64_t key);

  std::string text_x(double px, double width) override;
  // Refuses a series whose x and y sizes differ.
  void add_series(std::shared_ptr<dco_t> item) override;
  void remove_series_at(std::size_t index) override;
  void set_view_x(double a, double b) override;
  void zoom_x(double a, double b) override;
  void reset_view_x() override;
  // Each series by its style: line, Boolean lane or dots.
  void draw_series(gfx::Painter& painter) override;
};

class Chart2DBool : public Chart2DLine {
 public:
  explicit Chart2DBool(std::uint64_t key);

  // The left axis spans the lanes: [0, n + 1], step 1.
  void calc_range_y() override;
  void draw_series(gfx::Painter& painter) override;

 protected:
  // Its lanes fix the y axis: no limits or ticks to write.
  bool writes_settings() const override { return false; }
};

}  // namespace selkar::tb4::ch

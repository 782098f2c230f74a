#pragma once
// The objects a user or a script places on a chart (circles, rectangles,
// texts, flags, marks, data tips, gauges) and the four panels every chart
// carries (data tip, fit, legend, statistics), as data: geometry record,
// colour, layer, popup labels and what deleting one does.
//
// Drawing, hit boxes, pointer interaction and script statements are not built
// here yet: those slots do nothing in every kind for now.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/dsp_fit.h"
#include "base/services/dsp_stats.h"
#include "ui/charts/gfx.h"
#include "ui/charts/item.h"
#include "ui/charts/series.h"

namespace trenka::sys {
class File;
}
namespace selkar::gfx {
class Painter;
}

namespace selkar::tb4::ch {

class Chart;

// The geometry of one object; replicated flags and marks share one record
// between their copies on every chart. Values x, y, w, h are in data units;
// px, py, pw, ph are the hit box in pixels of the chart's drawing area.
struct obj2d_t {
  std::uint8_t has_color = 0;
  std::uint8_t deleted = 0;
  gfx::rgba_t color{0.0f, 0.0f, 0.0f, 1.0f};
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  double px = 0.0;
  double py = 0.0;
  double pw = 0.0;
  double ph = 0.0;
  std::string text;
  std::uint8_t flag = 0;  // kind-specific switch (legend: full names)
};

std::shared_ptr<obj2d_t> make_obj2d();

// The colour an object is given counts as its own when at least one of red,
// green and blue is 0 or more and none is NaN or above 1; a script leaves a
// component unset as -1, which counts as 0.
bool is_own_color(const gfx::rgba_t& color);
// The colour with its negative components as 0.
gfx::rgba_t own_color(const gfx::rgba_t& color);
// What callers pass for "no colour of its own".
inline constexpr gfx::rgba_t no_color{-1.0f, -1.0f, -1.0f, 1.0f};

// Draw-order keys: later layers draw on top.
inline constexpr int layer_panels = 0;
inline constexpr int layer_flags = 1;
inline constexpr int layer_shapes = 2;
inline constexpr int layer_datatips = 3;

class Object : public Item {
 public:
  Object(Chart* chart, const gfx::rgba_t& color);

  // The slots, in order after the destructor.
  virtual int layer() const = 0;
  virtual void write_script(trenka::sys::File& file, std::string_view chart_ref);
  virtual void draw(gfx::Painter& painter);
  // Sets `deleted`; the panels and the gauge act on their chart instead.
  virtual void mark_deleted();
  virtual void grab(double width, double height);
  virtual void move_by(double width, double height);
  virtual void track(double width, double height);
  virtual void update_geometry(double width, double height);

  // ", red=R, green=G, blue=B" (0..255, truncated) when the object has its own
  // colour, else empty.
  std::string color_suffix() const;

  std::uint8_t hovered = 0;
  Chart* chart = nullptr;
  std::shared_ptr<obj2d_t> geometry;
  // Popup labels; an empty one hides its entry.
  std::string_view check_label;
  std::string_view color_label = "Color";
  std::string_view delete_label = "Delete";
  std::array<std::string_view, 4> value_labels{};  // x, y, w, h
  std::array<std::string_view, 4> pixel_labels{};  // px, py, pw, ph
  std::string_view text_label;
};

// x, y centre and w radius.
class ObjectCircle : public Object {
 public:
  ObjectCircle(Chart* chart, const gfx::rgba_t& color, double x, double y, double radius);
  int layer() const override { return layer_shapes; }
};

// x, y top-left corner, w width, h height.
class ObjectQuad : public Object {
 public:
  ObjectQuad(Chart* chart, const gfx::rgba_t& color, double x, double y, double w, double h);
  int layer() const override { return layer_shapes; }
};

// x, y anchor and the text.
class ObjectText : public Object {
 public:
  ObjectText(Chart* chart, const gfx::rgba_t& color, double x, double y, std::string_view text);
  int layer() const override { return layer_shapes; }
};

// A horizontal flag at y.
class ObjectFlagEW : public Object {
 public:
  ObjectFlagEW(Chart* chart, const gfx::rgba_t& color, double y, std::string_view text);
  int layer() const override { return layer_flags; }
};

// A vertical flag at x, sharing its record with its copies on other charts.
class ObjectFlagNS : public Object {
 public:
  ObjectFlagNS(Chart* chart, std::shared_ptr<obj2d_t> shared);
  int layer() const override { return layer_flags; }
};

// An x band from x, w wide, sharing its record with its copies.
class ObjectMark : public Object {
 public:
  ObjectMark(Chart* chart, std::shared_ptr<obj2d_t> shared);
  int layer() const override { return layer_panels; }
};

// A tip on one sample of a series: x, y of the sample and its text.
class ObjectDataTip : public Object {
 public:
  static constexpr float tip_alpha = 0.94f;
  static constexpr double default_offset = 10.0;

  // Sits on the first sample whose x is not below `x` (the last one past the
  // end); without a series it sits nowhere.
  ObjectDataTip(Chart* chart, const gfx::rgba_t& color, double x, dco_t* series);
  int layer() const override { return layer_datatips; }

  // Moves onto the first sample of `series` whose x is not below `x`.
  void place(dco_t* series, double x);
  // " X: <x> \n Y: <y> " in the current time format, then the tag of y.
  void update_text();

  double offset_x = default_offset;
  double offset_y = default_offset;
  dco_t* series = nullptr;  // not owned
  double last_x = -1.0;     // the last pointer position snapped to
  double last_y = -1.0;
  int text_format = 0;
};

// A synoptic gauge: x minimum, y maximum; px, py, pw its box (ph 32).
class ObjectGauge : public Object {
 public:
  static constexpr double height = 32.0;
  static constexpr gfx::rgba_t default_color{54.0f / 255.0f, 123.0f / 255.0f, 245.0f / 255.0f, 1.0f};

  ObjectGauge(Chart* chart, const gfx::rgba_t& color, double px, double py, double width, double min, double max,
              std::shared_ptr<dco_t> series);
  int layer() const override { return layer_shapes; }
  // Removes its series from the chart.
  void mark_deleted() override;

  std::shared_ptr<dco_t> series;
};

// The curve-fit panel.
class ObjectFit : public Object {
 public:
  explicit ObjectFit(Chart* chart);
  int layer() const override { return layer_panels; }
  // Clears its fit bit in the chart's flag word.
  void mark_deleted() override;

  std::uint64_t fit_kind;
  std::vector<trenka::dsp::fit_t> fits;
  std::vector<std::string> equations;
  std::uint64_t first = 0;  // the first series' window when last computed
  std::uint64_t end = 0;
};

// The legend panel; `geometry->flag` shows full names.
class ObjectLegend : public Object {
 public:
  explicit ObjectLegend(Chart* chart);
  int layer() const override { return layer_panels; }
  // Hides the legend (clears its chart flag).
  void mark_deleted() override;

  std::uint8_t show_swatches = 1;
};

// The statistics panel.
class ObjectStatistics : public Object {
 public:
  static constexpr double window_unset = 1e50;

  explicit ObjectStatistics(Chart* chart);
  int layer() const override { return layer_panels; }
  // Hides the statistics (clears its chart flag).
  void mark_deleted() override;

  std::vector<trenka::dsp::stats_t> stats;
  std::vector<std::string> lines;
  double window_min = -window_unset;
  double window_max = window_unset;
};

// The object under the pointer while SHIFT is held (this frame), and the one
// being dragged.
extern Object* hovered_object;
extern Object* dragged_object;

}  // namespace selkar::tb4::ch

#pragma once
// The objects a user or a script places on a chart (circles, rectangles,
// texts, flags, marks, data tips, gauges) and the four panels every chart
// carries (data tip, fit, legend, statistics), as data: geometry record,
// colour, layer, popup labels and what deleting one does.
//
// Each kind draws through a painter (screen or file), keeps a hit box in
// pixels of the chart's drawing area, moves by the pointer, and writes the
// statement that recreates it. `interact` runs the pointer handling of one
// object each frame: hover hint, SHIFT+drag, DEL, the configuration popup.
//
//   interact: update_geometry -> hit item -> SHIFT+press grabs -> drag moves
//             (left) or tracks (right) -> popup (unless right-dragging)
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/dsp_fit.h"
#include "base/services/dsp_stats.h"
#include "ui/charts/axes_2d.h"
#include "ui/charts/gfx.h"
#include "ui/charts/item.h"
#include "ui/charts/painter.h"
#include "ui/charts/panel_places.h"
#include "ui/charts/series.h"
#include "ui/charts/text_sizes.h"

namespace trenka::sys {
class File;
}
namespace selkar::gfx {
class Painter;
}

namespace selkar::tb4::ch {

class Chart;
class Scaler;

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

// The text colour on a box of `box`: dark above luminance 128, else light.
gfx::rgba_t contrast_color(const gfx::rgba_t& box);
// Default colour of marks, gauge boxes and the mark tool's preview.
gfx::rgba_t object_color(int theme);
// Default colour of flags and the flag tools' preview: the chart's text colour,
// opaque, so that a flag stands out on either theme's chart background.
gfx::rgba_t flag_color(int theme);
// The default colour of data tips without their own.
inline constexpr gfx::rgba_t datatip_color{1.0f, 0.82f, 0.28f, 0.94f};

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
  // The object's statements; with `full` (the backup script) a series is
  // named as the chart lines name theirs (series_script_name).
  virtual void write_script(trenka::sys::File& file, std::string_view chart_ref, bool full);
  virtual void draw(gfx::Painter& painter);
  // Sets `deleted`; the panels and the gauge act on their chart instead.
  virtual void mark_deleted();
  virtual void grab(double width, double height);
  virtual void move_by(double width, double height);
  virtual void track(double width, double height);
  // Measures with the screen fonts (nothing without an ImGui context) and
  // computes the hit box.
  virtual void update_geometry(double width, double height);
  // The hit box for an area of width x height, measuring with `painter`.
  virtual void layout(gfx::Painter& painter, double width, double height);
  // The colour the object draws in when it has none of its own: the theme's
  // text colour unless a kind says otherwise.
  virtual gfx::rgba_t unset_color(int theme) const;
  // For the kinds that draw a panel no other panel may cover (flag labels,
  // fit, legend, statistics): the box where it asks to be in an area of
  // width x height, measured with `painter` when its texts changed; false
  // for the other kinds.
  virtual bool panel(gfx::Painter& painter, double width, double height, panel_t& out);
  // The hit box of a panel kind: where its chart places the panel among the
  // others.
  void layout_as_panel(gfx::Painter& painter, double width, double height);

  // One frame of pointer handling over the drawing area at screen (x0, y0).
  void interact(double x0, double y0, double width, double height);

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
  // Its index in its chart's last panel layout.
  std::size_t panel_slot = static_cast<std::size_t>(-1);

 protected:
  // The colour to draw in: the own one, else `fallback`.
  gfx::rgba_t color_or(const gfx::rgba_t& fallback) const;
  // The y scaler of shapes: the right one when no series is on the left.
  const Scaler& shape_scaler_y() const;
  // Data units moved by the pointer's movement of this frame.
  void move_values(double width, double height);
  // Pixel boxes moved by the pointer's movement of this frame.
  void move_pixels();
  // The drawing area's screen origin of the last `interact`.
  double origin_x_ = 0.0;
  double origin_y_ = 0.0;
  // The panel's texts as last measured.
  mutable TextSizes text_sizes_;

 private:
  void run_popup();
  void value_fields(const std::array<std::string_view, 4>& labels, const std::array<double*, 4>& values);
};

// x, y centre and w radius.
class ObjectCircle : public Object {
 public:
  ObjectCircle(Chart* chart, const gfx::rgba_t& color, double x, double y, double radius);
  int layer() const override { return layer_shapes; }
  void write_script(trenka::sys::File& file, std::string_view chart_ref, bool full) override;
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
};

// x, y top-left corner, w width, h height.
class ObjectQuad : public Object {
 public:
  ObjectQuad(Chart* chart, const gfx::rgba_t& color, double x, double y, double w, double h);
  int layer() const override { return layer_shapes; }
  void write_script(trenka::sys::File& file, std::string_view chart_ref, bool full) override;
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
};

// x, y anchor and the text.
class ObjectText : public Object {
 public:
  ObjectText(Chart* chart, const gfx::rgba_t& color, double x, double y, std::string_view text);
  int layer() const override { return layer_shapes; }
  void write_script(trenka::sys::File& file, std::string_view chart_ref, bool full) override;
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
};

// A horizontal flag at y.
class ObjectFlagEW : public Object {
 public:
  ObjectFlagEW(Chart* chart, const gfx::rgba_t& color, double y, std::string_view text);
  int layer() const override { return layer_flags; }
  gfx::rgba_t unset_color(int theme) const override { return flag_color(theme); }
  void write_script(trenka::sys::File& file, std::string_view chart_ref, bool full) override;
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
  bool panel(gfx::Painter& painter, double width, double height, panel_t& out) override;
};

// A vertical flag at x, sharing its record with its copies on other charts.
class ObjectFlagNS : public Object {
 public:
  ObjectFlagNS(Chart* chart, std::shared_ptr<obj2d_t> shared);
  int layer() const override { return layer_flags; }
  gfx::rgba_t unset_color(int theme) const override { return flag_color(theme); }
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
  bool panel(gfx::Painter& painter, double width, double height, panel_t& out) override;
};

// An x band from x, w wide, sharing its record with its copies.
class ObjectMark : public Object {
 public:
  ObjectMark(Chart* chart, std::shared_ptr<obj2d_t> shared);
  int layer() const override { return layer_panels; }
  gfx::rgba_t unset_color(int theme) const override { return object_color(theme); }
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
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
  gfx::rgba_t unset_color(int) const override { return datatip_color; }
  void write_script(trenka::sys::File& file, std::string_view chart_ref, bool full) override;
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
  void grab(double width, double height) override;
  void track(double width, double height) override;

  // Moves onto the first sample of `series` whose x is not below `x`.
  void place(dco_t* series, double x);
  // Moves onto the sample nearest the pointer at (px, py) of the drawing area,
  // over every shown series, and sets the global time; nothing when the
  // pointer moved less than 2 px in both directions since the last call.
  void snap(double px, double py, double width, double height);
  // The point's pixel position, and the text box's top-left for a text of
  // size w x h within the area.
  bool point(double width, double height, double& x, double& y) const;
  void box(double px, double py, double w, double h, double width, double& left, double& top) const;
  // " X: <x> \n Y: <y> " in the current time format, then the tag of y. Built
  // before the chart's views are known (a tip made by a script before the
  // first frame), it is built again when drawn.
  void update_text();

  double offset_x = default_offset;
  double offset_y = default_offset;
  dco_t* series = nullptr;  // not owned
  double last_x = -1.0;     // the last pointer position snapped to
  double last_y = -1.0;
  int text_format = 0;
  bool text_views_known = false;  // the text was built at known x and y views
};

// A synoptic gauge: x minimum, y maximum; px, py, pw its box (ph 32).
class ObjectGauge : public Object {
 public:
  static constexpr double height = 32.0;
  static constexpr gfx::rgba_t default_color{54.0f / 255.0f, 123.0f / 255.0f, 245.0f / 255.0f, 1.0f};

  ObjectGauge(Chart* chart, const gfx::rgba_t& color, double px, double py, double width, double min, double max,
              std::shared_ptr<dco_t> series);
  int layer() const override { return layer_shapes; }
  gfx::rgba_t unset_color(int) const override { return default_color; }
  void write_script(trenka::sys::File& file, std::string_view chart_ref, bool full) override;
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
  // The series' y at the global time (its last sample past the end); NaN
  // without samples.
  double value() const;
  // How much of the bar the value fills, 0..1.
  double fraction() const;
  // Removes its series from the chart.
  void mark_deleted() override;

  std::shared_ptr<dco_t> series;
};

// The gauge's value text: fixed notation, shortest round trip, "nan" for
// any NaN.
std::string gauge_text(double value);

// The curve-fit panel.
class ObjectFit : public Object {
 public:
  explicit ObjectFit(Chart* chart);
  int layer() const override { return layer_panels; }
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
  bool panel(gfx::Painter& painter, double width, double height, panel_t& out) override;
  // Refits every series over its visible window when the window, the number
  // of series or the kind changed since the last time.
  void recompute();
  // Clears its fit bit in the chart's flag word.
  void mark_deleted() override;

  std::uint64_t fit_kind;
  std::vector<trenka::dsp::fit_t> fits;
  std::vector<std::string> equations;
  std::uint64_t first = 0;  // the first series' window when last computed
  std::uint64_t end = 0;
  std::uint64_t computed_kind = 0;
};

// The legend panel; `geometry->flag` shows full names.
class ObjectLegend : public Object {
 public:
  explicit ObjectLegend(Chart* chart);
  int layer() const override { return layer_panels; }
  void write_script(trenka::sys::File& file, std::string_view chart_ref, bool full) override;
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
  bool panel(gfx::Painter& painter, double width, double height, panel_t& out) override;
  // The drawn box in area pixels, measured in the small font; with `sizes`,
  // each row's name size is appended to it, with `font` the font size stored.
  area_box_t box(gfx::Painter& painter, std::vector<gfx::extent_t>* sizes = nullptr, double* font = nullptr) const;
  // The rows' hot zones (swatch: side swap, name: hide) over the legend at
  // screen (x0, y0); called by `interact` while hovered without SHIFT.
  void interact_rows(double x0, double y0);
  // Hides the legend (clears its chart flag).
  void mark_deleted() override;

  std::uint8_t show_swatches = 1;

 private:
  struct row_t {
    double top = 0.0;
    double height = 0.0;
  };
  std::vector<row_t> rows_;  // from the last layout
  double swatch_ = 0.0;
};

// The statistics panel.
class ObjectStatistics : public Object {
 public:
  static constexpr double window_unset = 1e50;

  explicit ObjectStatistics(Chart* chart);
  int layer() const override { return layer_panels; }
  void draw(gfx::Painter& painter) override;
  void move_by(double width, double height) override;
  void layout(gfx::Painter& painter, double width, double height) override;
  bool panel(gfx::Painter& painter, double width, double height, panel_t& out) override;
  // Recomputes over the visible windows when the global window or the
  // number of series changed.
  void recompute();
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

// What the data tip's grab took: pointer-to-point offsets and the series.
struct grab_cache_t {
  float dx = 0.0f;
  float dy = 0.0f;
  const dco_t* series = nullptr;
};
extern grab_cache_t grab_cache;

// The hint shown when the pointer enters an object.
inline constexpr std::string_view object_hint =
    "[RIGHT CLICK] to open the configuration menu. Hold [SHIFT] and drag to move the object.";

}  // namespace selkar::tb4::ch

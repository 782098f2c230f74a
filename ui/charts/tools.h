#pragma once
// The chart tools: the current mouse mode of every chart page. Tool 0 zooms,
// pans, rotates and measures; tools 1-6 place a mark, a vertical flag, a
// horizontal flag, a text, a rectangle or a circle. The page drives the
// current tool for the chart under the pointer each frame:
//   area -> press (chart, start = current) -> drag (current) -> release
//   -> reset (left and right only) -> chart cleared -> draw
// Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/charts/gfx.h"
#include "ui/shell/easing.h"

namespace selkar::tb4::ch {

class Chart;

struct point_t {
  float x = 0.0f;
  float y = 0.0f;
};

struct box_t {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

class Tool {
 public:
  virtual ~Tool() = default;
  virtual bool creates_object() { return true; }
  virtual void on_left_dragged() {}
  virtual void on_left_pressed() {}
  virtual void on_left_released() {}
  virtual void on_middle_dragged() {}
  virtual void on_middle_pressed() {}
  virtual void on_middle_released() {}
  virtual void on_right_dragged() {}
  virtual void on_right_pressed() {}
  virtual void on_right_released() {}
  virtual void draw() {}
  virtual void reset() {}

  Chart* chart = nullptr;
  point_t start;
  point_t current;
  box_t area;

 protected:
  float width() const { return area.right - area.left; }
  float height() const { return area.bottom - area.top; }
  // Data values and lengths on `on`'s x and (by all_right) y scalers.
  double value_x(Chart& on, float px) const;
  double value_y(Chart& on, float py) const;
  double length_x(Chart& on, float px) const;
  double length_y(Chart& on, float py) const;
};

// What the tools ask of the data workspace; the workspace's own operations
// unless a test puts spies in.
struct workspace_calls_t {
  std::function<void(const gfx::rgba_t&, double, std::string_view)> create_flag;
  std::function<void(const gfx::rgba_t&, double, double, std::string_view)> create_mark;
  std::function<void(double, double, Chart*)> zoom;
};
workspace_calls_t& tool_workspace();

class ToolZoom : public Tool {
 public:
  static constexpr std::int64_t span_ms = 300;
  static constexpr std::int64_t tick_ms = 150;
  static constexpr std::int64_t tick_delay_ms = 75;
  static constexpr float tick_half = 30.0f;
  static constexpr float min_span_px = 20.0f;
  static constexpr std::int64_t min_samples = 20;

  bool creates_object() override { return false; }
  void on_left_dragged() override;
  void on_left_pressed() override;
  void on_left_released() override;
  void on_middle_dragged() override;
  void on_middle_pressed() override;
  void on_middle_released() override;
  void on_right_dragged() override;
  void on_right_pressed() override;
  void on_right_released() override;
  void draw() override;
  void reset() override;
  // The four tweens by `frame_ms`.
  void advance(std::int64_t frame_ms);

  widgets::tween_t span_x, span_y, tick_x, tick_y;
  std::string text_x_start, text_y_start, text_x_current, text_y_current, text_x_delta, text_y_delta;
  std::array<ImVec2, 3> size_x{};  // start, current, delta
  int mode = 0;

 private:
  bool right_gesture() const;
  point_t last_;
};

class ToolMark : public Tool {
 public:
  void on_left_pressed() override;
  void on_left_dragged() override;
  void on_left_released() override;
  void draw() override;
  void reset() override;

  ImU32 color = 0;
  box_t band;
};

class ToolFlagNS : public Tool {
 public:
  void on_left_pressed() override;
  void on_left_dragged() override;
  void on_left_released() override;
  void draw() override;
  void reset() override;

  ImU32 color = 0;
  gfx::rgba_t label_color;
  std::string text;
  ImVec2 text_size;
  box_t box;

 protected:
  // The label box, the flag's line and the label text.
  void draw_flag(const ImVec2& from, const ImVec2& to);
};

class ToolFlagEW : public ToolFlagNS {
 public:
  void on_left_dragged() override;
  void on_left_released() override;
  void draw() override;
};

class ToolText : public Tool {
 public:
  void on_left_pressed() override;
  void on_left_released() override;
  void draw() override;
  void reset() override;

  gfx::rgba_t color;
  std::string text;
};

class ToolQuad : public Tool {
 public:
  void on_left_pressed() override;
  void on_left_dragged() override;
  void on_left_released() override;
  void draw() override;
  void reset() override;

  ImU32 color = 0;
  box_t box;
};

class ToolCircle : public Tool {
 public:
  void on_left_pressed() override;
  void on_left_dragged() override;
  void on_left_released() override;
  void draw() override;
  void reset() override;

  ImU32 color = 0;
  float radius = 0.0f;
};

inline constexpr int tool_count = 7;
// The mark, rectangle and circle tools make nothing for a gesture this short
// or shorter (pixels); the text and flag tools place their object at a click.
inline constexpr float min_gesture_px = 2.0f;

// Builds the table on first use, makes entry `index` (0..6) current.
Tool* get_tool(int index);

extern Tool* current_tool;
// 0 left y axis, 1 right y axis, 3 x axis.
extern int zoom_axis;
inline constexpr int zoom_axis_x = 3;

}  // namespace selkar::tb4::ch

// The chart tools in headless frames: a page driver feeds press, drag and
// release sequences with modifiers into the current tool, against a spy chart
// and spy workspace operations that record every call.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "tests/support/mock_chart.h"
#include "ui/charts/chart.h"
#include "ui/charts/objects.h"
#include "ui/charts/series.h"
#include "ui/charts/tools.h"
#include "ui/workspace/tb4.h"
#include "ui/workspace/tb4_class.h"

namespace ch = selkar::tb4::ch;
using ombrix::test::HeadlessImGui;
using ombrix::test::MockChart;

namespace {

// The drawing area: (100, 50) to (300, 250); views 0..10 on every axis, so
// 20 px are one data unit.
constexpr float left = 100.0f;
// With left and side this gives the pixel mapping used throughout: x = 100 + 20 * value, so x 200
// is 5 and x 160 is 3. Y runs downward from 10 at y 50, so y 150 is 5.
constexpr float top = 50.0f;
constexpr float side = 200.0f;

// Records each sample-count query and each rotation the tools ask of the chart, so tests can check
// the calls afterwards.
class SpyChart : public MockChart {
 public:
  using MockChart::MockChart;
  // Returns the same count whatever range is asked, which lets a test decide the sample rule
  // alone.
  std::int64_t count_samples(double a, double b) override {
    counted.push_back({a, b});
    return samples;
  }
  void rotate(double dx, double dy) override { rotated.push_back({dx, dy}); }

  // Set to 1000 by default so the sample rule never blocks a zoom unless a test lowers it.
  std::int64_t samples = 1000;
  std::vector<std::pair<double, double>> counted, rotated;
};

// One recorded zoom request: the new range a..b and the chart it was meant for.
struct zoom_call_t {
  double a, b;
  ch::Chart* chart;
};

class ToolFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both bits are needed, so that left drags zoom and creating tools are allowed to start.
    chart.flags = ch::flag_x_zoomable | ch::flag_tools_act;
    // Every axis gets view 0..10, which makes 20 px one data unit on each.
    for (auto* s : {chart.scaler_x.get(), chart.scaler_left.get(), chart.scaler_right.get()}) s->set_view_range(0, 10);
    // One series on side 0; YZoom replaces it to choose which axis a right drag picks.
    add_series(0);
    // The real callbacks are kept here and put back in TearDown.
    saved = ch::tool_workspace();
    // The three callbacks record flags, marks and zooms in order. Flags have no width, so 0 is
    // stored as their w.
    ch::tool_workspace() = {
        [this](const selkar::gfx::rgba_t& c, double x, std::string_view text) {
          flags.push_back({c, x, 0, std::string(text)});
        },
        [this](const selkar::gfx::rgba_t& c, double x, double w, std::string_view text) {
          marks.push_back({c, x, w, std::string(text)});
        },
        [this](double a, double b, ch::Chart* on) { zooms.push_back({a, b, on}); }};
    // These globals can be left set by an earlier test, so they are reset before the first frame.
    ch::zoom_axis = ch::zoom_axis_x;
    ch::hovered_object = nullptr;
    use(0);
    // The first frame runs with the pointer at (10, 10), outside the area, so no tool input
    // starts.
    at(10, 10);
  }
  void TearDown() override {
    ch::tool_workspace() = saved;
    ch::tool_workspace();
    // Tools come from a table that outlives the fixture, and get_tool returns the same instance
    // each time. Without the reset, drag state would carry into the next test.
    if (tool != nullptr) {
      tool->chart = nullptr;
      tool->reset();
    }
    // Both globals point at objects owned by this fixture, so they are cleared before the fixture
    // is destroyed.
    selkar::tb4::current_chart = nullptr;
    ch::hovered_object = nullptr;
  }

  void add_series(std::uint64_t on_side) {
    auto item = std::make_shared<ch::dco_t>();
    item->side = on_side;
    chart.series.push_back(item);
  }
  // get_tool also makes the chosen tool the current one, as ToolTable checks.
  void use(int index) { tool = ch::get_tool(index); }

  // The box is half-open: x 300 or y 250 already counts as outside.
  bool inside(const ImVec2& p) const {
    return p.x >= left && p.x < left + side && p.y >= top && p.y < top + side;
  }

  // One page frame, routing the buttons to the current tool in page order.
  void frame() {
    // Each frame sets current_chart, the hovered object and the tool area again, as a page would.
    // The tool therefore sees only this frame's pointer.
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
      const ImVec2 p = ImGui::GetIO().MousePos;
      selkar::tb4::current_chart = inside(p) ? &chart : nullptr;
      ch::hovered_object = hover;
      tool->area = {left, top, left + side, top + side};
      // Buttons are routed left, middle, right in each frame, so events on several buttons in one
      // frame arrive in that order.
      for (int b : {ImGuiMouseButton_Left, ImGuiMouseButton_Middle, ImGuiMouseButton_Right}) route(b, p);
      tool->draw();
      ImGui::End();
    });
  }
  // A press inside the area starts the tool. A left press on a creating tool also needs
  // flag_tools_act. Drags and releases reach the tool only while tool->chart is set by that press,
  // even outside the area. Only left and right releases reset the tool, and every release detaches
  // the chart.
  void route(int b, const ImVec2& p) {
    if (ImGui::IsMouseClicked(b) && inside(p) &&
        (b != ImGuiMouseButton_Left || !tool->creates_object() || (chart.flags & ch::flag_tools_act) != 0)) {
      tool->chart = &chart;
      // start and current are both set to the press point, so a click with no movement has zero
      // length.
      tool->start = tool->current = {p.x, p.y};
      if (b == ImGuiMouseButton_Left) tool->on_left_pressed();
      if (b == ImGuiMouseButton_Middle) tool->on_middle_pressed();
      if (b == ImGuiMouseButton_Right) tool->on_right_pressed();
    } else if (ImGui::IsMouseDragging(b) && tool->chart != nullptr) {
      tool->current = {p.x, p.y};
      if (b == ImGuiMouseButton_Left) tool->on_left_dragged();
      if (b == ImGuiMouseButton_Middle) tool->on_middle_dragged();
      if (b == ImGuiMouseButton_Right) tool->on_right_dragged();
    } else if (ImGui::IsMouseReleased(b) && tool->chart != nullptr) {
      if (b == ImGuiMouseButton_Left) tool->on_left_released();
      if (b == ImGuiMouseButton_Middle) tool->on_middle_released();
      if (b == ImGuiMouseButton_Right) tool->on_right_released();
      if (b != ImGuiMouseButton_Middle) tool->reset();
      tool->chart = nullptr;
    }
  }
  // The move only takes effect in ImGui after a frame runs, so every move is followed by one.
  void at(float x, float y) {
    imgui.mouse_move(x, y);
    frame();
  }
  // Press at `from`, move to `to` in steps of at most 10 px, release there.
  void drag(int b, ImVec2 from, ImVec2 to) {
    at(from.x, from.y);
    imgui.mouse_button(b, true);
    frame();
    // The number of steps is ceil(length / 10), with at least one. For example, (200,150) to
    // (230,110) is 50 px, so 5 steps of (6, -8); a zero-length drag gives one step in place. The
    // release frame then runs at the end point.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(to.x - from.x, to.y - from.y) / 10)));
    for (int i = 1; i <= steps; ++i)
      at(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    imgui.mouse_button(b, false);
    frame();
  }

  // One recorded flag or mark: its colour, x and width in data units, and its text.
  struct made_t {
    selkar::gfx::rgba_t color;
    double x, w;
    std::string text;
  };
  HeadlessImGui imgui;
  SpyChart chart{1};
  ch::Tool* tool = nullptr;
  ch::Object* hover = nullptr;
  ch::workspace_calls_t saved;
  std::vector<made_t> flags, marks;
  std::vector<zoom_call_t> zooms;
};


// ---- zoom: left drag ----------------------------------------------------

struct x_zoom_case_t {
  const char* name;
  // Horizontal drag length in pixels from x 200; a negative value drags left.
  float dx;
  std::int64_t samples;
  bool measure_only;  // D held
  // Whether exactly one zoom call is expected.
  bool zooms;
};

class XZoom : public ToolFrames, public ::testing::WithParamInterface<x_zoom_case_t> {};

// The cases set the thresholds: 19 px does nothing and 20 px zooms; 20 samples left blocks the
// zoom and 21 allows it; holding D only measures. The range is ordered, so a drag of -40 px asks
// for 3..5.
TEST_P(XZoom, DragZoomsOnlyPastTheRules) {
  const x_zoom_case_t& c = GetParam();
  chart.samples = c.samples;
  if (c.measure_only) imgui.key('D', true);
  drag(ImGuiMouseButton_Left, {200, 100}, {200 + c.dx, 100});
  imgui.key('D', false);
  ASSERT_EQ(zooms.size(), c.zooms ? 1u : 0u);
  if (!c.zooms) return;
  // 200 px -> 5.0; 20 px per unit
  EXPECT_DOUBLE_EQ(zooms[0].a, 5.0 + std::min(0.0f, c.dx) / 20);
  EXPECT_DOUBLE_EQ(zooms[0].b, 5.0 + std::max(0.0f, c.dx) / 20);
  EXPECT_EQ(zooms[0].chart, &chart);
  EXPECT_EQ(ch::zoom_axis, ch::zoom_axis_x);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, XZoom,
    ::testing::Values(x_zoom_case_t{"drag_19_px", 19, 1000, false, false},
                      x_zoom_case_t{"drag_20_px", 20, 1000, false, true},
                      x_zoom_case_t{"drag_left_40_px", -40, 1000, false, true},
                      x_zoom_case_t{"leaves_20_samples", 40, 20, false, false},
                      x_zoom_case_t{"leaves_21_samples", 40, 21, false, true},
                      x_zoom_case_t{"d_held_measures", 40, 1000, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Holding D, a drag from x 150 to 190 measures. The text positions are offsets from the area's
// left edge (50 and 90), the span is 40 px, and the delta is 2 units. Releasing returns the tool
// to mode 0 without zooming.
TEST_F(ToolFrames, MeasuringShowsDeltasAndKeepsTheView) {
  auto& zoom = static_cast<ch::ToolZoom&>(*tool);
  imgui.key('D', true);
  at(150, 100);
  imgui.mouse_button(ImGuiMouseButton_Left, true);
  frame();
  at(170, 100);
  at(190, 100);
  EXPECT_EQ(zoom.mode, 4);
  EXPECT_EQ(zoom.text_x_start, chart.text_x(50, side));
  EXPECT_EQ(zoom.text_x_current, chart.text_x(90, side));
  EXPECT_EQ(zoom.text_x_delta, "\xCE\x94" "2.0");
  EXPECT_FLOAT_EQ(zoom.span_x.value, 40);
  imgui.mouse_button(ImGuiMouseButton_Left, false);
  frame();
  imgui.key('D', false);
  EXPECT_TRUE(zooms.empty());
  EXPECT_EQ(zoom.mode, 0);
}

// ---- zoom: right drag ---------------------------------------------------

struct y_zoom_case_t {
  // press_x picks a half of the area; sides lists the series sides; axis is the zoom_axis
  // expected, where 1 means the right scaler.
  const char* name;
  float press_x;
  std::vector<std::uint64_t> sides;
  int axis;
};

class YZoom : public ToolFrames, public ::testing::WithParamInterface<y_zoom_case_t> {};

// Both ends map on the chosen axis: y 70 is 10 - 20/20 = 9 and y 130 is 10 - 80/20 = 6. Each half
// prefers the axis of its own side, but takes the other side when no series sits on its own.
TEST_P(YZoom, RightDragPicksTheAxisBySideAndSetsItsView) {
  const y_zoom_case_t& c = GetParam();
  chart.series.clear();
  for (std::uint64_t s : c.sides) add_series(s);
  drag(ImGuiMouseButton_Right, {c.press_x, 70}, {c.press_x, 130});
  EXPECT_EQ(ch::zoom_axis, c.axis);
  // 70 -> 9, 130 -> 6 on the chosen axis; the other keeps 0..10
  const ch::Scaler& zoomed = c.axis == 1 ? *chart.scaler_right : *chart.scaler_left;
  const ch::Scaler& other = c.axis == 1 ? *chart.scaler_left : *chart.scaler_right;
  EXPECT_DOUBLE_EQ(zoomed.view_min, 6.0);
  EXPECT_DOUBLE_EQ(zoomed.view_max, 9.0);
  EXPECT_DOUBLE_EQ(other.view_min, 0.0);
  EXPECT_DOUBLE_EQ(other.view_max, 10.0);
  EXPECT_TRUE(zooms.empty());
}

INSTANTIATE_TEST_SUITE_P(Tools, YZoom,
                         ::testing::Values(y_zoom_case_t{"right_half_left_series_only", 250, {0}, 0},
                                           y_zoom_case_t{"right_half_right_series", 250, {0, 1}, 1},
                                           y_zoom_case_t{"left_half_left_series", 150, {0, 1}, 0},
                                           y_zoom_case_t{"left_half_right_series_only", 150, {1}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first drag is 19 px, under the threshold. The second is 60 px with D held, which only
// measures: a delta of 60/20 = 3 units is shown and the view stays 0..10.
TEST_F(ToolFrames, RightDragUnder20PxOrWithDKeepsTheView) {
  drag(ImGuiMouseButton_Right, {150, 100}, {150, 119});
  imgui.key('D', true);
  drag(ImGuiMouseButton_Right, {150, 100}, {150, 160});
  imgui.key('D', false);
  EXPECT_DOUBLE_EQ(chart.scaler_left->view_min, 0.0);
  EXPECT_DOUBLE_EQ(chart.scaler_left->view_max, 10.0);
  EXPECT_EQ(static_cast<ch::ToolZoom&>(*tool).text_y_delta, "\xCE\x94" "3.0");
}

// A plain move does not clear the axis set by a right drag; only the next left drag sets it back
// to x.
TEST_F(ToolFrames, TheAxisOfTheLastDragStays) {
  drag(ImGuiMouseButton_Right, {150, 100}, {150, 160});
  EXPECT_EQ(ch::zoom_axis, 0);
  at(120, 60);
  EXPECT_EQ(ch::zoom_axis, 0);
  drag(ImGuiMouseButton_Left, {150, 100}, {160, 100});
  EXPECT_EQ(ch::zoom_axis, ch::zoom_axis_x);
}

// ---- zoom: shift, pan, rotate -------------------------------------------

TEST_F(ToolFrames, ShiftOverAnObjectLeavesTheDragToIt) {
  // A circle at (5, 5) under the pointer is passed in as the hovered object. With the modifier
  // held, the press puts the tool in mode 1 and the drag issues no zoom.
  ch::ObjectCircle circle(&chart, ch::no_color, 5, 5, 1);
  hover = &circle;
  imgui.modifiers(false, true, false);
  at(200, 150);
  imgui.mouse_button(ImGuiMouseButton_Left, true);
  frame();
  EXPECT_EQ(static_cast<ch::ToolZoom&>(*tool).mode, 1);
  at(240, 150);
  imgui.mouse_button(ImGuiMouseButton_Left, false);
  frame();
  imgui.modifiers(false, false, false);
  hover = nullptr;
  EXPECT_TRUE(zooms.empty());
}

// Panning issues a series of zooms, each keeping the width at 10. Adding up their starts gives the
// net shift.
TEST_F(ToolFrames, ShiftElsewherePansAlongX) {
  imgui.modifiers(false, true, false);
  drag(ImGuiMouseButton_Left, {200, 150}, {180, 150});
  imgui.modifiers(false, false, false);
  double moved = 0;
  for (const zoom_call_t& z : zooms) {
    EXPECT_DOUBLE_EQ(z.b - z.a, 10.0);
    moved += z.a;
  }
  ASSERT_FALSE(zooms.empty());
  EXPECT_DOUBLE_EQ(moved, 1.0);  // 20 px to the left: the view moves right by 1
}

// A 40 px middle drag to the right moves the view by 40/20 = 2 units to the left. The middle
// release does not reset the tool, but it still ends in mode 0.
TEST_F(ToolFrames, MiddleDragPansByTheConvertedLength) {
  drag(ImGuiMouseButton_Middle, {200, 150}, {240, 150});
  double moved = 0;
  for (const zoom_call_t& z : zooms) moved += z.a;
  ASSERT_FALSE(zooms.empty());
  EXPECT_DOUBLE_EQ(moved, -2.0);
  EXPECT_EQ(static_cast<ch::ToolZoom&>(*tool).mode, 0);
}

// Without flag_x_zoomable, neither a middle nor a left drag zooms or rotates.
TEST_F(ToolFrames, MiddleDragOnAChartWithoutZoomDoesNothing) {
  chart.flags = ch::flag_tools_act;
  drag(ImGuiMouseButton_Middle, {200, 150}, {240, 150});
  drag(ImGuiMouseButton_Left, {200, 150}, {240, 150});
  EXPECT_TRUE(zooms.empty());
  EXPECT_TRUE(chart.rotated.empty());
}

// With only flag_zoom_rotates, a left drag sends pointer deltas in pixels to rotate. Their sum
// equals the whole movement, (30, -40), and no zoom is issued.
TEST_F(ToolFrames, RotationTurnsA3DChartByThePointerMovement) {
  chart.flags = ch::flag_zoom_rotates;
  drag(ImGuiMouseButton_Left, {200, 150}, {230, 110});
  double dx = 0, dy = 0;
  for (const auto& [x, y] : chart.rotated) {
    dx += x;
    dy += y;
  }
  ASSERT_FALSE(chart.rotated.empty());
  EXPECT_DOUBLE_EQ(dx, 30);
  EXPECT_DOUBLE_EQ(dy, -40);
  EXPECT_TRUE(zooms.empty());
}

// ---- zoom: read-out tweens ----------------------------------------------

TEST_F(ToolFrames, ReadOutsShrinkAfterTheRelease) {
  auto& zoom = static_cast<ch::ToolZoom&>(*tool);
  // No samples means the zoom rule fails, so releasing only starts the read-out tweens.
  chart.samples = 0;  // keep the view
  at(150, 100);
  imgui.mouse_button(ImGuiMouseButton_Left, true);
  frame();
  at(170, 100);
  at(190, 100);
  zoom.advance(1000);  // the tick has grown to its half-length
  EXPECT_FLOAT_EQ(zoom.tick_x.value, ch::ToolZoom::tick_half);
  // This mirrors route's release: reset is called with the chart attached, then the chart is
  // cleared. The button is lifted without running a frame, so the advance calls below are the only
  // thing that moves the tweens.
  tool->chart = &chart;
  tool->reset();
  tool->chart = nullptr;
  imgui.mouse_button(ImGuiMouseButton_Left, false);
  struct step_t {
    std::int64_t ms;
    bool span_done, tick_started, tick_done;
  };
  // After 75 ms nothing has ended. By 150 ms the tick has started shrinking, by 225 ms it has
  // gone, and the span reaches 0 only at 300 ms.
  for (const step_t& s : {step_t{75, false, false, false}, step_t{75, false, true, false},
                          step_t{75, false, true, true}, step_t{75, true, true, true}}) {
    zoom.advance(s.ms);
    EXPECT_EQ(zoom.span_x.value == 0, s.span_done) << zoom.span_x.elapsed;
    EXPECT_EQ(zoom.tick_x.value < ch::ToolZoom::tick_half, s.tick_started) << zoom.tick_x.elapsed;
    EXPECT_EQ(zoom.tick_x.value == 0, s.tick_done) << zoom.tick_x.elapsed;
  }
}

// ---- creating tools ------------------------------------------------------

struct create_case_t {
  const char* name;
  int tool;
  ImVec2 to;  // the drag ends here; it starts at (200, 150)
  // Expected counts of chart objects, flag calls and mark calls after the drag.
  int objects, flags, marks;
};

class Creating : public ToolFrames, public ::testing::WithParamInterface<create_case_t> {};

// Marks need a horizontal drag: 2 px in x makes none, even with 30 px in y. The NS flag is made by
// a click or a drag at the release x. The EW flag and text become chart objects either way.
// Rectangles and circles need a drag. Text is "text" for tool 4, "label" for tool 3, and empty
// otherwise.
TEST_P(Creating, ShapesNeedADragTextsAndFlagsTakeAClick) {
  const create_case_t& c = GetParam();
  use(c.tool);
  EXPECT_TRUE(tool->creates_object());
  drag(ImGuiMouseButton_Left, {200, 150}, c.to);
  EXPECT_EQ(chart.objects.size(), static_cast<std::size_t>(c.objects));
  EXPECT_EQ(flags.size(), static_cast<std::size_t>(c.flags));
  EXPECT_EQ(marks.size(), static_cast<std::size_t>(c.marks));
  for (const auto& o : chart.objects) {
    EXPECT_FALSE(ch::is_own_color(o->geometry->color));
    EXPECT_EQ(o->geometry->text, c.tool == 4 ? "text" : c.tool == 3 ? "label" : "");
  }
  for (const made_t& f : flags) {
    EXPECT_FALSE(ch::is_own_color(f.color));
    EXPECT_EQ(f.text, "label");
    // The flag sits at the release x in data units, so 240 px becomes 7.
    EXPECT_DOUBLE_EQ(f.x, (c.to.x - left) / 20);
  }
  for (const made_t& m : marks) {
    EXPECT_FALSE(ch::is_own_color(m.color));
    EXPECT_EQ(m.text, "");
    // A mark spans from the leftmost end of the drag: mark_left gives x 3 and width 2.
    EXPECT_DOUBLE_EQ(m.x, (std::min(200.0f, c.to.x) - left) / 20);
    EXPECT_DOUBLE_EQ(m.w, std::fabs(c.to.x - 200) / 20);
  }
  EXPECT_TRUE(zooms.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tools, Creating,
    ::testing::Values(create_case_t{"mark_drag", 1, {240, 150}, 0, 0, 1},
                      create_case_t{"mark_left", 1, {160, 150}, 0, 0, 1},
                      create_case_t{"mark_2_px", 1, {202, 180}, 0, 0, 0},
                      create_case_t{"mark_click", 1, {200, 150}, 0, 0, 0},
                      create_case_t{"flag_ns_drag", 2, {240, 150}, 0, 1, 0},
                      create_case_t{"flag_ns_click", 2, {200, 150}, 0, 1, 0},
                      create_case_t{"flag_ew_drag", 3, {200, 190}, 1, 0, 0},
                      create_case_t{"flag_ew_click", 3, {200, 150}, 1, 0, 0},
                      create_case_t{"text_drag", 4, {230, 170}, 1, 0, 0},
                      create_case_t{"text_click", 4, {200, 150}, 1, 0, 0},
                      create_case_t{"quad_drag", 5, {160, 190}, 1, 0, 0},
                      create_case_t{"quad_click", 5, {200, 150}, 0, 0, 0},
                      create_case_t{"circle_drag", 6, {230, 190}, 1, 0, 0},
                      create_case_t{"circle_click", 6, {200, 150}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolFrames, CreatedGeometryIsInDataUnits) {
  use(5);
  drag(ImGuiMouseButton_Left, {200, 150}, {160, 190});
  use(6);
  drag(ImGuiMouseButton_Left, {200, 150}, {230, 190});
  ASSERT_EQ(chart.objects.size(), 2u);
  // Objects are looked up by width because the test does not assume the order in which they were
  // stored.
  const auto find = [&](double w) -> const ch::obj2d_t& {
    for (const auto& o : chart.objects)
      if (std::fabs(o->geometry->w - w) < 1e-9) return *o->geometry;
    ADD_FAILURE() << "no object of width " << w;
    return *chart.objects[0]->geometry;
  };
  // rectangle: box (160, 150)-(200, 190): x 3, y 5 (top), 2 x 2 units
  const ch::obj2d_t& quad = find(2.0);
  EXPECT_DOUBLE_EQ(quad.x, 3.0);
  EXPECT_DOUBLE_EQ(quad.y, 5.0);
  EXPECT_DOUBLE_EQ(quad.h, 2.0);
  // circle: centre (200, 150) -> (5, 5), radius 50 px -> 2.5
  const ch::obj2d_t& circle = find(2.5);
  EXPECT_DOUBLE_EQ(circle.x, 5.0);
  EXPECT_DOUBLE_EQ(circle.y, 5.0);
}

// Each drag ends at y 300, below the area, so none of the creating tools adds anything.
TEST_F(ToolFrames, ACreatingToolEndsWithoutActingOffTheChart) {
  for (int index = 1; index < ch::tool_count; ++index) {
    use(index);
    drag(ImGuiMouseButton_Left, {200, 150}, {200, 300});
  }
  EXPECT_TRUE(chart.objects.empty());
  EXPECT_TRUE(flags.empty());
  EXPECT_TRUE(marks.empty());
}

// Without flag_tools_act, route drops the left press, so the circle tool never starts.
TEST_F(ToolFrames, ACreatingToolDoesNotStartWithoutTheToolsBit) {
  chart.flags = ch::flag_x_zoomable;
  use(6);
  drag(ImGuiMouseButton_Left, {200, 150}, {240, 150});
  EXPECT_TRUE(chart.objects.empty());
}

// For every index, get_tool makes that tool current and returns a distinct instance, and only
// index 0 does not create objects. A second pass checks that repeated calls return the same
// instances.
TEST(ToolTable, SevenToolsOneInstanceEachZoomFirst) {
  std::vector<ch::Tool*> seen;
  for (int i = 0; i < ch::tool_count; ++i) {
    ch::Tool* t = ch::get_tool(i);
    EXPECT_EQ(ch::current_tool, t);
    EXPECT_EQ(t->creates_object(), i != 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), t), 0);
    seen.push_back(t);
  }
  for (int i = 0; i < ch::tool_count; ++i) EXPECT_EQ(ch::get_tool(i), seen[i]);
}

TEST(ToolTable, TheWorkspaceButtonsChooseTheTool) {
  struct pick_t {
    std::uint64_t button;
    bool (*is)(ch::Tool*);
  };
  // Each button must be stored on the workspace and select the matching tool type: 5 the rectangle
  // tool, 2 the NS flag, 0 zoom.
  for (const pick_t& p : {pick_t{5, [](ch::Tool* t) { return dynamic_cast<ch::ToolQuad*>(t) != nullptr; }},
                          pick_t{2, [](ch::Tool* t) { return dynamic_cast<ch::ToolFlagNS*>(t) != nullptr; }},
                          pick_t{0, [](ch::Tool* t) { return dynamic_cast<ch::ToolZoom*>(t) != nullptr; }}}) {
    selkar::tb4::workspace.on_tool(p.button);
    EXPECT_EQ(selkar::tb4::workspace.current_tool, p.button);
    EXPECT_TRUE(p.is(ch::current_tool)) << p.button;
  }
}

}  // namespace

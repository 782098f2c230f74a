#include "ui/shell/trackers.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/shell/widget_frame.h"
#include "ui/shell/redraw.h"

namespace {

using ombrix::test::WidgetFrame;

struct window_hover_step {
  float x;
  float y;
  bool hovered;
  bool entered;
  int budget;  // after the frame, from 0
};

// Pointer outside, into the window, staying, into a child, out again: both
// changes raise to 2 and only entering returns true.
TEST(TrackWindowHover, EnterStayLeave) {
  WidgetFrame ui;
  bool hovered = false;
  bool entered = false;
  auto body = [&] {
    ImGui::BeginChild("child", ImVec2(100, 100), true);
    ImGui::EndChild();
    entered = selkar::widgets::track_window_hover(hovered);
  };
  const std::vector<window_hover_step> steps = {
      {600, 500, false, false, 0}, {300, 200, true, true, 2},   {310, 210, true, false, 0},
      {20, 20, true, false, 0},    {600, 500, false, false, 2},
  };
  ui.imgui.mouse_move(WidgetFrame::window_x + 600, WidgetFrame::window_y + 500);
  ui.frame(body);
  for (const auto& s : steps) {
    ui.imgui.mouse_move(WidgetFrame::window_x + s.x, WidgetFrame::window_y + s.y);
    selkar::frames_to_draw = 0;
    ui.frame(body);
    EXPECT_EQ(hovered, s.hovered) << s.x << "," << s.y;
    EXPECT_EQ(entered, s.entered) << s.x << "," << s.y;
    EXPECT_EQ(selkar::frames_to_draw.load(), s.budget) << s.x << "," << s.y;
  }
}

}  // namespace

/*
 * Exercises the choice widgets Checkbox, Combo, ListBox and Switch inside a headless WidgetFrame
 * window, using window-relative clicks and keys. The checks cover value flips and on_change calls,
 * the redraw budget frames_to_draw rising to 100 on a change, Combo::select finding an index by
 * exact text, an empty Combo leaving layout and draw list untouched, and a ListBox row chosen from
 * click height. The Switch tests pass a frame time to each frame, so the knob position can be read
 * at known points of its slide.
 */
#include "ui/shell/choices.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/shell/widget_frame.h"
#include "ui/shell/redraw.h"
#include "ui/shell/switch.h"

namespace {

using ombrix::test::WidgetFrame;
using selkar::widgets::Checkbox;
using selkar::widgets::Combo;
using selkar::widgets::ListBox;
using selkar::widgets::Switch;

TEST(Checkbox, ClickFlipsAndCallsBack) {
  WidgetFrame ui;
  Checkbox box;
  // A fresh Checkbox starts checked and already has a 6-character label. set_label replaces it
  // with the given text followed by "##".
  EXPECT_TRUE(box.value);
  EXPECT_EQ(box.label.size(), 6u);
  box.set_label("Log");
  EXPECT_EQ(box.label.substr(0, 5), "Log##");
  int changes = 0;
  box.on_change = [&] { ++changes; };
  auto body = [&] { box.draw(); };
  ui.frame(body);
  selkar::frames_to_draw = 0;
  // The point (5, 5) in the window lies on the box. The budget is zeroed first so the click's
  // raise to 100 shows.
  ui.click(5, 5, body);
  EXPECT_FALSE(box.value);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(selkar::frames_to_draw.load(), 100);
  box.on_change = nullptr;  // an empty callback is skipped
  ui.click(5, 5, body);
  EXPECT_TRUE(box.value);
}

struct select_case {
  const char* name;
  std::vector<std::string> items;
  const char* text;
  std::uint64_t selected;
};

// Every case starts with selected at 2. Text that matches no item, or a list with no items, sets
// 0. Twin items give the first match, and "a" picks index 1 in {"ab", "a"}, since only an exact
// match counts.
const select_case select_cases[] = {
    {"second", {"a", "b", "c"}, "b", 1},
    {"last", {"a", "b", "c"}, "c", 2},
    {"missing", {"a", "b", "c"}, "x", 0},
    {"first_of_twins", {"a", "b", "b"}, "b", 1},
    {"no_items", {}, "a", 0},
    {"prefix_is_not_equal", {"ab", "a"}, "a", 1},
};

class ComboSelect : public ::testing::TestWithParam<select_case> {};

TEST_P(ComboSelect, Index) {
  const auto& c = GetParam();
  Combo combo;
  combo.items = c.items;
  combo.selected = 2;
  combo.select(c.text);
  EXPECT_EQ(combo.selected, c.selected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboSelect, ::testing::ValuesIn(select_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Combo, NoItemsDrawsNothing) {
  WidgetFrame ui;
  Combo combo;
  combo.hint = "Choose a preset";
  ImVec2 before;
  ImVec2 after;
  int vertices_before = 0;
  int vertices_after = 0;
  ui.frame([&] {
    before = ImGui::GetCursorPos();
    vertices_before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    combo.draw({0, 0, 0, 0, 200, 0, 1});
    after = ImGui::GetCursorPos();
    vertices_after = ImGui::GetWindowDrawList()->VtxBuffer.Size;
  });
  // Even with a hint set, an empty Combo neither moves the cursor nor adds vertices.
  EXPECT_EQ(before.y, after.y);
  EXPECT_EQ(vertices_before, vertices_after);
}

// Opening the list and choosing the item already selected still calls back.
TEST(Combo, ReselectingCallsOnChange) {
  WidgetFrame ui;
  Combo combo;
  combo.items = {"Dark", "Light"};
  combo.hint = "Theme of the window";
  combo.select("Light");
  int changes = 0;
  combo.on_change = [&] { ++changes; };
  auto body = [&] {
    ImGui::SetCursorPos(ImVec2(0, 20));
    combo.draw({0, 0, 0, 0, 200, 0, 1});
  };
  // A frame for layout, a click at (20, 20) where the combo is placed, and another frame leave its
  // popup open.
  ui.frame(body);
  ui.click(20, 20, body);
  ui.frame(body);
  EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  // Keyboard: up to "Dark", down back to "Light", Space chooses it.
  for (int key : {GLFW_KEY_UP, GLFW_KEY_DOWN, GLFW_KEY_SPACE}) {
    ui.imgui.key(key, true);
    ui.frame(body);
    ui.imgui.key(key, false);
    ui.frame(body);
  }
  // Up, down and Space choose "Light" again, which is already selected, and on_change still runs
  // once while selected stays 1.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(combo.selected, 1u);
}

TEST(ListBox, ClickedRowIsSelected) {
  WidgetFrame ui;
  ListBox list;
  list.label = "##paper";
  list.items = {"A3", "A4", "A5"};
  float row = 0;
  float top = 0;
  auto body = [&] {
    row = ImGui::GetTextLineHeightWithSpacing();
    top = ImGui::GetStyle().FramePadding.y;
    list.draw({0, 0, 0, 0, 200, 120, 1});
  };
  ui.frame(body);
  // Rows start below the top frame padding and are one line-with-spacing high, so top + 2.5 rows
  // is the middle of the third row, index 2, and top + 0.5 rows is the first.
  ui.click(20, top + 2 * row + row / 2, body);
  EXPECT_EQ(list.selected, 2u);
  ui.click(20, top + row / 2, body);
  EXPECT_EQ(list.selected, 0u);
}

// The knob follows the injected frame time and slides back from where it is.
TEST(Switch, KnobAnimatesAndReverses) {
  WidgetFrame ui;
  Switch sw;
  sw.label = "Keep the window on top";
  int changes = 0;
  sw.on_change = [&] { ++changes; };
  const selkar::gfx::gto_t area{0, 0, 0, 0, 60, 30, 1};
  auto body = [&] { sw.draw_labeled(area); };
  // A frame at 0 ms and one at 400 ms let the starting state settle, so a further 16 ms frame
  // raises nothing.
  ui.frame(body, 0);
  ui.frame(body, 400);
  selkar::frames_to_draw = 0;
  ui.frame(body, 16);  // settled: no raise
  EXPECT_EQ(selkar::frames_to_draw.load(), 0);
  ui.click(30, 15, body, 0);
  EXPECT_TRUE(sw.value);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(selkar::frames_to_draw.load(), 100);
  ui.frame(body, 150);
  // 150 ms after a click, the knob is halfway between knob_from and knob_to in both directions:
  // 0.5 going up from 0, and 0.25 going back from 0.5. 300 ms more ends the slide at exactly 0.
  EXPECT_NEAR(sw.knob, 0.5f, 1e-4);
  ui.click(30, 15, body, 0);  // back halfway
  EXPECT_FALSE(sw.value);
  EXPECT_NEAR(sw.knob_from, 0.5f, 1e-4);
  EXPECT_EQ(sw.knob_to, 0.0f);
  ui.frame(body, 150);
  EXPECT_NEAR(sw.knob, 0.25f, 1e-4);
  // While the knob moves, the budget is kept at 2 frames or more.
  EXPECT_GE(selkar::frames_to_draw.load(), 2);
  ui.frame(body, 300);
  EXPECT_EQ(sw.knob, 0.0f);
  EXPECT_EQ(changes, 2);
}

// A switch given no size still draws (ImGui refuses an empty button).
TEST(Switch, ZeroAreaGetsADefaultSize) {
  WidgetFrame ui;
  Switch sw;
  ImVec2 size;
  ui.frame([&] {
    sw.draw({});
    size = ImGui::GetItemRectSize();
  });
  // With an empty area, the switch is given a non-zero height and a width of twice that height.
  EXPECT_GT(size.y, 0);
  EXPECT_FLOAT_EQ(size.x, 2 * size.y);
}

}  // namespace

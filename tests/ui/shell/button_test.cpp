/*
 * Drives selkar::widgets::Button through a headless ImGui window. Each draw style is called
 * through a member pointer on a fixed 120 by 40 area at the window's top-left. Clicks are given in
 * absolute coordinates, and ButtonFrame converts them to the window-relative ones that WidgetFrame
 * expects. The checks cover the action and toggle state, the redraw budget in frames_to_draw,
 * hovering, unique label suffixes, tooltips, an empty action that throws, keyboard chords, and
 * text_button sizing.
 */
#include "ui/shell/button.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "tests/ui/shell/widget_frame.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/redraw.h"

namespace {

using selkar::widgets::Button;
using draw_fn = void (Button::*)(const selkar::gfx::gto_t &);

// The button size must match the width and height in area, since click_centre and the miss offsets
// are computed from these constants.
constexpr float button_w = 120.0f;
constexpr float button_h = 40.0f;
constexpr float window_x = ombrix::test::WidgetFrame::window_x;
constexpr float window_y = ombrix::test::WidgetFrame::window_y;

// The button sits at the window's top-left.
class ButtonFrame : public ombrix::test::WidgetFrame {
 public:
  // Subtracts the window origin because WidgetFrame::click takes coordinates inside the window.
  void click(float x, float y, const std::function<void()> &body) {
    WidgetFrame::click(x - window_x, y - window_y, body);
  }
  void click_centre(const std::function<void()> &body) {
    // The centre is (60, 20) inside the window for the 120 by 40 button.
    click(window_x + button_w / 2, window_y + button_h / 2, body);
  }
};

// Only the width and height of this area vary, set to the button constants above.
const selkar::gfx::gto_t area{0, 0, 0, 0, button_w, button_h, 1};

// draw selects one style's draw method; toggles says whether a click flips selected.
struct style_case {
  const char *name;
  draw_fn draw;
  bool toggles;
};

const style_case style_cases[] = {
    {"icon", &Button::draw_icon, false},
    {"icon_tinted", &Button::draw_icon_tinted, false},
    {"icon_toggle", &Button::draw_icon_toggle, true},
    {"icon_caption_toggle", &Button::draw_icon_caption_toggle, true},
    {"text", &Button::draw_text, false},
    {"text_toggle", &Button::draw_text_toggle, true},
    {"framed_icon", &Button::draw_framed_icon, false},
    {"framed_icon_toggle", &Button::draw_framed_icon_toggle, true},
    {"framed_icon_caption", &Button::draw_framed_icon_caption, false},
};

class ButtonStyles : public ::testing::TestWithParam<style_case> {};

// A click presses or toggles; a toggle's action sees the state from before.
TEST_P(ButtonStyles, ClickRunsTheAction) {
  const auto &c = GetParam();
  ButtonFrame ui;
  Button b;
  b.set_label("Run");
  std::vector<bool> seen;
  // The action records selected at the moment it runs, which shows whether a flip happens before
  // or after it.
  b.action = [&] { seen.push_back(b.selected); };
  auto body = [&] { (b.*c.draw)(area); };
  ui.click_centre(body);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0]);
  EXPECT_EQ(b.selected, c.toggles);
  // A click sets the redraw budget to 100 frames.
  EXPECT_EQ(selkar::frames_to_draw.load(), 100);
  ui.click_centre(body);
  ASSERT_EQ(seen.size(), 2u);
  // On the second click, a toggle style's action sees true, left by the first click, and selected
  // then returns to false. A plain style sees false both times and never changes selected.
  EXPECT_EQ(seen[1], c.toggles);
  EXPECT_FALSE(b.selected);
}

// A click outside does nothing; a disabled button ignores clicks.
TEST_P(ButtonStyles, MissAndDisabledDoNothing) {
  const auto &c = GetParam();
  ButtonFrame ui;
  Button b;
  b.set_label("Run");
  int runs = 0;
  b.action = [&] { ++runs; };
  auto body = [&] { (b.*c.draw)(area); };
  // The click lands 30 px past the right and bottom edges, at (150, 70) in the window, outside the
  // 120 by 40 button.
  ui.click(window_x + button_w + 30, window_y + button_h + 30, body);
  EXPECT_EQ(runs, 0);
  // While disabled, a click neither runs the action nor flips selected. Re-enabling restores
  // normal clicks.
  b.enabled = false;
  ui.click_centre(body);
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(b.selected);
  b.enabled = true;
  ui.click_centre(body);
  EXPECT_EQ(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(Styles, ButtonStyles, ::testing::ValuesIn(style_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Button, HoverEntrySetsBudgetAndLeavingRaisesIt) {
  ButtonFrame ui;
  Button b;
  b.set_label("Hover");
  b.action = [] {};
  auto body = [&] { b.draw_text(area); };
  ui.imgui.mouse_move(window_x + 300, window_y + 200);
  ui.frame(body);
  EXPECT_FALSE(b.hovered);
  // The budget is zeroed before each move, so each change of hover state can be read alone:
  // entering gives 100, staying hovered gives 0 and leaving gives 2.
  selkar::frames_to_draw = 0;
  ui.imgui.mouse_move(window_x + 10, window_y + 10);
  ui.frame(body);
  EXPECT_TRUE(b.hovered);
  EXPECT_EQ(selkar::frames_to_draw.load(), 100);
  selkar::frames_to_draw = 0;
  ui.frame(body);  // staying hovered changes nothing
  EXPECT_EQ(selkar::frames_to_draw.load(), 0);
  ui.imgui.mouse_move(window_x + 300, window_y + 200);
  ui.frame(body);
  EXPECT_FALSE(b.hovered);
  EXPECT_EQ(selkar::frames_to_draw.load(), 2);
}

TEST(Button, LabelGetsFourRandomCharacters) {
  Button a;
  Button b;
  a.set_label("Same");
  b.set_label("Same");
  // set_label appends "##" and four characters. ImGui hides the part after "##" from the display
  // but uses it in the ID, so equal visible texts give different labels.
  ASSERT_EQ(a.label.size(), std::string("Same##").size() + 4);
  EXPECT_EQ(a.label.substr(0, 6), "Same##");
  EXPECT_NE(a.label, b.label);
}

// Two buttons with the same visible label: each click reaches its own.
TEST(Button, IdenticalLabelsAreDistinctItems) {
  ButtonFrame ui;
  Button a;
  Button b;
  a.set_label("Same");
  b.set_label("Same");
  int runs_a = 0;
  int runs_b = 0;
  a.action = [&] { ++runs_a; };
  b.action = [&] { ++runs_b; };
  auto body = [&] {
    a.draw_text(area);
    b.draw_text(area);
  };
  // The second button sits below the first (item spacing apart).
  ui.click(window_x + 10, window_y + button_h + ImGui::GetStyle().ItemSpacing.y + 5, body);
  // The click 5 px into the second button, which sits item spacing below the first, reached only
  // b. Clicking the centre then reaches only a.
  EXPECT_EQ(runs_a, 0);
  EXPECT_EQ(runs_b, 1);
  ui.click_centre(body);
  EXPECT_EQ(runs_a, 1);
  EXPECT_EQ(runs_b, 1);
}

TEST(Button, TooltipOnlyWhileEnabled) {
  ButtonFrame ui;
  Button b;
  b.set_label("Tip");
  b.tooltip = "Run the script";
  b.action = [] {};
  auto body = [&] { b.draw_framed_icon(area); };
  // Frames draw before the mouse arrives, so the tooltip must not appear without hovering.
  ui.frame(body);  // the window exists from here on
  EXPECT_FALSE(selkar::compat::window_active(selkar::compat::tooltip_window));
  ui.imgui.mouse_move(window_x + 10, window_y + 10);
  ui.frame(body);
  EXPECT_TRUE(selkar::compat::window_active(selkar::compat::tooltip_window));
  // After disabling, two frames are drawn before the tooltip is checked to be gone. Re-enabling
  // shows it again within one frame, and clearing the text hides it.
  b.enabled = false;
  ui.frame(body);
  ui.frame(body);
  EXPECT_FALSE(selkar::compat::window_active(selkar::compat::tooltip_window));
  b.enabled = true;
  ui.frame(body);
  EXPECT_TRUE(selkar::compat::window_active(selkar::compat::tooltip_window));
  b.tooltip.clear();
  ui.frame(body);
  EXPECT_FALSE(selkar::compat::window_active(selkar::compat::tooltip_window));
}

// An empty action throws out of the frame; the frame is recovered and the
// next one draws normally.
TEST(Button, EmptyActionThrowsAndTheNextFrameRenders) {
  ButtonFrame ui;
  Button b;
  b.set_label("Empty");
  auto body = [&] { b.draw_text_toggle(area); };
  // The press is spread over frames: a hover frame, a frame with the button down, then the release
  // frame, in which the click completes and calling the empty action throws.
  ui.imgui.mouse_move(window_x + 10, window_y + 10);
  ui.frame(body);
  ui.imgui.mouse_button(0, true);
  ui.frame(body);
  ui.imgui.mouse_button(0, false);
  EXPECT_THROW(ui.frame(body), std::bad_function_call);
  EXPECT_TRUE(b.selected);  // the flip happens even when the action throws
  int runs = 0;
  b.action = [&] { ++runs; };
  // One plain frame runs after the throw before the next click. That click then runs the new
  // action once and flips selected back to false.
  ui.frame(body);
  ui.click_centre(body);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(b.selected);
}

// The chord of a button fires as the chord rule says: key x modifiers x
// focus x disabled x popup.
struct chord_case {
  // Each row chooses the modifiers held during the press, which window gets focus, whether the
  // button is enabled, and whether a popup is open. runs is the expected number of action calls.
  const char *name;
  bool ctrl;
  bool shift;
  bool in_focused_window;
  bool enabled;
  bool popup;
  int runs;
};

// The button's chord is Ctrl+F1. Only "fires" holds exactly Ctrl, with focus on the owner window,
// the button enabled and no popup.
const chord_case chord_cases[] = {
    {"fires", true, false, true, true, false, 1},         {"modifier_missing", false, false, true, true, false, 0},
    {"extra_modifier", true, true, true, true, false, 0}, {"unfocused_window", true, false, false, true, false, 0},
    {"disabled", true, false, true, false, false, 0},     {"popup_open", true, false, true, true, true, 0},
};

class ButtonChord : public ::testing::TestWithParam<chord_case> {};

TEST_P(ButtonChord, Fires) {
  const auto &c = GetParam();
  ombrix::test::HeadlessImGui imgui(true);
  Button b;
  b.set_label("F1");
  b.chord = selkar::compat::chord_t{GLFW_KEY_F1, true, false, false};
  b.enabled = c.enabled;
  int runs = 0;
  b.action = [&] { ++runs; };
  // Every frame draws the button in "owner", then an empty "other", then sets focus by name and
  // opens the popup if the case asks for one.
  auto body = [&] {
    ImGui::Begin("owner");
    b.draw_icon_toggle(area);
    ImGui::End();
    ImGui::Begin("other");
    ImGui::End();
    ImGui::SetWindowFocus(c.in_focused_window ? "owner" : "other");
    if (c.popup) ImGui::OpenPopup("about");
    if (ImGui::BeginPopup("about")) ImGui::EndPopup();
  };
  // Two frames run before the key goes down, and the key is then held across two frames and
  // released in a fifth.
  imgui.frame(body);
  imgui.frame(body);
  imgui.modifiers(c.ctrl, c.shift, false);
  imgui.key(GLFW_KEY_F1, true);
  imgui.frame(body);
  imgui.frame(body);  // held down: no repeat
  imgui.key(GLFW_KEY_F1, false);
  imgui.frame(body);
  EXPECT_EQ(runs, c.runs);
  // A chord works like a click on the toggle style: selected ends true only when the action ran
  // once.
  EXPECT_EQ(b.selected, c.runs == 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ButtonChord, ::testing::ValuesIn(chord_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TextButton, ShowsOnlyTheVisibleText) {
  ombrix::test::HeadlessImGui imgui(true);
  ImVec2 size;
  ImVec2 text;
  imgui.frame([&] {
    ImGui::Begin("w");
    // The "##abcd" suffix is not measured. The width is the rounded-up width of "Open" plus
    // horizontal padding on both sides, and the height is the text height plus vertical padding on
    // both sides.
    selkar::widgets::text_button("Open##abcd", ImVec2(0, 0));
    size = ImGui::GetItemRectSize();
    text = ImGui::CalcTextSize("Open");
    ImGui::End();
  });
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  EXPECT_FLOAT_EQ(size.x, std::ceil(text.x) + 2 * pad.x);
  EXPECT_FLOAT_EQ(size.y, text.y + 2 * pad.y);
}

}  // namespace

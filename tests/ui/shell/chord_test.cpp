/*
 * Tests the chord rule of selkar::compat, first as a pure function, chord_fires over chord_t and
 * chord_state_t tables, then through chord_pressed inside live headless ImGui frames. The tables
 * show a chord fires only when its key is pressed with exactly its modifiers, in a focused window,
 * not disabled and with no popup open. While a text field is active, editing and navigation keys
 * are held back, but function keys and other Ctrl chords still fire. The frame tests check that
 * clicking into an InputText makes text_field_active true, and that a held key fires once, only in
 * the focused window.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "tests/support/imgui_headless.h"
#include "ui/shell/imgui_compat.h"

namespace {

using selkar::compat::chord_fires;
using selkar::compat::chord_state_t;
using selkar::compat::chord_t;

struct rule_case {
  const char* name;
  chord_t chord;
  chord_state_t state;
  bool fires;
};

// A chord_t is a key followed by the Ctrl, Shift and Alt flags. ctrl_f and f9 are also used by the
// live-frame tests below.
const chord_t ctrl_f{GLFW_KEY_F, true, false, false};
const chord_t f9{GLFW_KEY_F9, false, false, false};
const chord_t ctrl_shift_z{GLFW_KEY_Z, true, true, false};

// state: pressed, ctrl, shift, alt, focused, disabled, popup
const rule_case rule_cases[] = {
    {"ctrl_f", ctrl_f, {true, true, false, false, true, false, false}, true},
    {"not_pressed", ctrl_f, {false, true, false, false, true, false, false}, false},
    {"ctrl_missing", ctrl_f, {true, false, false, false, true, false, false}, false},
    {"extra_shift", ctrl_f, {true, true, true, false, true, false, false}, false},
    {"extra_alt", ctrl_f, {true, true, false, true, true, false, false}, false},
    {"window_not_focused", ctrl_f, {true, true, false, false, false, false, false}, false},
    {"item_disabled", ctrl_f, {true, true, false, false, true, true, false}, false},
    {"popup_open", ctrl_f, {true, true, false, false, true, false, true}, false},
    {"plain_f9", f9, {true, false, false, false, true, false, false}, true},
    {"f9_with_ctrl", f9, {true, true, false, false, true, false, false}, false},
    {"ctrl_shift_z", ctrl_shift_z, {true, true, true, false, true, false, false}, true},
    {"ctrl_z_without_shift", ctrl_shift_z, {true, true, false, false, true, false, false}, false},
    {"no_shortcut", chord_t{}, {true, false, false, false, true, false, false}, false},
};

class ChordRule : public ::testing::TestWithParam<rule_case> {};

TEST_P(ChordRule, Table) {
  const auto& c = GetParam();
  // Modifiers must match exactly: an extra Shift or Alt blocks Ctrl+F, Ctrl blocks plain F9, and
  // Ctrl+Shift+Z needs Shift. chord_t{} never fires, even with pressed set.
  EXPECT_EQ(chord_fires(c.chord, c.state), c.fires);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChordRule, ::testing::ValuesIn(rule_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// While a text field is active the keys it uses stay in it; other chords fire.
struct field_case {
  const char* name;
  chord_t chord;
  bool fires_while_typing;
};

// While typing, Ctrl with Z, Y, A, C, V or X is held back, as are the arrows (with or without
// modifiers), Home, End, Delete, Backspace and both Enter keys. F-keys, Ctrl+T and Ctrl+F still
// fire. Ctrl+Shift+V fires although Ctrl+V does not, so the extra modifier changes the outcome.
const field_case field_cases[] = {
    {"ctrl_z", {GLFW_KEY_Z, true, false, false}, false},
    {"ctrl_y", {GLFW_KEY_Y, true, false, false}, false},
    {"ctrl_a", {GLFW_KEY_A, true, false, false}, false},
    {"ctrl_c", {GLFW_KEY_C, true, false, false}, false},
    {"ctrl_v", {GLFW_KEY_V, true, false, false}, false},
    {"ctrl_x", {GLFW_KEY_X, true, false, false}, false},
    {"left", {GLFW_KEY_LEFT, false, false, false}, false},
    {"shift_right", {GLFW_KEY_RIGHT, false, true, false}, false},
    {"up", {GLFW_KEY_UP, false, false, false}, false},
    {"ctrl_down", {GLFW_KEY_DOWN, true, false, false}, false},
    {"home", {GLFW_KEY_HOME, false, false, false}, false},
    {"end", {GLFW_KEY_END, false, false, false}, false},
    {"delete", {GLFW_KEY_DELETE, false, false, false}, false},
    {"backspace", {GLFW_KEY_BACKSPACE, false, false, false}, false},
    {"enter", {GLFW_KEY_ENTER, false, false, false}, false},
    {"keypad_enter", {GLFW_KEY_KP_ENTER, false, false, false}, false},
    {"f1", {GLFW_KEY_F1, false, false, false}, true},
    {"f5", {GLFW_KEY_F5, false, false, false}, true},
    {"f9", {GLFW_KEY_F9, false, false, false}, true},
    {"f11", {GLFW_KEY_F11, false, false, false}, true},
    {"ctrl_t", {GLFW_KEY_T, true, false, false}, true},
    {"ctrl_f", {GLFW_KEY_F, true, false, false}, true},
    {"ctrl_shift_v", {GLFW_KEY_V, true, true, false}, true},
};

class ChordWhileTyping : public ::testing::TestWithParam<field_case> {};

TEST_P(ChordWhileTyping, Table) {
  const auto& c = GetParam();
  ombrix::test::HeadlessImGui imgui(false);
  // The state holds exactly the chord's own modifiers, pressed, focused, nothing disabled and no
  // popup, so only the text field flag differs between the two checks.
  chord_state_t s{true, c.chord.ctrl, c.chord.shift, c.chord.alt, true, false, false, false};
  EXPECT_TRUE(chord_fires(c.chord, s)) << "with no field active every chord fires";
  s.text_field_active = true;
  EXPECT_EQ(chord_fires(c.chord, s), c.fires_while_typing);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChordWhileTyping, ::testing::ValuesIn(field_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Read from a live frame: a field clicked into holds Ctrl+Z, F9 still fires.
TEST(ChordWhileTyping, ActiveFieldInAFrame) {
  ombrix::test::HeadlessImGui imgui(false);
  const chord_t ctrl_z{GLFW_KEY_Z, true, false, false};
  int undos = 0;
  int f9s = 0;
  char text[32] = "";
  auto ui = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("Owner", nullptr, ImGuiWindowFlags_NoTitleBar);
    ImGui::InputText("##field", text, sizeof(text));
    if (selkar::compat::chord_pressed(ctrl_z)) ++undos;
    if (selkar::compat::chord_pressed(f9)) ++f9s;
    ImGui::End();
  };
  // press holds the key, and Ctrl if asked, for one frame, then releases both for a second frame,
  // so each call is one complete press.
  auto press = [&](int key, bool ctrl) {
    imgui.modifiers(ctrl, false, false);
    imgui.key(key, true);
    imgui.frame(ui);
    imgui.key(key, false);
    imgui.modifiers(false, false, false);
    imgui.frame(ui);
  };
  // The mouse first rests at (300, 300), below the 400 by 200 window, so the first Ctrl+Z is read
  // with no field active.
  imgui.mouse_move(300, 300);
  imgui.frame(ui);
  press(GLFW_KEY_Z, true);
  EXPECT_EQ(undos, 1) << "no field active yet";
  // A move onto the field and a press and release spread over frames make the InputText active
  // before the next chords.
  imgui.mouse_move(30, 15);
  imgui.frame(ui);
  imgui.mouse_button(0, true);
  imgui.frame(ui);
  imgui.mouse_button(0, false);
  imgui.frame(ui);
  ASSERT_TRUE(selkar::compat::text_field_active());
  press(GLFW_KEY_Z, true);
  press(GLFW_KEY_F9, false);
  EXPECT_EQ(undos, 1);
  EXPECT_EQ(f9s, 1);
}

// The rule read from a live frame: two windows, the second focused.
struct frame_case {
  const char* name;
  bool in_focused_window;
  bool disabled;
  bool popup;
  bool ctrl;
  bool fires;
};

const frame_case frame_cases[] = {
    {"focused_window", true, false, false, true, true},     {"other_window", false, false, false, true, false},
    {"disabled_item", true, true, false, true, false},      {"popup_open", true, false, true, true, false},
    {"modifier_missing", true, false, false, false, false},
};

class ChordInFrame : public ::testing::TestWithParam<frame_case> {};

// Each frame, "Owner" takes focus after "Other" is drawn. The chord is polled in the child of
// Owner, inside a disabled block if asked, or in Other when the case wants the unfocused window. A
// popup, when asked for, is opened inside Owner.
TEST_P(ChordInFrame, FiresOnceOnPressInTheFocusedWindow) {
  const auto& c = GetParam();
  ombrix::test::HeadlessImGui imgui(false);
  int fired = 0;
  auto ui = [&] {
    ImGui::Begin("Other");
    if (!c.in_focused_window && selkar::compat::chord_pressed(ctrl_f)) ++fired;
    ImGui::End();
    ImGui::Begin("Owner");
    ImGui::SetWindowFocus();
    if (c.popup) {
      ImGui::OpenPopup("menu");
      if (ImGui::BeginPopup("menu")) ImGui::EndPopup();
    }
    ImGui::BeginChild("child", ImVec2(100, 100), true);
    if (c.disabled) ImGui::BeginDisabled();
    if (c.in_focused_window && selkar::compat::chord_pressed(ctrl_f)) ++fired;
    if (c.disabled) ImGui::EndDisabled();
    ImGui::EndChild();
    ImGui::End();
  };
  // Two frames run before the key goes down, then it is held for two frames and released in a
  // fifth. At most one firing may be counted.
  imgui.frame(ui);
  imgui.frame(ui);
  imgui.modifiers(c.ctrl, false, false);
  imgui.key(GLFW_KEY_F, true);
  imgui.frame(ui);
  imgui.frame(ui);  // held: no repeat
  imgui.key(GLFW_KEY_F, false);
  imgui.frame(ui);
  EXPECT_EQ(fired, c.fires ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChordInFrame, ::testing::ValuesIn(frame_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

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
  EXPECT_EQ(chord_fires(c.chord, c.state), c.fires);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChordRule, ::testing::ValuesIn(rule_cases),
                         [](const auto& info) { return std::string(info.param.name); });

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

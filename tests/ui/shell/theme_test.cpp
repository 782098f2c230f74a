/*
 * Tests the theme module. ramp maps a value to a colour; apply writes the live theme's colours
 * into ImGui's style and into editor_palette; index and file_index turn any stored theme number
 * into 0 or 1. Dark cases use 0 and light cases use 1, and any other number acts as light.
 * theme::live and theme::file are globals shared by all tests, so tests that change them set them
 * back to 0. Switching is also checked while style colours are pushed, where apply must also
 * change the values ImGui restores on pop.
 */
#include "ui/shell/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/imgui_headless.h"

namespace {

namespace theme = selkar::theme;

// Colours are compared channel by channel within 1e-6, since computed floats need not equal the
// table's literals exactly.
void expect_colour(const ImVec4& got, const ImVec4& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-6) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6) << what;
  EXPECT_NEAR(got.z, want.z, 1e-6) << what;
  EXPECT_NEAR(got.w, want.w, 1e-6) << what;
}

struct ramp_case {
  const char* name;
  float x;
  int theme;
  ImVec4 expected;
};

const float nan = std::numeric_limits<float>::quiet_NaN();

// Values up to 0, and NaN, give transparent. 0.25, 0.5, 0.75 and 1 are the stops, and between two
// stops the colours blend: 0.875 is halfway from yellow (1, 0.84, 0) to red (1, 0.32, 0.32), which
// gives (1, 0.58, 0.16). Below the first stop the colour fades, so 0.125 halves every channel of
// blue, alpha included.
const ramp_case ramp_cases[] = {
    {"negative_is_transparent", -1.0f, 0, {0, 0, 0, 0}},
    {"zero_is_transparent", 0.0f, 1, {0, 0, 0, 0}},
    {"nan_is_transparent", nan, 0, {0, 0, 0, 0}},
    {"eighth_is_half_blue", 0.125f, 0, {0.105f, 0.24f, 0.48f, 0.5f}},
    {"quarter_is_blue", 0.25f, 0, {0.21f, 0.48f, 0.96f, 1}},
    {"half_is_dark_green", 0.5f, 0, {0.38f, 0.68f, 0.37f, 1}},
    {"half_is_light_green", 0.5f, 1, {0, 0.48f, 0.35f, 1}},
    {"three_quarters_is_yellow", 0.75f, 0, {1, 0.84f, 0, 1}},
    {"between_yellow_and_red", 0.875f, 0, {1, 0.58f, 0.16f, 1}},
    {"one_is_dark_red", 1.0f, 0, {1, 0.32f, 0.32f, 1}},
    {"beyond_one_is_light_red", 1.5f, 1, {0.69f, 0, 0.12f, 1}},
    {"bad_theme_5_is_light", 1.5f, 5, {0.69f, 0, 0.12f, 1}},
    {"bad_theme_minus_1_is_light", 0.5f, -1, {0, 0.48f, 0.35f, 1}},
};

class Ramp : public ::testing::TestWithParam<ramp_case> {};

TEST_P(Ramp, Table) {
  const auto& c = GetParam();
  expect_colour(theme::ramp(c.x, c.theme), c.expected, c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ramp, ::testing::ValuesIn(ramp_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct style_case {
  const char* name;
  int live;
  ImGuiCol colour;
  ImVec4 expected;
};

const style_case style_cases[] = {
    {"dark_text", 0, ImGuiCol_Text, {0.94f, 0.94f, 0.94f, 0.86f}},
    {"dark_window", 0, ImGuiCol_WindowBg, {0.07f, 0.07f, 0.07f, 1}},
    {"dark_frame_active", 0, ImGuiCol_FrameBgActive, {0.11f, 0.11f, 0.11f, 1}},
    {"dark_title_active", 0, ImGuiCol_TitleBgActive, {0, 0, 0, 1}},
    {"dark_header_hovered", 0, ImGuiCol_HeaderHovered, {0.2f, 0.2f, 0.2f, 1}},
    {"dark_grip_active", 0, ImGuiCol_ResizeGripActive, {0.94f, 0.94f, 0.94f, 0.4f}},
    {"dark_dim", 0, ImGuiCol_ModalWindowDimBg, {0, 0, 0, 0.2f}},
    {"light_text", 1, ImGuiCol_Text, {0.11f, 0.11f, 0.11f, 0.96f}},
    {"light_child", 1, ImGuiCol_ChildBg, {1, 1, 1, 1}},
    {"light_popup", 1, ImGuiCol_PopupBg, {0.92f, 0.92f, 0.92f, 0.95f}},
    {"light_title", 1, ImGuiCol_TitleBg, {0.28f, 0.28f, 0.28f, 1}},
    {"light_button_active", 1, ImGuiCol_ButtonActive, {0.84f, 0.84f, 0.84f, 1}},
    {"light_grip_hovered", 1, ImGuiCol_ResizeGripHovered, {0, 0, 0, 1}},
    {"light_checkmark", 1, ImGuiCol_CheckMark, {1, 0.63f, 0, 1}},
    {"light_selected_text", 1, ImGuiCol_TextSelectedBg, {0.78f, 0.44f, 0, 1}},
    {"live_7_is_light", 7, ImGuiCol_WindowBg, {0.92f, 0.92f, 0.92f, 1}},
    {"live_minus_3_is_light", -3, ImGuiCol_Text, {0.11f, 0.11f, 0.11f, 0.96f}},
};

class StyleAfterApply : public ::testing::TestWithParam<style_case> {
 protected:
  // theme::live is global, so it is reset to keep later tests in the dark theme.
  void TearDown() override { theme::live = 0; }
};

TEST_P(StyleAfterApply, Table) {
  const auto& c = GetParam();
  ombrix::test::HeadlessImGui imgui(false);
  // Start from the other theme, so every checked colour must be written.
  theme::live = theme::index(c.live) == 0 ? 1 : 0;
  theme::apply();
  theme::live = c.live;
  theme::apply();
  expect_colour(ImGui::GetStyle().Colors[c.colour], c.expected, c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, StyleAfterApply, ::testing::ValuesIn(style_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Theme, UntouchedColoursKeepImGuisOwnRecipe) {
  ombrix::test::HeadlessImGui imgui(false);
  // ImGui's own light preset is built into a separate ImGuiStyle, so it does not touch the live
  // style.
  ImGuiStyle reference;
  ImGui::StyleColorsLight(&reference);
  theme::live = 1;
  theme::apply();
  theme::live = 0;
  expect_colour(ImGui::GetStyle().Colors[ImGuiCol_SliderGrab], reference.Colors[ImGuiCol_SliderGrab], "SliderGrab");
  expect_colour(ImGui::GetStyle().Colors[ImGuiCol_Tab], reference.Colors[ImGuiCol_Tab], "Tab");
}

struct palette_case {
  int live;
  std::size_t entry;
  ImU32 expected;
};

// Each case picks the live theme and one palette entry; live 2 and -1 fill the same column as 1.
const palette_case palette_cases[] = {
    {0, 0, IM_COL32(254, 254, 254, 255)}, {0, 12, IM_COL32(28, 28, 28, 255)},   {0, 14, IM_COL32(198, 113, 0, 128)},
    {0, 20, IM_COL32(22, 22, 22, 255)},   {1, 0, IM_COL32(127, 127, 127, 255)}, {1, 1, IM_COL32(6, 12, 255, 255)},
    {1, 19, IM_COL32(128, 128, 128, 64)}, {1, 20, IM_COL32(0, 0, 0, 64)},       {2, 12, IM_COL32(255, 255, 255, 255)},
    {-1, 9, IM_COL32(160, 64, 192, 255)},
};

class EditorPalette : public ::testing::TestWithParam<palette_case> {};

TEST_P(EditorPalette, ApplySetsTheLiveColumn) {
  const auto& c = GetParam();
  ombrix::test::HeadlessImGui imgui(false);
  // The palette is zeroed first, so a matching entry proves that apply wrote it.
  theme::editor_palette.fill(0);
  theme::live = c.live;
  theme::apply();
  theme::live = 0;
  EXPECT_EQ(theme::editor_palette[c.entry], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorPalette, ::testing::ValuesIn(palette_cases));

TEST(Theme, IndicesAreNormalisedToZeroOrOne) {
  // 0 stays 0, and every other value, including the most negative int, becomes 1.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 1}, {-1, 1}, {255, 1}, {INT32_MIN, 1}};
  for (auto [value, expected] : cases) {
    EXPECT_EQ(theme::index(value), expected) << value;
    theme::file = value;
    EXPECT_EQ(theme::file_index(), expected) << value;
    // Comparing addresses checks that file_index picks the same background slot as the expected
    // index.
    EXPECT_EQ(&theme::background[theme::file_index()], &theme::background[expected]);
  }
  theme::file = 0;
}

// A theme switched from a widget while colours are pushed around it (the
// settings tab pushes Border): once popped, every colour is the new theme's.
struct switch_case {
  const char* name;
  int from;
  int to;
};

class ThemeSwitch : public ::testing::TestWithParam<switch_case> {
 protected:
  ombrix::test::HeadlessImGui imgui{false};
  void TearDown() override {
    theme::live = 0;
    theme::apply();
  }
};

TEST_P(ThemeSwitch, PoppedColoursComeBackInTheNewTheme) {
  const auto& c = GetParam();
  theme::live = c.to;
  theme::apply();
  // The style that a plain apply of the target theme produces, taken before any pushes, is what
  // must remain after the pops.
  const ImGuiStyle wanted = ImGui::GetStyle();
  theme::live = c.from;
  theme::apply();
  imgui.frame([&] {
    ImGui::Begin("App");
    const ImVec4 outer = ImGui::GetStyle().Colors[ImGuiCol_ChildBg];
    ImGui::PushStyleColor(ImGuiCol_Border, outer);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0, 0, 1));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 1, 0, 1));  // nested: pops to the outer push
    theme::live = c.to;
    // apply runs while three colours are pushed, between the pushes and the pops.
    theme::apply();
    ImGui::PopStyleColor();
    // Popping the inner Border restores the outer push's value rather than a theme colour.
    expect_colour(ImGui::GetStyle().Colors[ImGuiCol_Border], outer, "inner pop");
    ImGui::PopStyleColor(2);
    ImGui::End();
  });
  // After the two remaining pops, every colour, Text and Border included, equals the target
  // theme's. This means apply must have replaced the values the pushes saved.
  for (int i = 0; i < ImGuiCol_COUNT; ++i)
    expect_colour(ImGui::GetStyle().Colors[i], wanted.Colors[i], ImGui::GetStyleColorName(i));
}

INSTANTIATE_TEST_SUITE_P(Cases, ThemeSwitch,
                         ::testing::Values(switch_case{"dark_to_light", 0, 1}, switch_case{"light_to_dark", 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

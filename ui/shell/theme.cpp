/*
 * Holds the theme state and applies it to ImGui. apply normalises `live` to 0 or 1, resets ImGui's
 * built-in dark or light style, overwrites the colours listed in style_rows, and picks the
 * matching editor palette. ramp blends the shared colour pairs into a heat-map scale for the
 * chosen theme. Any theme number passed in goes through `index` first, so anything other than 0
 * selects light.
 */
#include "ui/shell/theme.h"

#include <cmath>

#include "base/services/app.h"
#include "base/services/config.h"
#include "ui/shell/imgui_compat.h"

namespace selkar::theme {

// Both start at 0, the dark theme, until set.
std::int32_t file = 0;
std::int32_t live = 0;
// Stays all zero until apply runs.
palette_t editor_palette{};

namespace {

struct style_row_t {
  ImGuiCol colour;
  ImVec4 dark;
  ImVec4 light;
};

// Colours not listed here keep the values ImGui's StyleColorsDark or StyleColorsLight just set.
const style_row_t style_rows[] = {
    {ImGuiCol_Text, {0.94f, 0.94f, 0.94f, 0.86f}, {0.11f, 0.11f, 0.11f, 0.96f}},
    {ImGuiCol_TextDisabled, {0.94f, 0.94f, 0.94f, 0.3f}, {0.11f, 0.11f, 0.11f, 0.3f}},
    {ImGuiCol_WindowBg, {0.07f, 0.07f, 0.07f, 1}, {0.92f, 0.92f, 0.92f, 1}},
    {ImGuiCol_ChildBg, {0.11f, 0.11f, 0.11f, 1}, {1, 1, 1, 1}},
    {ImGuiCol_PopupBg, {0.07f, 0.07f, 0.07f, 0.95f}, {0.92f, 0.92f, 0.92f, 0.95f}},
    {ImGuiCol_Border, {0.07f, 0.07f, 0.07f, 1}, {0.92f, 0.92f, 0.92f, 1}},
    {ImGuiCol_BorderShadow, {1, 0, 0, 1}, {1, 0, 0, 1}},
    {ImGuiCol_FrameBg, {0.11f, 0.11f, 0.11f, 1}, {1, 1, 1, 1}},
    {ImGuiCol_FrameBgHovered, {0.11f, 0.11f, 0.11f, 1}, {1, 1, 1, 1}},
    {ImGuiCol_FrameBgActive, {0.11f, 0.11f, 0.11f, 1}, {1, 1, 1, 1}},
    {ImGuiCol_TitleBg, {0, 0, 0, 1}, {0.28f, 0.28f, 0.28f, 1}},
    {ImGuiCol_TitleBgActive, {0, 0, 0, 1}, {0.28f, 0.28f, 0.28f, 1}},
    {ImGuiCol_CheckMark, {1, 0.63f, 0, 1}, {1, 0.63f, 0, 1}},
    {ImGuiCol_Button, {0.11f, 0.11f, 0.11f, 1}, {1, 1, 1, 1}},
    {ImGuiCol_ButtonHovered, {0.2f, 0.2f, 0.2f, 1}, {0.88f, 0.88f, 0.88f, 1}},
    {ImGuiCol_ButtonActive, {0.26f, 0.26f, 0.26f, 1}, {0.84f, 0.84f, 0.84f, 1}},
    {ImGuiCol_Header, {0.2f, 0.2f, 0.2f, 1}, {0.88f, 0.88f, 0.88f, 1}},
    {ImGuiCol_HeaderHovered, {0.2f, 0.2f, 0.2f, 1}, {0.88f, 0.88f, 0.88f, 1}},
    {ImGuiCol_HeaderActive, {0.2f, 0.2f, 0.2f, 1}, {0.88f, 0.88f, 0.88f, 1}},
    {ImGuiCol_ResizeGrip, {0.94f, 0.94f, 0.94f, 0.55f}, {0.11f, 0.11f, 0.11f, 0.55f}},
    {ImGuiCol_ResizeGripHovered, {1, 1, 1, 1}, {0, 0, 0, 1}},
    {ImGuiCol_ResizeGripActive, {0.94f, 0.94f, 0.94f, 0.4f}, {0.11f, 0.11f, 0.11f, 0.4f}},
    {ImGuiCol_TextSelectedBg, {0.78f, 0.44f, 0, 1}, {0.78f, 0.44f, 0, 1}},
    {ImGuiCol_ModalWindowDimBg, {0, 0, 0, 0.2f}, {0, 0, 0, 0.2f}},
};

// Role order: text, keyword, number, string, character literal, punctuation,
// preprocessor, identifier, known identifier, preprocessor identifier,
// comment, multi-line comment, background, cursor, selection, error marker,
// breakpoint, line number, current line fill, same inactive, current line edge.
const palette_t palette_dark = {
    IM_COL32(254, 254, 254, 255), IM_COL32(0, 255, 255, 255),   IM_COL32(0, 250, 154, 255),
    IM_COL32(224, 112, 112, 255), IM_COL32(224, 160, 112, 255), IM_COL32(254, 254, 254, 255),
    IM_COL32(254, 254, 254, 255), IM_COL32(254, 254, 254, 255), IM_COL32(0, 255, 255, 255),
    IM_COL32(254, 254, 254, 255), IM_COL32(128, 128, 128, 255), IM_COL32(128, 128, 128, 255),
    IM_COL32(28, 28, 28, 255),    IM_COL32(254, 254, 254, 255), IM_COL32(198, 113, 0, 128),
    IM_COL32(255, 16, 0, 160),    IM_COL32(0, 128, 240, 128),   IM_COL32(255, 160, 0, 255),
    IM_COL32(22, 22, 22, 255),    IM_COL32(22, 22, 22, 255),    IM_COL32(22, 22, 22, 255),
};
// Same role order as palette_dark.
const palette_t palette_light = {
    IM_COL32(127, 127, 127, 255), IM_COL32(6, 12, 255, 255),   IM_COL32(0, 128, 0, 255),  IM_COL32(160, 32, 32, 255),
    IM_COL32(112, 64, 48, 255),   IM_COL32(0, 0, 0, 255),      IM_COL32(96, 96, 64, 255), IM_COL32(64, 64, 64, 255),
    IM_COL32(16, 96, 96, 255),    IM_COL32(160, 64, 192, 255), IM_COL32(32, 80, 32, 255), IM_COL32(32, 80, 64, 255),
    IM_COL32(255, 255, 255, 255), IM_COL32(0, 0, 0, 255),      IM_COL32(0, 0, 96, 128),   IM_COL32(255, 16, 0, 160),
    IM_COL32(0, 128, 240, 128),   IM_COL32(0, 80, 80, 255),    IM_COL32(0, 0, 0, 64),     IM_COL32(128, 128, 128, 64),
    IM_COL32(0, 0, 0, 64),
};

void override_style(int theme) {
  ImVec4* colours = ImGui::GetStyle().Colors;
  // Style colours are indexed by ImGuiCol, so each row overwrites exactly one entry.
  for (const auto& row : style_rows) colours[row.colour] = theme == 0 ? row.dark : row.light;
}

// Lerps each component, including alpha: t = 0 gives a and t = 1 gives b.
ImVec4 blend(const ImVec4& a, const ImVec4& b, float t) {
  return ImVec4(std::lerp(a.x, b.x, t), std::lerp(a.y, b.y, t), std::lerp(a.z, b.z, t), std::lerp(a.w, b.w, t));
}

}  // namespace

// Goes through index, so -1 or 2 also return the light palette.
const palette_t& editor_palette_of(int theme) { return index(theme) == 0 ? palette_dark : palette_light; }

void apply() {
  // In module mode the style and editor_palette are both left untouched.
  if (trenka::is_pyd()) return;
  const int t = live_index();
  if (t != 0) {
    light();
  } else {
    dark();
  }
  editor_palette = editor_palette_of(t);
  // Applied from a widget, colours pushed around it would bring the old
  // theme back when popped.
  compat::rebase_pushed_colours();
}

void dark() {
  // Resets every colour to ImGui's defaults first, so overrides from the previous theme do not
  // linger.
  ImGui::StyleColorsDark(&ImGui::GetStyle());
  override_style(0);
}

void light() {
  ImGui::StyleColorsLight(&ImGui::GetStyle());
  override_style(1);
}

void set_export(int value) {
  file = value;
  // Stored under section "theme", key "file".
  trenka::config::set("theme", "file", value);
}

ImVec4 ramp(float x, int theme) {
  const int t = index(theme);
  // The negated test also sends NaN to transparent, along with 0 and negatives.
  if (!(x > 0.0f)) return ImVec4(0, 0, 0, 0);
  if (x <= 0.25f) return blend(ImVec4(0, 0, 0, 0), blue[t], 4 * x);
  // Each quarter of the range blends one pair: x = 0.3 gives blend(blue, green, 0.2).
  if (x <= 0.5f) return blend(blue[t], green[t], 4 * (x - 0.25f));
  if (x <= 0.75f) return blend(green[t], yellow[t], 4 * (x - 0.5f));
  if (x < 1.0f) return blend(yellow[t], red[t], 4 * (x - 0.75f));
  // Values of 1 and above stay pure red.
  return red[t];
}

}  // namespace selkar::theme

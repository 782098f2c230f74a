#pragma once
// The two colour themes, 0 dark and 1 light. `live` themes the window, `file`
// the pages exported to files. Every themed colour is a (dark, light) pair
// indexed by one of them; the indices come from the settings and from Python,
// so any value is read through `index`, which makes it 0 or 1.
#include <imgui.h>

#include <array>
#include <cstdint>

namespace selkar::theme {

extern std::int32_t file;
extern std::int32_t live;

// 0 for 0, 1 for anything else (the light theme is "not 0").
inline int index(std::int32_t value) { return value != 0 ? 1 : 0; }
inline int live_index() { return index(live); }
inline int file_index() { return index(file); }

using pair_t = std::array<ImVec4, 2>;

inline const pair_t blue = {ImVec4(0.21f, 0.48f, 0.96f, 1), ImVec4(0.21f, 0.48f, 0.96f, 1)};
inline const pair_t green = {ImVec4(0.38f, 0.68f, 0.37f, 1), ImVec4(0, 0.48f, 0.35f, 1)};
inline const pair_t red = {ImVec4(1, 0.32f, 0.32f, 1), ImVec4(0.69f, 0, 0.12f, 1)};
inline const pair_t yellow = {ImVec4(1, 0.84f, 0, 1), ImVec4(1, 0.84f, 0, 1)};
inline const pair_t background = {ImVec4(0.11f, 0.11f, 0.11f, 1), ImVec4(1, 1, 1, 1)};
inline const pair_t text = {ImVec4(0.94f, 0.94f, 0.94f, 0.86f), ImVec4(0.11f, 0.11f, 0.11f, 0.96f)};
inline const pair_t grey1 = {ImVec4(0.25f, 0.25f, 0.25f, 1), ImVec4(0.82f, 0.82f, 0.82f, 1)};
inline const pair_t black = {ImVec4(0, 0, 0, 1), ImVec4(0.11f, 0.11f, 0.11f, 1)};
inline const pair_t grey2 = {ImVec4(0.35f, 0.35f, 0.35f, 1), ImVec4(0.72f, 0.72f, 0.72f, 1)};

inline const ImVec4 orange = ImVec4(1, 0.63f, 0, 1);
inline const ImVec4 orange_dark = ImVec4(0.78f, 0.44f, 0, 1);

// The script editor's colour palette (IM_COL32 layout), set by `apply`.
inline constexpr std::size_t editor_palette_size = 21;
using palette_t = std::array<ImU32, editor_palette_size>;
extern palette_t editor_palette;
// The palette's dark (0) and light (1) columns.
const palette_t& editor_palette_of(int theme);

// ImGui's style colours for the live theme and the editor palette; nothing
// in module mode.
void apply();
// StyleColorsDark / StyleColorsLight on the current style, then our overrides.
void dark();
void light();
// Sets `file` and stores it in the settings (theme/file).
void set_export(int value);
// The heat-map ramp: transparent -> blue -> green -> yellow -> red over 0..1.
ImVec4 ramp(float x, int theme);

}  // namespace selkar::theme

#pragma once
// Stands in for the parts of the workspace window that other parts of the
// window library provide later: the side-bar buttons drawn from their records
// with short text captions (the menus give them icons), and the editor,
// console and input panels. Each draws in the current ImGui window.
#include <string>
#include <string_view>

#include "ui/charts/gfx.h"

namespace selkar::tb4 {

class TB4;
struct Button;

enum class side_look_t { icon, icon_tinted, icon_toggle, icon_caption_toggle, framed };

// The first letters of the caption's first two words ("New Page": "NP").
std::string initials(std::string_view caption);

// A click or the button's chord presses an enabled button; the toggling looks
// flip its selected flag after the action.
void draw_side_button(Button& button, const gfx::gto_t& area, side_look_t look);
void draw_editor_view(TB4& workspace, const gfx::gto_t& area);
void draw_console_view(TB4& workspace, const gfx::gto_t& area);
void draw_input_panel(TB4& workspace, const gfx::gto_t& area);

}  // namespace selkar::tb4

#pragma once
// Stands in for the parts of the workspace window that the console and
// editor provide later: the editor, console and input panels. Each draws in
// the current ImGui window.
#include <string>
#include <string_view>

#include "ui/charts/gfx.h"

namespace selkar::tb4 {

class TB4;

void draw_editor_view(TB4& workspace, const gfx::gto_t& area);
void draw_console_view(TB4& workspace, const gfx::gto_t& area);
void draw_input_panel(TB4& workspace, const gfx::gto_t& area);

}  // namespace selkar::tb4

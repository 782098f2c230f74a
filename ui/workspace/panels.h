#pragma once
// The editor, console and input panels of the workspace window, each
// drawing the workspace's own in the current ImGui window.
#include "ui/charts/gfx.h"

namespace selkar::tb4 {

class TB4;

void draw_editor_view(TB4& workspace, const gfx::gto_t& area);
void draw_console_view(TB4& workspace, const gfx::gto_t& area);
void draw_input_panel(TB4& workspace, const gfx::gto_t& area);

}  // namespace selkar::tb4

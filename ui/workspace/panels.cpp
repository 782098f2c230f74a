/*
 * Passes each workspace panel's draw to the member that owns it (script editor, console output or
 * input panel) with the area it fills.
 */
#include "ui/workspace/panels.h"

#include "ui/workspace/tb4_class.h"

namespace selkar::tb4 {

void draw_editor_view(TB4& workspace, const gfx::gto_t& area) { workspace.script_editor.draw(area); }

void draw_console_view(TB4& workspace, const gfx::gto_t& area) { workspace.console.draw_output(area); }

void draw_input_panel(TB4& workspace, const gfx::gto_t& area) { workspace.input.draw_panel(area); }

}  // namespace selkar::tb4

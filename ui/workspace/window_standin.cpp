#include "ui/workspace/window_standin.h"

#include <imgui.h>

#include <algorithm>

#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/trackers.h"
#include "ui/workspace/workspace_standin.h"

namespace selkar::tb4 {

void draw_editor_view(TB4& workspace, const gfx::gto_t& area) { workspace.script_editor.draw(area); }

void draw_console_view(TB4& workspace, const gfx::gto_t& area) { workspace.console.draw_output(area); }

void draw_input_panel(TB4& workspace, const gfx::gto_t& area) { workspace.input.draw_panel(area); }

}  // namespace selkar::tb4

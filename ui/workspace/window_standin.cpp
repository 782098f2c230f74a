/*
 * Draws the three workspace panels as child regions of the current window. Only the console view
 * shows content: the console text, read under its lock.
 */
#include "ui/workspace/window_standin.h"

#include <imgui.h>

#include <algorithm>
#include <mutex>

#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/trackers.h"
#include "ui/workspace/panel_region.h"
#include "ui/workspace/workspace_standin.h"

namespace selkar::tb4 {

void draw_editor_view(TB4& /*workspace*/, const gfx::gto_t& area) {
  begin_region("Editor", area, true, fixed_child);
  // EndChild follows begin_region even when begin_region returns false, as in draw_console_view.
  ImGui::EndChild();
}

void draw_console_view(TB4& workspace, const gfx::gto_t& area) {
  if (begin_region("Output", area, true, fixed_child)) {
    // This is the lock that append_stderr takes, so the text cannot change while ImGui reads it.
    std::lock_guard guard(workspace.console.lock);
    ImGui::TextUnformatted(workspace.console.text.data(),
                           workspace.console.text.data() + workspace.console.text.size());
  }
  ImGui::EndChild();
}

void draw_input_panel(TB4& /*workspace*/, const gfx::gto_t& area) {
  begin_region("Input", area, true, fixed_child | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNav);
  ImGui::EndChild();
}

}  // namespace selkar::tb4

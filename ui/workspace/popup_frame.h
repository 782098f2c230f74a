#pragma once
// What the workspace's dialogs share: a modal popup of fixed size and place
// (not resizable, movable or collapsible, no scroll bar, keyboard navigation
// or saved settings) with an edge that stands out from the window behind it,
// opened on the frame after its command asked for it, and the row of action
// buttons at its bottom left.
#include <imgui.h>

#include <string>

#include "ui/shell/button.h"

namespace selkar::tb4::popup {

// "##" and random characters.
std::string make_id();

// Opens the popup when `open_requested` (and clears it), then begins it at
// `position` with `size`; false when it is not open. end() only after true.
bool begin(const std::string& id, bool& open_requested, ImVec2 position, ImVec2 size);
void end();

// CANCEL and the action button, m8 from the left and above the bottom edge,
// each 1.8·m30 wide or as wide as its text needs.
void draw_actions(widgets::Button& cancel, widgets::Button& action, float dialog_height);

}  // namespace selkar::tb4::popup

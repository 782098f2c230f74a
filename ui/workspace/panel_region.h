#pragma once
// A child window over a panel region of the data workspace.
#include <imgui.h>

#include <algorithm>

#include "ui/charts/gfx.h"

namespace selkar::tb4 {

// No title bar, resizing, moving or saved settings.
inline constexpr ImGuiWindowFlags fixed_child = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;

// Opens the child window `id` at the region's place in the current window, at
// least one pixel each way; the caller ends it with ImGui::EndChild.
inline bool begin_region(const char* id, const gfx::gto_t& region, bool border, ImGuiWindowFlags flags) {
  ImGui::SetCursorPos(ImVec2(region.x, region.y));
  return ImGui::BeginChild(id, ImVec2(std::max(1.0f, region.width), std::max(1.0f, region.height)), border, flags);
}

}  // namespace selkar::tb4

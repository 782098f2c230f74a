#pragma once
// Finds an item of an open popup on headless frames by moving the pointer
// over the popup until ImGui reports the item hovered, and tells whether it
// is enabled (a disabled item is hovered too, flagged as disabled).
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

namespace ombrix::test {

struct popup_item_t {
  bool found = false;
  bool enabled = false;
  ImVec2 at;  // a point over the item
};

// The item `label` of `window`, scanning down its left side; `move_and_frame`
// moves the pointer and runs one frame.
inline popup_item_t find_window_item(ImGuiWindow* window, const char* label,
                                     const std::function<void(ImVec2)>& move_and_frame) {
  popup_item_t item;
  if (window == nullptr) return item;
  ImGuiContext& g = *GImGui;
  const ImGuiID id = window->GetID(label);
  const ImRect r = window->Rect();
  for (float y = r.Min.y + 2.0f; y < r.Max.y && !item.found; y += 3.0f) {
    const ImVec2 at(r.Min.x + 12.0f, y);
    move_and_frame(at);
    if (g.HoveredId == id) {
      item.found = true;
      item.enabled = !g.HoveredIdDisabled;
      item.at = at;
    }
  }
  return item;
}

// The same in the open popup `level` (0: the first).
inline popup_item_t find_popup_item(const char* label, const std::function<void(ImVec2)>& move_and_frame,
                                    int level = 0) {
  ImGuiContext& g = *GImGui;
  if (g.OpenPopupStack.Size <= level) return {};
  return find_window_item(g.OpenPopupStack[level].Window, label, move_and_frame);
}

}  // namespace ombrix::test

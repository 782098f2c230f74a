/*
 * Check box, combo box and list box records over ImGui. Checkbox and Combo get a "##" plus random
 * id when they are built, so even an empty visible label gives them an id; ListBox uses its label
 * exactly as the caller set it. Combo pushes four colours and two style variables, setting the
 * frame and border to the window background so that only the text and the arrow show. It pops all
 * of them before it draws the optional hint under the box.
 */
#include "ui/shell/choices.h"

#include "base/services/str.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/trackers.h"

namespace selkar::widgets {
namespace {

constexpr std::size_t id_chars = 4;
// These are multiples of metrics::font_large. For example, a large font of 20 gives a padding of
// (20, 10), an item spacing of (20, 24) and a lift of 10.
constexpr float combo_pad_y = 0.5f;
constexpr float combo_spacing_y = 1.2f;
constexpr float combo_lift = 0.5f;

std::string random_id() { return "##" + trenka::str::random(id_chars); }

}  // namespace

Checkbox::Checkbox() : label(random_id()) {}

// Replaces the whole label, so the widget's id changes as well.
void Checkbox::set_label(std::string_view text) { label = std::string(text) + random_id(); }

void Checkbox::draw() {
  // ImGui::Checkbox returns true only on the frame of the click, after it has flipped `value`, so
  // on_change sees the new value.
  if (ImGui::Checkbox(label.c_str(), &value)) {
    if (on_change) on_change();
    raise_frames_100();
  }
  track_hover(hovered);
  widgets::tooltip(hovered, tooltip);
}

Combo::Combo() : label(random_id()) {}

void Combo::select(std::string_view text) {
  // Reset before the search, so when no item matches, the first one is selected.
  selected = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) {
      selected = i;
      return;
    }
  }
}

void Combo::draw(const gfx::gto_t &area) {
  // Returns before any push, so no pop is owed.
  if (items.empty()) return;
  const ImGuiStyle &style = ImGui::GetStyle();
  const ImVec4 window_bg = style.Colors[ImGuiCol_WindowBg];
  ImGui::PushStyleColor(ImGuiCol_Border, window_bg);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, window_bg);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, window_bg);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, style.Colors[ImGuiCol_ChildBg]);
  const float large = metrics::font_large;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(large, large * combo_pad_y));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(large, large * combo_spacing_y));
  ImGui::SetNextItemWidth(area.width);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - large * combo_lift);
  const float x0 = ImGui::GetCursorPosX();
  // When `selected` is past the end, for example after `items` shrank, the preview is empty
  // instead of reading out of range.
  const char *preview = selected < items.size() ? items[selected].c_str() : "";
  if (ImGui::BeginCombo(label.c_str(), preview, flags)) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Pushing the index as an id keeps items with equal text apart.
      ImGui::PushID(static_cast<int>(i));
      const bool is_selected = i == selected;
      if (ImGui::Selectable(items[i].c_str(), is_selected)) {
        selected = i;
        if (on_change) on_change();
      }
      if (is_selected) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    // Called on every frame while the popup is open.
    raise_frames_2();
    ImGui::EndCombo();
  }
  // Read before PopStyleVar, so this is the pushed spacing (1.2 × large). The hint is then moved
  // by metrics::gap minus that spacing, which puts the gap in place of the item spacing.
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(4);
  if (!hint.empty()) {
    ImGui::SetCursorPosX(x0);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + metrics::gap - spacing);
    wrapped_note(hint);
  }
}

void ListBox::draw(const gfx::gto_t &area) {
  // When BeginListBox returns false, EndListBox must not be called, so the early return skips it.
  // A click only sets `selected`; no callback runs.
  if (!ImGui::BeginListBox(label.c_str(), ImVec2(area.width, area.height))) return;
  for (std::size_t i = 0; i < items.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const bool is_selected = i == selected;
    if (ImGui::Selectable(items[i].c_str(), is_selected)) selected = i;
    if (is_selected) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  ImGui::EndListBox();
}

}  // namespace selkar::widgets

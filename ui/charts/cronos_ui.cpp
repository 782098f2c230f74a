// The time bar under a page, each frame: the bookmark markers with their
// popups, then the scroll bar over the time limits with its popup.
#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "base/services/exc.h"
#include "ui/charts/cronos.h"
#include "ui/charts/page.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/trace.h"
#include "ui/workspace/tb4.h"

namespace selkar::tb4 {
namespace {

// One id for the bar's context popup, opened and drawn in draw_bookmarks.
constexpr const char* bar_popup = "##timebar_popup";

bool inside(const ImVec2& p, float x0, float y0, float x1, float y1) {
  // Half-open on the right and bottom edges.
  return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1;
}

}  // namespace

time_window_t Cronos::shown_window(const ch::Page* page) const {
  if (page != nullptr && page->follow == 0) return {page->view_min, page->view_max};
  return {view_min, view_max};
}

void Cronos::draw_bookmark_popup(const gfx::gto_t& bar) {
  // With no span the marker arithmetic divides by zero or a negative width.
  if (!(limits_max > limits_min)) return;
  std::size_t i = 0;
  while (i < bookmarks.size()) {
    bookmark_t& b = bookmarks[i];
    const marker_rect_t r =
        bookmark_marker(b.tini, b.tend, limits_min, limits_max, bar.screen_x, bar.screen_y, bar.width, bar.height);
    // The stored rectangles are read by draw_bookmarks in the same frame, to keep the bar's popup
    // from opening over a marker, so this must run first.
    b.x0 = r.x0;
    b.y0 = r.y0;
    b.x1 = r.x1;
    b.y1 = r.y1;
    // Each marker's button and popup ids are scoped by the bookmark id.
    ImGui::PushID(b.id);
    // The cursor is restored after placing the invisible button so the window layout does not
    // move.
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
    ImGui::InvisibleButton("##bookmark", ImVec2(r.x1 - r.x0, std::max(1.0f, r.y1 - r.y0)),
                           ImGuiButtonFlags_MouseButtonRight);
    ImGui::SetCursorScreenPos(cursor);
    bool deleted = false;
    if (ImGui::BeginPopupContextItem("##bookmark_popup")) {
      if (ImGui::MenuItem("GoTo")) on_bookmark_goto(i);
      ImGui::Separator();
      try {
        // The catch sits inside the popup so EndPopup and PopID still run and the ImGui stacks
        // stay balanced.
        if (ImGui::MenuItem("Delete")) on_bookmark_delete();
      } catch (const trenka::exc::control_t&) {
        deleted = true;
      }
      ImGui::EndPopup();
    }
    ImGui::PopID();
    if (deleted) {
      remove_bookmark(i);
      // The next bookmark has moved into index i, so i is not advanced.
      continue;
    }
    ++i;
  }
}

void Cronos::draw_bookmarks(const gfx::gto_t& bar) {
  // A bar without area, or limits that span no time, draws nothing.
  if (!(limits_max > limits_min) || bar.width <= 0.0f || bar.height <= 0.0f) return;
  // A page that keeps its own view moves its own window on the bar.
  const time_window_t shown = shown_window(current_page);
  const time_bar_t steps = time_bar(shown.min, shown.max, limits_min, limits_max);
  ImGuiWindow* window = compat::current_window();
  if (window->SkipItems) return;
  const ImRect bb(ImVec2(bar.screen_x, bar.screen_y), ImVec2(bar.screen_x + bar.width, bar.screen_y + bar.height));
  ImS64 position = steps.position;
  // The scroll bar's background takes the window colour.
  ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, ImGui::GetStyleColorVec4(ImGuiCol_WindowBg));
  compat::ScrollbarEx(bb, window->GetID("##timebar"), ImGuiAxis_X, &position, steps.thumb, time_bar_steps,
                      ImDrawFlags_RoundCornersAll);
  ImGui::PopStyleColor();
  if (position != steps.position) {
    // A drag keeps the shown width and only moves the start, then goes through the page-aware
    // zoom.
    const time_window_t moved = time_bar_window(position, shown.min, shown.max, limits_min, limits_max);
    zoom(moved.min, moved.max, current_page);
  }

  const ImVec2 mouse = ImGui::GetIO().MousePos;
  bool on_marker = false;
  // Uses the rectangles draw_bookmark_popup wrote this frame, so a right click on a marker opens
  // only the marker's popup.
  for (const bookmark_t& b : bookmarks) on_marker = on_marker || inside(mouse, b.x0, b.y0, b.x1, b.y1);
  if (!on_marker && ImGui::IsMouseReleased(ImGuiMouseButton_Right) && ImGui::IsMouseHoveringRect(bb.Min, bb.Max) &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
    ImGui::OpenPopup(bar_popup);
  if (ImGui::BeginPopup(bar_popup)) {
    // The new bookmark covers exactly the window the bar shows.
    if (ImGui::MenuItem("Bookmark")) on_bookmark_create(shown.min, shown.max);
    ImGui::Separator();
    // The shortcut text is only displayed by ImGui; no key is handled here.
    if (ImGui::MenuItem("Next", "SHIFT+TAB")) on_bookmark_next();
    if (ImGui::MenuItem("Back")) on_bookmark_back();
    ImGui::Separator();
    if (ImGui::MenuItem("Clear All")) on_bookmark_clear();
    ImGui::EndPopup();
  }
}

}  // namespace selkar::tb4

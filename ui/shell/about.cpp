/*
 * Draws the About modal. open only sets a request, which the next draw turns into
 * ImGui::OpenPopup. draw places the popup at the given rectangle every frame and fills it with the
 * product name, the version, the credit and an OK button; is_open reports whether the last draw
 * showed it.
 */
#include "ui/shell/about.h"

#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/trace.h"
#include "ui/shell/version.h"

namespace selkar {
namespace {

constexpr const char* credit = "A workbench for engineering and test data.\nBuilt with Dear ImGui, GLFW and cairo.";
constexpr float ok_width_factor = 1.6f;

}  // namespace

void About::open() {
  trace_method_t trace("About", "open");
  // ImGui opens popups only inside a frame, at the ID level BeginPopupModal uses, so the request
  // waits for draw.
  open_requested_ = true;
  raise_frames_100();
}

bool About::is_open() { return shown_; }

void About::draw(const gfx::gto_t& placement, const ImVec4& background, const ImVec4& border) {
  if (open_requested_) {
    ImGui::OpenPopup(popup_id);
    open_requested_ = false;
  }
  ImGui::SetNextWindowPos(ImVec2(placement.screen_x, placement.screen_y));
  ImGui::SetNextWindowSize(ImVec2(placement.width, placement.height));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, background);
  ImGui::PushStyleColor(ImGuiCol_Border, border);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoNav;
  const bool shown = ImGui::BeginPopupModal(popup_id, nullptr, flags);
  // The colours are taken when the popup begins, so they can be popped at once; a closed popup
  // leaves shown_ false for is_open.
  ImGui::PopStyleColor(2);
  shown_ = shown;
  if (!shown) return;

  const float x = 2 * metrics::pad;
  const float top = 6 * metrics::pad;
  Fonts::push(Fonts::text, metrics::font_heading);
  ImGui::SetCursorPos(ImVec2(x, top));
  ImGui::TextUnformatted(product_name);
  ImGui::PopFont();

  Fonts::push(Fonts::text, metrics::font_text);
  ImGui::SetCursorPos(ImVec2(x, top + metrics::font_heading));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ResizeGrip));
  ImGui::TextUnformatted(version_with_build);
  ImGui::PopStyleColor();
  // Two text lines below the version, which leaves one blank line before the credit.
  ImGui::SetCursorPos(ImVec2(x, top + metrics::font_heading + 2 * metrics::font_text));
  ImGui::TextUnformatted(credit);
  ImGui::PopFont();

  const float h = metrics::button_height;
  // The OK button is 1.6 button heights wide and sits bottom-right, inset by two pads: with h =
  // 30, w = 48.
  const float w = ok_width_factor * h;
  const ImVec2 size = ImGui::GetWindowSize();
  ImGui::SetCursorPos(ImVec2(size.x - w - 2 * metrics::pad, size.y - h - 2 * metrics::pad));
  if (ImGui::Button("OK", ImVec2(w, h))) {
    ImGui::CloseCurrentPopup();
    raise_frames_100();
  }
  // Reached only when BeginPopupModal answered true, as ImGui requires for EndPopup.
  ImGui::EndPopup();
}

}  // namespace selkar

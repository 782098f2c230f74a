/*
 * Shared pieces of the workspace's modal dialogs. make_id gives a popup a hidden random id, begin
 * opens it on the frame after a request and places it at a fixed size with a highlighted edge, and
 * draw_actions lays out the two bottom buttons. A dialog calls begin every frame, then draws its
 * contents, draw_actions and end only when begin returned true.
 */
#include "ui/workspace/popup_frame.h"

#include <algorithm>

#include "base/services/str.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"

namespace selkar::tb4::popup {

namespace {

constexpr std::size_t id_chars = 6;
// With a button height of 30 px, a button is at least 54 px wide.
constexpr float action_width = 1.8f;  // times m30
constexpr float edge_width = 1.0f;
constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoSavedSettings;

// The visible text of a label ("text##id").
std::string_view visible(const std::string& label) { return std::string_view(label).substr(0, label.find("##")); }

}  // namespace

std::string make_id() { return "##" + trenka::str::random(id_chars); }

bool begin(const std::string& id, bool& open_requested, ImVec2 position, ImVec2 size) {
  // The request is consumed here, so OpenPopup runs once per request and not on every frame.
  if (open_requested) {
    open_requested = false;
    ImGui::OpenPopup(id.c_str());
  }
  // Position and size are set on every frame before BeginPopupModal, so the popup stays put and
  // cannot be resized.
  ImGui::SetNextWindowPos(position);
  ImGui::SetNextWindowSize(size);
  // The popup background is the window's own in the dark theme: the edge shows where it ends.
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, edge_width);
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::GetStyleColorVec4(ImGuiCol_ButtonHovered));
  const bool open = ImGui::BeginPopupModal(id.c_str(), nullptr, flags);
  // Popping right after the begin is enough: ImGui takes the border size and colour when the
  // window begins.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  return open;
}

void end() { ImGui::EndPopup(); }

void draw_actions(widgets::Button& cancel, widgets::Button& action, float dialog_height) {
  const float m8 = metrics::pad;
  const float m30 = metrics::button_height;
  Fonts::push(Fonts::text, metrics::font_text);
  // Label width plus frame padding on both sides, never under action_width·m30. A 100 px label
  // with 8 px padding needs 116 px.
  const auto width = [&](const widgets::Button& button) {
    const std::string_view text = visible(button.label);
    const float needed =
        ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    return std::max(action_width * m30, needed);
  };
  const float cancel_width = width(cancel);
  const float action_width_px = width(action);
  ImGui::PopFont();
  // With a 200 px dialog, m8 = 8 and m30 = 30, the row's top is at y = 162.
  ImGui::SetCursorPos(ImVec2(m8, dialog_height - m8 - m30));
  cancel.draw_text({0, 0, 0, 0, cancel_width, m30, 1});
  // The action button follows CANCEL on the same row, m8 to its right.
  ImGui::SameLine(0.0f, m8);
  action.draw_text({0, 0, 0, 0, action_width_px, m30, 1});
}

}  // namespace selkar::tb4::popup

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

namespace {

constexpr std::size_t caption_letters = 2;
}  // namespace

std::string initials(std::string_view caption) {
  std::string out;
  bool word_start = true;
  for (const char c : caption) {
    if (c == ' ' || c == '-') {
      word_start = true;
    } else if (word_start) {
      out += c;
      word_start = false;
      if (out.size() == caption_letters) break;
    }
  }
  return out;
}

void draw_side_button(Button& button, const gfx::gto_t& area, side_look_t look) {
  const bool toggles = look == side_look_t::icon_toggle || look == side_look_t::icon_caption_toggle;
  const bool framed = look == side_look_t::framed;
  const bool lit = button.selected && (toggles || look == side_look_t::icon_tinted);
  if (!button.enabled) ImGui::BeginDisabled(true);
  ImGui::PushID(&button);
  Fonts::push(Fonts::text, metrics::font_small);
  int colours = 0;
  if (!framed) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ++colours;
  }
  if (lit) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_CheckMark]);
    ++colours;
  }
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const std::string label = initials(button.caption) + "##side";
  const bool clicked = ImGui::Button(label.c_str(), ImVec2(area.width, area.height));
  const bool hovered = ImGui::IsItemHovered();
  const compat::chord_t chord{button.key == 0 ? -1 : button.key, button.ctrl, button.shift, button.alt};
  ImGui::PopStyleColor(colours);
  ImGui::PopFont();
  if (clicked || (button.enabled && compat::chord_pressed(chord))) {
    raise_frames_100();
    if (toggles) {
      button.toggle();
    } else if (button.action) {
      button.action();
    }
  }
  widgets::tooltip(hovered, button.tooltip);
  if (look == side_look_t::icon_caption_toggle && button.attention) {
    const float r = 0.15f * area.width;
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(origin.x + area.width - r, origin.y + r), r,
                                                ImGui::GetColorU32(ImGuiCol_CheckMark));
  }
  ImGui::PopID();
  if (!button.enabled) ImGui::EndDisabled();
}

void draw_editor_view(TB4& /*workspace*/, const gfx::gto_t& area) {
  begin_region("Editor", area, true, fixed_child);
  ImGui::EndChild();
}

void draw_console_view(TB4& workspace, const gfx::gto_t& area) {
  if (begin_region("Output", area, true, fixed_child)) {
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

/*
 * Draws a toggle switch as an invisible button over a rounded track and a circular knob, animating
 * the knob from knob_from to knob_to over 300 ms. A click flips value, retargets the animation
 * from wherever the knob is, and calls on_change.
 */
#include "ui/shell/switch.h"

#include <imgui.h>

#include "base/services/str.h"
#include "ui/shell/easing.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/trackers.h"

namespace selkar::widgets {
namespace {

constexpr std::size_t id_chars = 4;
constexpr std::int64_t knob_duration_ms = 300;
constexpr float track_top = 0.3f;
constexpr float track_bottom = 0.7f;
constexpr ImU32 knob_colour = IM_COL32(240, 240, 240, 255);

ImVec4 mix(const ImVec4 &a, const ImVec4 &b, float t) {
  return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

}  // namespace

// The "##" prefix hides the label, and the random suffix keeps separate switches from sharing an
// ImGui id.
Switch::Switch() : id("##" + trenka::str::random(id_chars)) {}

void Switch::draw(const gfx::gto_t &area) {
  knob_ms += Platform::frame_ms;
  knob = tween(knob_from, knob_to, knob_duration_ms, knob_ms);
  if (knob_ms <= knob_duration_ms) raise_frames_2();

  const ImVec2 p = ImGui::GetCursorScreenPos();
  // InvisibleButton asserts on an empty size.
  const float h = area.height > 0 ? area.height : ImGui::GetFrameHeight();
  const float w = area.width > 0 ? area.width : 2 * h;
  if (ImGui::InvisibleButton(id.c_str(), ImVec2(w, h))) {
    value = !value;
    const float target = value ? 1.0f : 0.0f;
    // Retargets only when the goal changes; a click mid-way starts from the current knob, so a
    // knob at 0.4 heading for 1 turns back toward 0 from 0.4.
    if (target != knob_to) {
      knob_from = knob;
      knob_to = target;
      knob_ms = 0;
    }
    if (on_change) on_change();
    raise_frames_100();
  }
  const ImGuiStyle &style = ImGui::GetStyle();
  ImVec4 c = mix(style.Colors[ImGuiCol_ButtonHovered], style.Colors[ImGuiCol_CheckMark], knob);
  c.w *= style.Alpha;
  const ImU32 colour = ImGui::ColorConvertFloat4ToU32(c);
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->AddRectFilled(ImVec2(p.x, p.y + track_top * h), ImVec2(p.x + w, p.y + track_bottom * h), colour, h / 2);
  // The knob centre runs from h/2 to w - h/2: with w 40, h 20 and knob 0.5 it sits 20 pixels in.
  const ImVec2 centre(p.x + h / 2 + (w - h) * knob, p.y + h / 2);
  list->AddCircleFilled(centre, h / 2, knob_colour);
  list->AddCircle(centre, h / 2, colour, 0, 1.0f);
}

void Switch::draw_labeled(const gfx::gto_t &area) {
  const float x = ImGui::GetCursorPosX();
  draw(area);
  ImGui::SetCursorPos(ImVec2(x, ImGui::GetCursorPosY() + metrics::gap));
  wrapped_note(label);
}

}  // namespace selkar::widgets

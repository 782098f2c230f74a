/*
 * Edge detectors that compare a widget's hover or focus this frame with a caller-owned flag from
 * the last frame, and raise the redraw budget only on a change. Each must run right after the item
 * it watches, since it asks ImGui about the last item or the current window. track_focus and
 * drop_focus share Platform::focused_field, which they set to the field that gained focus and
 * clear only while it still points at that field. The tooltip and note helpers push a font and
 * style and pop them in reverse order.
 */
#include "ui/shell/trackers.h"

#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"

namespace selkar::widgets {
namespace {

// Multiplied by metrics::gap: a gap of 4 gives 8 pixels of padding on each side.
constexpr float tooltip_padding_gaps = 2.0f;

}  // namespace

bool track_hover(bool &hovered) {
  // The flag is updated before the edge checks, so each change is reported in one frame only.
  const bool now = ImGui::IsItemHovered();
  const bool before = hovered;
  hovered = now;
  // Entering gets the larger budget of 100 frames; leaving needs only 2 to redraw the unhovered
  // look.
  if (now && !before) {
    raise_frames_100();
    return true;
  }
  if (!now && before) raise_frames_2();
  return false;
}

bool track_window_hover(bool &hovered) {
  const bool now = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  const bool before = hovered;
  hovered = now;
  // Unlike track_hover, both directions get the same small budget.
  if (now != before) raise_frames_2();
  return now && !before;
}

void track_focus(bool &focused, const void *field) {
  const ImGuiID id = compat::last_item_id();
  // An id of 0 means the last item has no id, and it never counts as focused even if the active id
  // is also 0.
  const bool now = id != 0 && compat::GetActiveID() == id;
  const bool before = focused;
  focused = now;
  if (now && !before) {
    Platform::focused_field = const_cast<void *>(field);
    raise_frames_2();
  } else if (now && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    raise_frames_2();
  } else if (!now && before) {
    raise_frames_100();
    // Another field may have taken over meanwhile; only our own entry is cleared.
    if (Platform::focused_field == field) Platform::focused_field = nullptr;
  }
}

void drop_focus(bool &focused, const void *field) {
  // Nothing to give up when the flag is already clear, so the platform's field is left alone.
  if (!focused) return;
  focused = false;
  if (Platform::focused_field == field) Platform::focused_field = nullptr;
}

void tooltip(bool hovered, std::string_view text) {
  // An empty text shows no tooltip at all, not an empty box.
  if (!hovered || text.empty()) return;
  Fonts::push(Fonts::text, metrics::font_text);
  const float pad = tooltip_padding_gaps * metrics::gap;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad, pad));
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
  // Pops run in reverse order of the pushes: the style var first, then the font.
  ImGui::PopStyleVar();
  ImGui::PopFont();
}

void wrapped_note(std::string_view text) {
  Fonts::push(Fonts::text, metrics::font_text);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_ResizeGripActive]);
  // A wrap position of 0 wraps at the right edge of the window.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

}  // namespace selkar::widgets

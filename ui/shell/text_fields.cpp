/*
 * Implements two text widgets over ImGui's InputTextEx, each editing a std::string in place. The
 * string grows through the resize callback, which repoints ImGui's buffer. InputText draws a
 * framed field with its label painted above it and a dimmed hint in the corner, and calls
 * on_change on every edit or only on Enter. on_history is a separate callback for fields that keep
 * a history_t. InputField tweens `line` from `line_from` to `line_to` over line_duration_ms,
 * restarts the tween when the field gains or loses activity, and keeps frames coming while the
 * tween runs.
 */
#include "ui/shell/text_fields.h"

#include <algorithm>

#include "base/services/str.h"
#include "ui/shell/easing.h"
#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/theme.h"
#include "ui/shell/trackers.h"

namespace selkar::widgets {
namespace {

// Length of the random suffix that gives each InputField its own ImGui id.
constexpr std::size_t field_id_chars = 6;
constexpr std::int64_t line_duration_ms = 450;
constexpr float field_lift = 3.0f;  // pixels, not scaled
// The label is raised by half the small font's height, so it sits across the field's top edge.
constexpr float label_rise = 0.5f;
// The hint's distance from the right edge, in small-font heights.
constexpr float hint_inset = 1.2f;
constexpr float hint_alpha = 0.6f;

// The buffer ImGui edits: the string's own storage with its terminator slot.
bool edit(const char *id, std::string &text, const ImVec2 &size, ImGuiInputTextFlags flags) {
  // When the text outgrows the buffer, ImGui calls on_resize with &text as user data.
  return compat::InputTextEx(id, nullptr, text.data(), static_cast<int>(text.capacity()) + 1, size,
                             flags | ImGuiInputTextFlags_CallbackResize, &InputText::on_resize, &text);
}

void resize(std::string &text, ImGuiInputTextCallbackData *data) {
  // Resizing may reallocate the string, so Buf is pointed at the new storage before ImGui writes
  // to it.
  text.resize(static_cast<std::size_t>(data->BufTextLen));
  data->Buf = text.data();
}

void replace_text(ImGuiInputTextCallbackData *data, const std::string &text) {
  // Replaces the whole buffer. Going through DeleteChars and InsertChars keeps ImGui's cursor and
  // length bookkeeping consistent.
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, text.c_str(), text.c_str() + text.size());
}

ImU32 alpha_colour(ImGuiCol colour, float alpha) {
  ImVec4 c = ImGui::GetStyle().Colors[colour];
  // Multiplies by the global style alpha and by `alpha`: a text alpha of 0.86 with a hint alpha of
  // 0.6 gives 0.516.
  c.w *= ImGui::GetStyle().Alpha * alpha;
  return ImGui::ColorConvertFloat4ToU32(c);
}

// Drawn on the window's draw list, so it neither moves the cursor nor adds an item.
void small_text(ImVec2 at, float alpha, const std::string &text) {
  if (text.empty()) return;
  Fonts::push(Fonts::text, metrics::font_small);
  ImGui::GetWindowDrawList()->AddText(at, alpha_colour(ImGuiCol_Text, alpha), text.c_str());
  ImGui::PopFont();
}

}  // namespace

void InputText::set_label(std::string_view visible) {
  label = std::string(visible);
  // The "##" prefix hides ImGui's own label; the visible label is painted by small_text.
  id = "##" + label;
}

void InputText::draw(const gfx::gto_t &area) { draw_with(area, ImGuiInputTextFlags_None); }

void InputText::draw_enter(const gfx::gto_t &area) { draw_with(area, ImGuiInputTextFlags_EnterReturnsTrue); }

void InputText::draw_with(const gfx::gto_t &area, ImGuiInputTextFlags flags) {
  // Captured before the field is drawn, so the label and hint are placed from the field's top-left
  // corner.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float pad = 2 * metrics::gap;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad, pad));
  const ImVec2 size(area.width, area.height);
  // With EnterReturnsTrue the edit reports true only on Enter, so on_change runs only then.
  if (edit(id.c_str(), text, size, flags) && on_change) on_change();
  track_focus(focused, this);
  small_text(ImVec2(origin.x + pad, origin.y - metrics::font_small * label_rise), 1.0f, label);
  const ImVec2 box = ImGui::GetItemRectSize();
  // The hint's top-left point, inset from the field's bottom-right corner by the hint inset
  // horizontally and one small-font height vertically.
  const ImVec2 hint_at(origin.x - pad + box.x - metrics::font_small * hint_inset,
                       origin.y - pad + box.y - metrics::font_small);
  // A text that reaches the hint hides it rather than run under it.
  if (origin.x + pad + ImGui::CalcTextSize(text.c_str()).x < hint_at.x) small_text(hint_at, hint_alpha, hint);
  ImGui::PopStyleVar();
}

int InputText::on_resize(ImGuiInputTextCallbackData *data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) resize(*static_cast<std::string *>(data->UserData), data);
  return 0;
}

int InputText::on_history(ImGuiInputTextCallbackData *data) {
  // The callback is only valid on fields whose user data is a history_t.
  auto &history = *static_cast<history_t *>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    resize(history.text, data);
    return 0;
  }
  if (data->EventFlag != ImGuiInputTextFlags_CallbackHistory || history.entries.empty()) return 0;
  const std::uint64_t count = history.entries.size();
  // The list may have shrunk since the index was set.
  history.index = std::min(history.index, count - 1);
  if (data->EventKey == ImGuiKey_UpArrow) {
    // Up from 0 wraps to the last entry. With 3 entries it goes 0 -> 2 -> 1.
    history.index = (history.index == 0 ? count : history.index) - 1;
  } else if (data->EventKey == ImGuiKey_DownArrow) {
    // Down from the last entry wraps to 0.
    history.index = history.index + 1 == count ? 0 : history.index + 1;
  } else {
    return 0;
  }
  // history.text follows through the resize event: ImGui still holds its
  // buffer.
  replace_text(data, history.entries[history.index]);
  return 0;
}

InputField::InputField() : id("##" + trenka::str::random(field_id_chars)) {}

void InputField::draw(const gfx::gto_t &area) {
  // The tween clock advances by the frame time on every draw, and `line` is recomputed from it.
  line_ms += Platform::frame_ms;
  line = tween(line_from, line_to, line_duration_ms, line_ms);
  // Shifts the field up by a fixed 3 pixels, which does not follow DPI scaling.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - field_lift);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 local = ImGui::GetCursorPos();
  const ImVec2 size(area.width, area.height);
  if (edit(id.c_str(), text, size, ImGuiInputTextFlags_EnterReturnsTrue) && on_enter) on_enter();

  const ImGuiID item = compat::last_item_id();
  // The field counts as active while ImGui's active id is this item's id.
  const bool now_active = item != 0 && compat::GetActiveID() == item;
  const float width = ImGui::GetItemRectSize().x;
  // Starts the new tween from the current width, so reversing mid-animation does not jump. Asking
  // for the target already set leaves the tween running.
  auto restart = [&](float target) {
    if (line_to == target) return;
    line_from = line;
    line_to = target;
    line_ms = 0;
  };
  if (now_active && !active) {
    restart(width);
    active = true;
  } else if (!now_active && active) {
    restart(0.0f);
    active = false;
  }
  // Requests more frames until the tween ends, so the line keeps moving without input.
  if (line_ms <= line_duration_ms) raise_frames_2();

  ImDrawList *list = ImGui::GetWindowDrawList();
  const float y = origin.y + metrics::font_large + 2 * metrics::gap;
  // A dim line spans the whole width, and the orange part of length `line` is drawn over it.
  list->AddLine(ImVec2(origin.x, y), ImVec2(origin.x + width, y), alpha_colour(ImGuiCol_ResizeGripActive, 1.0f));
  ImVec4 orange = theme::orange;
  orange.w *= ImGui::GetStyle().Alpha;
  list->AddLine(ImVec2(origin.x, y), ImVec2(origin.x + line, y), ImGui::ColorConvertFloat4ToU32(orange));

  if (!hint.empty()) {
    ImGui::SetCursorPos(ImVec2(local.x, local.y + metrics::font_large + 3 * metrics::gap));
    wrapped_note(hint);
  }
}

}  // namespace selkar::widgets

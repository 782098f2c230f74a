/*
 * Builds and draws the real-time connection dialog. show fills the list with the paths of
 * real-time plug-ins that are unchanged since loading and asks for the popup to open. draw, called
 * each frame, places the popup beside an anchor and draws the list, two number fields and the
 * action row. CONNECT runs on_connect, which packs the selected path and the clamped settings into
 * a job for a detached thread, then closes the popup. The settings live in inline variables, so
 * they persist from one opening to the next.
 */
#include "ui/workspace/popup_realtime.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "ui/shell/metrics.h"
#include "ui/shell/python.h"
#include "ui/shell/trace.h"
#include "ui/workspace/popup_frame.h"

namespace selkar::tb4 {

namespace {

constexpr float list_rows = 5.3f;  // times m26
constexpr float anchor_gap = 10.0f;
constexpr float anchor_drop = 50.0f;
// ImGui uses the fast step for the +/- buttons while Ctrl is held; both fields use it, including
// the samples field.
constexpr int period_fast_step = 100;

// An edit is over: the text was left after a change, or a step button
// changed the value. Clamping while the user types would turn the first digit
// of "100" into the minimum.
bool edited(bool changed) { return (changed && !ImGui::IsItemActive()) || ImGui::IsItemDeactivatedAfterEdit(); }

// The list of plug-in paths within the dialog: a path wider than the list
// shows its end (the file name) after "...".
void draw_plugin_list(widgets::ListBox& list, const gfx::gto_t& area) {
  // When BeginListBox returns false, EndListBox must not be called, and the early return keeps
  // that pairing.
  if (!ImGui::BeginListBox(list.label.c_str(), ImVec2(area.width, area.height))) return;
  // The width left for text inside the box's frame padding on both sides.
  const float room = area.width - 2.0f * ImGui::GetStyle().FramePadding.x;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    // The index as id keeps two equal paths from sharing ImGui state.
    ImGui::PushID(static_cast<int>(i));
    const bool selected = i == list.selected;
    // The shortened text is only for display; the selection is stored as an index into the full
    // paths.
    if (ImGui::Selectable(fitted_tail(list.items[i], room).c_str(), selected)) list.selected = i;
    // The full path is shown as a tooltip only when the row was shortened.
    if (ImGui::IsItemHovered() && ImGui::CalcTextSize(list.items[i].c_str()).x > room)
      ImGui::SetTooltip("%s", list.items[i].c_str());
    ImGui::PopID();
  }
  ImGui::EndListBox();
}

}  // namespace

// Drops whole characters from the front one at a time and measures again with "..." in front. For
// "abcdef" where only "...def" fits, start goes 1, 2, 3. If even the last character with the
// ellipsis is too wide, start reaches the size and "..." alone is returned.
std::string fitted_tail(const std::string& text, float width) {
  if (ImGui::CalcTextSize(text.c_str()).x <= width) return text;
  // Three full stops: the fonts carry no ellipsis glyph.
  constexpr std::string_view ellipsis = "...";
  std::size_t start = 0;
  std::string shown;
  do {
    // Whole UTF-8 characters only.
    do ++start;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    shown = std::string(ellipsis) + text.substr(start);
  } while (start < text.size() && ImGui::CalcTextSize(shown.c_str()).x > width);
  return shown;
}

// 20 becomes 50; 300 stays as it is.
int clamp_realtime_samples(int samples) { return std::max(samples, realtime_samples_min); }

// 0 or -5 become 1 ms; any positive period is kept as typed.
int clamp_realtime_period(int period_ms) { return period_ms <= 0 ? realtime_period_min_ms : period_ms; }

std::vector<std::string> realtime_plugin_paths(const std::vector<trenka::sys::plugin_t>& plugins) {
  std::vector<std::string> paths;
  // Keeps the order of the plug-in list.
  for (const auto& plugin : plugins)
    if (plugin.realtime && !plugin.changed) paths.push_back(plugin.path);
  return paths;
}

// The popup and its list each get their own random id.
PopUpRealTime::PopUpRealTime() : id(popup::make_id()) {
  plugins.label = popup::make_id();
  cancel_button.set_label("CANCEL");
  cancel_button.action = [] { ImGui::CloseCurrentPopup(); };
  connect_button.set_label("CONNECT");
  // The job starts before the popup closes. If on_connect throws, the close is not reached.
  connect_button.action = [this] {
    on_connect();
    ImGui::CloseCurrentPopup();
  };
}

void PopUpRealTime::show() {
  // plugin_list_all may throw; any std::exception is caught below.
  try {
    plugins.items = realtime_plugin_paths(trenka::sys::plugin_list_all());
  } catch (const std::exception& e) {
    // A plug-ins folder that cannot be read lists nothing.
    log_format(trenka::log::warn, "Cannot list the real-time plug-ins: {:s}", e.what());
    plugins.items.clear();
  }
  // With an empty list, 0 is out of range, so CONNECT is disabled and on_connect does nothing.
  plugins.selected = 0;
  open_requested_ = true;
}

void PopUpRealTime::draw(const gfx::gto_t& anchor) {
  const float m8 = metrics::pad;
  const float w = metrics::realtime_dialog_width;
  const float h = metrics::realtime_dialog_height;
  // The popup's right edge is anchor_gap left of the anchor and its top is anchor_drop below it.
  // An anchor at (1000, 40) with w = 400 puts it at (590, 90).
  open_ = popup::begin(id, open_requested_, ImVec2(anchor.screen_x - w - anchor_gap, anchor.screen_y + anchor_drop),
                       ImVec2(w, h));
  // When the popup is not open, nothing is drawn and end is not called, as popup::begin requires.
  if (!open_) return;
  const float list_width = w - 2.0f * m8;
  ImGui::SetCursorPos(ImVec2(m8, m8));
  draw_plugin_list(plugins, {0, 0, 0, 0, list_width, list_rows * metrics::font_heading, 1});
  // Each number field is a quarter of the list's width.
  const float field_width = 0.25f * list_width;
  ImGui::SetCursorPosX(m8);
  ImGui::SetNextItemWidth(field_width);
  // The value is clamped only once the edit is over, so partial input stays as typed meanwhile.
  if (edited(ImGui::InputInt("Refresh Period [msec]", &realtime_period_ms, 1, period_fast_step)))
    realtime_period_ms = clamp_realtime_period(realtime_period_ms);
  ImGui::SetCursorPosX(m8);
  ImGui::SetNextItemWidth(field_width);
  if (edited(ImGui::InputInt("Samples Buffer", &realtime_samples, 1, period_fast_step)))
    realtime_samples = clamp_realtime_samples(realtime_samples);

  connect_button.enabled = plugins.selected < plugins.items.size();
  popup::draw_actions(cancel_button, connect_button, h);
  popup::end();
}

void PopUpRealTime::on_connect() {
  trace_t trace("on_connect");
  // Checked again because on_connect is public and can be called without the button's guard.
  if (plugins.selected >= plugins.items.size()) return;
  // Clamped again so the job never gets values below the minimums, whatever the fields currently
  // hold.
  const Python::realtime_job_t job{std::filesystem::path(plugins.items[plugins.selected]),
                                   clamp_realtime_samples(realtime_samples), clamp_realtime_period(realtime_period_ms)};
  log_debug("Opening real-time '{:s}'", job.path.string());
  // The job is captured by value, so the thread owns its copy; after detach nothing joins it.
  std::thread([job] { Python::run_realtime(job); }).detach();
}

}  // namespace selkar::tb4

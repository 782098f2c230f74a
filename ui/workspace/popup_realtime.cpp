#include "ui/workspace/popup_realtime.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "base/services/str.h"
#include "ui/shell/metrics.h"
#include "ui/shell/python.h"
#include "ui/shell/trace.h"

namespace selkar::tb4 {

namespace {

constexpr std::size_t popup_id_chars = 6;
constexpr float action_width = 1.8f;  // CANCEL and CONNECT, times m30
constexpr float list_rows = 5.3f;     // times m26
constexpr float anchor_gap = 10.0f;
constexpr float anchor_drop = 50.0f;
constexpr int period_fast_step = 100;
constexpr ImGuiWindowFlags popup_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings;

// An edit is over: the text was left after a change, or a step button
// changed the value. Clamping while the user types would turn the first digit
// of "100" into the minimum.
bool edited(bool changed) { return (changed && !ImGui::IsItemActive()) || ImGui::IsItemDeactivatedAfterEdit(); }

}  // namespace

int clamp_realtime_samples(int samples) { return std::max(samples, realtime_samples_min); }

int clamp_realtime_period(int period_ms) { return period_ms <= 0 ? realtime_period_min_ms : period_ms; }

std::vector<std::string> realtime_plugin_paths(const std::vector<trenka::sys::plugin_t>& plugins) {
  std::vector<std::string> paths;
  for (const auto& plugin : plugins)
    if (plugin.realtime) paths.push_back(plugin.path);
  return paths;
}

PopUpRealTime::PopUpRealTime() : id("##" + trenka::str::random(popup_id_chars)) {
  plugins.label = "##" + trenka::str::random(popup_id_chars);
  cancel_button.set_label("CANCEL");
  cancel_button.action = [] { ImGui::CloseCurrentPopup(); };
  connect_button.set_label("CONNECT");
  connect_button.action = [this] {
    on_connect();
    ImGui::CloseCurrentPopup();
  };
}

void PopUpRealTime::show() {
  try {
    plugins.items = realtime_plugin_paths(trenka::sys::plugin_list_all());
  } catch (const std::exception& e) {
    // A plug-ins folder that cannot be read lists nothing.
    log_format(trenka::log::warn, "Cannot list the real-time plug-ins: {:s}", e.what());
    plugins.items.clear();
  }
  plugins.selected = 0;
  open_requested_ = true;
}

void PopUpRealTime::draw(const gfx::gto_t& anchor) {
  if (open_requested_) {
    open_requested_ = false;
    ImGui::OpenPopup(id.c_str());
  }
  const float m8 = metrics::pad;
  const float m30 = metrics::button_height;
  const float w = metrics::realtime_dialog_width;
  const float h = metrics::realtime_dialog_height;
  ImGui::SetNextWindowPos(ImVec2(anchor.screen_x - w - anchor_gap, anchor.screen_y + anchor_drop));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  open_ = ImGui::BeginPopupModal(id.c_str(), nullptr, popup_flags);
  if (!open_) return;
  // Wider than the dialog, which clips it, as the plug-in paths are long.
  const float list_width = metrics::script_dialog_width - 2.0f * m8;
  ImGui::SetCursorPos(ImVec2(m8, m8));
  plugins.draw({0, 0, 0, 0, list_width, list_rows * metrics::font_heading, 1});
  const float field_width = 0.25f * list_width;
  ImGui::SetCursorPosX(m8);
  ImGui::SetNextItemWidth(field_width);
  if (edited(ImGui::InputInt("Refresh Period [msec]", &realtime_period_ms, 1, period_fast_step)))
    realtime_period_ms = clamp_realtime_period(realtime_period_ms);
  ImGui::SetCursorPosX(m8);
  ImGui::SetNextItemWidth(field_width);
  if (edited(ImGui::InputInt("Samples Buffer", &realtime_samples, 1, period_fast_step)))
    realtime_samples = clamp_realtime_samples(realtime_samples);

  connect_button.enabled = plugins.selected < plugins.items.size();
  const gfx::gto_t area{0, 0, 0, 0, action_width * m30, m30, 1};
  ImGui::SetCursorPos(ImVec2(m8, h - m8 - m30));
  cancel_button.draw_text(area);
  ImGui::SameLine(0.0f, m8);
  connect_button.draw_text(area);
  ImGui::EndPopup();
}

void PopUpRealTime::on_connect() {
  trace_t trace("on_connect");
  if (plugins.selected >= plugins.items.size()) return;
  const Python::realtime_job_t job{std::filesystem::path(plugins.items[plugins.selected]),
                                   clamp_realtime_samples(realtime_samples), clamp_realtime_period(realtime_period_ms)};
  log_debug("Opening real-time '{:s}'", job.path.string());
  std::thread([job] { Python::run_realtime(job); }).detach();
}

}  // namespace selkar::tb4

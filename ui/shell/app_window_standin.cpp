/*
 * A minimal main window. frame counts its calls, copies the real-time flag, runs the queued tasks
 * and fills the viewport with the data workspace, inset by one pad. update_scale sets the spacing
 * and lays the workspace out again, and the version check only writes a log line.
 */
#include "ui/shell/app_window_standin.h"

#include <imgui.h>

#include "base/services/log.h"
#include "base/services/rtd.h"
#include "ui/shell/metrics.h"
#include "ui/shell/realtime_online.h"
#include "ui/shell/tasks.h"
#include "ui/shell/trace.h"
#include "ui/workspace/workspace_standin.h"

namespace selkar {

std::atomic<bool> realtime_online{false};

void AppWindow::initialize() { trace_method_t trace("AppWindow", "initialize"); }

void AppWindow::frame(bool render) {
  // Counts every pass, rendered or not.
  ++frames;
  realtime_online.store(trenka::rtd::is_online(), std::memory_order_relaxed);
  tasks::drain();
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("AppWindow", nullptr, flags);
  const float margin = metrics::pad;
  // One pad on every side: an 1000 by 800 viewport with a pad of 8 gives a 984 by 784 region at
  // (8, 8).
  const gfx::gto_t region{margin, margin, margin, margin, viewport->Size.x - 2 * margin, viewport->Size.y - 2 * margin,
                          1};
  tb4::workspace.draw(region, render);
  ImGui::End();
}

void AppWindow::update_scale() {
  trace_method_t trace("AppWindow", "update_scale");
  ImGuiStyle& style = ImGui::GetStyle();
  // Items one pad apart across and two gaps apart down.
  style.ItemSpacing = ImVec2(metrics::pad, metrics::gap * 2);
  style.WindowPadding = ImVec2(metrics::pad, metrics::pad);
  tb4::workspace.layout();
}

void check_for_new_version() {
  trace_t trace("check_for_new_version");
  trenka::log::write(trenka::log::debug, "New-version check: not asked");
}

}  // namespace selkar

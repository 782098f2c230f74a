// An idle pass of the main window (data workspace shown, nothing moving)
// against an empty ImGui frame, both in a headless GUI (no GL): report.py
// holds the main window within 5x of the empty frame.
#include <imgui.h>

#include <string>

#include "base/services/sys.h"
#include "bench/figure.h"
#include "tests/support/imgui_headless.h"
#include "ui/shell/app_window.h"

namespace {

constexpr int passes = 100;

struct scene_t {
  scene_t() {
    trenka::sys::set_main_thread();
    selkar::AppWindow::initialize();
    selkar::AppWindow::update_scale();
    for (int i = 0; i < 40; ++i) gui.frame([] { selkar::AppWindow::frame(true); }, 50);
  }
  ombrix::test::HeadlessImGui gui;
};

scene_t& scene() {
  static scene_t s;
  return s;
}

bool idle_passes() {
  for (int i = 0; i < passes; ++i) scene().gui.frame([] { selkar::AppWindow::frame(false); }, 50);
  return true;
}

bool empty_frames() {
  for (int i = 0; i < passes; ++i) scene().gui.frame([] {}, 50);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(argc, argv,
                            {
                                {"main_window.empty_frame.x100", 50, [](const std::string&) { return empty_frames(); }},
                                {"main_window.idle_pass.x100", 50, [](const std::string&) { return idle_passes(); }},
                            });
}

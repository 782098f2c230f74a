// The data tree's context menus drawn through the real window, fonts and
// themes: the time-series menu with its "Drop" value menu open, and the
// container menu. The rows are plain selectables standing in for the tree
// panel; the pointer is moved the way a user would move it.
//
//   selkar_node_menus OUT_PREFIX   writes OUT_PREFIX_drop_dark.png, OUT_PREFIX_drop_light.png,
//                                  OUT_PREFIX_container_dark.png and OUT_PREFIX_container_light.png
//
// Needs an X server (DISPLAY).
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "tests/ui/specimen/shot_window.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/workspace/node_actions.h"

namespace {

namespace tb4 = selkar::tb4;

constexpr int warm_up_shots = 3;

struct scene_t {
  tb4::Node container{"flight", "flight", "flight", "flight", "Container", 0};
  std::vector<tb4::Node> series;
  tb4::Node* target = nullptr;
  const char* submenu = nullptr;  // the value menu to point at, if any
  int frame = 0;
  std::vector<tb4::menu_entry_seen_t> seen;
};

void point_at(float x, float y) {
  glfwSetCursorPos(selkar::Platform::window, x, y);
  ImGui::GetIO().MousePos = ImVec2(x, y);
}

void draw(scene_t& scene) {
  const float s = static_cast<float>(selkar::Platform::dpi_scale);
  // The main window's font, as around the data workspace.
  selkar::Fonts::push(selkar::Fonts::text, selkar::metrics::font_large);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("Nodes", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings);
  std::vector<tb4::menu_entry_seen_t> seen;
  tb4::menu_entries_seen = &seen;
  const auto row = [&](tb4::Node& node, float indent) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    ImGui::Selectable(node.label.c_str(), &node == scene.target, 0, ImVec2(220 * s, 0));
    if (&node == scene.target) {
      const ImVec2 min = ImGui::GetItemRectMin();
      if (scene.frame == 0) point_at(min.x + 200 * s, min.y + 4 * s);
      if (scene.frame == 1) tb4::open_context_menu(node);
    }
    node.popup(&node);
  };
  row(scene.container, 0);
  for (auto& node : scene.series) row(node, 16 * s);
  ImGui::End();
  ImGui::PopFont();
  tb4::menu_entries_seen = nullptr;
  if (scene.submenu != nullptr && scene.frame >= 3) {
    for (const auto& entry : seen) {
      if (entry.label == scene.submenu) point_at((entry.min.x + entry.max.x) / 2, (entry.min.y + entry.max.y) / 2);
    }
  }
  ++scene.frame;
}

scene_t make_scene() {
  scene_t scene;
  for (const char* name : {"Airspeed__m_s_", "Altitude__m_", "Flaps"}) {
    scene.series.emplace_back(std::string("flight.") + name, name, name, "flight", "TimeSeries", 0x81);
  }
  scene.series[0].label = "Airspeed [m/s]";
  scene.series[1].label = "Altitude [m]";
  scene.series[2].label = "Flaps";
  return scene;
}

bool shots(const std::string& prefix, const char* name, bool container, const char* submenu) {
  bool ok = true;
  for (const int t : {0, 1}) {
    scene_t scene = make_scene();
    scene.target = container ? &scene.container : &scene.series[0];
    scene.submenu = submenu;
    const std::string path = prefix + "_" + name + (t == 0 ? "_dark.png" : "_light.png");
    for (int i = 0; i < warm_up_shots && ok; ++i)
      ok = ombrix::test::shoot(
          t, [&](int) { draw(scene); }, path);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::test::run_shot_program(argc, argv, "selkar_node_menus", [](const std::string& prefix) {
    return shots(prefix, "drop", false, "Drop") && shots(prefix, "container", true, nullptr);
  });
}

// One frame of the script editor in a headless GUI (no GL), scrolled to the
// middle of a fully coloured 1k- and 100k-line document: only the visible
// lines are measured and drawn, so report.py holds the larger within 2x of
// the smaller.
#include <imgui.h>

#include <map>
#include <memory>
#include <string>

#include "bench/figure.h"
#include "tests/support/imgui_headless.h"
#include "ui/workspace/text_editor/text_editor.h"

namespace {

using selkar::widgets::TextEditor;

struct scene_t {
  ombrix::test::HeadlessImGui gui;
  TextEditor ed;

  void frame() {
    gui.frame([this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 780));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
      ed.render(ImVec2(0, 0));
      ImGui::End();
    });
  }
};

bool frame_of(int lines) {
  static std::map<int, std::unique_ptr<scene_t>> scenes;
  auto& scene = scenes[lines];
  if (!scene) {
    scene = std::make_unique<scene_t>();
    std::string text;
    for (int i = 0; i < lines; ++i)
      text += i % 2 == 0 ? "\tresult = signal.resample(rate, 0x7f)  # step\n" : "    print('large', 1.5e3, self)\n";
    scene->ed.set_text(text);
    while (!scene->ed.pending_recolour().empty()) scene->ed.colourise_step();
    scene->frame();
    scene->ed.set_cursor({lines / 2, 0});
    scene->ed.ensure_cursor_visible();
    scene->frame();
  }
  scene->frame();
  return scene->ed.pending_recolour().empty() && !scene->ed.scroll_to_cursor_requested();
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(
      argc, argv,
      {
          {"text_editor.frame.1k_lines", 200, [](const std::string&) { return frame_of(1000); }},
          {"text_editor.frame.100k_lines", 200, [](const std::string&) { return frame_of(100000); }},
      });
}

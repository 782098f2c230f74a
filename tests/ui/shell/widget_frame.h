#pragma once
// A headless frame with one undecorated window at a fixed place, so the
// screen position of what a test draws at the window's top-left is known.
#include <imgui.h>

#include <functional>

#include "tests/support/imgui_headless.h"

namespace ombrix::test {

class WidgetFrame {
 public:
  static constexpr float window_x = 100.0f;
  static constexpr float window_y = 100.0f;

  HeadlessImGui imgui{true};

  void frame(const std::function<void()>& body, std::int64_t frame_ms = 16) {
    imgui.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(window_x, window_y));
          ImGui::SetNextWindowSize(ImVec2(400, 300));
          ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
          ImGui::SetCursorPos(ImVec2(0, 0));
          body();
          ImGui::End();
        },
        frame_ms);
  }
  // A full click at (x, y) relative to the window: press in one frame,
  // release in the next.
  void click(float x, float y, const std::function<void()>& body, std::int64_t frame_ms = 16) {
    imgui.mouse_move(window_x + x, window_y + y);
    frame(body, frame_ms);
    imgui.mouse_button(0, true);
    frame(body, frame_ms);
    imgui.mouse_button(0, false);
    frame(body, frame_ms);
  }
};

}  // namespace ombrix::test

#pragma once
// A headless frame with one undecorated window at (0, 0) of a given size that
// keeps the text the body drew (ImGui's text log), for panels that fill it.
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "tests/support/imgui_headless.h"

namespace ombrix::test {

class TextFrame {
 public:
  HeadlessImGui imgui{true};
  std::string text;  // what the last frame wrote

  void frame(float width, float height, const std::function<void()>& body) {
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width, height));
      ImGui::Begin("App", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::LogToBuffer();
      body();
      text = GImGui->LogBuffer.c_str();
      ImGui::LogFinish();
      ImGui::End();
    });
  }
};

}  // namespace ombrix::test

#pragma once
// One frame of a workspace's first page in a headless GUI (no GL), through
// Page::refresh as the workspace calls it, in a host window of the given
// size; true when the frame drew something.
#include <imgui.h>

#include "tests/support/imgui_headless.h"
#include "ui/charts/page.h"
#include "ui/workspace/tb4_class.h"

namespace ombrix::bench {

inline bool page_frame(ombrix::test::HeadlessImGui& gui, selkar::tb4::TB4& tb4, float width, float height) {
  gui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    tb4.pages[0]->refresh({0, 0, 0, 0, width, height, 1});
    ImGui::End();
  });
  return ImGui::GetDrawData() != nullptr && ImGui::GetDrawData()->TotalVtxCount > 0;
}

}  // namespace ombrix::bench

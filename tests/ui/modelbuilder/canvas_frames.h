#pragma once
// Headless canvas frames for block-view tests: one window covering the
// display, the canvas origin at (100, 50), and the canvas pass's own duties
// around the children's refresh (dragged block cleared while the left button
// is up, hovered block cleared, "Remove block" deletes the child).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "tests/support/imgui_headless.h"
#include "tests/ui/modelbuilder/editor_fake.h"
#include "tests/ui/modelbuilder/pointer_frames.h"
#include "ui/modelbuilder/view_block.h"
#include "ui/shell/undo.h"

namespace ombrix::test {

class CanvasFrames : public ::testing::Test,
                     public PointerFrames<CanvasFrames> {
  friend PointerFrames<CanvasFrames>;

protected:
  void SetUp() override {
    selkar::undo::clear();
    selkar::undo::set_clock([this] { return now_ns; });
    now_ns += one_second;
    selkar::tb3::dragged_block = nullptr;
    selkar::tb3::hovered_block = nullptr;
    selkar::tb3::block_dragged = false;
    // ImGui finds the hovered window from the frame before.
    frame();
  }
  void TearDown() override {
    selkar::undo::clear();
    selkar::undo::set_clock({});
  }

  // One frame of the canvas; extra runs inside the canvas window after the
  // blocks.
  void frame(const std::function<void()> &extra = {}) {
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("canvas", nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                       ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoScrollbar);
      if (!ImGui::IsMouseDown(ImGuiMouseButton_Left))
        selkar::tb3::dragged_block = nullptr;
      selkar::tb3::hovered_block = nullptr;
      for (std::size_t i = 0; i < editor.children.size(); ++i) {
        try {
          editor.children[i]->refresh(origin);
        } catch (const trenka::exc::control_t &e) {
          removed.emplace_back(e.what());
          editor.children.erase(editor.children.begin() +
                                static_cast<std::ptrdiff_t>(i));
          --i;
        }
      }
      if (each_frame)
        each_frame();
      if (extra)
        extra();
      ImGui::End();
    });
  }

  ImVec2 screen_point(float x, float y) const {
    return ImVec2(origin.x + x, origin.y + y);
  }
  // Press, one frame held, release, one quiet frame.
  void click(float x, float y, int button = ImGuiMouseButton_Left) {
    move(x, y);
    press(button);
    frame();
    release(button);
    frame();
  }
  // Press at `from`, then the pointer through every point of `path`, then
  // release.
  void drag(ImVec2 from, const std::vector<ImVec2> &path) {
    move(from.x, from.y);
    press();
    for (const ImVec2 &p : path)
      move(p.x, p.y);
    release();
  }

  // A screen point over the item `label` of the popup `level` levels deep
  // (0: the block menu), found by moving the pointer over the popup until
  // ImGui reports the item hovered: down its left side first, then over the
  // whole popup. False when it is not there.
  bool find_popup_item(const char *label, ImVec2 &out, std::size_t level = 0) {
    ImGuiContext &g = *GImGui;
    if (g.OpenPopupStack.Size <= static_cast<int>(level))
      return false;
    ImGuiWindow *popup = g.OpenPopupStack[static_cast<int>(level)].Window;
    if (popup == nullptr)
      return false;
    const ImGuiID id = popup->GetID(label);
    const auto hovers = [&](ImVec2 at) {
      imgui.mouse_move(at.x, at.y);
      frame();
      if (g.HoveredId != id)
        return false;
      out = at;
      return true;
    };
    // A popup shown for the first time takes its size in its second frame.
    frame();
    const ImRect r = popup->Rect();
    for (float y = r.Min.y + 2.0f; y < r.Max.y; y += 3.0f) {
      if (hovers({r.Min.x + 12.0f, y}))
        return true;
    }
    for (float y = r.Min.y + 2.0f; y < r.Max.y; y += 4.0f) {
      for (float x = r.Min.x + 20.0f; x < r.Max.x; x += 6.0f) {
        if (hovers({x, y}))
          return true;
      }
    }
    return false;
  }

  static constexpr std::int64_t one_second = 1'000'000'000;

  HeadlessImGui imgui{true};
  EditorFake editor;
  // Runs inside the canvas window of every frame, after the blocks.
  std::function<void()> each_frame;
  ImVec2 origin{100.0f, 50.0f};
  std::int64_t now_ns = 0;
  std::vector<std::string> removed;
};

} // namespace ombrix::test

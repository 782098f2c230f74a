#pragma once
// Headless frames of the model canvas: a host window covering the display
// (focused as it first appears) with the canvas region placed at (40, 30), a
// fresh root and a fresh Ground per test, the undo clock, the dialogs and the
// status's main-thread test replaced. Points given to the
// helpers are canvas points (the canvas is not scrolled).
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/imgui_headless.h"
#include "tests/ui/modelbuilder/pointer_frames.h"
#include "ui/modelbuilder/ground.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/preset_dialogs.h"
#include "ui/shell/status.h"
#include "ui/shell/undo.h"

namespace ombrix::test {

class GroundFrames : public ::testing::Test, public PointerFrames<GroundFrames> {
  friend PointerFrames<GroundFrames>;

 protected:
  void SetUp() override {
    selkar::undo::clear();
    selkar::undo::set_clock([this] { return now_ns; });
    now_ns += one_second;
    selkar::Status::is_main = [] { return true; };
    selkar::Status::clear();
    auto preset = std::make_unique<selkar::dialogs::PresetBackend>();
    dialogs = preset.get();
    selkar::dialogs::set_backend(std::move(preset));
    selkar::tb3::armed_block_type = {};
    selkar::tb3::current_file_path.clear();
    selkar::tb3::dragged_block = nullptr;
    selkar::tb3::hovered_block = nullptr;
    selkar::tb3::block_dragged = false;
    selkar::tb3::setup_as_main();
    ground.reset();
    ground.block_created = [this] { ++created; };
    frame();
  }
  void TearDown() override {
    selkar::undo::clear();
    selkar::undo::set_clock({});
    selkar::dialogs::set_backend(nullptr);
    selkar::Status::is_main = nullptr;
    selkar::tb3::armed_block_type = {};
    ground.navigation.clear();
    selkar::tb3::root_subsystem.reset();
  }

  selkar::tb3::ViewBlockSubSys& current() { return *ground.navigation.back(); }

  void frame() {
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("tab", nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
      ground.refresh(placement);
      ImGui::End();
    });
  }
  ImVec2 screen_point(float x, float y) const { return ImVec2(placement.screen_x + x, placement.screen_y + y); }
  void click(float x, float y, int button = ImGuiMouseButton_Left) {
    move(x, y);
    press(button);
    release(button);
    frame();
  }
  void double_click(float x, float y) {
    click(x, y);
    click(x, y);
  }
  // Press at (x0, y0), through the middle to (x1, y1), release.
  void drag(float x0, float y0, float x1, float y1) {
    move(x0, y0);
    press();
    move((x0 + x1) / 2, (y0 + y1) / 2);
    move(x1, y1);
    release();
    frame();
  }
  bool popup_open() const { return GImGui->OpenPopupStack.Size > 0; }

  // The canvas point over toolbar button `which` (which must be enabled: a
  // disabled item is never hovered), found by sweeping the toolbar row.
  bool find_button(selkar::tb3::Ground::button_t which, ImVec2& out) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* region = nullptr;
    for (ImGuiWindow* w : g.Windows)
      if (std::string(w->Name).find("/Ground_") != std::string::npos) region = w;
    if (region == nullptr) return false;
    const ImGuiID id = region->GetID(ground.buttons[which].label.c_str());
    for (float y = 4.0f; y < 30.0f; y += 4.0f) {
      for (float x = 4.0f; x < 160.0f; x += 4.0f) {
        move(x, y);
        if (g.HoveredId == id) {
          out = ImVec2(x, y);
          return true;
        }
      }
    }
    return false;
  }

  static constexpr std::int64_t one_second = 1'000'000'000;

  HeadlessImGui imgui{true};
  selkar::tb3::Ground ground;
  selkar::gfx::gto_t placement{40, 30, 40, 30, 700, 500, 1};
  selkar::dialogs::PresetBackend* dialogs = nullptr;
  std::int64_t now_ns = 0;
  int created = 0;
};

}  // namespace ombrix::test

#pragma once
// Headless frames of one chart page of a workspace of its own: the page over
// a region at the screen's top-left, spy charts, a spy tool, synthetic mouse,
// and the workspace calls the tools and the wheel make, recorded.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "tests/support/mock_chart.h"
#include "tests/support/popup_items.h"
#include "ui/charts/page.h"
#include "ui/charts/tools.h"
#include "ui/shell/app_window.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4.h"
#include "ui/workspace/tb4_class.h"

namespace ombrix::test {

namespace ch = selkar::tb4::ch;

// A chart that counts samples as told and records its x views.
class SpyChart : public MockChart {
 public:
  explicit SpyChart(std::uint64_t key) : MockChart(key) {
    for (auto* s : {scaler_x.get(), scaler_left.get(), scaler_right.get()}) s->set_view_range(0, 10);
  }
  std::int64_t count_samples(double, double) override { return samples; }
  void set_view_x(double a, double b) override {
    views.push_back({a, b});
    scaler_x->set_view_range(a, b);
  }
  std::int64_t samples = 1000;
  std::vector<std::pair<double, double>> views;
};

// A tool that records the page's calls in order.
class SpyTool : public ch::Tool {
 public:
  bool creates_object() override { return creates; }
  void on_left_dragged() override { note("left_dragged"); }
  void on_left_pressed() override { note("left_pressed"); }
  void on_left_released() override { note("left_released"); }
  void on_middle_dragged() override { note("middle_dragged"); }
  void on_middle_pressed() override { note("middle_pressed"); }
  void on_middle_released() override { note("middle_released"); }
  void on_right_dragged() override { note("right_dragged"); }
  void on_right_pressed() override { note("right_pressed"); }
  void on_right_released() override { note("right_released"); }
  void draw() override { ++draws; }
  void reset() override { note("reset"); }

  // Calls in order, a run of drags noted once.
  std::vector<std::string> calls;
  bool creates = false;
  int draws = 0;

 private:
  void note(const std::string& call) {
    if (call.ends_with("dragged") && !calls.empty() && calls.back() == call) return;
    calls.push_back(call);
  }
};

class PageFrames : public ::testing::Test {
 protected:
  static constexpr float page_w = 800.0f;
  static constexpr float page_h = 600.0f;

  void SetUp() override {
    selkar::undo::clear();
    selkar::undo::set_clock([this] { return now_ns += 1'000'000'000; });
    tb4.new_page("P", 1);
    saved_calls = ch::tool_workspace();
    ch::tool_workspace().zoom = [this](double a, double b, ch::Chart* on) { zooms.push_back({a, b, on}); };
    ch::zoom_axis = ch::zoom_axis_x;
    ch::current_tool = &tool;
  }
  void TearDown() override {
    ch::tool_workspace() = saved_calls;
    ch::get_tool(0);
    ch::current_tool->chart = nullptr;
    ch::current_tool->reset();
    selkar::tb4::current_chart = nullptr;
    selkar::tb4::current_page = nullptr;
    ch::hovered_object = nullptr;
    selkar::realtime_online = false;
    selkar::undo::clear();
    selkar::undo::set_clock({});
  }

  ch::Page& page() { return *tb4.pages[0]; }
  std::shared_ptr<SpyChart> add_chart(std::uint64_t key, std::uint64_t bits = 0) {
    auto chart = std::make_shared<SpyChart>(key);
    chart->flags |= bits;
    page().charts.push_back(chart);
    return chart;
  }

  selkar::gfx::gto_t region() const { return {0, 0, 0, 0, page_w, page_h, 1}; }

  // One frame: the page in a window over the whole screen, then `extra`.
  void frame(const std::function<void()>& extra = {}) {
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::Begin("host", nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus);
      ImGui::PopStyleVar();
      page().refresh(region());
      if (extra) extra();
      ImGui::End();
    });
  }
  // Two frames: a window made in a frame can be hovered from the next one.
  void at(float x, float y) {
    imgui.mouse_move(x, y);
    frame();
    frame();
  }
  void button(int b, bool down) {
    imgui.mouse_button(b, down);
    frame();
  }
  void click(float x, float y, int b = ImGuiMouseButton_Left) {
    at(x, y);
    button(b, true);
    button(b, false);
  }
  // Press at `from`, move to `to` in steps of at most 10 px, release there.
  void drag(int b, ImVec2 from, ImVec2 to) {
    at(from.x, from.y);
    button(b, true);
    const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(to.x - from.x, to.y - from.y) / 10)));
    for (int i = 1; i <= steps; ++i) at(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    button(b, false);
  }
  void wheel(float step) {
    ImGui::GetIO().MouseWheel = step;
    frame();
  }
  bool popup_open() const { return GImGui->OpenPopupStack.Size > 0; }
  popup_item_t item(const char* label, int level = 0) {
    frame();  // a popup takes its size in its second frame
    return find_popup_item(
        label, [this](ImVec2 p) { at(p.x, p.y); }, level);
  }
  // Clicks the entry of the popup `level`; false when it is not there.
  bool choose(const char* label, int level = 0) {
    const popup_item_t found = item(label, level);
    if (!found.found) return false;
    click(found.at.x, found.at.y);
    return true;
  }

  struct zoom_call_t {
    double a, b;
    ch::Chart* chart;
  };

  HeadlessImGui imgui;
  selkar::tb4::TB4 tb4;
  SpyTool tool;
  ch::workspace_calls_t saved_calls;
  std::vector<zoom_call_t> zooms;
  std::int64_t now_ns = 0;
};

}  // namespace ombrix::test

// The data workspace's window: layout targets, the animated measures, the
// panels drawn at each stage of an animation, the tree resizer and its clamp,
// replicated objects dropped once deleted, and the workspace's chords.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "tests/support/recording_painter.h"
#include "ui/charts/objects.h"
#include "ui/charts/page.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4_class.h"
#include "ui/workspace/tween.h"

namespace {

namespace tb4 = selkar::tb4;
using selkar::Platform;

constexpr int window_w = 1280;
constexpr int window_h = 800;
// The status bar below the workspace.
constexpr float status_h = 35.0f;

// ---- tween_t ---------------------------------------------------------------

struct tween_case_t {
  const char* name;
  float first_target;
  std::int64_t first_ms;
  float second_target;
  std::int64_t second_ms;
  float value;
  float start;
  bool moving;
};

class Tween : public ::testing::TestWithParam<tween_case_t> {};

TEST_P(Tween, RestartsOnlyOnANewTarget) {
  const tween_case_t& c = GetParam();
  tb4::tween_t t;
  t.set_target(c.first_target);
  t.advance(c.first_ms);
  t.set_target(c.second_target);
  t.advance(c.second_ms);
  EXPECT_FLOAT_EQ(t.value, c.value);
  EXPECT_FLOAT_EQ(t.start, c.start);
  EXPECT_EQ(t.moving(), c.moving);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tween,
    ::testing::Values(tween_case_t{"settles_at_target", 100.0f, 400, 100.0f, 0, 100.0f, 0.0f, false},
                      tween_case_t{"equal_target_keeps_running", 100.0f, 200, 100.0f, 200, 100.0f, 0.0f, false},
                      tween_case_t{"new_target_starts_from_value", 100.0f, 400, 40.0f, 0, 100.0f, 100.0f, true},
                      tween_case_t{"moving_at_350", 100.0f, 350, 100.0f, 0, 100.0f, 0.0f, true},
                      tween_case_t{"reaches_new_target", 100.0f, 400, 40.0f, 351, 40.0f, 100.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tween, MidwayBetweenStartAndTarget) {
  tb4::tween_t t;
  t.set_target(100.0f);
  t.advance(175);
  EXPECT_GT(t.value, 0.0f);
  EXPECT_LT(t.value, 100.0f);
  EXPECT_TRUE(t.moving());
}

// ---- the window ------------------------------------------------------------

class Window : public ::testing::Test {
 protected:
  // The window of `workspace`, or of a workspace of its own.
  explicit Window(tb4::TB4* workspace = nullptr) : ws_(workspace != nullptr ? *workspace : own_) {}

  void SetUp() override {
    Platform::dpi_scale = 1.0;
    Platform::width = window_w;
    Platform::height = window_h;
    selkar::metrics::update();
    ws_.build_menu_view();
    ws_.build_menu_tools();
    ws_.build_menu_output();
    ws_.new_page({}, 0);
    ws_.layout();
    imgui_.mouse_move(5.0f, 5.0f);
    settle();
  }
  void TearDown() override { ws_.close_pages(); }

  void frame(std::int64_t ms = 16, std::uint8_t shown = 1) {
    imgui_.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::Begin("App", nullptr,
                       ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
          ws_.draw(selkar::gfx::gto_t{0, 0, 0, 0, window_w, window_h - status_h, shown});
          ImGui::End();
        },
        ms);
  }
  // Past the end of every animation.
  void settle() {
    for (int i = 0; i < 4; ++i) frame(100);
  }

  ombrix::test::HeadlessImGui imgui_{true};
  tb4::TB4 own_;
  tb4::TB4& ws_;
};

struct layout_case_t {
  const char* name;
  bool tree, preview, input;
  float tree_x, tree_w, tree_h;
  float preview_x, preview_y, preview_w, preview_h;
  float input_x, input_y, input_w, input_h;
  float main_w, main_h;
};

class LayoutTargets : public Window, public ::testing::WithParamInterface<layout_case_t> {};

// W 1280, H 800 at scale 1: margins 40, ribbon 60, status 35, tree 300,
// preview 180, input 70, hidden panels 22 x 30 at their buttons.
TEST_P(LayoutTargets, FollowTheShowFlags) {
  const layout_case_t& c = GetParam();
  ws_.show_tree = c.tree;
  ws_.show_preview = c.preview;
  ws_.show_input = c.input;
  ws_.layout();
  const auto& m = ws_.measures;
  const std::vector<std::pair<const char*, std::pair<float, float>>> got = {
      {"tree_x", {m.tree_x.target, c.tree_x}},
      {"tree_width", {m.tree_width.target, c.tree_w}},
      {"tree_height", {m.tree_height.target, c.tree_h}},
      {"preview_x", {m.preview_x.target, c.preview_x}},
      {"preview_y", {m.preview_y.target, c.preview_y}},
      {"preview_width", {m.preview_width.target, c.preview_w}},
      {"preview_height", {m.preview_height.target, c.preview_h}},
      {"input_x", {m.input_x.target, c.input_x}},
      {"input_y", {m.input_y.target, c.input_y}},
      {"input_width", {m.input_width.target, c.input_w}},
      {"input_height", {m.input_height.target, c.input_h}},
      {"main_width", {m.main_width.target, c.main_w}},
      {"main_height", {m.main_height.target, c.main_h}},
  };
  for (const auto& [name, values] : got) EXPECT_EQ(values.first, values.second) << name;
  EXPECT_EQ(m.tree_y.target, 60.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, LayoutTargets,
    ::testing::Values(
        layout_case_t{"all_shown", true, true, true, 940, 300, 525, 940, 585, 300, 180, 40, 695, 900, 70, 900, 635},
        layout_case_t{"no_preview", true, false, true, 940, 300, 705, 1249, 735, 22, 30, 40, 695, 900, 70, 900, 635},
        layout_case_t{"no_tree", false, true, true, 1249, 22, 30, 1249, 735, 22, 30, 40, 695, 1200, 70, 1200, 635},
        layout_case_t{"no_input", true, true, false, 940, 300, 525, 940, 585, 300, 180, 9, 735, 22, 30, 900, 705},
        layout_case_t{"nothing", false, false, false, 1249, 22, 30, 1249, 735, 22, 30, 9, 735, 22, 30, 1200, 705}),
    [](const auto& info) { return std::string(info.param.name); });

// Left bar, right bar, tree, then the centre: input, preview, page.
TEST_F(Window, PanelsInTheirOrder) {
  frame();
  std::vector<std::string> names = {"Tree", "Input", "Preview", "Page", "Cronos"};
  int previous = -1;
  for (const auto& name : names) {
    const ImGuiWindow* window = ombrix::test::active_child(name);
    ASSERT_NE(window, nullptr) << name;
    EXPECT_GT(window->BeginOrderWithinContext, previous) << name;
    previous = window->BeginOrderWithinContext;
  }
}

// A panel is drawn while its width is above 22, so a hidden one goes once its
// animation has shrunk it into its button; hiding the tree takes the preview
// along and disables Show Preview.
TEST_F(Window, HiddenPanelsGoAtTheEndOfTheirAnimation) {
  ws_.on_show_tree(false);
  ws_.on_show_input(false);
  frame(100);
  EXPECT_NE(ombrix::test::active_child("Tree"), nullptr);
  EXPECT_NE(ombrix::test::active_child("Preview"), nullptr);
  EXPECT_NE(ombrix::test::active_child("Input"), nullptr);
  settle();
  EXPECT_EQ(ombrix::test::active_child("Tree"), nullptr);
  EXPECT_EQ(ombrix::test::active_child("Preview"), nullptr);
  EXPECT_EQ(ombrix::test::active_child("Input"), nullptr);
  EXPECT_FALSE(ws_.show_preview_button.enabled);
  EXPECT_EQ(ws_.regions.main.width, window_w - 2 * 40.0f);
  EXPECT_EQ(ws_.regions.main.height, window_h - status_h - 60.0f);
  ws_.on_show_tree(true);
  settle();
  EXPECT_NE(ombrix::test::active_child("Tree"), nullptr);
  EXPECT_NE(ombrix::test::active_child("Preview"), nullptr);
  EXPECT_TRUE(ws_.show_preview_button.enabled);
  EXPECT_EQ(ws_.regions.preview.x, 940.0f);
}

struct drag_case_t {
  const char* name;
  float to_x;
  float tree_width;
};

class Resizer : public Window, public ::testing::WithParamInterface<drag_case_t> {};

// The left edge of the tree follows the pointer; the width stays between 180
// for the tree and what leaves the centre 180.
TEST_P(Resizer, FollowsThePointerWithinTheClamp) {
  const drag_case_t& c = GetParam();
  const auto& tree = ws_.regions.tree;
  imgui_.mouse_move(tree.screen_x + 4.0f, tree.screen_y + 100.0f);
  frame();
  imgui_.mouse_button(0, true);
  frame();
  imgui_.mouse_move(c.to_x, tree.screen_y + 100.0f);
  frame();
  frame();
  imgui_.mouse_button(0, false);
  frame();
  EXPECT_EQ(ws_.tree_width, c.tree_width);
  EXPECT_EQ(ws_.measures.tree_width.value, c.tree_width);
  EXPECT_EQ(ws_.regions.tree.x, window_w - 40.0f - c.tree_width);
  EXPECT_EQ(ws_.regions.preview.width, c.tree_width);
  EXPECT_EQ(ws_.regions.main.width, window_w - 80.0f - c.tree_width);
  EXPECT_EQ(ws_.measures.input_width.value, window_w - 80.0f - c.tree_width);
  EXPECT_GE(ws_.regions.main.width, 180.0f);
  // Later layouts keep the dragged width.
  ws_.layout();
  settle();
  EXPECT_EQ(ws_.measures.tree_width.value, c.tree_width);
}

INSTANTIATE_TEST_SUITE_P(Drags, Resizer,
                         ::testing::Values(drag_case_t{"wider", 700.0f, 540.0f},
                                           drag_case_t{"narrower", 1000.0f, 240.0f},
                                           drag_case_t{"past_left_edge", -50.0f, 1020.0f},
                                           drag_case_t{"past_right_edge", 1300.0f, 180.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page's Close (its button's right-click menu) deletes that page by key,
// even when an earlier page carries the name the close path passes.
TEST_F(Window, ClosedPageGoesByItsKey) {
  ws_.close_pages();
  ws_.new_page(tb4::page_by_key_only, 0x11);
  ws_.new_page("Second", 0x22);
  frame();
  // The left bar: Editor and Output, then one 22-pixel button per page.
  const float step = 22.0f + ImGui::GetStyle().ItemSpacing.y;
  imgui_.mouse_move(20.0f, 60.0f + 3 * step + 11.0f);
  frame();
  imgui_.mouse_button(1, true);
  frame();
  imgui_.mouse_button(1, false);
  frame();
  const ImGuiWindow* popup = nullptr;
  for (ImGuiWindow* window : GImGui->Windows)
    if ((window->Flags & ImGuiWindowFlags_Popup) != 0 && window->Active) popup = window;
  ASSERT_NE(popup, nullptr);
  const float row = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
  imgui_.mouse_move(popup->Pos.x + 20.0f, popup->Pos.y + popup->WindowPadding.y + 1.5f * row);
  frame();
  imgui_.mouse_button(0, true);
  frame();
  imgui_.mouse_button(0, false);
  frame();
  frame();
  ASSERT_EQ(ws_.pages.size(), 1u);
  EXPECT_EQ(ws_.pages[0]->key, 0x11u);
  EXPECT_EQ(ws_.view, tb4::view_console);
}

struct deleted_case_t {
  const char* name;
  std::uint8_t shown;
  std::size_t left;
};

class DeletedObjects : public Window, public ::testing::WithParamInterface<deleted_case_t> {};

TEST_P(DeletedObjects, DroppedWhileTheRegionIsShown) {
  for (auto* list : {&ws_.flags, &ws_.marks}) {
    for (int i = 0; i < 3; ++i) list->push_back(selkar::tb4::ch::make_obj2d());
    (*list)[1]->deleted = 1;
  }
  const auto kept = ws_.flags[2];
  frame(16, GetParam().shown);
  EXPECT_EQ(ws_.flags.size(), GetParam().left);
  EXPECT_EQ(ws_.marks.size(), GetParam().left);
  EXPECT_EQ(ws_.flags.back(), kept);
}

INSTANTIATE_TEST_SUITE_P(Regions, DeletedObjects,
                         ::testing::Values(deleted_case_t{"shown", 1, 2}, deleted_case_t{"hidden", 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, CtrlFOpensTheFilterRowWithoutTogglingItsButton) {
  imgui_.modifiers(true, false, false);
  imgui_.key(GLFW_KEY_F, true);
  frame();
  imgui_.key(GLFW_KEY_F, false);
  imgui_.modifiers(false, false, false);
  frame();
  EXPECT_EQ(ws_.tree.filter_height.to, 52.0f);
  EXPECT_TRUE(ws_.tree.focus_request || ws_.tree.filter_height.current > 26.0f);
  EXPECT_FALSE(ws_.tree.filter_button.selected);
}

// With rows the Filter button is on screen: its own chord toggles it, and the
// key acts once.
TEST_F(Window, CtrlFWithRowsTogglesTheFilterButtonOnce) {
  ws_.tree.root.add("a", "a", "a", "a", "TimeSeries", 0xE1);
  frame();
  imgui_.modifiers(true, false, false);
  imgui_.key(GLFW_KEY_F, true);
  frame();
  imgui_.key(GLFW_KEY_F, false);
  imgui_.modifiers(false, false, false);
  settle();
  EXPECT_EQ(ws_.tree.filter_height.to, 52.0f);
  EXPECT_EQ(ws_.tree.filter_height.current, 52.0f);
  EXPECT_TRUE(ws_.tree.filter_button.selected);
}

TEST_F(Window, ShiftTabGoesToTheNextBookmark) {
  ws_.cronos.on_bookmark_create(1.0, 2.0);
  ws_.cronos.on_bookmark_create(3.0, 4.0);
  ws_.cronos.bookmark_index = 0;
  imgui_.modifiers(false, true, false);
  imgui_.key(GLFW_KEY_TAB, true);
  frame();
  imgui_.key(GLFW_KEY_TAB, false);
  imgui_.modifiers(false, false, false);
  frame();
  EXPECT_EQ(ws_.cronos.bookmark_index, 1u);
}

// A series of `n` samples at x = 0, 1, ..., n - 1 (y = x).
std::shared_ptr<selkar::tb4::ch::dco_t> ramp(std::size_t n, const char* name) {
  auto series = std::make_shared<selkar::tb4::ch::dco_t>();
  std::vector<double> values(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(i);
  series->x.assign(n, values.data());
  series->y.assign(n, values.data());
  series->name = name;
  return series;
}

// The window of the workspace the ribbon acts on (the process-wide one).
class WholeWindow : public Window {
 protected:
  WholeWindow() : Window(&tb4::workspace) {}
  void TearDown() override {
    Window::TearDown();
    ws_.cronos.limits_min = tb4::Cronos::no_min;
    ws_.cronos.limits_max = tb4::Cronos::no_max;
    ws_.cronos.view_min = -1e50;
    ws_.cronos.view_max = 1e50;
    selkar::undo::set_clock({});
    selkar::undo::clear();
  }
  void chord(int glfw_key) {
    imgui_.modifiers(true, false, false);
    imgui_.key(glfw_key, true);
    frame();
    imgui_.key(glfw_key, false);
    imgui_.modifiers(false, false, false);
    frame();
  }
};

// Keys a focused text field uses stay in it: typing in the Python input box
// and pressing Ctrl+Z edits the text and leaves the zoomed view alone; the
// same Ctrl+Z outside the field undoes the zoom, and the workspace's other
// chords (Ctrl+F) still act from the field.
TEST_F(WholeWindow, CtrlZInTheInputBoxUndoesOnlyTheText) {
  tb4::TB4& ws = ws_;
  // Steps a second apart, so that each is an undo step of its own.
  std::int64_t now_ns = 1'000'000'000'000;
  selkar::undo::clear();
  selkar::undo::set_clock([&now_ns] { return now_ns += 1'000'000'000; });
  auto chart = ws.pages.front()->create_chart(0x73, selkar::tb4::ch::type_line);
  ws.pages.front()->on_plot(chart, ramp(61, "altitude"));
  ASSERT_EQ(ws.cronos.view_max, 60.0);
  ws.zoom_incr();
  const double once_min = ws.cronos.view_min;
  ws.zoom_incr();
  const double zoomed_min = ws.cronos.view_min;
  const double zoomed_max = ws.cronos.view_max;
  ASSERT_GT(zoomed_min, once_min);
  ASSERT_EQ(selkar::undo::size(), 3u);
  frame();
  const ImGuiWindow* input = ombrix::test::active_child("Input");
  ASSERT_NE(input, nullptr);
  const float y = input->DC.CursorMaxPos.y - 0.5f * (selkar::metrics::font_large + 2 * selkar::metrics::gap);
  imgui_.mouse_move(input->Pos.x + 0.5f * input->Size.x, y);
  frame();
  imgui_.mouse_button(0, true);
  frame();
  imgui_.mouse_button(0, false);
  frame();
  ASSERT_EQ(Platform::focused_field, static_cast<void*>(&ws.input));
  for (const char c : std::string("abc")) {
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    frame();
  }
  ASSERT_EQ(ws.input.line.text, "abc");
  chord(GLFW_KEY_Z);
  EXPECT_NE(ws.input.line.text, "abc") << "the text is undone";
  EXPECT_EQ(ws.cronos.view_min, zoomed_min) << "the chart's zoom is not";
  EXPECT_EQ(ws.cronos.view_max, zoomed_max);
  EXPECT_EQ(selkar::undo::size(), 3u);
  chord(GLFW_KEY_F);
  EXPECT_EQ(ws.tree.filter_height.to, 52.0f) << "Ctrl+F still acts from the field";
  // Outside any field Ctrl+Z is the page's undo.
  imgui_.key(GLFW_KEY_ESCAPE, true);
  frame();
  imgui_.key(GLFW_KEY_ESCAPE, false);
  frame();
  frame();
  chord(GLFW_KEY_Z);
  EXPECT_EQ(ws.cronos.view_min, once_min);
  EXPECT_EQ(selkar::undo::size(), 2u);
}

// The preview chart shows one series and no legend.
TEST_F(Window, ThePreviewHasNoLegend) {
  auto& preview = ws_.preview();
  EXPECT_EQ(preview.flags & selkar::tb4::ch::flag_legend_shown, 0u);
  preview.add_series(ramp(11, "legend_probe"));
  preview.scaler_x->set_view_range(0.0, 10.0);
  selkar::tb4::ch::find_visible_range(preview.series, 0.0, 10.0);
  preview.calc_range_y();
  ombrix::test::RecordingPainter painter(300.0, 180.0);
  preview.draw(painter);
  for (const auto& call : painter.of("text")) EXPECT_EQ(call.text.find("legend_probe"), std::string::npos) << call.text;
  preview.remove_series_at(0);
}

struct view_case_t {
  const char* name;
  std::uint64_t view;
  const char* child;
};

class CentreView : public Window, public ::testing::WithParamInterface<view_case_t> {};

TEST_P(CentreView, ShowsTheViewsPanel) {
  ws_.view = GetParam().view;
  frame();
  for (const char* child : {"Editor", "Output", "Page"}) {
    EXPECT_EQ(ombrix::test::active_child(child) != nullptr, std::string(child) == GetParam().child) << child;
  }
}

INSTANTIATE_TEST_SUITE_P(Views, CentreView,
                         ::testing::Values(view_case_t{"editor", 0, "Editor"}, view_case_t{"console", 1, "Output"},
                                           view_case_t{"page", 2, "Page"}, view_case_t{"gone_page", 7, "none"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the input field under every centre view --------------------------------

struct input_click_case_t {
  const char* name;
  double scale;
  std::uint64_t view;
};

class InputClick : public Window, public ::testing::WithParamInterface<input_click_case_t> {
 protected:
  void TearDown() override {
    Window::TearDown();
    Platform::dpi_scale = 1.0;
    selkar::metrics::update();
  }
};

// The centre view ends where the input panel begins: a click on the field
// (the panel's last row) makes it the focused field, whatever view is shown.
TEST_P(InputClick, ReachesTheFieldNotTheView) {
  const input_click_case_t& c = GetParam();
  Platform::dpi_scale = c.scale;
  selkar::metrics::update();
  ws_.pages.front()->create_chart(0x71, 6);
  ws_.pages.front()->create_chart(0x72, 6);
  ws_.layout();
  ws_.view = c.view;
  settle();
  const ImGuiWindow* input = ombrix::test::active_child("Input");
  ASSERT_NE(input, nullptr);
  const auto& main = ws_.regions.main;
  EXPECT_LE(main.screen_y + main.height, input->Pos.y) << "the centre view reaches into the input panel";
  for (const char* view : {"Page", "Editor", "Output"}) {
    if (const ImGuiWindow* shown = ombrix::test::active_child(view))
      EXPECT_LE(shown->Pos.y + shown->Size.y, input->Pos.y) << view;
  }
  // The field is the panel's last item: its middle is half a frame (large
  // font, frame padding of one gap) above the lowest point the panel reached.
  const float x = input->Pos.x + 0.5f * input->Size.x;
  const float y = input->DC.CursorMaxPos.y - 0.5f * (selkar::metrics::font_large + 2 * selkar::metrics::gap);
  ASSERT_GT(y, input->Pos.y);
  imgui_.mouse_move(x, y);
  frame();
  const ImGuiWindow* hovered = GImGui->HoveredWindow;
  ASSERT_NE(hovered, nullptr);
  EXPECT_EQ(hovered, input) << hovered->Name;
  imgui_.mouse_button(0, true);
  frame();
  imgui_.mouse_button(0, false);
  frame();
  EXPECT_EQ(Platform::focused_field, static_cast<void*>(&ws_.input));
}

INSTANTIATE_TEST_SUITE_P(Views, InputClick,
                         ::testing::Values(input_click_case_t{"page_96", 1.0, 2}, input_click_case_t{"page_144", 1.5, 2},
                                           input_click_case_t{"page_192", 2.0, 2},
                                           input_click_case_t{"console_144", 1.5, 1},
                                           input_click_case_t{"editor_144", 1.5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

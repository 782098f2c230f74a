// The tree panel on headless frames: what it draws at which width and filter
// height, how rows look, and what clicks, double clicks, drags and dropped
// files do.
#include "ui/workspace/tree_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/console_spy.h"
#include "tests/support/imgui_headless.h"
#include "tests/ui/workspace/tree/tree_host.h"
#include "ui/charts/page.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/status.h"
#include "ui/workspace/tb4_class.h"
#include "ui/workspace/tree.h"

namespace {

namespace tb4 = selkar::tb4;
using ombrix::test::FakeObject;
using selkar::Platform;

// panel_width is the default width that frame passes to refresh, and jobs_bound caps how long
// jobs_done waits.
constexpr float panel_width = 300.0f;
constexpr float panel_height = 500.0f;
constexpr auto jobs_bound = std::chrono::seconds(10);

// The largest alpha of any vertex the window drew.
int max_vertex_alpha(const ImGuiWindow& window) {
  // Each vertex colour is a packed ImU32, so the alpha byte is shifted down by IM_COL32_A_SHIFT
  // and masked to 0..255. For example, an alpha of 0.4 draws as about 102.
  int alpha = 0;
  for (const ImDrawVert& v : window.DrawList->VtxBuffer)
    alpha = std::max(alpha, static_cast<int>((v.col >> IM_COL32_A_SHIFT) & 0xFF));
  return alpha;
}

bool jobs_done() {
  const auto until = std::chrono::steady_clock::now() + jobs_bound;
  while (selkar::Status::running_jobs.load() > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class TreePanel : public ombrix::test::TreeHostTest<ombrix::test::FakeHost> {
 protected:
  // A DPI scale of 1 keeps the metrics unscaled. The statics are reset because earlier tests may
  // have left an anchor or a countdown. The pointer starts at (1200, 790), outside the 300 by 500
  // panel, so no row begins hovered.
  void SetUp() override {
    TreeHostTest::SetUp();
    Platform::dpi_scale = 1.0;
    selkar::metrics::update();
    tb4::Node::anchor = {};
    tb4::Node::menu_active = false;
    tb4::Node::deselect_countdown = -1;
    Platform::dropped.clear();
    imgui_.mouse_move(1200.0f, 790.0f);
  }
  // Jobs are waited for first, so none is still running when the pages are closed and the host
  // fixture is torn down.
  void TearDown() override {
    EXPECT_TRUE(jobs_done());
    Platform::dropped.clear();
    tb4::workspace.close_pages();
    TreeHostTest::TearDown();
  }

  // The host window spans the whole display and the tree draws into a region of the given width
  // and panel_height. ms is the frame's time step, which the animations and the double-click
  // timing read.
  void frame(float width = panel_width, std::int64_t ms = 16) {
    imgui_.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::Begin("Host", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
          tree_.refresh(selkar::gfx::gto_t{0, 0, 0, 0, width, panel_height, 1});
          ImGui::End();
        },
        ms);
  }
  // The pointer over row `index` of the top-level rows (all leaves).
  void point_at_row(int index) {
    // The first frame lays out the "Nodes" child, and its position is read from that frame. The
    // pointer then goes to the middle of the row. With a 13-pixel font and a spacing of 4, rows
    // are 17 high, so index 2 lands 42.5 below the top of Nodes.
    frame();
    const ImGuiWindow* nodes = ombrix::test::active_child("Nodes");
    ASSERT_NE(nodes, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    // An unframed tree node is as high as its text.
    const float row = ImGui::GetFontSize() + style.ItemSpacing.y;
    imgui_.mouse_move(nodes->Pos.x + 40.0f, nodes->Pos.y + (static_cast<float>(index) + 0.5f) * row);
    frame();
  }
  // Press and release go on separate frames so ImGui sees a click. The modifiers are cleared
  // afterwards so shift does not carry into later frames.
  void click(bool shift = false) {
    imgui_.modifiers(false, shift, false);
    imgui_.mouse_button(0, true);
    frame();
    imgui_.mouse_button(0, false);
    frame();
    imgui_.modifiers(false, false, false);
  }

  ombrix::test::HeadlessImGui imgui_{true};
  tb4::Tree tree_;
};

// ---- what is drawn -------------------------------------------------------

struct width_case_t {
  const char* name;
  float width;
  bool rows;
};

class PanelWidth : public TreePanel, public ::testing::WithParamInterface<width_case_t> {};

// The "Tree" child is always begun. The rows and the filter appear only when the width is strictly
// above 150, as the at_150 and above_150 cases fix.
TEST_P(PanelWidth, NothingAtOrBelow150) {
  tree_.root.add("a", "a", "a", "a", "TimeSeries", 0xE1);
  frame(GetParam().width);
  EXPECT_EQ(ombrix::test::active_child("Tree") != nullptr, true);
  EXPECT_EQ(ombrix::test::active_child("Nodes") != nullptr, GetParam().rows);
  EXPECT_EQ(ombrix::test::active_child("Filter") != nullptr, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Widths, PanelWidth,
                         ::testing::Values(width_case_t{"narrow", 100.0f, false}, width_case_t{"at_150", 150.0f, false},
                                           width_case_t{"above_150", 151.0f, true}, width_case_t{"wide", 300.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct filter_row_case_t {
  const char* name;
  float height;
  bool drawn;
};

class FilterRow : public TreePanel, public ::testing::WithParamInterface<filter_row_case_t> {};

// The field takes a pending focus request only when its row is drawn.
TEST_P(FilterRow, DrawnOnlyAbove26) {
  // The row's height is held at the case value. A pending focus request is consumed only by a
  // drawn field, so the flag still being set means the row was not drawn.
  tree_.filter_height = {GetParam().height, GetParam().height, GetParam().height, 1000};
  tree_.focus_request = true;
  frame();
  EXPECT_EQ(tree_.focus_request, !GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Heights, FilterRow,
                         ::testing::Values(filter_row_case_t{"closed", 0.0f, false},
                                           filter_row_case_t{"at_26", 26.0f, false},
                                           filter_row_case_t{"above_26", 27.0f, true},
                                           filter_row_case_t{"open", 52.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreePanel, FilterButtonAnimatesTheRowOpenIn300ms) {
  tree_.root.add("a", "a", "a", "a", "TimeSeries", 0xE1);
  // on_filter sets the target height to 52. A 150 ms frame leaves it partway, and another 200 ms
  // (350 ms in all, past 300) lands it exactly on 52.
  tree_.on_filter();
  EXPECT_EQ(tree_.filter_height.to, 52.0f);
  frame(panel_width, 150);
  EXPECT_GT(tree_.filter_height.current, 0.0f);
  EXPECT_LT(tree_.filter_height.current, 52.0f);
  frame(panel_width, 200);
  EXPECT_EQ(tree_.filter_height.current, 52.0f);
}

struct alpha_case_t {
  const char* name;
  std::int32_t flags;
  float alpha;
};

class RowAlpha : public TreePanel, public ::testing::WithParamInterface<alpha_case_t> {};

// A row shown only as context for a match draws at 40%.
TEST_P(RowAlpha, ContextRowsAreFaint) {
  // row_alpha is checked both directly and in the drawn vertices, to within one step of 255 times
  // the alpha. For example, 0.4 gives 102.
  EXPECT_EQ(tb4::row_alpha(GetParam().flags), GetParam().alpha);
  tree_.root.add("a", "a", "a", "a", "TimeSeries", GetParam().flags);
  frame();
  const ImGuiWindow* nodes = ombrix::test::active_child("Nodes");
  ASSERT_NE(nodes, nullptr);
  EXPECT_NEAR(max_vertex_alpha(*nodes), 255.0f * GetParam().alpha, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Flags, RowAlpha,
                         ::testing::Values(alpha_case_t{"matches", 0xE1, 1.0f}, alpha_case_t{"context", 0xB1, 0.4f},
                                           alpha_case_t{"no_filter_bits", 0x81, 0.4f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreePanel, ClassColoursBinaryBeforeConstant) {
  // Flags 0xE1 give no class colour. The binary colour has fixed red and blue components. The
  // constant colour takes ResizeGrip's alpha times the row alpha, read after a frame has run.
  EXPECT_FALSE(tb4::row_colour(0xE1, 1.0f).has_value());
  const auto binary = tb4::row_colour(0xE6, 1.0f);
  ASSERT_TRUE(binary.has_value());
  EXPECT_FLOAT_EQ(binary->x, 0.21f);
  EXPECT_FLOAT_EQ(binary->z, 0.96f);
  frame();
  const auto constant = tb4::row_colour(0xE4, 0.4f);
  ASSERT_TRUE(constant.has_value());
  EXPECT_FLOAT_EQ(constant->w, ImGui::GetStyle().Colors[ImGuiCol_ResizeGrip].w * 0.4f);
}

// ---- clicks and drags ----------------------------------------------------

TEST_F(TreePanel, ClickSelectsShiftClickAddsEmptyClickClears) {
  // Row 0 is clicked and row 2 is shift-clicked, so rows 0 and 2 are selected and row 1 is not. A
  // click near the bottom of the panel, below every row, then clears them all.
  for (const char* name : {"a", "b", "c"}) tree_.root.add(name, name, name, name, "Array", 0xE1);
  point_at_row(0);
  click();
  point_at_row(2);
  click(true);
  EXPECT_TRUE(tree_.root.children[0].selected);
  EXPECT_FALSE(tree_.root.children[1].selected);
  EXPECT_TRUE(tree_.root.children[2].selected);
  imgui_.mouse_move(150.0f, panel_height - 20.0f);
  frame();
  click();
  for (const auto& row : tree_.root.children) EXPECT_FALSE(row.selected) << row.name;
}

TEST_F(TreePanel, DragCarriesTheNameWithItsZero) {
  for (const char* name : {"flight.alt", "flight.speed"}) tree_.root.add(name, name, name, name, "TimeSeries", 0xE1);
  point_at_row(1);
  // The drag starts with a press on row 1 and a 40-pixel move while the button is held. The
  // payload is read in the frame after that.
  imgui_.mouse_button(0, true);
  frame();
  const ImVec2 at = ImGui::GetIO().MousePos;
  imgui_.mouse_move(at.x + 40.0f, at.y + 40.0f);
  frame();
  const std::string want = tree_.root.children[1].name;
  bool seen = false;
  imgui_.frame([&] {
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    ASSERT_NE(payload, nullptr);
    EXPECT_TRUE(payload->IsDataType(tb4::node_payload));
    // The payload carries the name and its terminating zero, which is why its size is the length
    // plus one.
    ASSERT_EQ(payload->DataSize, static_cast<int>(want.size() + 1));
    const char* data = static_cast<const char*>(payload->Data);
    EXPECT_EQ(data[want.size()], '\0');
    EXPECT_EQ(std::string(data), want);
    seen = true;
  });
  EXPECT_TRUE(seen);
  EXPECT_TRUE(tree_.root.children[1].selected);
  // menu_active stays set while the drag lasts. It is cleared within two frames after the release.
  EXPECT_TRUE(tb4::Node::menu_active);
  imgui_.mouse_button(0, false);
  frame();
  frame();
  EXPECT_FALSE(tb4::Node::menu_active);
}

// The second click of a double click plots the selection on a new line chart
// (the series themselves come from the interpreter, which the window test
// drives).
TEST_F(TreePanel, DoubleClickMakesALineChart) {
  // The first click only selects the row and opens no page. The second press sets
  // deselect_countdown to 2, and its release adds one page holding one "plot" chart.
  tree_.root.add("flight.speed", "speed", "flight.speed", "speed", "TimeSeries", 0xE1);
  tb4::workspace.close_pages();
  point_at_row(0);
  click();
  EXPECT_TRUE(tree_.root.children[0].selected);
  EXPECT_TRUE(tb4::workspace.pages.empty());
  imgui_.mouse_button(0, true);
  frame();
  EXPECT_EQ(tb4::Node::deselect_countdown, 2);
  imgui_.mouse_button(0, false);
  frame();
  ASSERT_EQ(tb4::workspace.pages.size(), 1u);
  const auto& charts = tb4::workspace.pages[0]->charts;
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(charts[0]->kind, "plot");
  EXPECT_TRUE(tree_.root.children[0].selected);
}

struct pick_case_t {
  const char* name;
  const char* type_name;
  std::int32_t flags;
  bool previewed;
};

// Without this, gtest would print the case as raw bytes. Here the case's name is printed instead.
void PrintTo(const pick_case_t& c, std::ostream* os) { *os << c.name; }

class PickedRow : public TreePanel, public ::testing::WithParamInterface<pick_case_t> {};

// A click on a row with the preview open shows a time series there; a row of
// any other object (a numpy array, a DataFrame, a dict, anything with a
// "flags" of its own) leaves the preview alone and writes nothing.
TEST_P(PickedRow, OnlyASeriesGoesToThePreview) {
  const pick_case_t& c = GetParam();
  // The object is given x and y buffers, so a series row has data the preview could load.
  auto object = host_.add("v", c.type_name);
  object->x = FakeObject::buffer({0.0, 1.0, 2.0});
  object->y = FakeObject::buffer({5.0, 6.0, 7.0});
  tree_.root.add("v", "v", "v", "v", c.type_name, c.flags);
  tb4::workspace.close_pages();
  ombrix::test::ConsoleSpy console;
  point_at_row(0);
  click();
  EXPECT_TRUE(tree_.root.children[0].selected);
  // The load waits until a second click could no longer make a double click.
  EXPECT_TRUE(tb4::workspace.preview().series.empty());
  // The frame's time step is just over the double-click time in milliseconds. For example, 0.30 s
  // gives 301 ms, after which the deferred load runs or is skipped.
  frame(panel_width, static_cast<std::int64_t>(1000 * ImGui::GetIO().MouseDoubleClickTime) + 1);
  EXPECT_EQ(tb4::workspace.preview().series.size(), c.previewed ? 1u : 0u);
  // The streamed front() is evaluated only when the list is non-empty and the expectation fails.
  EXPECT_TRUE(console.lines.empty()) << console.lines.front();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PickedRow,
                         ::testing::Values(pick_case_t{"series", "TimeSeries", 0xE1, true},
                                           pick_case_t{"numpy_array", "ndarray", 0x61, false},
                                           pick_case_t{"dataframe", "DataFrame", 0x61, false},
                                           pick_case_t{"dict", "dict", 0x61, false},
                                           pick_case_t{"own_flags", "Holder", 0xE1, false},
                                           pick_case_t{"series_not_loadable", "TimeSeries", 0x61, false},
                                           pick_case_t{"group_of_series", "TimeSeries", 0xE9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- dropped files -------------------------------------------------------

struct drop_case_t {
  const char* name;
  std::uint64_t containers;
  bool over_panel;
  int runs;
  bool reset;
  // When this is non-zero, the drop position is set explicitly to a point over the panel or to the
  // far corner, and the pointer no longer decides.
  int dropped_at = 0;  // 0 not known (the pointer decides), 1 over the panel, 2 elsewhere
};

class DroppedFiles : public TreePanel, public ::testing::WithParamInterface<drop_case_t> {};

// Paths go unchanged (a backslash is a name character); the time view is reset
// after each when no container was loaded.
TEST_P(DroppedFiles, OpenAsDataWhenOverThePanel) {
  const drop_case_t& c = GetParam();
  // view_min is set to 5 as a marker: if it is still 5 at the end, no reset happened.
  tree_.containers = c.containers;
  tb4::workspace.cronos.view_min = 5.0;
  if (c.over_panel) imgui_.mouse_move(100.0f, 300.0f);
  frame();
  // The first path contains a backslash, so the run text shows whether it was kept as part of the
  // name.
  Platform::dropped = {"/data/run\\1.csv", "/data/second.csv"};
  if (c.dropped_at != 0) {
    Platform::drop_x = c.dropped_at == 1 ? 100.0 : 1200.0;
    Platform::drop_y = c.dropped_at == 1 ? 300.0 : 790.0;
  }
  frame();
  // The drop position is put back to NaN, meaning not known, so later frames and tests fall back
  // to the pointer.
  Platform::drop_x = Platform::drop_y = std::nan("");
  ASSERT_TRUE(host_.wait_for_runs(c.runs));
  ASSERT_TRUE(jobs_done());
  const auto runs = host_.runs();
  ASSERT_EQ(static_cast<int>(runs.size()), c.runs);
  if (c.runs > 0) {
    // Two job threads: the runs may come in either order.
    const auto first =
        std::find_if(runs.begin(), runs.end(), [](const auto& run) { return run.text.rfind("run_1 = ", 0) == 0; });
    ASSERT_NE(first, runs.end()) << runs[0].text;
    // The literal is the path's single backslash written twice, so the run must carry it escaped
    // within the text it runs.
    EXPECT_NE(first->text.find("run\\\\1.csv"), std::string::npos) << first->text;
    // Dropped files are consumed when they are opened, and stay in the list when the drop is
    // ignored.
    EXPECT_TRUE(Platform::dropped.empty());
  } else {
    EXPECT_EQ(Platform::dropped.size(), 2u);
  }
  EXPECT_EQ(tb4::workspace.cronos.view_min == 5.0, !c.reset);
}

// Two runs means one per dropped file. The reset happens only in the cases with no container
// loaded.
INSTANTIATE_TEST_SUITE_P(Cases, DroppedFiles,
                         ::testing::Values(drop_case_t{"empty_workspace", 0, true, 2, true},
                                           drop_case_t{"container_loaded", 1, true, 2, false},
                                           drop_case_t{"pointer_elsewhere", 0, false, 0, false},
                                           // Where it was dropped decides, not where the pointer went since.
                                           drop_case_t{"dropped_over_pointer_gone", 0, false, 2, true, 1},
                                           drop_case_t{"dropped_elsewhere_pointer_over", 0, true, 0, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

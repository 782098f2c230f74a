// A page on headless frames: the cell grid under the pointer, help lines,
// drops from the data tree, the mouse routed to the tool, data tips and the
// wheel.
#include <GLFW/glfw3.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>

#include "tests/support/console_spy.h"
#include "tests/support/fake_host.h"
#include "tests/ui/charts/page_frames.h"
#include "ui/charts/series.h"
#include "base/services/ilc.h"
#include "ui/shell/python.h"
#include "ui/shell/redraw.h"
#include "ui/shell/status.h"
#include "ui/workspace/tree_node.h"

namespace ch = selkar::tb4::ch;
namespace undo = selkar::undo;
using ombrix::test::FakeHost;
using ombrix::test::FakeObject;
using ombrix::test::PageFrames;

namespace {

// ---- the grid -------------------------------------------------------------

struct grid_case_t {
  const char* name;
  double columns;
  int charts;
  float x, y;
  // nullopt when no chart is expected; then current_chart must be null.
  std::optional<int> chart;  // the chart under the pointer
};

void PrintTo(const grid_case_t& c, std::ostream* os) { *os << c.name; }

class Grid : public PageFrames, public ::testing::WithParamInterface<grid_case_t> {};

// 800 x 600: two columns give 400 px cells; 7 charts in 3 columns give 3
// rows of 200 px.
TEST_P(Grid, ThePointerPicksTheChartOfItsCell) {
  const grid_case_t& c = GetParam();
  // columns is a double on the page; each case sets it before any chart is added.
  page().columns = c.columns;
  std::vector<std::shared_ptr<ombrix::test::SpyChart>> charts;
  // Keys start at 100, so the vector index matches the expected chart number.
  for (int i = 0; i < c.charts; ++i) charts.push_back(add_chart(100 + i));
  at(c.x, c.y);
  if (c.chart) {
    ASSERT_EQ(selkar::tb4::current_chart, charts[static_cast<std::size_t>(*c.chart)].get());
    EXPECT_EQ(selkar::tb4::current_page, &page());
  } else {
    EXPECT_EQ(selkar::tb4::current_chart, nullptr);
  }
}

// Second row is y=310 with two rows of 300 px. For seven charts in three columns, y=450 is row 2:
// x=20 is index 6, and x=300 is index 7, which has no chart. x=900 lies past the 800 px page.
INSTANTIATE_TEST_SUITE_P(Page, Grid,
                         ::testing::Values(grid_case_t{"first", 2, 4, 10, 10, 0},
                                           grid_case_t{"second_column", 2, 4, 410, 10, 1},
                                           grid_case_t{"second_row", 2, 4, 10, 310, 2},
                                           grid_case_t{"last", 2, 4, 790, 580, 3},
                                           grid_case_t{"seventh_starts_row_three", 3, 7, 20, 450, 6},
                                           grid_case_t{"empty_cell_of_row_three", 3, 7, 300, 450, std::nullopt},
                                           grid_case_t{"outside_the_page", 2, 4, 900, 100, std::nullopt},
                                           grid_case_t{"no_charts", 2, 0, 10, 10, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The page's child window is found under "host" by name. It must have no child windows of its own
// and no vertices in its draw list.
TEST_F(PageFrames, AnEmptyPageDrawsNoCell) {
  at(100, 100);
  const ImGuiWindow* host = ImGui::FindWindowByName("host");
  ASSERT_NE(host, nullptr);
  ImGuiWindow* page_window = nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->ParentWindow == host && std::string_view(w->Name).find("Page") != std::string_view::npos) page_window = w;
  ASSERT_NE(page_window, nullptr);
  for (ImGuiWindow* w : GImGui->Windows) EXPECT_NE(w->ParentWindow, page_window) << w->Name;
  EXPECT_EQ(page_window->DrawList->VtxBuffer.Size, 0);
}

// A factor of 2 gives two 600 px rows in a 600 px region, so y=570 still lies in the first chart's
// cell.
TEST_F(PageFrames, HeightFactorMakesTheWindowScroll) {
  page().height_factor = 2.0;
  auto a = add_chart(1);
  auto b = add_chart(2);
  // Two rows of 600 px: the second chart's cell starts below the region.
  at(10, 570);
  EXPECT_EQ(selkar::tb4::current_chart, a.get());
}

// ---- help lines -----------------------------------------------------------

TEST_F(PageFrames, EachEntryShowsTheNextHelpLine) {
  // Overridden only for this test and reset to nullptr before the assertions.
  selkar::Status::is_main = [] { return true; };
  add_chart(1);
  ch::help_index = 8;
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    selkar::Status::clear();
    // Leaving the page and entering again counts as one new entry.
    at(900, 700);
    at(100, 100);
    shown.push_back(selkar::Status::text());
    at(120, 110);  // staying inside shows nothing new
  }
  selkar::Status::is_main = nullptr;
  selkar::Status::clear();
  EXPECT_EQ(shown, (std::vector<std::string>{std::string(ch::help_lines[8]), std::string(ch::help_lines[9]),
                                             std::string(ch::help_lines[0])}));
  // Three entries starting at 8 show 8, 9 and 0, which leaves the index at 1.
  EXPECT_EQ(ch::help_index, 1);
}

// ---- drops from the data tree ---------------------------------------------

struct drop_case_t {
  const char* name;
  std::vector<const char*> selected;
  std::size_t series_before;
  std::size_t series_after;
  bool limit_message;
};

void PrintTo(const drop_case_t& c, std::ostream* os) { *os << c.name; }

// Builds a host container "flight" with three TimeSeries children, each with x and y buffers, and
// tree rows named "flight.<name>" that mirror them. Both are installed as globals for the drop to
// read. TearDown removes them before the base teardown runs, while host and root still exist.
class Drop : public PageFrames, public ::testing::WithParamInterface<drop_case_t> {
 protected:
  void SetUp() override {
    PageFrames::SetUp();
    auto flight = host.add("flight", "Container", 1);
    for (const char* name : {"alt", "speed", "flaps"}) {
      auto s = flight->add_child(std::make_shared<FakeObject>(name, "TimeSeries", 10));
      s->x = FakeObject::buffer({0, 1, 2});
      s->y = FakeObject::buffer({5, 6, 7});
      selkar::tb4::Node* row =
          root.add(name, name, std::string("flight.") + name, "flight", "TimeSeries", selkar::tb4::flag_timeseries);
      // The full name is what PlotsTheTreesSelectedSeries matches the selection against.
      row->name = std::string("flight.") + name;
    }
    selkar::Python::host_override = &host;
    selkar::tb4::Tree::current_root = &root;
  }
  void TearDown() override {
    selkar::tb4::Tree::current_root = nullptr;
    selkar::Python::host_override = nullptr;
    PageFrames::TearDown();
  }
  // A row of a tree window at (900, 20) dragged onto (x, y).
  void drag_row_to(float x, float y) {
    // Submits a window whose button is a drag source. The payload is "NODE" with the 4 bytes of
    // "row" including its terminator.
    const auto source = [] {
      ImGui::SetNextWindowPos(ImVec2(900, 0));
      ImGui::SetNextWindowSize(ImVec2(300, 100));
      ImGui::Begin("tree", nullptr, ImGuiWindowFlags_NoSavedSettings);
      ImGui::Button("row");
      if (ImGui::BeginDragDropSource()) {
        ImGui::SetDragDropPayload("NODE", "row", 4);
        ImGui::EndDragDropSource();
      }
      ImGui::End();
    };
    // (920, 40) is over the button inside the tree window, which spans 900..1200 by 0..100.
    imgui.mouse_move(920, 40);
    frame(source);
    imgui.mouse_button(ImGuiMouseButton_Left, true);
    frame(source);
    // Twenty steps carry the pointer past the drag threshold and leave it hovering the target for
    // several frames.
    for (int i = 1; i <= 20; ++i) {
      imgui.mouse_move(920 + (x - 920) * i / 20, 40 + (y - 40) * i / 20);
      frame(source);
    }
    imgui.mouse_button(ImGuiMouseButton_Left, false);
    // Two frames after the release let the drop be delivered and then handled.
    frame(source);
    frame(source);
  }

  FakeHost host;
  selkar::tb4::Root root;
};

TEST_P(Drop, PlotsTheTreesSelectedSeries) {
  const drop_case_t& c = GetParam();
  // A row is selected only if its full name matches one of the case's short names.
  for (auto& row : root.children)
    row.selected = std::find_if(c.selected.begin(), c.selected.end(), [&](const char* s) {
                     return row.name == std::string("flight.") + s;
                   }) != c.selected.end();
  add_chart(1);
  auto target = add_chart(2);
  // Pushed directly, so the existing series leave no undo entries and no messages.
  for (std::size_t i = 0; i < c.series_before; ++i) target->series.push_back(std::make_shared<ch::dco_t>());
  ombrix::test::ConsoleSpy console;
  drag_row_to(500, 400);  // onto the second chart
  ASSERT_EQ(target->series.size(), c.series_after);
  EXPECT_TRUE(page().charts[0]->series.empty());
  // Dropped series are appended after the existing ones, in the order of the selection.
  for (std::size_t i = c.series_before; i < c.series_after; ++i)
    EXPECT_EQ(target->series[i]->full_name, std::string("flight.") + c.selected[i - c.series_before]);
  const bool limited =
      std::count(console.lines.begin(), console.lines.end(), "There can only be up to 20 variables in a chart.") == 1;
  EXPECT_EQ(limited, c.limit_message);
}

// Three dropped onto 18 stop at 20: two are taken and the limit message is printed once.
INSTANTIATE_TEST_SUITE_P(Page, Drop,
                         ::testing::Values(drop_case_t{"two_selected", {"alt", "flaps"}, 0, 2, false},
                                           drop_case_t{"nothing_selected", {}, 0, 0, false},
                                           drop_case_t{"three_onto_18", {"alt", "speed", "flaps"}, 18, 20, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- tool routing -------------------------------------------------------

struct routing_case_t {
  const char* name;
  int button;
  bool creates;
  std::uint64_t bits;
  float dx;  // the drag; 0: a click
  std::vector<std::string> calls;
  int zoom_presses;
};

void PrintTo(const routing_case_t& c, std::ostream* os) { *os << c.name; }

class Routing : public PageFrames, public ::testing::WithParamInterface<routing_case_t> {};

// Counts calls of the first toolbar action as zoom presses.
TEST_P(Routing, ButtonsReachTheToolInOrder) {
  const routing_case_t& c = GetParam();
  tool.creates = c.creates;
  auto chart = add_chart(1, c.bits);
  int presses = 0;
  tb4.tools[0].action = [&presses] { ++presses; };
  drag(c.button, {200, 200}, {200 + c.dx, 200});
  // The exact sequence of tool calls, including a final reset only where the case lists one.
  EXPECT_EQ(tool.calls, c.calls);
  EXPECT_EQ(presses, c.zoom_presses);
  // Once the drag ends, the tool holds no chart.
  EXPECT_EQ(tool.chart, nullptr);
  EXPECT_GT(tool.draws, 0);
  // With one chart, the tool's area is the page cell less the margins: left at cell_margin and
  // bottom at 600 − cell_margin.
  EXPECT_EQ(tool.area.left, ch::cell_margin);
  EXPECT_EQ(tool.area.bottom, 600.0f - ch::cell_margin);
}

const std::uint64_t tools_bit = ch::flag_tools_act;

// A tool that creates objects gets nothing without flag_tools_act. A middle drag ends without
// reset and without the action.
INSTANTIATE_TEST_SUITE_P(
    Page, Routing,
    ::testing::Values(
        routing_case_t{"left_drag", 0, false, 0, 50, {"left_pressed", "left_dragged", "left_released", "reset"}, 1},
        routing_case_t{"left_click", 0, false, 0, 0, {"left_pressed", "left_released", "reset"}, 1},
        routing_case_t{"creating_tool_needs_the_bit", 0, true, 0, 50, {}, 0},
        routing_case_t{"creating_tool_with_the_bit",
                       0,
                       true,
                       tools_bit,
                       50,
                       {"left_pressed", "left_dragged", "left_released", "reset"},
                       1},
        routing_case_t{"middle_drag", 2, false, 0, 50, {"middle_pressed", "middle_dragged", "middle_released"}, 0},
        routing_case_t{
            "right_drag", 1, false, 0, 50, {"right_pressed", "right_dragged", "right_released", "reset"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Leaving the page with the button still held resets the tool and drops its chart.
TEST_F(PageFrames, AToolLeftWithoutAChartIsReset) {
  add_chart(1);
  at(200, 200);
  button(ImGuiMouseButton_Left, true);
  at(220, 200);
  at(900, 700);  // off the page, still held
  EXPECT_EQ(tool.chart, nullptr);
  EXPECT_EQ(tool.calls.back(), "reset");
  // Releases the button so no press outlives the test.
  button(ImGuiMouseButton_Left, false);
}

TEST_F(PageFrames, WhileOnlineTheChartsTakeNoMouse) {
  add_chart(1);
  // With this global set, a full drag reaches the tool with no calls at all.
  selkar::realtime_online = true;
  drag(ImGuiMouseButton_Left, {200, 200}, {260, 200});
  EXPECT_TRUE(tool.calls.empty());
}

// ---- data tips ------------------------------------------------------------

class DataTips : public PageFrames {
 protected:
  // Counts the chart's objects that are data tips, found by dynamic_cast.
  std::size_t tips(const ch::Chart& chart) const {
    return static_cast<std::size_t>(std::count_if(chart.objects.begin(), chart.objects.end(), [](const auto& o) {
      return dynamic_cast<const ch::ObjectDataTip*>(o.get()) != nullptr;
    }));
  }
  // Two moves come before the click because the first frame knows no windows to hover. The extra
  // frame after clearing the modifiers lets the release be handled.
  void modified_click(bool ctrl, bool alt, float x, float y) {
    imgui.modifiers(ctrl, false, alt);
    at(x, y);
    at(x + 1, y);
    button(ImGuiMouseButton_Left, true);
    button(ImGuiMouseButton_Left, false);
    imgui.modifiers(false, false, false);
    frame();
  }
};

// Both bits are needed for a chart to take part in the [ALT] case below.
constexpr std::uint64_t time_chart = ch::flag_tools_act | ch::flag_time_axis;

TEST_F(DataTips, CtrlClickPinsOnTheChartUnderThePointer) {
  auto a = add_chart(1, time_chart);
  auto b = add_chart(2, time_chart);
  imgui.modifiers(true, false, false);
  at(200, 200);
  at(201, 200);                                      // the first frame knows no windows to hover yet
  EXPECT_NE(a->flags & ch::flag_datatip_shown, 0u);  // the tip follows the pointer
  EXPECT_EQ(b->flags & ch::flag_datatip_shown, 0u);
  const std::size_t before = undo::size();
  // The click pins one tip on a only and hides the following tip.
  modified_click(true, false, 200, 200);
  EXPECT_EQ(tips(*a), 1u);
  EXPECT_EQ(tips(*b), 0u);
  EXPECT_EQ(a->flags & ch::flag_datatip_shown, 0u);
  // The pin is one undo entry, and popping it removes the tip.
  EXPECT_EQ(undo::size(), before + 1);
  undo::pop();
  EXPECT_EQ(tips(*a), 0u);
}

TEST_F(DataTips, AltClickPinsOnEveryTimeChartInOneUndoStep) {
  auto a = add_chart(1, time_chart);
  auto b = add_chart(2, time_chart);
  // Lacks flag_time_axis, so [ALT] neither shows nor pins a tip on it.
  auto histogram = add_chart(3, ch::flag_tools_act);
  imgui.modifiers(false, false, true);
  at(200, 200);
  at(201, 200);
  // Every time chart shows its tip while [ALT] is held.
  EXPECT_NE(a->flags & ch::flag_datatip_shown, 0u);
  EXPECT_NE(b->flags & ch::flag_datatip_shown, 0u);
  const std::size_t before = undo::size();
  modified_click(false, true, 200, 200);
  EXPECT_EQ(tips(*a), 1u);
  EXPECT_EQ(tips(*b), 1u);
  EXPECT_EQ(tips(*histogram), 0u);  // its tip does not follow [ALT]
  // Both pins form a single undo entry, and one pop removes them both.
  EXPECT_EQ(undo::size(), before + 1);
  undo::pop();
  EXPECT_EQ(tips(*a) + tips(*b), 0u);
}

TEST_F(DataTips, WithoutModifiersNoTipShows) {
  auto a = add_chart(1, time_chart);
  // Set by hand: a hover without modifiers must clear it, and a plain click must pin nothing.
  a->flags |= ch::flag_datatip_shown;
  at(200, 200);
  EXPECT_EQ(a->flags & ch::flag_datatip_shown, 0u);
  click(200, 200);
  EXPECT_EQ(tips(*a), 0u);
}

// ---- the wheel ------------------------------------------------------------

TEST_F(PageFrames, OneNotchWithCtrlGrowsTheHeightOnce) {
  add_chart(1);
  imgui.modifiers(true, false, false);
  at(200, 200);
  // With [CTRL] the wheel scales the height factor: 1.0 becomes 1.1, then 1.1·0.9=0.99 is held at
  // 1. No x zoom is requested.
  wheel(1.0f);
  EXPECT_DOUBLE_EQ(page().height_factor, 1.1);
  wheel(-1.0f);
  EXPECT_DOUBLE_EQ(page().height_factor, 1.0);  // 0.99 kept at 1
  imgui.modifiers(false, false, false);
  EXPECT_TRUE(zooms.empty());
}

struct wheel_case_t {
  const char* name;
  float x;  // pointer over the 800 px cell (area from 15 to 785)
  float step;
  std::int64_t samples;
  bool zooms;
  double min, max;  // of the 0..10 view
};

void PrintTo(const wheel_case_t& c, std::ostream* os) { *os << c.name; }

class Wheel : public PageFrames, public ::testing::WithParamInterface<wheel_case_t> {};

// Too few samples keep the wheel from zooming; 20 is refused and 1000 accepted.
TEST_P(Wheel, OneNotchZoomsTheXViewOnce) {
  const wheel_case_t& c = GetParam();
  auto chart = add_chart(1, ch::flag_x_zoomable);
  chart->samples = c.samples;
  at(c.x, 200);
  wheel(c.step);
  if (!c.zooms) {
    EXPECT_TRUE(zooms.empty());
    return;
  }
  ASSERT_EQ(zooms.size(), 1u);
  EXPECT_NEAR(zooms[0].a, c.min, 1e-9);
  EXPECT_NEAR(zooms[0].b, c.max, 1e-9);
  EXPECT_EQ(zooms[0].chart, chart.get());
}

// x=15 is the area's left edge, t=0, so 0..10 becomes 0..9. x=400 gives t=(400−15)/770=0.5, so
// 0.5..9.5. Out gives -1..11.
INSTANTIATE_TEST_SUITE_P(Page, Wheel,
                         ::testing::Values(wheel_case_t{"in_at_the_left_edge", 15, 1, 1000, true, 0, 9},
                                           wheel_case_t{"in_at_the_middle", 400, 1, 1000, true, 0.5, 9.5},
                                           wheel_case_t{"out", 400, -1, 1000, true, -1, 11},
                                           wheel_case_t{"too_few_samples", 400, 1, 20, false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without flag_x_zoomable the wheel requests no zoom.
TEST_F(PageFrames, WheelWithoutTheZoomBitDoesNothing) {
  add_chart(1);
  at(200, 200);
  wheel(1.0f);
  EXPECT_TRUE(zooms.empty());
}

// The left axis is zoomed directly, with no zoom request. In takes 0..10 to 1..10, keeping the
// top, and clears the axis's automatic-limits bit. Out widens the width of 9 by 0.9 at each end,
// giving 0.1..10.9.
TEST_F(PageFrames, WheelOnTheLeftAxisSetsItsViewAboutThePointer) {
  auto chart = add_chart(1, ch::flag_x_zoomable);
  ch::zoom_axis = ch::axis_left;
  // The pointer at the area's top keeps the maximum.
  at(200, ch::cell_margin);
  wheel(1.0f);
  EXPECT_NEAR(chart->scaler_left->view_min, 1.0, 1e-9);
  EXPECT_NEAR(chart->scaler_left->view_max, 10.0, 1e-9);
  EXPECT_EQ(chart->flags & ch::flag_left_limits_auto, 0u);
  wheel(-1.0f);
  EXPECT_NEAR(chart->scaler_left->view_min, 0.1, 1e-9);
  EXPECT_NEAR(chart->scaler_left->view_max, 10.9, 1e-9);
  EXPECT_TRUE(zooms.empty());
}

}  // namespace

namespace {

// A replicated flag deleted on one chart leaves every chart of the page as
// the page draws them, and a later plot does not bring it back.
TEST_F(PageFrames, ADeletedReplicatedFlagStaysDeleted) {
  // Both charts have the time-axis bit before the objects are created, so each receives copies of
  // both.
  auto a = add_chart(1, ch::flag_time_axis);
  auto b = add_chart(2, ch::flag_time_axis);
  tb4.create_flag(ch::no_color, 1.0, "gone");
  tb4.create_mark(ch::no_color, 2.0, 1.0, "kept");
  ASSERT_EQ(a->objects.size(), 2u);
  tb4.flags[0]->deleted = 1;  // as its popup's Delete does
  // One page frame drops the deleted flag from every chart, not only from a.
  at(200, 200);
  EXPECT_EQ(a->objects.size(), 1u);
  EXPECT_EQ(b->objects.size(), 1u);
  // Re-plotting b must not replicate the deleted flag again.
  page().on_plot(b, std::make_shared<ch::dco_t>());
  EXPECT_EQ(b->objects.size(), 1u);
}

// ---- a still page -----------------------------------------------------------

struct still_case_t {
  const char* name;
  int type;
  int charts;
  double columns;
};

void PrintTo(const still_case_t& c, std::ostream* os) { *os << c.name; }

class StillPage : public PageFrames, public ::testing::WithParamInterface<still_case_t> {};

// Once a page is drawn and nothing moves, its frames ask for no more frames:
// the window then only runs its passes that draw nothing.
TEST_P(StillPage, RequestsNoFrames) {
  // 20 000 samples with x in steps of 1e-3 and y a sine, shared by every chart's record.
  const still_case_t& c = GetParam();
  constexpr std::size_t samples = 20'000;
  trenka::shared_vector<double> x, y;
  x.resize(samples);
  y.resize(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    x.data()[i] = static_cast<double>(i) * 1e-3;
    y.data()[i] = std::sin(static_cast<double>(i) * 1e-2);
  }
  page().columns = c.columns;
  for (int i = 0; i < c.charts; ++i) {
    trenka::ilc::dto_chart_t record;
    record.name = record.full_name = "s";
    record.x.data = x;
    record.y.data = y;
    // Each chart is created by type and then plotted with one series built from the record.
    page().on_plot(page().create_chart(100 + static_cast<std::uint64_t>(i), c.type), ch::create_dco(record));
  }
  // The pointer is kept off the page so hovering asks for no redraw.
  imgui.mouse_move(-50, -50);  // off the page
  frame();
  // The first two frames draw the page; the checks start only after them.
  frame();
  for (int i = 0; i < 5; ++i) {
    // Reset before each frame, so any request made by that frame shows as non-zero.
    selkar::frames_to_draw.store(0);
    frame();
    EXPECT_EQ(selkar::frames_to_draw.load(), 0) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Page, StillPage,
                         ::testing::Values(still_case_t{"FourLineCharts", ch::type_line, 4, 1.0},
                                           still_case_t{"TenFFTCharts", ch::type_fft, 10, 2.0},
                                           still_case_t{"TwoHundredLineCharts", ch::type_line, 200, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- cells without a drawing area -------------------------------------------

// Counts how often the page hands it the pointer.
class CountingQuad : public ch::ObjectQuad {
 public:
  using ObjectQuad::ObjectQuad;
  // Counts each call and then forwards it unchanged.
  void update_geometry(double width, double height) override {
    ++updates;
    ObjectQuad::update_geometry(width, height);
  }
  int updates = 0;
};

struct area_case_t {
  const char* name;
  int charts;     // in one column over 600 px
  bool handled;   // the first chart's objects get the pointer
};

void PrintTo(const area_case_t& c, std::ostream* os) { *os << c.name; }

class CellArea : public PageFrames, public ::testing::WithParamInterface<area_case_t> {};

// A cell smaller than its margins draws no chart, so its objects take no
// pointer either (nor cost a layout each pass).
TEST_P(CellArea, ObjectsOnlyWhereTheChartDraws) {
  // Only the first chart carries the counting quad; the pointer at (5, 5) lies in its cell.
  const area_case_t& c = GetParam();
  std::shared_ptr<CountingQuad> quad;
  for (int i = 0; i < c.charts; ++i) {
    auto chart = add_chart(100 + static_cast<std::uint64_t>(i));
    if (i == 0) {
      quad = std::make_shared<CountingQuad>(chart.get(), selkar::gfx::rgba_t{1, 0, 0, 1}, 1, 1, 1, 1);
      chart->objects.push_back(quad);
    }
  }
  at(5, 5);
  EXPECT_EQ(quad->updates > 0, c.handled);
}

// Over 600 px, 10 charts give 60 px cells and 40 charts 15 px ones, which is less than the 15 px
// margins on each side.
INSTANTIATE_TEST_SUITE_P(Page, CellArea,
                         ::testing::Values(area_case_t{"OneChart", 1, true}, area_case_t{"TenCharts", 10, true},
                                           area_case_t{"FortyCharts", 40, false},
                                           area_case_t{"TwoHundredCharts", 200, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page of 200 charts over 600 px leaves every cell 3 px high: the frame
// submits the window of the cell under the pointer only, which still takes
// the pointer, the wheel and the context menu.
TEST_F(PageFrames, CellsWithoutAreaCostNothingAwayFromThePointer) {
  std::vector<std::shared_ptr<ombrix::test::SpyChart>> charts;
  for (int i = 0; i < 200; ++i) charts.push_back(add_chart(100 + static_cast<std::uint64_t>(i)));
  // With 3 px rows in one column, y=301 falls in row 301/3=100, so the chart at index 100.
  at(400, 301);  // row 100
  EXPECT_EQ(selkar::tb4::current_chart, charts[100].get());
  // Fewer than ten active windows shows that the other cells' windows were not submitted.
  EXPECT_LT(GImGui->WindowsActiveCount, 10);
  // The right click on that 3 px cell still opens its menu, and Close removes just that chart.
  click(400, 301, ImGuiMouseButton_Right);
  EXPECT_TRUE(popup_open());
  EXPECT_TRUE(choose("Close"));
  EXPECT_EQ(page().charts.size(), 199u);
}

}  // namespace

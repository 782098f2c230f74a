// The entry handlers of the tree's context menus: what reaches the Python
// bridge (text and record flag), the shared counters, the direct calls on the
// interpreter objects, charts and exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "tests/ui/workspace/node_actions/node_fixture.h"
#include "ui/shell/app_window.h"
#include "ui/shell/preset_dialogs.h"
#include "ui/shell/python.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/workspace/node_actions.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace tb4 = selkar::tb4;
using ombrix::test::FakeObject;
using selkar::Python;
using selkar::Status;

// The flag value given to every plain TimeSeries row built in these tests, the rows under
// `Tree::current_root` included.
constexpr std::int32_t series_flags = 0x81;

// Closes the shared workspace's pages on both sides of each test, so a chart test counts only the
// pages it made itself.
class NodeHandlers : public node_test::NodeFixture {
 protected:
  void SetUp() override {
    NodeFixture::SetUp();
    tb4::workspace.close_pages();
  }
  void TearDown() override {
    // The base TearDown runs first: it waits for the jobs while the fake host is still the
    // interpreter, and only then are the tree root and dialog backend cleared.
    NodeFixture::TearDown();
    // Tests point `current_root` at a local Root that is gone once the test body returns, so it is
    // cleared before another test can reach it.
    tb4::Tree::current_root = nullptr;
    // Drops the PresetBackend that a test moved in, so no queued answer is left for the next test.
    selkar::dialogs::set_backend(nullptr);
    tb4::workspace.close_pages();
  }
  // The texts run so far, sorted (jobs run in any order), with their record flag.
  std::vector<std::pair<std::string, bool>> runs(std::size_t count) {
    // The host must first report `count` runs; settle then waits for the jobs and drains the tasks
    // they posted, so checks made after `runs()` see what the handlers left behind.
    EXPECT_TRUE(host_.wait_for_runs(count));
    EXPECT_TRUE(node_test::settle());
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& run : host_.runs()) out.emplace_back(run.text, run.record);
    // Sorts by text, then by flag. For example "alt_drop2" sorts ahead of "speed_drop1", although
    // speed's drop was created first.
    std::sort(out.begin(), out.end());
    return out;
  }

  ombrix::test::LogCapture log_;
  // The label's parentheses and slash are what the generic-name and export tests expect to see
  // escaped.
  tb4::Node speed_{"data.speed", "speed", "Speed (m/s)", "data", "TimeSeries", series_flags};
  tb4::Node alt_{"data.alt", "alt", "Altitude", "data", "TimeSeries", series_flags};
};

using pairs_t = std::vector<std::pair<std::string, bool>>;

// Drop numbers come from one counter shared by all rows, so speed gets 1 and alt gets 2; the
// low-pass filter keeps its own count and starts at 1.
TEST_F(NodeHandlers, DropNumbersAcrossRowsAndFunctionsCountApart) {
  speed_.create_drop();
  // The handler reads the limits when it runs. Speed's drop was already created with the reset
  // zeros, so only alt's statement carries -1 and 2.5.
  tb4::node_values.drop_lower = -1;
  tb4::node_values.drop_upper = 2.5;
  alt_.create_drop();
  speed_.create_filter();
  EXPECT_EQ(runs(3), (pairs_t{{"alt_drop2 = ombrix.drop(data.alt, lim1=-1, lim2=2.5)", true},
                              {"speed_drop1 = ombrix.drop(data.speed, lim1=0, lim2=0)", true},
                              {"speed_lowpass1 = ombrix.lowpass(data.speed, tau=0)", true}}));
}

// Conversions to different units still share one counter, so the second gets suffix 2.
TEST_F(NodeHandlers, TheFiveConvertMenusShareOneCounter) {
  speed_.on_menu_function_convert("rad", "Degrees", "Radians");
  speed_.on_menu_function_convert("km", "Feet", "Kilometers");
  EXPECT_EQ(runs(2), (pairs_t{{"speed_km2 = ombrix.convert(data.speed, 'Feet', 'Kilometers')", true},
                              {"speed_rad1 = ombrix.convert(data.speed, 'Degrees', 'Radians')", true}}));
}

// One handler case. `act` calls one handler on the row, `text` and `record` are the single run it
// must produce, and `countdown` says whether `deselect_countdown` ends at 2 rather than -1.
struct handler_case_t {
  std::string label;
  std::function<void(tb4::Node&)> act;
  std::string text;
  bool record;
  bool countdown;
};

class NodeHandlerTable : public NodeHandlers, public ::testing::WithParamInterface<handler_case_t> {};

TEST_P(NodeHandlerTable, RunsTheStatementWithItsFlags) {
  // The view is set for the Slice case. Its name keeps 10 and 20, while its arguments keep 10.7
  // and 20.2.
  tb4::workspace.cronos.view_min = 10.7;
  tb4::workspace.cronos.view_max = 20.2;
  GetParam().act(speed_);
  EXPECT_EQ(runs(1), (pairs_t{{GetParam().text, GetParam().record}}));
  // Cases with `countdown` set end at 2; the others leave the reset value -1.
  EXPECT_EQ(tb4::Node::deselect_countdown, GetParam().countdown ? 2 : -1);
}

// Inspect, Split and Delete run unrecorded, while function entries are recorded. Accumulate names
// its result from the full path ("data_speed"), and the other cases use the short name. Stale and
// Unpack leave the countdown at -1.
INSTANTIATE_TEST_SUITE_P(
    NodeHandlers, NodeHandlerTable,
    ::testing::Values(
        handler_case_t{"Inspect", [](tb4::Node& n) { n.on_menu_inspect(); }, "data.speed.inspect()", false, true},
        handler_case_t{"Split", [](tb4::Node& n) { n.on_menu_split(); }, "data.split(event=data.speed, prefix='data')",
                       false, true},
        handler_case_t{"Delete", [](tb4::Node& n) { n.on_menu_delete(); }, "del data.speed", false, true},
        handler_case_t{"Accumulate", [](tb4::Node& n) { n.on_menu_function_quick1("accumulate"); },
                       "data_speed_accumulate = ombrix.accumulate(data.speed)", true, true},
        handler_case_t{"Slice", [](tb4::Node& n) { n.on_menu_function_slice(); },
                       "speed_10_20 = data.speed.slice(tini=10.7, tend=20.2)", true, true},
        handler_case_t{"Stale", [](tb4::Node& n) { n.create_stale(); },
                       "speed_staled = ombrix.stale(data.speed, pers=1)", true, false},
        handler_case_t{"Unpack", [](tb4::Node& n) { n.create_unpack(); },
                       "speed_unpacked_3_1 = ombrix.unpack(data.speed, msb=3, lsb=1, base=1, gain=1, bias=0, "
                       "type='USGN')",
                       true, false}),
    [](const auto& info) { return info.param.label; });

// After reset the view is unset, so Slice produces no run and leaves the countdown untouched.
TEST_F(NodeHandlers, SliceDoesNothingWhileTheViewIsUnset) {
  speed_.on_menu_function_slice();
  EXPECT_TRUE(node_test::settle());
  EXPECT_TRUE(host_.runs().empty());
  EXPECT_EQ(tb4::Node::deselect_countdown, -1);
}

TEST_F(NodeHandlers, CopyEntriesPutTheNamesOnTheClipboard) {
  // The headless context gives ImGui a clipboard to read back.
  ombrix::test::HeadlessImGui gui;
  speed_.on_menu_copy_specific();
  EXPECT_STREQ(ImGui::GetClipboardText(), "data.speed");
  EXPECT_EQ(tb4::Node::deselect_countdown, 2);
  speed_.on_menu_copy_generic();
  // The generic name is the label anchored as a pattern, with each parenthesis escaped. The Python
  // text holds two backslashes before each parenthesis, and the C++ literal doubles them again.
  EXPECT_STREQ(ImGui::GetClipboardText(), "ombrix.find('^Speed \\\\(m/s\\\\)$')");
}

// `call` is the single operation with its two numbers that the object must record. `calculations`
// is how much `cronos.calculations` must rise.
struct direct_case_t {
  std::string label;
  std::function<void(tb4::Node&)> act;
  ombrix::test::object_call_t call;
  int calculations;  // limit computations after the call
};

class NodeDirectCalls : public NodeHandlers, public ::testing::WithParamInterface<direct_case_t> {};

TEST_P(NodeDirectCalls, ReachTheObjectAndRefreshTheLimitsOnlyForX) {
  auto data = host_.add("data", "Container");
  auto object = data->add_child(std::make_shared<FakeObject>("speed", "TimeSeries"));
  data->add_child(std::make_shared<FakeObject>("alt", "TimeSeries"));
  // Gain 2 and bias -0.5 give axpb(2, -0.5). The time adjust of 1 h and 500 ms gives axpb(1,
  // 3600.5), because 3600 s plus 0.5 s is 3600.5 s.
  tb4::node_values.gain = 2;
  tb4::node_values.bias = -0.5;
  tb4::node_values.time_adjust.hour = 1;
  tb4::node_values.time_adjust.msec = 500;
  const int before = tb4::workspace.cronos.calculations;
  GetParam().act(speed_);
  // Only speed's object is checked; alt sits in the same container to show that the call reaches
  // the named child alone.
  const auto calls = object->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, GetParam().call.op);
  EXPECT_DOUBLE_EQ(calls[0].a, GetParam().call.a);
  EXPECT_DOUBLE_EQ(calls[0].b, GetParam().call.b);
  EXPECT_EQ(tb4::workspace.cronos.calculations - before, GetParam().calculations);
  // A depth of 0 means every interpreter lock taken for the call was released.
  EXPECT_EQ(host_.gil_depth(), 0);
  EXPECT_TRUE(host_.runs().empty());
  EXPECT_EQ(tb4::Node::deselect_countdown, -1);
}

// Only the X variants (AxpB and the time adjustment) recompute the limits once; AypB leaves the
// count unchanged.
INSTANTIATE_TEST_SUITE_P(
    NodeHandlers, NodeDirectCalls,
    ::testing::Values(direct_case_t{"AxpB", [](tb4::Node& n) { n.apply_bias_gain('x'); }, {"axpb", 2, -0.5}, 1},
                      direct_case_t{"AypB", [](tb4::Node& n) { n.apply_bias_gain('y'); }, {"aypb", 2, -0.5}, 0},
                      direct_case_t{
                          "TimeAdjustment", [](tb4::Node& n) { n.apply_time_adjust(); }, {"axpb", 1, 3600.5}, 1}),
    [](const auto& info) { return info.param.label; });

TEST_F(NodeHandlers, DirectCallsOnAMissingObjectDoNothing) {
  // The host holds data.alt but no data.speed, so both calls find no object. They record nothing
  // on alt, leave the count alone and release the lock.
  auto other = host_.add("data", "Container")->add_child(std::make_shared<FakeObject>("alt", "TimeSeries"));
  const int before = tb4::workspace.cronos.calculations;
  speed_.apply_bias_gain('x');
  speed_.apply_time_adjust();
  EXPECT_TRUE(other->calls().empty());
  EXPECT_EQ(tb4::workspace.cronos.calculations, before);
  EXPECT_EQ(host_.gil_depth(), 0);
}

TEST_F(NodeHandlers, AChartEntryWithNothingSelectedMakesAnEmptyChart) {
  // The root's speed row is not selected, so the chart gets no series.
  tb4::Root root;
  root.add("data.speed", "speed", "Speed", "data", "TimeSeries", series_flags);
  tb4::Tree::current_root = &root;
  speed_.on_menu_chart(tb4::ch::type_histogram);
  ASSERT_EQ(tb4::workspace.pages.size(), 1u);
  ASSERT_EQ(tb4::workspace.pages[0]->charts.size(), 1u);
  EXPECT_TRUE(tb4::workspace.pages[0]->charts[0]->series.empty());
  EXPECT_EQ(tb4::current_page, tb4::workspace.pages[0].get());
  EXPECT_EQ(tb4::Node::deselect_countdown, 2);
  // The second chart joins the same page, so the single page now holds two charts.
  alt_.on_menu_chart(tb4::ch::type_line);
  EXPECT_EQ(tb4::workspace.pages[0]->charts.size(), 2u);
}

// The exports ask for a path, give it the ".tsv" extension and export the
// selected series by expressions that reach them, labelled by full name.
TEST_F(NodeHandlers, ExportSelectedWritesTheSelectionToATsvPath) {
  tb4::Root root;
  root.add("data.speed", "speed", "Speed (m/s)", "data", "TimeSeries", series_flags)->selected = true;
  root.add("data.class", "class", "it's", "data", "TimeSeries", series_flags)->selected = true;
  root.add("data.alt", "alt", "Altitude", "data", "TimeSeries", series_flags);
  tb4::Tree::current_root = &root;
  auto preset = std::make_unique<selkar::dialogs::PresetBackend>();
  // The raw pointer is kept before ownership moves into `set_backend`, so the recorded requests
  // can still be read.
  auto* dialogs = preset.get();
  preset->answers.push_back(selkar::dialogs::paths_t{"/tmp/out dir/flight.csv"});
  // This answer is used by the second export, which sees the dialog as cancelled.
  preset->answers.push_back(std::nullopt);
  selkar::dialogs::set_backend(std::move(preset));
  // These three values become step, tini and tend in the statement.
  tb4::node_values.export_values = {0.5, 1, 2};
  speed_.on_menu_export_timeseries();
  ASSERT_EQ(dialogs->requests.size(), 1u);
  EXPECT_EQ(dialogs->requests[0].kind, "save");
  EXPECT_EQ(dialogs->requests[0].filter_index, 2);
  // The filter list has two entries, the TSV one second, and `filter_index` is 2.
  ASSERT_EQ(dialogs->requests[0].filter.size(), 2u);
  EXPECT_EQ(dialogs->requests[0].filter[1].description, "Tab-separated Values (*.tsv)");
  EXPECT_EQ(dialogs->requests[0].filter[1].pattern, "*.tsv");
  ASSERT_EQ(host_.runs().size(), 1u);
  // The ".csv" extension becomes ".tsv" and the space in the directory stays. "class" is a Python
  // keyword, so it is reached through getattr. The quote in "it's" is escaped, and the unselected
  // alt row is left out.
  EXPECT_EQ(host_.runs()[0].text,
            "ombrix.export_to_file(path='/tmp/out dir/flight.tsv', delimiter='\\t', step=0.5, tini=1, tend=2, "
            "src=[(data.speed,'Speed (m/s)'),(getattr(data, 'class'),'it\\'s')])");
  EXPECT_EQ(tb4::Node::deselect_countdown, -1);
  // A cancelled dialog exports nothing.
  speed_.on_menu_export_timeseries();
  // The cancelled dialog adds no run.
  EXPECT_EQ(host_.runs().size(), 1u);
}

// A path without an extension gets ".tsv" appended, and the source is the row's own name. Step
// 0.01, tini 0 and tend 10 are the values left by reset.
TEST_F(NodeHandlers, ExportContainerExportsTheRowByName) {
  auto preset = std::make_unique<selkar::dialogs::PresetBackend>();
  preset->answers.push_back(selkar::dialogs::paths_t{"/tmp/c"});
  selkar::dialogs::set_backend(std::move(preset));
  tb4::Node container("data", "data", "data", "data", "Container", 0);
  container.on_menu_export_container();
  ASSERT_EQ(host_.runs().size(), 1u);
  EXPECT_EQ(host_.runs()[0].text,
            "ombrix.export_to_file(path='/tmp/c.tsv', delimiter='\\t', step=0.01, tini=0, tend=10, src=data)");
}

// A path is chosen, but no row is selected, so no statement runs and the status line reports it.
TEST_F(NodeHandlers, ExportWithNothingSelectedSaysSo) {
  tb4::Root root;
  root.add("data.speed", "speed", "Speed", "data", "TimeSeries", series_flags);
  tb4::Tree::current_root = &root;
  auto preset = std::make_unique<selkar::dialogs::PresetBackend>();
  preset->answers.push_back(selkar::dialogs::paths_t{"/tmp/none.tsv"});
  selkar::dialogs::set_backend(std::move(preset));
  speed_.on_menu_export_timeseries();
  EXPECT_TRUE(host_.runs().empty());
  EXPECT_EQ(Status::text(), "No data was selected for export.");
}

}  // namespace

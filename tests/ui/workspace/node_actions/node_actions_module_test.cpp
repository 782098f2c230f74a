// The tree's context menus over the real interpreter and module, with
// examples/flight.csv open: every entry that makes a variable adds its row
// after the job, the export writes the selected columns, "A·X + B" on the
// container shifts the time bar's limits, and a series the gain and time
// entries changed is drawn as loaded by the saved workspace script, which
// says so at replay, as the save's log does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/python/host.h"
#include "base/services/app.h"
#include "base/services/sys.h"
#include "platform/os/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/ui/workspace/node_actions/node_fixture.h"
#include "ui/charts/page.h"
#include "ui/charts/printer.h"
#include "ui/shell/preset_dialogs.h"
#include "ui/shell/python.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/workspace/node_actions.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace tb4 = selkar::tb4;

tb4::Node* row_keyed(tb4::Node& parent, const std::string& key) {
  for (auto& row : parent.children) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

std::set<std::string> top_level_keys() {
  std::set<std::string> keys;
  for (const auto& row : tb4::workspace.tree.root.children) keys.insert(row.key);
  return keys;
}

class NodeActionsModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::string argv0 = std::string(OMBRIX_BIN_DIR) + "/ombrix_app";
    static char* argv[] = {argv0.data(), nullptr};
    trenka::init_app(1, argv);
    python::IPythonWrap* host = python::wrap();
    ASSERT_NE(host, nullptr);
    host->initialize_full();
    ASSERT_TRUE(host->is_initialized());
  }
  void SetUp() override {
    selkar::Python::host_override = nullptr;
    node_test::reset_menus();
    selkar::Python::open_file(ombrix::test::source_dir() / "examples" / "flight.csv");
    ASSERT_TRUE(node_test::settle(std::chrono::seconds(60)));
    container_ = row_keyed(tb4::workspace.tree.root, "flight");
    ASSERT_NE(container_, nullptr) << tb4::workspace.tree.count_text;
  }
  void TearDown() override {
    selkar::dialogs::set_backend(nullptr);
    tb4::workspace.close_pages();
  }

  tb4::Node* series(const std::string& key) { return row_keyed(*container_, key); }

  tb4::Node* container_ = nullptr;
};

TEST_F(NodeActionsModule, EveryFunctionEntryAddsItsVariableAfterTheJob) {
  tb4::workspace.cronos.view_min = 1.25;
  tb4::workspace.cronos.view_max = 5.5;
  tb4::Node speed = *series("Airspeed__m_s_");
  speed.on_menu_function_quick1("accumulate");
  speed.on_menu_function_quick1("diff");
  speed.on_menu_function_quick1("derivative");
  speed.on_menu_function_quick1("integral");
  speed.on_menu_function_slice();
  speed.create_drop();
  speed.create_filter();
  speed.create_stale();
  speed.create_unpack();
  speed.on_menu_function_convert("kph", "Meters per Second", "Kilometers per Hour");
  ASSERT_TRUE(node_test::settle(std::chrono::seconds(60)));
  const auto keys = top_level_keys();
  for (const std::string key :
       {"flight_Airspeed__m_s__accumulate", "flight_Airspeed__m_s__diff", "flight_Airspeed__m_s__derivative",
        "flight_Airspeed__m_s__integral", "Airspeed__m_s__1_5", "Airspeed__m_s__drop1", "Airspeed__m_s__lowpass1",
        "Airspeed__m_s__staled", "Airspeed__m_s__unpacked_3_1", "Airspeed__m_s__kph1"}) {
    EXPECT_EQ(keys.count(key), 1u) << key;
  }
}

TEST_F(NodeActionsModule, ExportSelectedWritesTheSelectedColumns) {
  for (auto& row : container_->children) row.selected = row.key != "Flaps";
  const auto folder = ombrix::test::scratch_dir("node_export");
  auto preset = std::make_unique<selkar::dialogs::PresetBackend>();
  preset->answers.push_back(selkar::dialogs::paths_t{folder / "flight out.csv"});
  selkar::dialogs::set_backend(std::move(preset));
  tb4::node_values.export_values = {0.5, 0, 2};
  series("Airspeed__m_s_")->on_menu_export_timeseries();
  std::ifstream file(folder / "flight out.tsv");
  ASSERT_TRUE(file.good());
  std::string header;
  std::getline(file, header);
  EXPECT_NE(header.find("Airspeed [m/s]"), std::string::npos) << header;
  EXPECT_NE(header.find("Altitude [m]"), std::string::npos) << header;
  EXPECT_EQ(header.find("Flaps"), std::string::npos) << header;
  std::string line;
  int rows = 0;
  while (std::getline(file, line)) {
    if (!line.empty()) ++rows;
  }
  EXPECT_EQ(rows, 5);  // 0, 0.5, ..., 2
  EXPECT_EQ(selkar::Status::text(), "Data exported to '" + (folder / "flight out.tsv").string() + "'.");
}

TEST_F(NodeActionsModule, AxpbOnTheContainerShiftsTheTimeBarLimits) {
  auto chart = tb4::workspace.find_or_create_chart(0, tb4::ch::type_line);
  ASSERT_TRUE(chart);
  ASSERT_NE(tb4::current_page, nullptr);
  tb4::current_page->on_plot(chart, series("Airspeed__m_s_")->name);
  ASSERT_EQ(chart->series.size(), 1u);
  const double min = tb4::workspace.cronos.limits_min;
  const double max = tb4::workspace.cronos.limits_max;
  tb4::node_values.gain = 1;
  tb4::node_values.bias = 100;
  container_->apply_bias_gain('x');
  EXPECT_DOUBLE_EQ(tb4::workspace.cronos.limits_min, min + 100);
  EXPECT_DOUBLE_EQ(tb4::workspace.cronos.limits_max, max + 100);
}

// The chart of Altitude on the current page, zoomed in twice.
std::shared_ptr<tb4::ch::Chart> zoomed_altitude(tb4::Node& row) {
  auto chart = tb4::workspace.find_or_create_chart(0, tb4::ch::type_line);
  if (!chart || tb4::current_page == nullptr) return {};
  tb4::current_page->on_plot(chart, row.name);
  tb4::workspace.zoom_incr();
  tb4::workspace.zoom_incr();
  return chart;
}

// New limits that leave the zoomed view outside give the view the whole
// limits, never a point: a time adjustment of one hour, or a shift by A·X + B.
struct shift_case_t {
  const char* name;
  double gain;
  double bias;
  bool time_adjust;  // one hour by "Time Adjustment", else A·X + B
  double want_min;
  double want_max;
};

class NodeActionsShift : public NodeActionsModule, public ::testing::WithParamInterface<shift_case_t> {};

TEST_P(NodeActionsShift, TheViewFollowsTheShiftedData) {
  const shift_case_t& c = GetParam();
  auto chart = zoomed_altitude(*series("Altitude__m_"));
  ASSERT_TRUE(chart);
  ASSERT_GT(tb4::workspace.cronos.view_min, 6.0);
  ASSERT_LT(tb4::workspace.cronos.view_max, 54.0);
  if (c.time_adjust) {
    tb4::node_values.time_adjust.hour = 1;
    container_->apply_time_adjust();
  } else {
    tb4::node_values.gain = c.gain;
    tb4::node_values.bias = c.bias;
    container_->apply_bias_gain('x');
  }
  const auto& cronos = tb4::workspace.cronos;
  EXPECT_DOUBLE_EQ(cronos.limits_min, c.want_min);
  EXPECT_DOUBLE_EQ(cronos.limits_max, c.want_max);
  EXPECT_EQ(cronos.view_min, cronos.limits_min);
  EXPECT_EQ(cronos.view_max, cronos.limits_max);
  EXPECT_EQ(chart->scaler_x->view_min, cronos.limits_min);
  EXPECT_EQ(chart->scaler_x->view_max, cronos.limits_max);
}

INSTANTIATE_TEST_SUITE_P(NodeActionsModule, NodeActionsShift,
                         ::testing::Values(shift_case_t{"TimeAdjustmentOneHour", 1, 0, true, 3600, 3660},
                                           shift_case_t{"AxpbShift", 1, 500, false, 500, 560},
                                           shift_case_t{"AxpbBackwards", 1, -1000, false, -1000, -940}),
                         [](const auto& info) { return std::string(info.param.name); });

// Values changed in place by A·Y + B: the chart's y range follows them.
TEST_F(NodeActionsModule, AypbRecomputesTheYRange) {
  auto chart = zoomed_altitude(*series("Altitude__m_"));
  ASSERT_TRUE(chart);
  const double min = chart->scaler_left->data_min;
  const double max = chart->scaler_left->data_max;
  ASSERT_GT(max, min);
  tb4::node_values.gain = 2;
  tb4::node_values.bias = 0;
  series("Altitude__m_")->apply_bias_gain('y');
  EXPECT_DOUBLE_EQ(chart->scaler_left->data_min, 2 * min);
  EXPECT_DOUBLE_EQ(chart->scaler_left->data_max, 2 * max);
}

// A longer series plotted onto a page that shows all of its data: the time
// bar's limits and the view reach over the new series.
TEST_F(NodeActionsModule, ALongerSeriesWidensTheView) {
  auto chart = tb4::workspace.find_or_create_chart(0, tb4::ch::type_line);
  ASSERT_TRUE(chart);
  tb4::current_page->on_plot(chart, series("Altitude__m_")->name);
  ASSERT_EQ(tb4::workspace.cronos.view_max, 60.0);
  selkar::Python::process_text("long_series = ombrix.create_sine(xmin=0.0, xmax=1000.0, xdiff=1.0)", false);
  ASSERT_TRUE(node_test::settle(std::chrono::seconds(60)));
  auto longer = tb4::workspace.find_or_create_chart(0, tb4::ch::type_line);
  tb4::current_page->on_plot(longer, "long_series");
  ASSERT_EQ(longer->series.size(), 1u);
  EXPECT_EQ(tb4::workspace.cronos.limits_min, 0.0);
  EXPECT_EQ(tb4::workspace.cronos.limits_max, 1000.0);
  EXPECT_EQ(tb4::workspace.cronos.view_min, 0.0);
  EXPECT_EQ(tb4::workspace.cronos.view_max, 1000.0);
  EXPECT_EQ(chart->scaler_x->view_max, 1000.0);
}

// A row's flag bit: a load of the series was attempted.
constexpr std::int32_t load_attempted = 0x200;

// A gain or a time shift from a row's menu, on the series' row or on its
// container's, before or after the series is first read for its chart.
struct marked_case_t {
  const char* name;
  bool container_row;
  char entry;        // 'x' "A·X + B", 'y' "A·Y + B", 't' "Time Adjustment", 0 none
  bool before_plot;  // the entry runs before the chart reads the series
  const char* axis;  // the axis the note names; null: no note
};

class NodeActionsMarks : public NodeActionsModule, public ::testing::WithParamInterface<marked_case_t> {
 protected:
  void apply(const marked_case_t& c) {
    tb4::Node& row = c.container_row ? *container_ : *series("Altitude__m_");
    tb4::node_values.gain = 2;
    tb4::node_values.bias = 1;
    tb4::node_values.time_adjust.sec = 30;
    if (c.entry == 't')
      row.apply_time_adjust();
    else if (c.entry != 0)
      row.apply_bias_gain(c.entry);
  }
};

TEST_P(NodeActionsMarks, TheSavedScriptDrawsTheSeriesAsLoadedAndSaysSo) {
  const marked_case_t& c = GetParam();
  const std::string name = series("Altitude__m_")->name;
  if (c.before_plot) {
    ASSERT_EQ(series("Altitude__m_")->flags & load_attempted, 0);
    apply(c);
  }
  auto chart = tb4::workspace.find_or_create_chart(0, tb4::ch::type_line);
  ASSERT_TRUE(chart);
  tb4::current_page->on_plot(chart, name);
  ASSERT_EQ(chart->series.size(), 1u);
  if (!c.before_plot) apply(c);

  const auto folder = ombrix::test::scratch_dir("marks");
  const auto script = folder / "workspace.py";
  tb4::pn::PrinterPYC(0.0, 0.0, true, true).save_all(script);
  const std::string prefix = "Chart '" + chart->name + "': '" + name + "' is drawn as loaded";
  const std::string note =
      c.axis == nullptr ? prefix : prefix + "; its " + c.axis + " was changed in Python after loading";
  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  if (c.axis != nullptr)
    EXPECT_NE(log.find("warn ## " + note + "\n"), std::string::npos) << note << ombrix::test::read_file(script);
  else
    EXPECT_EQ(log.find(prefix), std::string::npos);

  // The script run on its own, as a fresh interpreter would.
  ombrix::test::write_file(folder / "replay.py",
                           "import sys\n"
                           "sys.path.insert(0, sys.argv[1])\n"
                           "import ombrix\n"
                           "exec(compile(open(sys.argv[2], encoding='utf-8').read(), sys.argv[2], 'exec'))\n");
  const auto run =
      ombrix::os::run_and_collect(OMBRIX_PYTHON, {(folder / "replay.py").string(), OMBRIX_BIN_DIR, script.string()});
  ASSERT_EQ(run.failed_step, nullptr);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("not restored"), std::string::npos) << run.output;
  if (c.axis != nullptr)
    EXPECT_NE(run.output.find(note + "\n"), std::string::npos) << run.output;
  else
    EXPECT_EQ(run.output.find("drawn as loaded"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(NodeActionsModule, NodeActionsMarks,
                         ::testing::Values(marked_case_t{"SeriesAypb", false, 'y', false, "y"},
                                           marked_case_t{"SeriesAypbUnread", false, 'y', true, "y"},
                                           marked_case_t{"SeriesAxpb", false, 'x', false, "x"},
                                           marked_case_t{"SeriesTimeAdjustment", false, 't', false, "x"},
                                           marked_case_t{"ContainerAypb", true, 'y', false, "y"},
                                           marked_case_t{"ContainerAypbUnread", true, 'y', true, "y"},
                                           marked_case_t{"ContainerAxpb", true, 'x', false, "x"},
                                           marked_case_t{"ContainerTimeAdjustmentUnread", true, 't', true, "x"},
                                           marked_case_t{"NoEntry", false, 0, false, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

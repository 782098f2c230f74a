// The tree's context menus over the real interpreter and module, with
// examples/flight.csv open: every entry that makes a variable adds its row
// after the job, the export writes the selected columns, and "A·X + B" on the
// container shifts the time bar's limits.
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
#include "tests/support/temp_home.h"
#include "tests/ui/workspace/node_actions/node_fixture.h"
#include "ui/charts/page.h"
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

}  // namespace

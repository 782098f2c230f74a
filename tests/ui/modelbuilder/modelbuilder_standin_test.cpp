// The model root, the canvas's navigation and the model file round trip.
#include "ui/modelbuilder/modelbuilder_standin.h"
#include "ui/modelbuilder/tb3.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "base/services/config.h"
#include "base/services/sys.h"
#include "tests/base/services/session.h"
#include "tests/support/temp_home.h"

namespace tb3 = selkar::tb3;
namespace fs = std::filesystem;
using ombrix::test::AppSession;

namespace {

// Returns the recent entries stored in the config file, or an empty list when no config file
// exists yet, so a test that never saved sees no entries rather than a load of a missing file.
std::vector<trenka::config::recent_entry_t> recent() {
  if (!fs::exists(trenka::sys::config_path())) return {};
  trenka::config::config_t cfg;
  trenka::config::load_lite_unsafe(cfg);
  return cfg.recent;
}

// The canvas's navigation holds a strong reference to the first root, so the weak pointer outlives
// the second setup_as_main and expires only once ground.reset() drops it and navigates to the new
// root, named "mainsys" with id 0.
TEST(ModelRoot, SetupAsMainReplacesTheRootAndResetNavigatesToIt) {
  tb3::setup_as_main();
  std::weak_ptr<tb3::ViewBlockSubSys> old = tb3::root_subsystem;
  tb3::model_builder.initialize();
  ASSERT_EQ(tb3::model_builder.ground.navigation.size(), 1u);
  tb3::setup_as_main();
  // The canvas keeps the old root alive until it is reset.
  EXPECT_FALSE(old.expired());
  tb3::model_builder.ground.reset();
  EXPECT_TRUE(old.expired());
  ASSERT_EQ(tb3::model_builder.ground.navigation.size(), 1u);
  EXPECT_EQ(tb3::model_builder.ground.navigation.front(), tb3::root_subsystem);
  EXPECT_EQ(tb3::root_subsystem->properties->name, "mainsys");
  EXPECT_EQ(tb3::root_subsystem->properties->id, 0u);
}

// A successful save returns 0, marks the report done with a message naming the path, and writes
// JSON holding arrays "blocks" and "links" and an object "model"; load returns false on success
// and records the path once as a model entry.
TEST(ModelFile, SavedModelLoadsAndIsRecordedAsRecentModel) {
  AppSession session;
  const fs::path path = ombrix::test::scratch_dir("model") / "model.txt";
  ASSERT_EQ(tb3::json::save(path), 0);
  EXPECT_TRUE(tb3::last_report.done);
  EXPECT_EQ(tb3::last_report.text, "Saved to " + path.string() + ".");
  const auto model = nlohmann::json::parse(ombrix::test::read_file(path));
  EXPECT_TRUE(model.at("blocks").is_array());
  EXPECT_TRUE(model.at("links").is_array());
  EXPECT_TRUE(model.at("model").is_object());
  EXPECT_FALSE(tb3::json::load(path));
  const auto entries = recent();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, path.string());
  EXPECT_EQ(entries[0].type, recent_t::model);
}

// The name labels the instantiated test; make builds the bad input inside the scratch folder and
// returns the path to load.
struct load_case_t {
  const char* name;
  std::function<fs::path(const fs::path&)> make;
};

void PrintTo(const load_case_t& c, std::ostream* os) { *os << c.name; }

class ModelLoadFails : public ::testing::TestWithParam<load_case_t> {};

TEST_P(ModelLoadFails, ReportsAndRecordsNothing) {
  AppSession session;
  const fs::path path = GetParam().make(ombrix::test::scratch_dir("bad"));
  // The report is cleared first so a done flag left by an earlier save cannot make the failure
  // checks pass.
  tb3::last_report = {};
  // Load returns true on failure, leaves the report not done with text naming the path, and adds
  // nothing to the recent list.
  EXPECT_TRUE(tb3::json::load(path));
  EXPECT_FALSE(tb3::last_report.done);
  EXPECT_NE(tb3::last_report.text.find(path.string()), std::string::npos) << tb3::last_report.text;
  EXPECT_TRUE(recent().empty());
}

// Four failing inputs: a file that does not exist, JSON cut off inside the blocks array, an empty
// file, and a folder given as the file.
INSTANTIATE_TEST_SUITE_P(ModelFile, ModelLoadFails,
                         ::testing::Values(load_case_t{"Missing", [](const fs::path& dir) { return dir / "none.txt"; }},
                                           load_case_t{"NotJson",
                                                       [](const fs::path& dir) {
                                                         ombrix::test::write_file(dir / "m.txt", "{\"blocks\": [");
                                                         return dir / "m.txt";
                                                       }},
                                           load_case_t{"Empty",
                                                       [](const fs::path& dir) {
                                                         ombrix::test::write_file(dir / "m.txt", "");
                                                         return dir / "m.txt";
                                                       }},
                                           load_case_t{"Folder", [](const fs::path& dir) { return dir; }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Saving below a folder that does not exist returns 255, leaves the report not done and creates
// neither the folder nor the file.
TEST(ModelFile, SaveIntoMissingFolderFailsWithoutFile) {
  const fs::path path = ombrix::test::scratch_dir("model") / "missing" / "model.txt";
  EXPECT_EQ(tb3::json::save(path), static_cast<result_t>(255));
  EXPECT_FALSE(tb3::last_report.done);
  EXPECT_FALSE(fs::exists(path.parent_path()));
}

}  // namespace

// Autosave with an injected clock: the pair of files one period after the
// start and then every period, nothing with period 0, a skipped period
// while a Python job runs. The names of a pair: the first free suffix when
// either file exists, and distinct pairs for savers racing on one stamp.
#include "ui/shell/autosave.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/services/sys.h"
#include "tests/support/case_name.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "ui/shell/status.h"
#include "ui/workspace/tb4_class.h"

namespace fs = std::filesystem;

namespace {

using ombrix::test::PrintTo;

using selkar::Autosave;
using namespace std::chrono_literals;

// The tests move this clock by assigning fake_time; SetUp installs fake_now as Autosave::now, and
// TearDown clears it to nullptr so no other test keeps the fake clock.
Autosave::time_point fake_time{};
Autosave::time_point fake_now() { return fake_time; }

// Collects the names in the cache folder that begin with "autosave_" (rfind at position 0 is a
// prefix test). The error_code overload makes a missing folder give an empty set instead of
// throwing.
std::set<std::string> autosaves() {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(trenka::sys::cache_path(), error)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("autosave_", 0) == 0) names.insert(name);
  }
  return names;
}

// One call of Autosave::run(): at is the offset from the clock's start, jobs is put into
// Status::running_jobs first, and writes is both the expected return value and whether a new pair
// must appear.
struct step_t {
  std::chrono::seconds at;
  int jobs;
  bool writes;
};

// period_s is stored in autosave_period_s before the steps run, in order, against one start time.
struct autosave_case_t {
  const char* name;
  std::int64_t period_s;
  std::vector<step_t> steps;
};

class AutosaveTest : public ::testing::TestWithParam<autosave_case_t> {
 protected:
  // The clock is installed before restart() is given the start time, 1000 s past the epoch, so
  // each step's offset counts from that restart. A page is created only when the workspace has
  // none.
  void SetUp() override {
    trenka::sys::set_main_thread();
    if (selkar::tb4::workspace.pages.empty()) selkar::tb4::workspace.new_page({}, 0);
    Autosave::now = fake_now;
    fake_time = Autosave::time_point{} + 1000s;
    Autosave::restart(fake_time);
  }
  // Resets the period, the job count and the clock hook to their idle values, so they do not reach
  // later tests.
  void TearDown() override {
    selkar::autosave_period_s = 0;
    selkar::Status::running_jobs = 0;
    Autosave::now = nullptr;
  }
  ombrix::test::LogCapture log;
};

TEST_P(AutosaveTest, Steps) {
  const auto& c = GetParam();
  selkar::autosave_period_s = c.period_s;
  const Autosave::time_point start = fake_time;
  // For each step, the folder listing is taken before and after run(), so a step that must not
  // write can be checked by comparing the two sets.
  for (const step_t& s : c.steps) {
    fake_time = start + s.at;
    selkar::Status::running_jobs = s.jobs;
    const auto before = autosaves();
    EXPECT_EQ(Autosave::run(), s.writes) << "at " << s.at.count() << " s";
    const auto after = autosaves();
    if (!s.writes) {
      EXPECT_EQ(after, before) << "at " << s.at.count() << " s";
      continue;
    }
    // last_model and last_script are the paths of the pair from the latest save; only their file
    // names are matched against the pattern.
    const std::string model = Autosave::last_model.filename().string();
    const std::string script = Autosave::last_script.filename().string();
    // Two saves in one second take the next free suffix.
    const std::regex shape(R"(autosave_\d{8}_\d{6}(_\d+)?\.(txt|py))");
    // The pattern is "autosave_", 8 digits, "_", 6 digits, an optional "_N", then ".txt" or ".py".
    EXPECT_TRUE(std::regex_match(model, shape)) << model;
    EXPECT_TRUE(std::regex_match(script, shape)) << script;
    // Both files of the pair must be among the new listing, in the cache folder and not empty.
    EXPECT_TRUE(after.count(model) == 1 && after.count(script) == 1);
    EXPECT_EQ(Autosave::last_model.parent_path(), trenka::sys::cache_path());
    EXPECT_GT(fs::file_size(Autosave::last_model), 0u);
    EXPECT_GT(fs::file_size(Autosave::last_script), 0u);
  }
}

// With period 60, steps at 0 s and 59 s write nothing, 60 s writes, and 61 s does not. With period
// 2, 2 s writes, 3 s does not, and 5 s does. Period 0 never writes, even at 100000 s. A job
// running at 60 s skips that save, 90 s still writes nothing, and the next save comes at 120 s.
const autosave_case_t autosave_cases[] = {
    {"one_period_after_start", 60, {{0s, 0, false}, {59s, 0, false}, {60s, 0, true}, {61s, 0, false}}},
    {"every_period", 2, {{2s, 0, true}, {3s, 0, false}, {5s, 0, true}}},
    {"disabled", 0, {{60s, 0, false}, {3600s, 0, false}, {100000s, 0, false}}},
    {"waits_while_a_job_runs", 60, {{60s, 1, false}, {90s, 0, false}, {120s, 0, true}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AutosaveTest, ::testing::ValuesIn(autosave_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct claim_case_t {
  const char* name;
  std::vector<const char*> existing;
  // Each name in existing is created as a file before the claim.
  const char* base;  // the pair claimed: base + ".txt" and base + ".py"
};

class AutosaveClaim : public ::testing::TestWithParam<claim_case_t> {};

TEST_P(AutosaveClaim, TakesTheFirstFreePairAndKeepsWhatExists) {
  const claim_case_t& c = GetParam();
  const fs::path folder = ombrix::test::scratch_dir("autosave_claim");
  // Each existing file holds its own name as its text, so the read-back below shows whether claim
  // overwrote it. Reading with >> takes one word, which works because the names contain no spaces.
  for (const char* name : c.existing) std::ofstream(folder / name) << name;
  fs::path model;
  fs::path script;
  // Every case claims with the same stamp in a fresh scratch folder.
  ASSERT_TRUE(Autosave::claim(folder, "20261216_101500", model, script));
  EXPECT_EQ(model, folder / (std::string(c.base) + ".txt"));
  EXPECT_EQ(script, folder / (std::string(c.base) + ".py"));
  EXPECT_TRUE(fs::exists(model) && fs::exists(script));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  std::set<std::string> want(c.existing.begin(), c.existing.end());
  want.insert(model.filename().string());
  want.insert(script.filename().string());
  // The folder must hold exactly the files that existed plus the new pair, so claim creates no
  // stray files.
  EXPECT_EQ(names, want);
  for (const char* name : c.existing) {
    std::ifstream in(folder / name);
    std::string text;
    in >> text;
    EXPECT_EQ(text, name) << "a file of another save was changed";
  }
}

// The pair is taken as a unit. If only the .py exists, the suffix is still "_1", even though the
// .txt is free. With both base files and "_1.py" taken, "_2" is used. Files with another stamp
// never push the suffix.
const claim_case_t claim_cases[] = {
    {"free", {}, "autosave_20261216_101500"},
    {"script_taken", {"autosave_20261216_101500.py"}, "autosave_20261216_101500_1"},
    {"model_taken", {"autosave_20261216_101500.txt"}, "autosave_20261216_101500_1"},
    {"two_taken",
     {"autosave_20261216_101500.txt", "autosave_20261216_101500.py", "autosave_20261216_101500_1.py"},
     "autosave_20261216_101500_2"},
    {"other_stamp_ignored", {"autosave_20261216_101459.py", "autosave_20261216_101501.txt"},
     "autosave_20261216_101500"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AutosaveClaim, ::testing::ValuesIn(claim_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight threads claim the same stamp in one folder at once. Every model path and every script path
// must be distinct, and each thread's two files must share a stem.
TEST(AutosaveClaimRace, SaversOfOneSecondTakeDistinctPairs) {
  constexpr int savers = 8;
  const fs::path folder = ombrix::test::scratch_dir("autosave_race");
  std::vector<fs::path> models(savers);
  std::vector<fs::path> scripts(savers);
  std::vector<std::thread> threads;
  for (int k = 0; k < savers; ++k)
    threads.emplace_back([&, k] { EXPECT_TRUE(Autosave::claim(folder, "20261216_101500", models[k], scripts[k])); });
  for (auto& t : threads) t.join();
  const std::set<fs::path> distinct_models(models.begin(), models.end());
  const std::set<fs::path> distinct_scripts(scripts.begin(), scripts.end());
  EXPECT_EQ(distinct_models.size(), static_cast<std::size_t>(savers));
  EXPECT_EQ(distinct_scripts.size(), static_cast<std::size_t>(savers));
  for (int k = 0; k < savers; ++k)
    EXPECT_EQ(models[k].stem(), scripts[k].stem()) << "a pair shares its name";
}

}  // namespace

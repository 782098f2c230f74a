// The model tab's background run: the verdict, values and badge posted back
// to this (the main) thread, one run at a time, a running-jobs count while it
// runs, and views deleted or a new model made while the run's thread works.
// The run's thread is held in its tree rebuild (a gated host) so "during the
// run" is a fixed point, not a race.
#include "ui/modelbuilder/view_model_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/python/host.h"
#include "base/services/format.h"
#include "base/services/mem.h"
#include "tests/support/real_interpreter.h"
#include "tests/support/fake_host.h"
#include "tests/ui/modelbuilder/run_model.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/shell/python.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/workspace/tb4_class.h"

namespace tb3 = selkar::tb3;
using ombrix::test::connect;
using ombrix::test::drop;
using ombrix::test::drop_subsystem;
using ombrix::test::finish_run;
using ombrix::test::set_text;

namespace {

constexpr const char* done_message = "Model executed successfully.";

std::thread::id main_thread;

// A host whose data-tree refresh waits until the test opens the gate.
class GatedHost : public ombrix::test::FakeHost {
 public:
  std::int8_t update() override {
    entered.set_value();
    gate.get_future().wait();
    return FakeHost::update();
  }
  std::promise<void> entered;
  std::promise<void> gate;
};

class ModelRun : public ::testing::Test {
 protected:
  void SetUp() override {
    main_thread = std::this_thread::get_id();
    selkar::Status::is_main = [] { return std::this_thread::get_id() == main_thread; };
    selkar::Status::clear();
    selkar::Python::host_override = &host;
    tb3::setup_as_main();
    root = tb3::root_subsystem;
    tab.times = {"0", "10", "1"};
    tab.show_badge = [this] { ++badges; };
  }
  void TearDown() override {
    EXPECT_TRUE(finish_run(tab));
    selkar::Python::host_override = nullptr;
    selkar::Status::is_main = nullptr;
    tab.show_badge = tb3::show_data_badge;
    root.reset();
    tb3::root_subsystem.reset();
    tb3::global_model.reset();
  }

  // constant0 (2.5) -> display0 in the root, and -> subsys0 -> display0 inside.
  void value_model() {
    c = drop(*root, "constant");
    set_text(*c, "expression", "2.5");
    outer_display = drop(*root, "display");
    auto s = drop_subsystem(*root);
    auto in = drop(*s, "inport");
    inner_display = drop(*s, "display");
    connect(*root, c.get(), 0, outer_display.get(), 0);
    connect(*root, c.get(), 0, s.get(), 0);
    connect(*s, in.get(), 0, inner_display.get(), 0);
  }

  static std::string shown() { return selkar::Status::showing() ? selkar::Status::text() : std::string(); }

  tb3::TB3& tab = tb3::model_builder;
  ombrix::test::FakeHost host;
  std::shared_ptr<tb3::ViewBlockSubSys> root;
  std::shared_ptr<tb3::ViewBlock> c;
  std::shared_ptr<tb3::ViewBlock> outer_display;
  std::shared_ptr<tb3::ViewBlock> inner_display;
  int badges = 0;
};

TEST_F(ModelRun, PostsValuesSuccessAndBadgeAndRebuildsTheTree) {
  value_model();
  tab.on_run();
  ASSERT_TRUE(finish_run(tab));
  EXPECT_EQ(shown(), done_message);
  EXPECT_EQ(outer_display->label, "2.5");
  EXPECT_EQ(inner_display->label, "2.5");
  EXPECT_EQ(badges, 1);
  EXPECT_EQ(host.update_count(), 1);
  EXPECT_EQ(selkar::Status::running_jobs.load(), 0);
}

// What a case adds to the model before the run.
enum class extra_t { none, loop, workspace, workspace_display, recording_over_budget, small_budget };

// START, END, PERIOD and blocks -> message, marks, badge and tree rebuild.
struct outcome_case_t {
  const char* name;
  tb3::time_texts_t texts;
  extra_t extra;
  const char* message;
  std::set<std::string> marked;
  int badges;
};

void PrintTo(const outcome_case_t& c, std::ostream* os) { *os << c.name; }

class RunOutcome : public ModelRun, public ::testing::WithParamInterface<outcome_case_t> {};

TEST_P(RunOutcome, ShowsWhatTheRunFound) {
  const outcome_case_t& p = GetParam();
  tab.times = p.texts;
  if (p.extra == extra_t::loop) {
    auto a = drop(*root, "add");
    auto s = drop(*root, "sin");
    auto k = drop(*root, "constant");
    connect(*root, k.get(), 0, a.get(), 0);
    connect(*root, a.get(), 0, s.get(), 0);
    connect(*root, s.get(), 0, a.get(), 1);
  }
  if (p.extra == extra_t::workspace || p.extra == extra_t::workspace_display) {
    // Dropped from the palette: its expression is empty.
    auto w = drop(*root, "from_workspace");
    auto d = drop(*root, p.extra == extra_t::workspace ? "to_workspace" : "display");
    connect(*root, w.get(), 0, d.get(), 0);
  }
  // A memory budget of 1 MiB: a recording of 10^6 steps does not fit.
  constexpr std::uint64_t small_budget = 1 << 20;
  const std::uint64_t budget = trenka::mem::memory_bank.load();
  if (p.extra == extra_t::recording_over_budget) {
    auto t = drop(*root, "time");
    auto w = drop(*root, "to_workspace");
    connect(*root, t.get(), 0, w.get(), 0);
  }
  if (p.extra == extra_t::recording_over_budget || p.extra == extra_t::small_budget) {
    trenka::mem::memory_bank.store(small_budget);
  }
  tab.on_run();
  const bool finished = finish_run(tab);
  trenka::mem::memory_bank.store(budget);
  ASSERT_TRUE(finished);
  EXPECT_EQ(shown(), p.message);
  std::set<std::string> marked;
  root->for_each([&](tb3::ViewBlock* v) {
    if (v->error) marked.insert(v->properties->name);
  });
  EXPECT_EQ(marked, p.marked);
  EXPECT_EQ(badges, p.badges);
  EXPECT_EQ(host.update_count(), p.badges);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RunOutcome,
    ::testing::Values(
        outcome_case_t{"empty", {"0", "10", "1"}, extra_t::none, done_message, {}, 1},
        outcome_case_t{
            "period_zero", {"0", "10", "0"}, extra_t::none, "Sampling period must be greater than zero.", {}, 0},
        outcome_case_t{
            "start_after_end", {"5", "1", "1"}, extra_t::none, "Initial time must be less than final time.", {}, 0},
        outcome_case_t{"start_not_a_number",
                       {"abc", "10", "1"},
                       extra_t::none,
                       "Initial time must be less than final time.",
                       {},
                       0},
        outcome_case_t{"loop", {"0", "10", "1"}, extra_t::loop, "Algebraic loop detected.", {"add0", "sin0"}, 0},
        // Too many steps are refused at processing, with how many and what
        // they would take: nothing runs.
        outcome_case_t{"too_many_steps",
                       {"0", "1e10", "1"},
                       extra_t::small_budget,
                       "Invalid properties value: the run would take too many steps: 10000000001 steps of 0 recorded "
                       "series and their times take an estimated 0 MiB, 1 MiB can be used; a run takes fewer than "
                       "1000000000 steps.",
                       {},
                       0},
        outcome_case_t{"steps_at_the_limit",
                       {"0", "1e9", "1"},
                       extra_t::small_budget,
                       "Invalid properties value: the run would take too many steps: 1000000001 steps of 0 recorded "
                       "series and their times take an estimated 0 MiB, 1 MiB can be used; a run takes fewer than "
                       "1000000000 steps.",
                       {},
                       0},
        // Past the limit, a recording that cannot fit says so as below it.
        outcome_case_t{"recording_over_budget_past_the_limit",
                       {"0", "1e9", "1"},
                       extra_t::recording_over_budget,
                       "Invalid properties value: the recording would not fit in memory: 1000000001 steps of 1 "
                       "recorded series and their times take an estimated 15259 MiB, 1 MiB can be used.",
                       {"to_workspace0"},
                       0},
        // A recording larger than memory says so, with the estimate:
        // (1 + 1) x 8 bytes x 1,000,001 steps.
        outcome_case_t{"recording_over_budget",
                       {"0", "1e6", "1"},
                       extra_t::recording_over_budget,
                       "Invalid properties value: the recording would not fit in memory: 1000001 steps of 1 recorded "
                       "series and their times take an estimated 15 MiB, 1 MiB can be used.",
                       {"to_workspace0"},
                       0},
        // A workspace expression that cannot be evaluated is found at processing.
        outcome_case_t{"workspace_expression_empty",
                       {"0", "10", "1"},
                       extra_t::workspace,
                       "Invalid Python expression (evaluation error).",
                       {"from_workspace0"},
                       0},
        outcome_case_t{"workspace_expression_empty_to_display",
                       {"0", "10", "1"},
                       extra_t::workspace_display,
                       "Invalid Python expression (evaluation error).",
                       {"from_workspace0"},
                       0}),
    [](const ::testing::TestParamInfo<outcome_case_t>& info) { return std::string(info.param.name); });

TEST_F(ModelRun, StartIsTheSameEveryTime) {
  tab.times = {"abc", "10", "1"};
  for (int i = 0; i < 3; ++i) {
    selkar::Status::clear();
    tab.on_run();
    ASSERT_TRUE(finish_run(tab));
    EXPECT_EQ(shown(), "Initial time must be less than final time.") << i;
  }
}

// The run's thread held in its tree rebuild: the values are posted but not
// yet shown, and the run still counts as a running job.
class HeldRun : public ModelRun {
 protected:
  void SetUp() override {
    ModelRun::SetUp();
    selkar::Python::host_override = &gated;
  }
  void TearDown() override {
    open();
    ModelRun::TearDown();
  }
  void press_and_hold() {
    tab.on_run();
    gated.entered.get_future().wait();
  }
  void open() {
    if (!opened) gated.gate.set_value();
    opened = true;
  }

  GatedHost gated;
  bool opened = false;
};

TEST_F(HeldRun, CountsAsRunningJobAndIgnoresASecondPress) {
  value_model();
  press_and_hold();
  EXPECT_EQ(selkar::Status::running_jobs.load(), 1);
  EXPECT_TRUE(tab.running.load());
  tab.on_run();
  EXPECT_EQ(selkar::Status::running_jobs.load(), 1);
  open();
  ASSERT_TRUE(finish_run(tab));
  EXPECT_EQ(badges, 1);
  EXPECT_EQ(gated.update_count(), 1);
  EXPECT_FALSE(tab.running.load());
  // Once the results are shown, a press runs again.
  outer_display->label.clear();
  gated.entered = {};
  gated.gate = {};
  gated.gate.set_value();
  tab.on_run();
  ASSERT_TRUE(finish_run(tab));
  EXPECT_EQ(badges, 2);
  EXPECT_EQ(outer_display->label, "2.5");
}

TEST_F(HeldRun, DeletedViewsArePassedOver) {
  value_model();
  press_and_hold();
  // The nested subsystem with its display, then the outer display.
  std::weak_ptr<tb3::ViewBlock> gone = inner_display;
  inner_display.reset();
  for (std::size_t i = root->children.size(); i-- > 0;) {
    if (root->children[i]->type() == "subsys" || root->children[i] == outer_display) root->delete_block(i);
  }
  outer_display.reset();
  EXPECT_TRUE(gone.expired());
  open();
  ASSERT_TRUE(finish_run(tab));
  EXPECT_EQ(shown(), done_message);
  EXPECT_EQ(root->children.size(), 1u);
}

TEST_F(HeldRun, NewModelGetsNoValuesOrMarksEvenWithTheSameIds) {
  value_model();
  const std::uint64_t display_id = outer_display->properties->id;
  press_and_hold();
  // NEW, then a block that happens to carry the old display's id.
  tb3::setup_as_main();
  tab.ground.reset();
  std::weak_ptr<tb3::ViewBlockSubSys> old = root;
  c.reset();
  outer_display.reset();
  inner_display.reset();
  root.reset();
  EXPECT_TRUE(old.expired());
  root = tb3::root_subsystem;
  auto d = drop(*root, "display");
  d->properties->id = display_id;
  open();
  ASSERT_TRUE(finish_run(tab));
  EXPECT_EQ(d->label, "");
  EXPECT_FALSE(d->error);
  EXPECT_EQ(shown(), done_message);
}

TEST_F(HeldRun, MarksOfAReplacedModelAreDropped) {
  auto a = drop(*root, "add");
  auto s = drop(*root, "sin");
  connect(*root, a.get(), 0, s.get(), 0);
  connect(*root, s.get(), 0, a.get(), 1);
  connect(*root, s.get(), 0, a.get(), 0);
  const std::uint64_t add_id = a->properties->id;
  // Processing fails, so the thread never reaches the held tree rebuild:
  // the replacement happens before the posted marks are drained.
  tab.on_run();
  while (selkar::Status::running_jobs.load() > 0) std::this_thread::yield();
  tb3::setup_as_main();
  root = tb3::root_subsystem;
  auto b = drop(*root, "add");
  b->properties->id = add_id;
  ASSERT_TRUE(finish_run(tab));
  EXPECT_FALSE(b->error);
  EXPECT_EQ(shown(), "Algebraic loop detected.");
}

// The real interpreter and module, started once per test process. A build
// that makes no module (the thread-sanitizer build) skips these cases; in any
// other build a host that does not start fails them.
class ModelRunRealModule : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef OMBRIX_NO_MODULE
    GTEST_SKIP() << "this build makes no ombrix module";
#endif
    host = ombrix::test::start_real_interpreter();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->is_initialized());
    selkar::Python::host_override = nullptr;
    main_thread = std::this_thread::get_id();
    selkar::Status::is_main = [] { return std::this_thread::get_id() == main_thread; };
  }
  void TearDown() override {
    selkar::Status::is_main = nullptr;
    tb3::root_subsystem.reset();
  }
  python::IPythonWrap* host = nullptr;
};

// The run leaves its result as `mainsys`, and the data tree lists it.
TEST_F(ModelRunRealModule, MainsysHoldsTheSeriesAndTheTreeListsIt) {
  tb3::setup_as_main();
  auto root = tb3::root_subsystem;
  auto t = drop(*root, "time");
  auto w = drop(*root, "to_workspace");
  auto s = drop_subsystem(*root);
  auto in = drop(*s, "inport");
  auto d = drop(*s, "display");
  connect(*root, t.get(), 0, w.get(), 0);
  connect(*root, t.get(), 0, s.get(), 0);
  connect(*s, in.get(), 0, d.get(), 0);
  tb3::TB3& tab = tb3::model_builder;
  tab.times = {"0", "5", "0.5"};
  int badges = 0;
  tab.show_badge = [&badges] { ++badges; };

  tab.on_run();
  ASSERT_TRUE(finish_run(tab));
  tab.show_badge = tb3::show_data_badge;
  EXPECT_EQ(selkar::Status::text(), done_message);
  EXPECT_EQ(d->label, "5");
  EXPECT_EQ(badges, 1);
  EXPECT_EQ(host->run_text("assert type(mainsys).__name__ == 'Result'\n"
                           "assert mainsys.to_workspace0.ydata.to_list() == [i * 0.5 for i in range(11)]\n",
                           false),
            0);
  // The run binds its result and nothing else: no helper names of its own.
  const auto& rows = selkar::tb4::workspace.tree.root.children;
  std::vector<std::string> keys;
  for (const auto& row : rows) keys.push_back(row.key);
  EXPECT_EQ(keys, std::vector<std::string>{"mainsys"});
}

// A workspace input reads the sample on its own time when the step's time is
// one rounding below it: step k of a run at a period of P/100 s over 0.1 s
// data reads sample (k * P) / 10.
TEST_F(ModelRunRealModule, WorkspaceInputReadsTheSampleOnItsOwnTime) {
  ASSERT_EQ(host->run_text("held_source = ombrix.TimeSeries([i * 0.1 for i in range(1402)],\n"
                           "                                 [float(i) for i in range(1402)])\n",
                           false),
            0);

  tb3::setup_as_main();
  auto root = tb3::root_subsystem;
  auto w = drop(*root, "from_workspace");
  set_text(*w, "expression", "held_source");
  auto sink = drop(*root, "to_workspace");
  connect(*root, w.get(), 0, sink.get(), 0);
  tb3::TB3& tab = tb3::model_builder;
  tab.show_badge = [] {};
  constexpr int steps = 200;
  for (const int period : {15, 30, 70}) {
    SCOPED_TRACE(period);
    tab.times = {"0", trenka::format("{}", (steps - 1) * period / 100.0), trenka::format("{}", period / 100.0)};
    tab.on_run();
    ASSERT_TRUE(finish_run(tab));
    EXPECT_EQ(selkar::Status::text(), done_message);
    const std::string check = trenka::format(
        "got = mainsys.to_workspace0.ydata.to_list()\n"
        "assert len(got) == {0}, len(got)\n"
        "wrong = [k for k in range({0}) if got[k] != float(k * {1} // 10)]\n"
        "assert not wrong, wrong\n",
        steps, period);
    EXPECT_EQ(host->run_text(check, false), 0);
  }
  tab.show_badge = tb3::show_data_badge;
}

// Tables typed in the editor and workspace inputs: a table whose breakpoints
// are not finite and strictly ascending, or a series whose times go back or
// hold a NaN, is refused with the block's name and reason and marks the block;
// equal times and a table of one breakpoint run.
struct typed_case_t {
  const char* name;
  const char* kind;  // lut1d, lut2d or from_workspace
  std::vector<std::pair<const char*, const char*>> texts;
  const char* message;
  const char* shown;  // the display's value after a run
};

void PrintTo(const typed_case_t& c, std::ostream* os) { *os << c.name; }

class TypedTable : public ModelRunRealModule, public ::testing::WithParamInterface<typed_case_t> {};

TEST_P(TypedTable, IsJudgedAsTheModuleJudgesIt) {
  const typed_case_t& c = GetParam();
  // Times 0, 0.1, 0.1, 0.3 and the same going back or with a NaN.
  ASSERT_EQ(host->run_text("typed_equal = ombrix.TimeSeries([0, 0.1, 0.1, 0.3], [1, 2, 3, 4])\n"
                           "typed_back = ombrix.TimeSeries([0, 0.1, 0.3, 0.2], [1, 2, 3, 4])\n"
                           "typed_nan = ombrix.TimeSeries([0, float('nan'), 0.2, 0.3], [1, 2, 3, 4])\n",
                           false),
            0);
  tb3::setup_as_main();
  auto root = tb3::root_subsystem;
  auto block = drop(*root, c.kind);
  for (const auto& [key, text] : c.texts) set_text(*block, key, text);
  auto display = drop(*root, "display");
  auto time = drop(*root, "time");
  connect(*root, block.get(), 0, display.get(), 0);
  if (std::string_view(c.kind) != "from_workspace") connect(*root, time.get(), 0, block.get(), 0);
  if (std::string_view(c.kind) == "lut2d") connect(*root, time.get(), 0, block.get(), 1);
  tb3::TB3& tab = tb3::model_builder;
  tab.times = {"0", "2", "0.5"};
  tab.show_badge = [] {};
  selkar::Status::clear();
  tab.on_run();
  ASSERT_TRUE(finish_run(tab));
  tab.show_badge = tb3::show_data_badge;
  EXPECT_EQ(selkar::Status::text(), c.message);
  std::set<std::string> marked;
  root->for_each([&](tb3::ViewBlock* v) {
    if (v->error) marked.insert(v->properties->name);
  });
  const bool refused = std::string_view(c.message) != done_message;
  EXPECT_EQ(marked, refused ? std::set<std::string>{block->properties->name} : std::set<std::string>{});
  EXPECT_EQ(display->label, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, TypedTable,
    ::testing::Values(
        typed_case_t{"lut1d_descending",
                     "lut1d",
                     {{"bp1", "[2, 1, 0]"}, {"out", "[40, 20, 10]"}},
                     "Invalid properties value: lut1d 'lut1d0': Breakpoints must be finite and strictly ascending "
                     "(value 1 is 1).",
                     ""},
        typed_case_t{"lut1d_nan_by_expression",
                     "lut1d",
                     {{"bp1", "[0, float('nan')]"}, {"out", "[1, 2]"}},
                     "Invalid properties value: lut1d 'lut1d0': Breakpoints must be finite and strictly ascending "
                     "(value 1 is nan).",
                     ""},
        typed_case_t{"lut1d_ascending", "lut1d", {{"bp1", "[0, 1, 3]"}, {"out", "[10, 20, 40]"}}, done_message, "30"},
        typed_case_t{"lut1d_one_breakpoint", "lut1d", {{"bp1", "[3]"}, {"out", "[9]"}}, done_message, "9"},
        typed_case_t{"lut2d_columns_out_of_order",
                     "lut2d",
                     {{"bp1", "[0, 1]"}, {"bp2", "[0, 2, 1]"}, {"out", "[[0, 1, 2], [3, 4, 5]]"}},
                     "Invalid properties value: lut2d 'lut2d0': Breakpoints 2 (columns) must be finite and strictly "
                     "ascending (value 2 is 1).",
                     ""},
        typed_case_t{"workspace_going_back",
                     "from_workspace",
                     {{"expression", "typed_back"}},
                     "Invalid properties value: from_workspace 'from_workspace0': sample times must not decrease "
                     "(index 3 is 0.2).",
                     ""},
        typed_case_t{"workspace_nan",
                     "from_workspace",
                     {{"expression", "typed_nan"}},
                     "Invalid properties value: from_workspace 'from_workspace0': sample times must not decrease "
                     "(index 1 is nan).",
                     ""},
        typed_case_t{"workspace_equal_times", "from_workspace", {{"expression", "typed_equal"}}, done_message, "4"}),
    [](const ::testing::TestParamInfo<typed_case_t>& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Tests the tree's pattern job, which walks the rows of a root copy held in a pattern_record_t
 * and, for the series it can find and that are marked, calls call_pattern with the record's tini
 * and tend. PatternSeries is a fake series that records each call, then swaps its class bits for
 * flag_binary and can press the tree's Stop during its own classification. PatternWalk fills the
 * fake host and the tree with such series, then runs pattern_job directly, so every classification
 * has happened by the time walk returns. The new classes show in row flags only after drain_tasks
 * runs the rebuilds the job posted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/ui/workspace/tree/tree_host.h"
#include "ui/shell/status.h"
#include "ui/workspace/tree.h"

namespace {

using ombrix::test::drain_tasks;
using ombrix::test::FakeHost;
using ombrix::test::FakeObject;
namespace tb4 = selkar::tb4;

// A series whose pattern marks it BINARY, as the data layer does; the
// `stop_at` series presses Stop while it is being classified.
class PatternSeries : public FakeObject {
 public:
  PatternSeries(std::string name, tb4::Tree& tree, bool stop)
      : FakeObject(name, "TimeSeries"), tree_(tree), stop_(stop) {
    // Each series is given a key, and marked is set, because the walk passes over objects that are
    // not marked, as the plain Array below shows.
    key = name;
    marked = true;
    set_flags(0x81);
  }
  void call_pattern(double a, double b) override {
    FakeObject::call_pattern(a, b);
    // Only the class bits change, so after the rebuild the row's masked flags read exactly
    // flag_binary.
    set_flag_off(tb4::flag_classes);
    set_flag_on(tb4::flag_binary);
    if (stop_) tree_.on_stop();
  }

 private:
  tb4::Tree& tree_;
  bool stop_;
};

class PatternWalk : public ombrix::test::TreeHostTest<FakeHost> {
 protected:
  // `count` series "s00".."s<count-1>"; the one at `stop_at` presses Stop.
  void add_series(int count, int stop_at = -1) {
    for (int i = 0; i < count; ++i) {
      // Single digits get a leading zero, so the names run s00..s09 and then s10 upward.
      const std::string name = (i < 10 ? "s0" : "s") + std::to_string(i);
      series_.push_back(std::make_shared<PatternSeries>(name, tree_, i == stop_at));
      host_.add(series_.back());
    }
    // The host's new objects become rows only after update_step1, and only once its posted work
    // has been drained.
    tree_.update_step1();
    drain_tasks();
  }

  void walk(double tini, double tend) {
    auto record = std::make_unique<tb4::pattern_record_t>();
    // The record holds its own copy of the root. The walk's rows can therefore differ from the
    // tree's, as the ghost row in a later test does.
    record->root = tree_.root;
    record->tree = &tree_;
    record->tini = tini;
    record->tend = tend;
    tb4::Tree::pattern_job(std::move(record));
  }

  tb4::Tree tree_;
  std::vector<std::shared_ptr<PatternSeries>> series_;
};

TEST_F(PatternWalk, ClassifiesEverySeriesInTheWindow) {
  add_series(3);
  walk(1.5, 7.0);
  for (const auto& series : series_) {
    ASSERT_EQ(series->calls().size(), 1u);
    EXPECT_EQ(series->calls()[0].a, 1.5);
    EXPECT_EQ(series->calls()[0].b, 7.0);
  }
  // Progress is back to zero once the walk ends.
  EXPECT_EQ(tree_.progress.load(), 0u);
  drain_tasks();
  for (const auto& row : tree_.root.children) EXPECT_EQ(row.flags & tb4::flag_classes, tb4::flag_binary) << row.name;
  // A GIL depth of zero means every acquire during the walk was matched by a release.
  EXPECT_EQ(host_.gil_depth(), 0);
}

// 45 series and the root are 46 rows: rebuilds at 20 and 40, then the last.
TEST_F(PatternWalk, RebuildsEveryTwentyRows) {
  add_series(45);
  const int before = host_.update_count();
  walk(0.0, 1.0);
  // With 46 rows, the rebuilds fall after rows 20 and 40 and once more at the end: three host
  // updates, and three tasks left pending because nothing drained them.
  EXPECT_EQ(host_.update_count() - before, 3);
  EXPECT_EQ(selkar::tasks::pending(), 3u);
}

TEST_F(PatternWalk, StopKeepsClassesFoundAndRebuildsOnce) {
  // Stop is pressed by s03 while it is classified. s00 to s03 keep their binary class (four rows),
  // s04 is never called, and only the one final rebuild happens.
  add_series(10, 3);
  const int before = host_.update_count();
  walk(0.0, 1.0);
  EXPECT_EQ(tree_.progress.load(), 0u);
  EXPECT_EQ(host_.update_count() - before, 1);
  drain_tasks();
  int classified = 0;
  for (const auto& row : tree_.root.children) classified += (row.flags & tb4::flag_binary) != 0 ? 1 : 0;
  EXPECT_EQ(classified, 4);
  EXPECT_EQ(series_[4]->count_calls("pattern"), 0);
}

TEST_F(PatternWalk, SkipsRowsNotFoundAndNotMarked) {
  add_series(2);
  auto array = host_.add("plain", "Array");
  array->key = "plain";
  tree_.update_step1();
  drain_tasks();
  auto record = std::make_unique<tb4::pattern_record_t>();
  record->root = tree_.root;
  auto* ghost = record->root.add("ghost", "ghost", "ghost", "ghost", "TimeSeries", 0x81);
  ghost->add("s00", "s00", "s00", "s00", "TimeSeries", 0x81);
  record->tree = &tree_;
  tb4::Tree::pattern_job(std::move(record));
  // s00 is classified twice: once as its own top-level row, and once as the child of "ghost".
  // "ghost" has no object of its own, but its children are still walked.
  EXPECT_EQ(series_[0]->count_calls("pattern"), 2) << "a child of a missing row is still walked";
  EXPECT_EQ(series_[1]->count_calls("pattern"), 1);
  EXPECT_EQ(array->count_calls("pattern"), 0);
}

TEST_F(PatternWalk, ClearRunsUnrecordedReset) {
  tree_.on_clear();
  ASSERT_TRUE(host_.wait_for_runs(1));
  const auto runs = host_.runs();
  EXPECT_EQ(runs[0].text, "ombrix.reset('pattern')");
  // on_clear runs the reset on the host without recording it.
  EXPECT_FALSE(runs[0].record);
  // The job ends with a rebuild of its own; let it finish before the host goes.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (selkar::Status::running_jobs.load() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The host must outlive the job, so the test waits up to 20 seconds for every running job to
  // end.
  EXPECT_EQ(selkar::Status::running_jobs.load(), 0);
}

}  // namespace

#include "module/data/readers/helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace morvit::test {

namespace {

// A count that a test waits on; the wait gives up after a long while so that
// a fault fails the test instead of hanging it.
struct counter_t {
  std::mutex mutex;
  std::condition_variable changed;
  unsigned value = 0;

  void add() {
    const std::lock_guard lock(mutex);
    ++value;
    changed.notify_all();
  }
  bool reaches(unsigned wanted) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return value >= wanted; });
  }
};

TEST(Helpers, WorkRunsOnAnotherThreadAndFinishWaitsForIt) {
  counter_t started;
  std::atomic<bool> release{false};
  std::atomic<bool> ended{false};
  std::thread::id ran_on;
  rd::helpers_t helpers;
  helpers.start(
      1,
      [&] {
        ran_on = std::this_thread::get_id();
        started.add();
        while (!release) std::this_thread::yield();
        ended = true;
      },
      "ombrix Test");
  ASSERT_TRUE(started.reaches(1));
  release = true;
  helpers.finish();
  EXPECT_TRUE(ended);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

// With every kept thread busy, runs of a later start wait in line; finishing
// that start drops them, and they never run, not even once the threads are free.
TEST(Helpers, RunsNotStartedWhenFinishedNeverStart) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  counter_t busy;
  std::atomic<bool> release{false};
  rd::helpers_t blockers;
  blockers.start(
      threads,
      [&] {
        busy.add();
        while (!release) std::this_thread::yield();
      },
      "ombrix Test");
  ASSERT_TRUE(busy.reaches(threads));

  std::atomic<int> late_runs{0};
  {
    rd::helpers_t late;
    late.start(
        2, [&] { ++late_runs; }, "ombrix Test");
    late.finish();
  }
  release = true;
  blockers.finish();
  // A start made now runs after the dropped runs have left the line.
  counter_t after;
  rd::helpers_t next;
  next.start(
      1, [&] { after.add(); }, "ombrix Test");
  ASSERT_TRUE(after.reaches(1));
  next.finish();
  EXPECT_EQ(late_runs, 0);
}

}  // namespace

}  // namespace morvit::test

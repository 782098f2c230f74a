// The main thread's task queue (order under many pushing threads, a throwing
// task, a task waiting for a lock a pusher holds) and the undo stack's
// 300 ms rule with an injected clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui/shell/tasks.h"
#include "ui/shell/undo.h"

namespace {

namespace tasks = selkar::tasks;
namespace undo = selkar::undo;

void drain_all() {
  while (tasks::pending() > 0) tasks::drain();
}

TEST(Tasks, ManyThreadsKeepTheirOwnOrder) {
  constexpr int threads = 6;
  constexpr int per_thread = 400;
  std::vector<std::vector<int>> seen(threads);
  std::atomic<int> done{0};
  std::vector<std::thread> pushers;
  for (int t = 0; t < threads; ++t) {
    pushers.emplace_back([t, &seen, &done] {
      for (int i = 0; i < per_thread; ++i) tasks::push([t, i, &seen] { seen[t].push_back(i); });
      done.fetch_add(1);
    });
  }
  // The main thread drains while they push.
  while (done.load() < threads) tasks::drain();
  for (auto &p : pushers) p.join();
  drain_all();
  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(per_thread));
    for (int i = 0; i < per_thread; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

struct budget_case_t {
  const char *name;
  int tasks;
  int task_ms;    // each task advances the clock by this much
  int budget_ms;
  std::vector<int> per_drain;  // tasks run by each drain until the queue is empty
};

void PrintTo(const budget_case_t &c, std::ostream *os) { *os << c.name; }

class DrainBudget : public ::testing::TestWithParam<budget_case_t> {};

// A drain stops after the task that used up its budget; the rest keep their
// order for the next drains, and every drain runs at least one task.
TEST_P(DrainBudget, SpreadsTheQueueOverDrains) {
  const budget_case_t &c = GetParam();
  auto now = std::chrono::steady_clock::time_point{};
  const auto clock = [&] { return now; };
  std::vector<int> order;
  for (int i = 0; i < c.tasks; ++i) {
    tasks::push([&, i] {
      order.push_back(i);
      now += std::chrono::milliseconds(c.task_ms);
    });
  }
  std::vector<int> per_drain;
  while (tasks::pending() > 0) {
    const std::size_t before = order.size();
    tasks::drain(std::chrono::milliseconds(c.budget_ms), clock);
    per_drain.push_back(static_cast<int>(order.size() - before));
  }
  EXPECT_EQ(per_drain, c.per_drain);
  std::vector<int> want(c.tasks);
  for (int i = 0; i < c.tasks; ++i) want[i] = i;
  EXPECT_EQ(order, want);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, DrainBudget,
    ::testing::Values(budget_case_t{"cheap_tasks_in_one_drain", 5, 0, 40, {5}},
                      budget_case_t{"thirty_ms_tasks_two_a_drain", 5, 30, 40, {2, 2, 1}},
                      budget_case_t{"one_slow_task_a_drain", 3, 100, 40, {1, 1, 1}},
                      budget_case_t{"exactly_the_budget", 4, 20, 40, {2, 2}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Tasks, PushedDuringADrainRunNextDrain) {
  std::vector<int> order;
  tasks::push([&] {
    order.push_back(1);
    tasks::push([&] { order.push_back(3); });
  });
  tasks::push([&] { order.push_back(2); });
  tasks::drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  tasks::drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Tasks, AThrowingTaskLosesAndRepeatsNothing) {
  std::vector<int> order;
  tasks::push([&] { order.push_back(1); });
  tasks::push([&] {
    order.push_back(2);
    throw std::runtime_error("task failed");
  });
  tasks::push([&] { order.push_back(3); });
  tasks::push(tasks::task_t{});
  tasks::push([&] { order.push_back(5); });
  EXPECT_THROW(tasks::drain(), std::runtime_error);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  tasks::push([&] { order.push_back(6); });
  EXPECT_THROW(tasks::drain(), std::bad_function_call);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  tasks::drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 5, 6}));
  EXPECT_EQ(tasks::pending(), 0u);
}

// A job thread holds the interpreter lock while it posts; the main thread's
// drain runs a task that needs that lock (a handler printing to Python).
TEST(Tasks, DrainNeverWaitsForALockAPusherHolds) {
  std::mutex interpreter;
  std::atomic<bool> task_started{false};
  std::atomic<bool> job_done{false};
  tasks::push([&] {
    task_started = true;
    std::lock_guard<std::mutex> held(interpreter);
  });
  std::thread job([&] {
    std::lock_guard<std::mutex> held(interpreter);
    // The drain has taken the queue and waits for the interpreter.
    while (!task_started.load()) std::this_thread::yield();
    for (int i = 0; i < 10; ++i) tasks::push([] {});
    job_done = true;
  });
  tasks::drain();
  job.join();
  EXPECT_TRUE(job_done.load());
  EXPECT_EQ(tasks::pending(), 10u);
  drain_all();
}

// What a close of the window waits for, in the order things happen: 'q'
// queues a task from outside (a job), 'c' a task that queues one more while
// it runs, 't' a task that throws, 'h' holds what is queued, 'd' runs one
// task. `held` is tasks::held() after each step.
struct held_case_t {
  const char *name;
  const char *steps;
  std::vector<std::size_t> held;
};

void PrintTo(const held_case_t &c, std::ostream *os) { *os << c.name; }

class Held : public ::testing::TestWithParam<held_case_t> {
 protected:
  void TearDown() override {
    while (tasks::pending() > 0) {
      try {
        tasks::drain();
      } catch (const std::runtime_error &) {
      }
    }
  }
};

TEST_P(Held, CountsTheQueuedTasksAndWhatTheyQueue) {
  const held_case_t &c = GetParam();
  // Each reading an hour on: a drain runs one task.
  std::chrono::steady_clock::time_point now{};
  const auto one_task = [&now] { return now += std::chrono::hours(1); };
  std::function<void()> queues_one = [] { tasks::push([] {}); };
  std::vector<std::size_t> held;
  for (const char *step = c.steps; *step != '\0'; ++step) {
    switch (*step) {
      case 'q': tasks::push([] {}); break;
      case 'c': tasks::push([&] { queues_one(); }); break;
      case 't': tasks::push([] { throw std::runtime_error("task failed"); }); break;
      case 'h': tasks::hold_queued(); break;
      default:
        try {
          tasks::drain(std::chrono::nanoseconds(1), one_task);
        } catch (const std::runtime_error &) {
        }
    }
    held.push_back(tasks::held());
  }
  EXPECT_EQ(held, c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, Held,
    ::testing::Values(held_case_t{"nothing_queued", "hd", {0, 0}},
                      held_case_t{"queued_before", "qqhddd", {0, 0, 2, 1, 0, 0}},
                      held_case_t{"queued_after_by_others_not_held", "qhqqd", {0, 1, 1, 1, 0}},
                      held_case_t{"queued_by_held_tasks_held", "cqhddd", {0, 0, 2, 2, 1, 0}},
                      held_case_t{"queued_by_later_tasks_not_held", "qhcdd", {0, 1, 1, 0, 0}},
                      held_case_t{"throwing_task_has_run", "tqhdd", {0, 0, 2, 1, 0}},
                      held_case_t{"held_once_however_often_asked", "qqhhqhddd", {0, 0, 2, 2, 2, 3, 2, 1, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

class Undo : public ::testing::Test {
 protected:
  void SetUp() override {
    now_ = 0;
    undo::set_clock([this] { return now_; });
    undo::clear();
  }
  void TearDown() override {
    undo::clear();
    undo::set_clock({});
  }
  void advance_ms(std::int64_t ms) { now_ += ms * 1'000'000; }
  std::int64_t now_ = 0;
};

struct undo_case_t {
  const char *name;
  std::vector<std::int64_t> gaps_ms;  // before each push
  std::vector<int> want;              // actions kept, newest last
};

class UndoGaps : public Undo, public ::testing::WithParamInterface<undo_case_t> {};

TEST_P(UndoGaps, KeepsTheFirstOfEachBurst) {
  std::vector<int> undone;
  const auto &c = GetParam();
  for (std::size_t i = 0; i < c.gaps_ms.size(); ++i) {
    advance_ms(c.gaps_ms[i]);
    undo::push([&undone, i] { undone.push_back(static_cast<int>(i)); });
  }
  ASSERT_EQ(undo::size(), c.want.size());
  while (undo::size() > 0) undo::pop();
  std::vector<int> want(c.want.rbegin(), c.want.rend());
  EXPECT_EQ(undone, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoGaps,
                         ::testing::Values(undo_case_t{"gap_100ms", {300, 100}, {0}},
                                           undo_case_t{"gap_300ms", {300, 300}, {0, 1}},
                                           undo_case_t{"gap_299ms", {300, 299}, {0}},
                                           undo_case_t{"too_soon_after_load", {100, 250}, {1}},
                                           // Dropped pushes do not move the window.
                                           undo_case_t{"burst", {300, 100, 100, 100}, {0, 3}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Undo, PushesDuringAPopAreDropped) {
  advance_ms(300);
  int runs = 0;
  undo::push([&] {
    ++runs;
    advance_ms(1000);
    undo::push([&] { runs += 100; });
  });
  undo::pop();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(undo::size(), 0u);
  // After the pop, pushes are stored again.
  advance_ms(300);
  undo::push([] {});
  EXPECT_EQ(undo::size(), 1u);
}

TEST_F(Undo, PopOfAnEmptyStackDoesNothing) {
  undo::pop();
  EXPECT_EQ(undo::size(), 0u);
  advance_ms(300);
  undo::push_value([] {});
  EXPECT_EQ(undo::size(), 1u);
}

}  // namespace

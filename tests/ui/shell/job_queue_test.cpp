// The queue of user jobs: one job at a time, each to its end, in the order
// pushed; jobs pushed meanwhile (also by a running job) wait their turn; a
// failing job does not stop the ones behind it; shut-down drops the jobs not
// yet started. A gate holds a job until the test opens it, so the others are
// surely pushed while it runs.
#include "ui/shell/job_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/imgui_headless.h"

namespace {

using selkar::job_queue_t;

constexpr auto bound = std::chrono::seconds(60);

// One job of a case.
struct spec_t {
  std::string name;
  bool gated = false;               // waits until the test opens the gate
  bool throws = false;              // its body throws after it started
  std::vector<std::string> pushes;  // names of jobs (below) it pushes when it runs
};

// What the jobs did, in order, from whichever thread ran them.
class journal_t {
 public:
  void note(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  void begin(const std::string& name) {
    std::lock_guard lock(mutex_);
    lines_.push_back("start " + name);
    if (++running_ > most_) most_ = running_;
    changed_.notify_all();
  }
  void end(const std::string& name) {
    std::lock_guard lock(mutex_);
    --running_;
    lines_.push_back("end " + name);
    changed_.notify_all();
  }
  void done(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++done_[name];
    changed_.notify_all();
  }
  // Waits until `count` jobs called done; false when the bound passed first.
  bool wait_done(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return total_done() >= count; });
  }
  bool wait_line(const std::string& line) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] {
      for (const auto& l : lines_)
        if (l == line) return true;
      return false;
    });
  }
  void open_gate() {
    std::lock_guard lock(mutex_);
    gate_open_ = true;
    changed_.notify_all();
  }
  void wait_gate() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, bound, [&] { return gate_open_; });
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::map<std::string, int> done_counts() const {
    std::lock_guard lock(mutex_);
    return done_;
  }
  int most_at_once() const {
    std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  int total_done() const {
    int n = 0;
    for (const auto& [name, count] : done_) n += count;
    return n;
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::map<std::string, int> done_;
  int running_ = 0;
  int most_ = 0;
  bool gate_open_ = false;
};

class Jobs {
 public:
  Jobs(job_queue_t& queue, journal_t& journal, std::vector<spec_t> specs)
      : queue_(queue), journal_(journal), specs_(std::move(specs)) {}

  void push(const std::string& name) {
    const spec_t* spec = nullptr;
    for (const spec_t& s : specs_)
      if (s.name == name) spec = &s;
    ASSERT_NE(spec, nullptr) << name;
    queue_.push({[this, spec] {
                   journal_.begin(spec->name);
                   if (spec->gated) journal_.wait_gate();
                   for (const std::string& next : spec->pushes) push(next);
                   journal_.end(spec->name);
                   if (spec->throws) throw std::runtime_error("job " + spec->name + " failed");
                 },
                 [this, name] { journal_.done(name); }});
  }

 private:
  job_queue_t& queue_;
  journal_t& journal_;
  std::vector<spec_t> specs_;
};

struct order_case_t {
  const char* name;
  std::vector<spec_t> jobs;
  std::vector<std::string> pushed;  // by the test, in this order
  std::vector<std::string> order;   // the jobs as they run
};
using ombrix::test::PrintTo;

const order_case_t order_cases[] = {
    {"one_job", {{"a"}}, {"a"}, {"a"}},
    {"a_slow_first_job_and_four_behind",
     {{"a", true}, {"b"}, {"c"}, {"d"}, {"e"}},
     {"a", "b", "c", "d", "e"},
     {"a", "b", "c", "d", "e"}},
    {"a_slow_job_in_the_middle", {{"a"}, {"b", true}, {"c"}, {"d"}}, {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
    {"a_job_pushes_two_that_wait_behind_the_queued_ones",
     {{"a", true, false, {"x", "y"}}, {"b"}, {"c"}, {"x"}, {"y"}},
     {"a", "b", "c"},
     {"a", "b", "c", "x", "y"}},
    {"a_failing_job_and_the_ones_behind_it",
     {{"a", true}, {"b", false, true}, {"c"}},
     {"a", "b", "c"},
     {"a", "b", "c"}},
};

class JobOrder : public ::testing::TestWithParam<order_case_t> {};

TEST_P(JobOrder, OneAtATimeEachToItsEndInTheOrderPushed) {
  const auto& c = GetParam();
  ombrix::test::LogCapture log;
  job_queue_t queue;
  journal_t journal;
  Jobs jobs(queue, journal, c.jobs);
  for (const std::string& name : c.pushed) jobs.push(name);
  // A gated first job holds the queue: all that the test pushed is counted.
  if (c.jobs.front().gated) EXPECT_EQ(queue.size(), c.pushed.size());
  journal.open_gate();
  ASSERT_TRUE(journal.wait_done(static_cast<int>(c.order.size())));
  std::vector<std::string> expected;
  for (const std::string& name : c.order) {
    expected.push_back("start " + name);
    expected.push_back("end " + name);
  }
  EXPECT_EQ(journal.lines(), expected);
  EXPECT_EQ(journal.most_at_once(), 1);
  for (const std::string& name : c.order) EXPECT_EQ(journal.done_counts()[name], 1) << name;
  for (const spec_t& s : c.jobs) {
    EXPECT_EQ(log.count("Error in a queued job: job " + s.name + " failed"), s.throws ? 1 : 0) << s.name;
  }
  EXPECT_EQ(queue.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobOrder, ::testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Dropping takes only the jobs that have not started: their done runs, their
// body never; the running one ends as it would; the queue takes new jobs after.
TEST(JobQueue, DropTakesTheWaitingJobsOnly) {
  job_queue_t queue;
  journal_t journal;
  Jobs jobs(queue, journal, {{"a", true}, {"b"}, {"c"}, {"d"}, {"later"}});
  for (const char* name : {"a", "b", "c", "d"}) jobs.push(name);
  ASSERT_TRUE(journal.wait_line("start a"));
  EXPECT_EQ(queue.size(), 4u);
  EXPECT_EQ(queue.drop_pending(), 3u);
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_EQ(journal.done_counts(), (std::map<std::string, int>{{"b", 1}, {"c", 1}, {"d", 1}}));
  journal.open_gate();
  ASSERT_TRUE(journal.wait_done(4));
  EXPECT_EQ(queue.drop_pending(), 0u);
  jobs.push("later");
  ASSERT_TRUE(journal.wait_done(5));
  EXPECT_EQ(journal.lines(), (std::vector<std::string>{"start a", "end a", "start later", "end later"}));
  EXPECT_EQ(queue.size(), 0u);
}

}  // namespace

// The status stand-in's threading: the main thread sets the message at once,
// other threads hand it over through the task queue; hints never replace a
// done or fail message.
#include "ui/shell/status_standin.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "base/services/sys.h"
#include "ui/shell/tasks.h"

namespace {

using selkar::Status;
using kind_t = Status::kind_t;

struct status_case_t {
  const char* name;
  std::function<void()> steps;
  kind_t want_kind;
  const char* want_text;
};

class StatusStandIn : public ::testing::TestWithParam<status_case_t> {
 protected:
  void SetUp() override {
    trenka::sys::set_main_thread();
    Status::clear();
  }
  void TearDown() override {
    while (selkar::tasks::pending() > 0) selkar::tasks::drain();
    Status::clear();
  }
};

void from_thread(std::function<void()> fn) {
  std::thread t(std::move(fn));
  t.join();
}

TEST_P(StatusStandIn, ShowsTheMessage) {
  GetParam().steps();
  EXPECT_EQ(Status::kind(), GetParam().want_kind);
  EXPECT_EQ(Status::text(), GetParam().want_text);
}

const status_case_t status_cases[] = {
    {"done_on_main", [] { Status::show_text_done("saved"); }, kind_t::done, "saved"},
    {"fail_on_main", [] { Status::show_text_fail("broken"); }, kind_t::fail, "broken"},
    {"hint_on_main", [] { Status::show_text_hint("tip"); }, kind_t::hint, "tip"},
    {"hint_after_fail",
     [] {
       Status::show_text_fail("broken");
       Status::show_text_hint("tip");
     },
     kind_t::fail, "broken"},
    {"fail_after_hint",
     [] {
       Status::show_text_hint("tip");
       Status::show_text_fail("broken");
     },
     kind_t::fail, "broken"},
    {"other_thread_waits_for_the_drain", [] { from_thread([] { Status::show_text_done("later"); }); }, kind_t::none,
     ""},
    {"other_thread_after_the_drain",
     [] {
       from_thread([] { Status::show_text_fail("from job"); });
       selkar::tasks::drain();
     },
     kind_t::fail, "from job"},
    {"job_counter",
     [] {
       auto done = Status::push_processing();
       EXPECT_EQ(Status::running_jobs.load(), 1);
       done();
       EXPECT_EQ(Status::running_jobs.load(), 0);
     },
     kind_t::none, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatusStandIn, ::testing::ValuesIn(status_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The status bar: its threading, the hint rule, and the fade and slide state
// machine with an injected clock, drawn in a headless ImGui frame.
#include "ui/shell/status.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/services/mem.h"
#include "base/services/sys.h"
#include "tests/support/case_name.h"
#include "tests/ui/shell/widget_frame.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/tasks.h"
#include "ui/shell/theme.h"

namespace {

using ombrix::test::PrintTo;

using selkar::Status;
using kind_t = Status::kind_t;

// Nanoseconds in one millisecond; the injected clock counts nanoseconds, so `step_ms * ms` turns a
// pass length into clock ticks.
constexpr std::int64_t ms = 1'000'000;
// The shared clock read through `fake_clock`; SetUp puts it at 1000 ms, and the tests move it by
// hand or through `pass`.
std::int64_t fake_now = 0;
// What `Status::is_main` answers; setting it false makes the next `show_text_*` act as if called
// from another thread.
bool fake_main = true;

std::int64_t fake_clock() { return fake_now; }
bool fake_is_main() { return fake_main; }

class StatusTest : public ::testing::Test {
 protected:
  // Installs the fake clock and thread probe before `clear`, so each test starts with no message,
  // theme 0 and the clock at 1000 ms.
  void SetUp() override {
    trenka::sys::set_main_thread();
    fake_now = 1'000 * ms;
    fake_main = true;
    Status::now_ns = fake_clock;
    Status::is_main = fake_is_main;
    Status::clear();
    selkar::theme::live = 0;
  }
  // Drains first, so a message queued from a "worker" in one case cannot land in the next test;
  // then the hooks and the job counter go back to their defaults.
  void TearDown() override {
    while (selkar::tasks::pending() > 0) selkar::tasks::drain();
    Status::clear();
    Status::now_ns = nullptr;
    Status::is_main = nullptr;
    Status::running_jobs = 0;
    selkar::theme::live = 0;
  }

  // One rendering pass of `step_ms`: the clock moves, tick, then draw.
  void pass(std::int64_t step_ms) {
    // The clock moves before `tick`, so `tick` sees the whole step; the draw then uses a fixed 400
    // by 30 rectangle.
    fake_now += step_ms * ms;
    Status::tick();
    ui.frame([] { Status::draw({0, 0, 0, 0, 400, 30, 1}); }, step_ms);
  }

  ombrix::test::WidgetFrame ui;
};

// ---- threading and the hint rule ------------------------------------------

struct message_case_t {
  const char* name;
  std::function<void()> steps;
  kind_t want_kind;
  const char* want_text;
};

class StatusMessages : public StatusTest, public ::testing::WithParamInterface<message_case_t> {};

// Each case runs its steps and then reads the kind and text that are showing.
TEST_P(StatusMessages, ShowsTheMessage) {
  GetParam().steps();
  EXPECT_EQ(Status::kind(), GetParam().want_kind);
  EXPECT_EQ(Status::text(), GetParam().want_text);
}

const message_case_t message_cases[] = {
    {"done_on_main", [] { Status::show_text_done("saved"); }, kind_t::done, "saved"},
    {"fail_on_main", [] { Status::show_text_fail("broken"); }, kind_t::fail, "broken"},
    {"hint_on_main", [] { Status::show_text_hint("tip"); }, kind_t::hint, "tip"},
    {"hint_dropped_while_fail_shows",
     [] {
       // A hint offered while a failure shows is ignored.
       Status::show_text_fail("broken");
       Status::show_text_hint("tip");
     },
     kind_t::fail, "broken"},
    {"hint_dropped_while_hint_shows",
     [] {
       // A hint does not replace a hint: the first one stays.
       Status::show_text_hint("first");
       Status::show_text_hint("second");
     },
     kind_t::hint, "first"},
    {"fail_replaces_hint",
     [] {
       Status::show_text_hint("tip");
       Status::show_text_fail("broken");
     },
     kind_t::fail, "broken"},
    {"done_replaces_done",
     [] {
       Status::show_text_done("one");
       Status::show_text_done("two");
     },
     kind_t::done, "two"},
    {"hint_after_the_message_expired",
     [] {
       Status::show_text_done("saved");
       // One nanosecond past the visible window; `tick` notices the expiry, after which a hint is
       // accepted again.
       fake_now += Status::visible_ns + 1;
       Status::tick();
       Status::show_text_hint("tip");
     },
     kind_t::hint, "tip"},
    {"other_thread_waits_for_the_drain",
     [] {
       // Off the main thread the message is only queued, so with no drain nothing shows and the
       // text stays empty.
       fake_main = false;
       Status::show_text_done("later");
     },
     kind_t::none, ""},
    {"other_thread_after_the_drain",
     [] {
       fake_main = false;
       Status::show_text_fail("from job");
       // Back on the main thread, `drain` runs the queued call and the failure appears.
       fake_main = true;
       selkar::tasks::drain();
     },
     kind_t::fail, "from job"},
    {"hint_from_a_worker_decided_on_main",
     [] {
       // The worker's hint is queued, the main thread's done shows at once, and when the drain
       // runs the hint it meets that done message and is dropped. The hint rule is applied on the
       // main thread at drain time, not when the worker called.
       fake_main = false;
       Status::show_text_hint("tip");
       fake_main = true;
       Status::show_text_done("saved");
       selkar::tasks::drain();
     },
     kind_t::done, "saved"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatusMessages, ::testing::ValuesIn(message_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusTest, JobCounterAndGuard) {
  // `push_processing` raises `running_jobs` and returns a callable that lowers it again;
  // `frames_to_draw` is zeroed so the test can see that finishing asks for at least two frames.
  auto done = Status::push_processing();
  EXPECT_EQ(Status::running_jobs.load(), 1);
  selkar::frames_to_draw = 0;
  done();
  EXPECT_EQ(Status::running_jobs.load(), 0);
  EXPECT_GE(selkar::frames_to_draw.load(), 2);
}

// ---- fade and slide --------------------------------------------------------

TEST_F(StatusTest, FadesInStaysFiveSecondsAndFadesOut) {
  // The slide runs between `5 * m` (hidden) and `m` (in place).
  const float m = selkar::metrics::pad;
  Status::show_text_done("saved");
  // Each new message asks for 100 frames so the fade can be drawn.
  EXPECT_EQ(selkar::frames_to_draw.load(), 100);
  // A zero-length pass leaves alpha at its start value of 0.
  pass(0);
  EXPECT_FLOAT_EQ(Status::alpha(), 0.0f);
  pass(100);
  EXPECT_GT(Status::alpha(), 0.0f);
  EXPECT_LT(Status::alpha(), 1.0f);
  EXPECT_GT(Status::offset(), m);
  EXPECT_LT(Status::offset(), 5 * m);
  pass(100);
  EXPECT_FLOAT_EQ(Status::offset(), m);  // the slide takes 200 ms
  EXPECT_LT(Status::alpha(), 1.0f);      // the fade 250 ms
  // 300 ms in, past both the 200 ms slide and the 250 ms fade, alpha is full.
  pass(100);
  EXPECT_FLOAT_EQ(Status::alpha(), 1.0f);
  // Exactly 5 s after the message it still shows.
  fake_now += Status::visible_ns - 300 * ms;
  // The clock now sits exactly `visible_ns` after the message, and it still shows, so expiry needs
  // the time to be strictly past the window.
  Status::tick();
  EXPECT_TRUE(Status::showing());
  // One more millisecond and the message counts as expired; the fade out starts from here.
  pass(1);
  EXPECT_FALSE(Status::showing());
  pass(100);
  EXPECT_GT(Status::alpha(), 0.0f);
  EXPECT_LT(Status::alpha(), 1.0f);
  EXPECT_GT(Status::offset(), m);
  // 300 ms after expiry both curves are back at their hidden ends.
  pass(200);
  EXPECT_FLOAT_EQ(Status::alpha(), 0.0f);
  EXPECT_FLOAT_EQ(Status::offset(), 5 * m);
}

// Nothing renders on an idle window: the expiry seen in a non-rendering pass
// starts the fade and asks for frames to draw it.
TEST_F(StatusTest, ExpiryOnAnIdleWindowRaisesFrames) {
  Status::show_text_fail("broken");
  selkar::frames_to_draw = 0;
  // Only `tick` runs here, with no draw, which is how an idle window sees the time.
  fake_now += Status::visible_ns + ms;
  Status::tick();
  EXPECT_FALSE(Status::showing());
  EXPECT_EQ(selkar::frames_to_draw.load(), 100);
}

TEST_F(StatusTest, NewMessageDuringTheFadeRestartsIt) {
  Status::show_text_done("one");
  // 300 ms brings the message fully in; jumping by `visible_ns` then puts it past expiry.
  pass(300);
  fake_now += Status::visible_ns;
  pass(100);  // fading out
  ASSERT_FALSE(Status::showing());
  ASSERT_LT(Status::alpha(), 1.0f);
  // A new message arrives while alpha is between 0 and 1.
  Status::show_text_done("two");
  EXPECT_TRUE(Status::showing());
  pass(0);
  // The fade restarts at 0 instead of carrying on from the partial value.
  EXPECT_FLOAT_EQ(Status::alpha(), 0.0f);  // fades in from the start
  pass(300);
  EXPECT_FLOAT_EQ(Status::alpha(), 1.0f);
  fake_now += Status::visible_ns - 300 * ms;  // 5 s counted from "two"
  Status::tick();
  EXPECT_TRUE(Status::showing());
}

// ---- colours ------------------------------------------------------------

struct colour_case_t {
  const char* name;
  // One of the three `show_text_*` functions; `theme` is written to `theme::live` before it runs.
  void (*show)(std::string_view);
  int theme;
  float r, g, b;
};

class StatusColours : public StatusTest, public ::testing::WithParamInterface<colour_case_t> {};

TEST_P(StatusColours, ByKindAndLiveTheme) {
  selkar::theme::live = GetParam().theme;
  GetParam().show("text");
  EXPECT_FLOAT_EQ(Status::colour().r, GetParam().r);
  EXPECT_FLOAT_EQ(Status::colour().g, GetParam().g);
  EXPECT_FLOAT_EQ(Status::colour().b, GetParam().b);
  // Alpha in `colour()` is always 1, whatever the kind; the fade is kept apart in `alpha()`.
  EXPECT_FLOAT_EQ(Status::colour().a, 1.0f);
}

const colour_case_t colour_cases[] = {
    {"done_dark", &Status::show_text_done, 0, 0.38f, 0.68f, 0.37f},
    {"done_light", &Status::show_text_done, 1, 0.0f, 0.48f, 0.35f},
    {"fail_dark", &Status::show_text_fail, 0, 1.0f, 0.32f, 0.32f},
    {"fail_light", &Status::show_text_fail, 1, 0.69f, 0.0f, 0.12f},
    {"hint_dark", &Status::show_text_hint, 0, 1.0f, 0.63f, 0.0f},
    {"hint_light", &Status::show_text_hint, 1, 1.0f, 0.63f, 0.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatusColours, ::testing::ValuesIn(colour_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The colour is picked when a message is shown: a theme change leaves the current message as it
// is, and only the next message takes the new theme.
TEST_F(StatusTest, ThemeColourForTheNextMessageOnly) {
  Status::show_text_done("dark");
  selkar::theme::live = 1;
  EXPECT_FLOAT_EQ(Status::colour().g, 0.68f);
  Status::show_text_done("light");
  EXPECT_FLOAT_EQ(Status::colour().g, 0.48f);
}

// ---- memory line -----------------------------------------------------------

TEST_F(StatusTest, MemoryLine) {
  // The memory counters are process-wide, so the test saves them and puts them back at the end.
  const auto used = trenka::mem::memory_used.load();
  const auto bank = trenka::mem::memory_bank.load();
  const auto sys = trenka::mem::memory_sys.load();
  Status::running_jobs = 3;
  trenka::mem::memory_used = 1536ull << 20;
  // The extra 5 bytes disappear in the text ("4096MB"), so a partial megabyte is dropped rather
  // than rounded up; "#3" comes from `running_jobs`.
  trenka::mem::memory_bank = (4096ull << 20) + 5;
  trenka::mem::memory_sys = 16384ull << 20;
  EXPECT_EQ(Status::memory_line(), "#3|1536MB|4096MB|16384MB");
  trenka::mem::memory_used = used;
  trenka::mem::memory_bank = bank;
  trenka::mem::memory_sys = sys;
}

// The easing tables: the ends and a point worked out by hand on each curve.
struct curve_case_t {
  const char* name;
  // Called as (from, to, duration, elapsed) in nanoseconds, as the test below uses it.
  float (*tween)(float, float, std::int64_t, std::int64_t);
  std::int64_t elapsed;
  float want;
};

class StatusCurves : public ::testing::TestWithParam<curve_case_t> {};

TEST_P(StatusCurves, Values) {
  // With from 0, to 1 and a duration of 1000, `elapsed` is the point on the curve in thousandths;
  // the result must match within 1e-3.
  EXPECT_NEAR(GetParam().tween(0.0f, 1.0f, 1000, GetParam().elapsed), GetParam().want, 1e-3f);
}

const curve_case_t curve_cases[] = {
    {"in_start", &Status::tween_in, 0, 0.0f},
    {"in_end", &Status::tween_in, 1000, 1.0f},
    {"in_negative", &Status::tween_in, -5, 0.0f},
    // t = 0.5: x = 0.375*0.65 + 0.375*1 + 0.125 = 0.74375, y = 0.375 + 0.125 = 0.5
    {"in_middle", &Status::tween_in, 744, 0.5f},
    {"out_start", &Status::tween_out, 0, 0.0f},
    {"out_end", &Status::tween_out, 1000, 1.0f},
    // t = 0.5: x = 0.375*0.35 + 0.125 = 0.25625, y = 0.5
    {"out_middle", &Status::tween_out, 256, 0.5f},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatusCurves, ::testing::ValuesIn(curve_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

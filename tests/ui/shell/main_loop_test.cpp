/*
 * Drives main_loop_t with a fake host and a fake clock, and checks for each turn the calls made,
 * the sleeps taken, the result returned and the global frames_to_draw. The host writes each call
 * as one word, so a whole turn is compared as one line such as "poll close? usable? dpi? new_frame
 * frame(0) end_frame". The clock moves only when a test or a host frame advances it, and each
 * sleep advances it too, so pacing is checked without real waiting. A turn renders when
 * frames_to_draw is above zero or the DPI changed. Otherwise it runs an idle pass, which the frame
 * limiter pads to 50 ms.
 */
#include "ui/shell/main_loop.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"

namespace {

using namespace std::chrono_literals;
using selkar::frame_limiter_t;
using selkar::frames_to_draw;
using selkar::loop_clock_t;
using selkar::main_loop_t;
using selkar::turn_result_t;

// A clock that moves only when told to; sleeps are recorded and move it too.
struct fake_clock_t {
  selkar::loop_time_t time{};
  std::vector<long> sleeps;
  // Both lambdas capture this, so a fake_clock_t must stay where it was made; a copy would still
  // read and move the original's time.
  loop_clock_t clock{[this] { return time; },
                     [this](std::chrono::milliseconds ms) {
                       sleeps.push_back(static_cast<long>(ms.count()));
                       // A sleep moves time forward by its full length, so a sleep never shows up
                       // as elapsed work in a later measurement.
                       time += ms;
                     }};
};

// Records every call as one word; `frame` may take time or throw.
class fake_host_t : public selkar::loop_host_t {
 public:
  explicit fake_host_t(fake_clock_t& clock) : clock_(clock) {}

  void poll_events() override { note("poll"); }
  bool should_close() override {
    note("close?");
    return close;
  }
  void begin_close() override {
    note("begin_close");
    ++closes_begun;
  }
  std::size_t held_tasks() override {
    note("held?");
    return held;
  }
  bool usable() override {
    note("usable?");
    return is_usable;
  }
  bool update_dpi() override {
    note("dpi?");
    // exchange reports a pending DPI change once and clears it, so only the first turn rescales.
    return std::exchange(dpi_changes, false);
  }
  void rescale() override { note("rescale"); }
  void new_frame() override { note("new_frame"); }
  void frame(bool render) override {
    note(render ? "frame(1)" : "frame(0)");
    // Advancing the clock by frame_cost is what the frame limiter and frame_ms measure.
    clock_.time += frame_cost;
    // The frame's drain runs one held task.
    if (held > 0) --held;
    if (throws) {
      throws = false;
      throw std::runtime_error("frame failed");
    }
  }
  void render() override { note("render"); }
  void present() override { note("present"); }
  void end_frame() override { note("end_frame"); }
  void recover() override { note("recover"); }

  bool close = false;
  bool is_usable = true;
  bool dpi_changes = false;
  bool throws = false;
  std::size_t held = 0;
  int closes_begun = 0;
  std::chrono::nanoseconds frame_cost{0};
  std::string calls;

 private:
  // Words are joined by single spaces, so the expected strings must match exactly.
  void note(const char* word) {
    if (!calls.empty()) calls += ' ';
    calls += word;
  }
  fake_clock_t& clock_;
};

struct turn_case {
  const char* name;
  bool close;
  bool usable;
  bool dpi_changes;
  int frames_before;
  std::chrono::nanoseconds frame_cost;
  turn_result_t result;
  const char* calls;
  std::vector<long> sleeps;
  int frames_after;
};

// An idle pass costing 12 ms sleeps 50 - 12 = 38. At 12.9 ms the elapsed time is first cut to 12
// whole milliseconds, so the sleep is still 38, not 37. A pass of 50 ms or more does not sleep, a
// rendering pass never sleeps, and an unusable window sleeps a full 50 with no frame. A rendered
// frame takes one from frames_to_draw (3 becomes 2); a DPI change renders even from 0 and leaves
// 1.
const turn_case turn_cases[] = {
    {"closing", true, true, false, 5, 0ns, turn_result_t::closed, "poll close? begin_close held?", {}, 5},
    {"unusable_sleeps_only", false, false, true, 5, 0ns, turn_result_t::unusable, "poll close? usable?", {50}, 5},
    {"dpi_change_renders",
     false,
     true,
     true,
     0,
     0ns,
     turn_result_t::rendered,
     "poll close? usable? dpi? rescale new_frame frame(1) render present",
     {},
     1},
    {"rendering_pass_never_sleeps",
     false,
     true,
     false,
     3,
     5ms,
     turn_result_t::rendered,
     "poll close? usable? dpi? new_frame frame(1) render present",
     {},
     2},
    {"idle_pass_sleeps_to_50ms",
     false,
     true,
     false,
     0,
     12ms,
     turn_result_t::idle,
     "poll close? usable? dpi? new_frame frame(0) end_frame",
     {38},
     0},
    {"idle_pass_truncates_to_whole_ms",
     false,
     true,
     false,
     0,
     12'900'000ns,
     turn_result_t::idle,
     "poll close? usable? dpi? new_frame frame(0) end_frame",
     {38},
     0},
    {"slow_idle_pass_no_sleep",
     false,
     true,
     false,
     0,
     50ms,
     turn_result_t::idle,
     "poll close? usable? dpi? new_frame frame(0) end_frame",
     {},
     0},
};

class Turn : public ::testing::TestWithParam<turn_case> {
 protected:
  // frames_to_draw is global; resetting it keeps one case from changing the next.
  void TearDown() override { frames_to_draw = 0; }
};

TEST_P(Turn, CallsAndSleeps) {
  const auto& c = GetParam();
  fake_clock_t clock;
  fake_host_t host(clock);
  host.close = c.close;
  host.is_usable = c.usable;
  host.dpi_changes = c.dpi_changes;
  host.frame_cost = c.frame_cost;
  frames_to_draw = c.frames_before;
  main_loop_t loop(host, clock.clock);
  EXPECT_EQ(loop.turn(), c.result);
  EXPECT_EQ(host.calls, c.calls);
  EXPECT_EQ(clock.sleeps, c.sleeps);
  EXPECT_EQ(frames_to_draw.load(), c.frames_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, Turn, ::testing::ValuesIn(turn_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainLoop, StoresTheFrameTimeInWholeMilliseconds) {
  fake_clock_t clock;
  fake_host_t host(clock);
  frames_to_draw = 2;
  main_loop_t loop(host, clock.clock);
  // frame_ms is the time between turns, cut to whole milliseconds: 37.9 ms gives 37, then 1 ms
  // gives 1. With frames_to_draw at 2 both turns render, so no padding sleep adds to the second
  // span.
  clock.time += 37'900'000ns;
  loop.turn();
  EXPECT_EQ(selkar::Platform::frame_ms, 37);
  clock.time += 1ms;
  loop.turn();
  EXPECT_EQ(selkar::Platform::frame_ms, 1);
  frames_to_draw = 0;
}

TEST(MainLoop, ThrowingFrameLeavesOneErrorLineAndTheNextFrameRenders) {
  ombrix::test::LogCapture log;
  fake_clock_t clock;
  fake_host_t host(clock);
  host.throws = true;
  frames_to_draw = 2;
  main_loop_t loop(host, clock.clock);
  // The throw from frame skips render and present; recover runs instead and the error text is
  // logged once. The fake clears throws after one throw, so the next turn renders normally.
  EXPECT_EQ(loop.turn(), turn_result_t::failed);
  EXPECT_EQ(host.calls, "poll close? usable? dpi? new_frame frame(1) recover");
  EXPECT_EQ(log.count("frame failed"), 1);
  host.calls.clear();
  EXPECT_EQ(loop.turn(), turn_result_t::rendered);
  EXPECT_EQ(host.calls, "poll close? usable? dpi? new_frame frame(1) render present");
  frames_to_draw = 0;
}

TEST(MainLoop, ThrowingIdlePassStillSleeps) {
  fake_clock_t clock;
  fake_host_t host(clock);
  host.throws = true;
  host.frame_cost = 20ms;
  frames_to_draw = 0;
  main_loop_t loop(host, clock.clock);
  EXPECT_EQ(loop.turn(), turn_result_t::failed);
  // The limiter still pads a failed idle pass: 50 - 20 = 30.
  EXPECT_EQ(clock.sleeps, std::vector<long>{30});
}

TEST(MainLoop, RunsUntilTheWindowCloses) {
  fake_clock_t clock;
  fake_host_t host(clock);
  frames_to_draw = 0;
  int turns = 0;
  struct closing_host_t : fake_host_t {
    using fake_host_t::fake_host_t;
    int* turns = nullptr;
    // Returns true from the fourth call on. The first three turns are idle passes that each sleep
    // a full 50 ms, because frame_cost is 0. The fourth turn closes at once, since held is 0.
    bool should_close() override { return ++*turns > 3; }
  } closing(clock);
  closing.turns = &turns;
  main_loop_t(closing, clock.clock).run();
  EXPECT_EQ(turns, 4);
  EXPECT_EQ(clock.sleeps, (std::vector<long>{50, 50, 50}));
}

struct close_case {
  const char* name;
  bool usable;
  int frames_to_draw;
  std::size_t held;
  std::vector<turn_result_t> turns;  // until the loop leaves
  std::vector<long> sleeps;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const close_case& c, std::ostream* os) { *os << c.name; }

class Close : public ::testing::TestWithParam<close_case> {
 protected:
  void TearDown() override { frames_to_draw = 0; }
};

// A close finishes the held tasks frame by frame; the close begins once,
// whatever the turns after it find, and an unusable window runs idle passes
// rather than only sleeping.
TEST_P(Close, TurnsUntilNoHeldTaskIsLeft) {
  const close_case& c = GetParam();
  fake_clock_t clock;
  fake_host_t host(clock);
  host.is_usable = c.usable;
  host.held = c.held;
  host.close = true;
  frames_to_draw = c.frames_to_draw;
  main_loop_t loop(host, clock.clock);
  std::vector<turn_result_t> turns;
  do {
    turns.push_back(loop.turn());
  } while (turns.back() != turn_result_t::closed && turns.size() < 20);
  EXPECT_EQ(turns, c.turns);
  EXPECT_EQ(clock.sleeps, c.sleeps);
  EXPECT_EQ(host.closes_begun, 1);
  EXPECT_EQ(host.held, 0u);
}

using r = turn_result_t;
// Three held tasks with frames to draw give three rendered turns, each frame running one task, and
// then closed. With frames_to_draw at 0, or with an unusable window, the held tasks run in idle
// passes instead, each padded to 50 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, Close,
    ::testing::Values(
        close_case{"nothing_held_closes_at_once", true, 2, 0, {r::closed}, {}},
        close_case{"held_tasks_drawn", true, 100, 3, {r::rendered, r::rendered, r::rendered, r::closed}, {}},
        close_case{"held_tasks_on_a_still_window", true, 0, 2, {r::idle, r::idle, r::closed}, {50, 50}},
        close_case{"unusable_window_still_finishes", false, 5, 2, {r::idle, r::idle, r::closed}, {50, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainLoop, ASecondCloseRequestSkipsNothing) {
  fake_clock_t clock;
  fake_host_t host(clock);
  host.close = true;
  host.held = 2;
  frames_to_draw = 100;
  main_loop_t loop(host, clock.clock);
  EXPECT_EQ(loop.turn(), turn_result_t::rendered);
  host.calls.clear();
  // Asked again: the turn goes on with the held task.
  EXPECT_EQ(loop.turn(), turn_result_t::rendered);
  // Once the close has begun, a turn asks held? right after close? and goes on to a frame;
  // begin_close is not called a second time.
  EXPECT_EQ(host.calls, "poll close? held? usable? dpi? new_frame frame(1) render present");
  EXPECT_EQ(loop.turn(), turn_result_t::closed);
  EXPECT_EQ(host.closes_begun, 1);
  frames_to_draw = 0;
}

struct limiter_case {
  std::chrono::nanoseconds elapsed;
  std::vector<long> sleeps;
};

class Limiter : public ::testing::TestWithParam<limiter_case> {};

TEST_P(Limiter, SleepsTo50WholeMilliseconds) {
  fake_clock_t clock;
  {
    // The limiter sleeps when it is destroyed, padding the time since its construction to 50 ms.
    frame_limiter_t limiter(clock.clock);
    clock.time += GetParam().elapsed;
  }
  EXPECT_EQ(clock.sleeps, GetParam().sleeps);
}

// Elapsed time is cut to whole milliseconds before it is subtracted. 49.999999 ms counts as 49 and
// sleeps 1; 1.5 ms counts as 1 and sleeps 49; 50 ms or more does not sleep.
INSTANTIATE_TEST_SUITE_P(Cases, Limiter,
                         ::testing::Values(limiter_case{0ns, {50}}, limiter_case{49'999'999ns, {1}},
                                           limiter_case{50ms, {}}, limiter_case{200ms, {}},
                                           limiter_case{1'500'000ns, {49}}));

}  // namespace

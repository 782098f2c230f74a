/*
 * Exercises the Platform window callbacks and the frame-budget helpers as plain static functions,
 * called with a null window: resizing and the usable flag, iconify and restore, file drops and
 * where they land, error logging and the caret blink rule. The callbacks share static state with
 * the redraw counters frames_to_draw and idle_ms, which the fixture resets before and after each
 * test. A drop takes two steps: on_drop only queues an input event and wakes the loop, while
 * take_dropped, drop_lands and discard_dropped work on Platform::dropped during a frame.
 */
#include "ui/shell/platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "tests/support/imgui_headless.h"
#include "ui/shell/redraw.h"

namespace {

using ombrix::test::LogCapture;
using selkar::frames_to_draw;
using selkar::idle_ms;
using selkar::Platform;

class PlatformTest : public ::testing::Test {
 protected:
  // Every field touched here is static and outlives the test, so stale hooks, drops or frame
  // budgets would otherwise reach the next test.
  void SetUp() override {
    Platform::resize_hook = [] {};
    Platform::usable = true;
    Platform::dropped.clear();
    Platform::focused_field = nullptr;
    frames_to_draw = 0;
    idle_ms = 0;
  }
  // Repeating the reset after the test keeps a failing test from leaving behind a hook that
  // captures its destroyed locals.
  void TearDown() override { SetUp(); }
};

struct size_case {
  int w, h;
  bool usable;
};

// A window is usable only when both sides exceed 200: 201 x 201 is usable, while 201 x 200 and 200
// x 400 are not.
const size_case size_cases[] = {
    {200, 400, false}, {400, 200, false}, {201, 201, true}, {1600, 900, true}, {0, 0, false}, {201, 200, false},
};

class UsableSize : public PlatformTest, public ::testing::WithParamInterface<size_case> {};

TEST_P(UsableSize, BothSidesAbove200) {
  const auto& c = GetParam();
  int hooked = 0;
  Platform::resize_hook = [&] { ++hooked; };
  // Starting from the opposite value proves that on_size writes the flag rather than leaving it as
  // it was.
  Platform::usable = !c.usable;
  Platform::on_size(nullptr, c.w, c.h);
  EXPECT_EQ(Platform::usable, c.usable);
  EXPECT_EQ(Platform::width, c.w);
  EXPECT_EQ(Platform::height, c.h);
  // The hook runs once per resize, also for sizes that are not usable.
  EXPECT_EQ(hooked, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsableSize, ::testing::ValuesIn(size_cases));

struct hook_case {
  const char* name;
  std::function<void()> hook;
  const char* logged;
};

// Calling an empty std::function throws std::bad_function_call, and throw 42 is no std::exception,
// so it gets the generic message.
const hook_case hook_cases[] = {
    {"runtime_error", [] { throw std::runtime_error("layout failed"); }, "layout failed"},
    {"empty_hook", nullptr, "bad_function_call"},
    {"not_an_exception", [] { throw 42; }, "Unknown exception in a window callback"},
};

class ThrowingResizeHook : public PlatformTest, public ::testing::WithParamInterface<hook_case> {};

TEST_P(ThrowingResizeHook, IsOnlyLogged) {
  const auto& c = GetParam();
  LogCapture log;
  Platform::resize_hook = c.hook;
  // No exception leaves the callback, and the new size and usable flag stay set despite it.
  EXPECT_NO_THROW(Platform::on_size(nullptr, 640, 480));
  EXPECT_EQ(log.count(c.logged), 1);
  EXPECT_EQ(Platform::width, 640);
  EXPECT_TRUE(Platform::usable);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThrowingResizeHook, ::testing::ValuesIn(hook_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlatformTest, RestoreRaisesAtLeastTwentyFramesAndIconifyStopsWork) {
  idle_ms = 150;
  // Iconifying makes the window unusable and raises no frames.
  Platform::on_iconify(nullptr, 1);
  EXPECT_FALSE(Platform::usable);
  EXPECT_EQ(frames_to_draw.load(), 0);
  // Restoring lifts the budget to 20 and clears the caret clock. A budget already above 20, as the
  // 50 below, is left alone.
  Platform::on_iconify(nullptr, 0);
  EXPECT_TRUE(Platform::usable);
  EXPECT_EQ(frames_to_draw.load(), 20);
  EXPECT_EQ(idle_ms.load(), 0);
  frames_to_draw = 50;
  Platform::on_iconify(nullptr, 0);
  EXPECT_EQ(frames_to_draw.load(), 50);
}

// A drop waits in the input queue for its frame (the window's own test hands
// it over); the loop is woken to get there.
TEST_F(PlatformTest, ADropWaitsInTheInputQueueForItsFrame) {
  // The paths hold spaces, a backslash and non-ASCII bytes.
  const char* paths[] = {"/data/a b/run 1.csv", "/data/back\\slash.mat", "relative/ü.h5"};
  const std::size_t before = Platform::input_pending();
  Platform::on_drop(nullptr, 3, paths);
  EXPECT_GE(frames_to_draw.load(), 1);
  // Three paths make one queued input event, not three.
  EXPECT_EQ(Platform::input_pending(), before + 1);
  std::vector<std::string> taken;
  Platform::take_dropped([&](const std::filesystem::path& p) { taken.push_back(p.string()); });
  // Platform::dropped is filled only when the frame handles that event, so nothing can be taken
  // yet.
  EXPECT_TRUE(taken.empty());
}

TEST_F(PlatformTest, DroppedPathsAreTakenOnceInOrderUnchanged) {
  const std::vector<std::string> paths = {"/data/a b/run 1.csv", "/data/back\\slash.mat", "relative/ü.h5"};
  for (const auto& path : paths) Platform::dropped.emplace_back(path);
  std::vector<std::string> taken;
  Platform::take_dropped([&](const std::filesystem::path& p) { taken.push_back(p.string()); });
  // Taking hands over each path in insertion order and empties the list, so the second take below
  // gets nothing.
  EXPECT_EQ(taken, paths);
  taken.clear();
  Platform::take_dropped([&](const std::filesystem::path& p) { taken.push_back(p.string()); });
  EXPECT_TRUE(taken.empty());
}

// A drop belongs to the area it was dropped on, wherever the pointer is by its
// turn; only a drop of unknown place goes by the pointer (hovered).
struct drop_place_case_t {
  const char* name;
  double x, y;  // where it was dropped (NaN: not known)
  bool hovered;
  bool lands;
};

class DropPlace : public PlatformTest, public ::testing::WithParamInterface<drop_place_case_t> {};

TEST_P(DropPlace, LandsWhereItWasDropped) {
  const drop_place_case_t& c = GetParam();
  Platform::dropped = {"/data/run.csv"};
  Platform::drop_x = c.x;
  Platform::drop_y = c.y;
  // The area [100, 300) x [50, 450).
  EXPECT_EQ(Platform::drop_lands(100.0f, 50.0f, 300.0f, 450.0f, c.hovered), c.lands);
  Platform::dropped.clear();
  // With an empty list no area is hit, even with the pointer over it.
  EXPECT_FALSE(Platform::drop_lands(100.0f, 50.0f, 300.0f, 450.0f, true)) << "nothing was dropped";
}

// Both coordinates NaN mark a drop whose place is unknown, so drop_lands falls back to the hovered
// flag.
constexpr double unknown = std::numeric_limits<double>::quiet_NaN();

// The area is half-open: x 100 and y 50 are inside, while x 300 and y 450 are outside whatever the
// pointer does.
INSTANTIATE_TEST_SUITE_P(
    Platform, DropPlace,
    ::testing::Values(drop_place_case_t{"InsideThePointerElsewhere", 200, 300, false, true},
                      drop_place_case_t{"OutsideThePointerOver", 500, 300, true, false},
                      drop_place_case_t{"LeftEdgeIn", 100, 50, false, true},
                      drop_place_case_t{"RightEdgeOut", 300, 300, true, false},
                      drop_place_case_t{"BottomEdgeOut", 200, 450, true, false},
                      drop_place_case_t{"UnknownPlacePointerOver", unknown, unknown, true, true},
                      drop_place_case_t{"UnknownPlacePointerElsewhere", unknown, unknown, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What no part took after a frame is named in the log and the status bar, each
// file once, and the queue is empty afterwards.
TEST_F(PlatformTest, DropsNobodyTookAreReported) {
  LogCapture log;
  Platform::dropped = {"/data/a b/run 1.csv", "/data/second.mat"};
  Platform::drop_x = 10.0;
  // discard_dropped logs only the file name, not its folder, once per path. It then empties the
  // list and resets drop_x to NaN.
  Platform::discard_dropped();
  EXPECT_EQ(log.count("Nothing took the dropped file 'run 1.csv': drop it on the data tree."), 1);
  EXPECT_EQ(log.count("Nothing took the dropped file 'second.mat': drop it on the data tree."), 1);
  EXPECT_TRUE(Platform::dropped.empty());
  EXPECT_TRUE(std::isnan(Platform::drop_x));
  // With the list empty, a second call logs nothing more, so the count stays 1.
  Platform::discard_dropped();
  EXPECT_EQ(log.count("Nothing took the dropped file 'second.mat': drop it on the data tree."), 1);
}

TEST_F(PlatformTest, AThrowingTakerStillGetsEveryPath) {
  for (const char* path : {"/a", "/b", "/c"}) Platform::dropped.emplace_back(path);
  int calls = 0;
  // Each call throws, yet all three paths are still handed over and nothing escapes take_dropped.
  EXPECT_NO_THROW(Platform::take_dropped([&](const std::filesystem::path&) {
    ++calls;
    throw std::runtime_error("no");
  }));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(Platform::dropped.empty());
}

TEST_F(PlatformTest, GlfwErrorsAreLoggedWithTheirCodeInHex) {
  LogCapture log;
  // The code is printed in hexadecimal with a 0x prefix, followed by the description.
  Platform::on_error(0x10008, "X11: The DISPLAY environment variable is missing");
  // A null description gives an empty text after the comma.
  Platform::on_error(0x10001, nullptr);
  EXPECT_EQ(log.count("GLFW [error code 0x10008], X11: The DISPLAY environment variable is missing"), 1);
  EXPECT_EQ(log.count("GLFW [error code 0x10001], "), 1);
}

struct caret_case {
  const char* name;
  bool focused;
  std::int64_t idle_before, frame_ms;
  std::int32_t frames_before;
  std::int64_t idle_after;
  std::int32_t frames_after;
};

// With a focused field, caret_rule adds frame_ms to idle_ms. Only a sum above 200 resets the clock
// to 0 and raises the budget to at least 2. So 150 + 50 = 200 waits, 190 + 16 = 206 draws, a
// budget of 7 stays and -1 becomes 2. Without a focused field nothing changes.
const caret_case caret_cases[] = {
    {"no_field_nothing", false, 190, 50, 0, 190, 0},
    {"accumulates", true, 100, 50, 0, 150, 0},
    {"exactly_200_waits", true, 150, 50, 0, 200, 0},
    {"above_200_draws_two", true, 190, 16, 0, 0, 2},
    {"above_200_with_budget_keeps_it", true, 190, 16, 7, 0, 7},
    {"negative_budget_becomes_two", true, 300, 0, -1, 0, 2},
};

class CaretRule : public PlatformTest, public ::testing::WithParamInterface<caret_case> {};

TEST_P(CaretRule, Table) {
  const auto& c = GetParam();
  int field = 0;
  Platform::focused_field = c.focused ? &field : nullptr;
  idle_ms = c.idle_before;
  frames_to_draw = c.frames_before;
  Platform::frame_ms = c.frame_ms;
  Platform::caret_rule();
  EXPECT_EQ(idle_ms.load(), c.idle_after);
  EXPECT_EQ(frames_to_draw.load(), c.frames_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaretRule, ::testing::ValuesIn(caret_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlatformTest, TwoFramesAboutEvery200msWhileAFieldHasTheFocus) {
  ombrix::test::HeadlessImGui imgui(false);
  int field = 0;
  Platform::focused_field = &field;
  int raised = 0;
  // Each headless frame of 50 ms adds to idle_ms: 50, 100, 150, 200, 250. The fifth pass crosses
  // 200 and raises frames, so 60 passes give 12 raises.
  for (int i = 0; i < 60; ++i) {  // 60 passes of 50 ms: 3 s
    imgui.frame([] {}, 50);
    if (frames_to_draw.load() > 0) {
      ++raised;
      // Clearing the budget lets the next raise be seen.
      frames_to_draw = 0;  // the loop draws them
    }
  }
  EXPECT_EQ(raised, 12);  // every fifth pass: 250 ms > 200 ms
}

struct raise_case {
  const char* name;
  void (*raise)();
  std::int32_t before, after;
};

// raise_frames_2 and raise_frames_20 only lift the budget to their count and keep a larger one.
// raise_frames_100 sets exactly 100, even down from 150.
const raise_case raise_cases[] = {
    {"two_from_zero", selkar::raise_frames_2, 0, 2},       {"two_keeps_more", selkar::raise_frames_2, 5, 5},
    {"twenty_from_three", selkar::raise_frames_20, 3, 20}, {"twenty_keeps_more", selkar::raise_frames_20, 99, 99},
    {"hundred_sets", selkar::raise_frames_100, 150, 100},  {"hundred_from_zero", selkar::raise_frames_100, 0, 100},
};

class Raise : public PlatformTest, public ::testing::WithParamInterface<raise_case> {};

TEST_P(Raise, TableAndCaretClockReset) {
  const auto& c = GetParam();
  frames_to_draw = c.before;
  idle_ms = 123;
  c.raise();
  EXPECT_EQ(frames_to_draw.load(), c.after);
  // Every raise also resets the caret clock.
  EXPECT_EQ(idle_ms.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Raise, ::testing::ValuesIn(raise_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

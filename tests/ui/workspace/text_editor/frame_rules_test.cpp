// The frame's rules in pixels and milliseconds: tab stops, the page step,
// the cursor blink and the scrolling that keeps the cursor in view.
#include "ui/workspace/text_editor/frame_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace frame = selkar::widgets::frame;

// One tab run: where the pen stands, the spacing of the stops, and the x the tab must end at.
struct tab_case {
  float x;
  float stop;
  float end;
};

class TabStop : public ::testing::TestWithParam<tab_case> {};

// A tab that starts exactly on a stop still runs a whole stop, so 28 ends at 56. The spacing need
// not divide x: 7.5 with stops every 30 ends at 30.
TEST_P(TabStop, EndsAtNextStop) {
  const auto& c = GetParam();
  EXPECT_FLOAT_EQ(frame::tab_end(c.x, c.stop), c.end);
}

// Stops every 28 pixels; a tab one pixel short of a stop runs to the next.
INSTANTIATE_TEST_SUITE_P(Cases, TabStop,
                         ::testing::Values(tab_case{0, 28, 28}, tab_case{10, 28, 28}, tab_case{26, 28, 28},
                                           tab_case{27, 28, 56}, tab_case{28, 28, 56}, tab_case{60, 28, 84},
                                           tab_case{7.5f, 30, 30}));

// Window height and line height in pixels, and how many lines one page step moves.
struct page_case {
  float window;
  float line;
  int lines;
};

class PageStep : public ::testing::TestWithParam<page_case> {};

// The cases give the whole lines that fit, minus five, and never less than one. 440 / 20 = 22
// lines step 17, while 439 still floors to 21 and steps 16. 1000 / 13 = 76 steps 71. 100 / 20 = 5
// would step 0, so it steps 1, and a zero window or a zero line height also steps 1.
TEST_P(PageStep, Lines) {
  const auto& c = GetParam();
  EXPECT_EQ(frame::page_lines(c.window, c.line), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageStep,
                         ::testing::Values(page_case{420, 20, 16}, page_case{439, 20, 16}, page_case{440, 20, 17},
                                           page_case{1000, 13, 71}, page_case{100, 20, 1}, page_case{20, 20, 1},
                                           page_case{0, 20, 1}, page_case{420, 0, 1}));

// Milliseconds since the blink last started, whether the cursor is drawn then, and whether a new
// cycle begins.
struct blink_case {
  std::int64_t since_ms;
  bool visible;
  bool restarts;
};

class Blink : public ::testing::TestWithParam<blink_case> {};

// The cursor is hidden up to and including 400 ms and shown from 401. At 801 it is still shown but
// blink_restarts turns true, so 800 is the last moment of the first cycle.
TEST_P(Blink, VisibleInSecondHalf) {
  const auto& c = GetParam();
  EXPECT_EQ(frame::cursor_visible(c.since_ms), c.visible);
  EXPECT_EQ(frame::blink_restarts(c.since_ms), c.restarts);
}

INSTANTIATE_TEST_SUITE_P(Cases, Blink,
                         ::testing::Values(blink_case{0, false, false}, blink_case{200, false, false},
                                           blink_case{400, false, false}, blink_case{401, true, false},
                                           blink_case{800, true, false}, blink_case{801, true, true}));

struct scroll_case {
  const char* name;
  int cursor_line;
  float scroll_y;
  float window;
  float line;
  std::optional<float> expected;
};

class ScrollY : public ::testing::TestWithParam<scroll_case> {};

TEST_P(ScrollY, KeepsCursorInView) {
  const auto& c = GetParam();
  EXPECT_EQ(frame::scroll_y_for(c.cursor_line, c.scroll_y, c.window, c.line), c.expected);
}

// A 420-pixel window of 20-pixel lines shows 21 lines.
const scroll_case scroll_cases[] = {
    {"in_view", 10, 0, 420, 20, std::nullopt},
    {"last_kept_line", 17, 0, 420, 20, std::nullopt},
    {"below_view", 18, 0, 420, 20, 22 * 20 - 420},
    {"far_below", 50, 0, 420, 20, 54 * 20 - 420},
    {"above_view", 5, 200, 420, 20, 80},
    {"first_line_at_top", 10, 200, 420, 20, 180},
    {"second_line_at_top", 11, 200, 420, 20, std::nullopt},
    {"above_clamps_at_zero", 0, 10, 420, 20, 0},
    {"partly_scrolled_rounds_up", 1, 1, 420, 20, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScrollY, ::testing::ValuesIn(scroll_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Cursor x, current horizontal offset and window width in pixels. expected is the new offset, or
// nullopt when none is needed.
struct scroll_x_case {
  const char* name;
  float cursor_x;
  float scroll_x;
  float window;
  std::optional<float> expected;
};

class ScrollX : public ::testing::TestWithParam<scroll_x_case> {};

// Four advances of 8 pixels stay free on either side.
TEST_P(ScrollX, KeepsMargin) {
  // The margin is 4 * 8 = 32 pixels. A cursor past scroll_x + window - 32 scrolls to cursor_x + 32
  // - window, so 369 gives 1 and 1000 gives 632. A cursor closer than 32 to the left edge scrolls
  // to cursor_x - 32, so 120 gives 88, clamped at 0. Exactly 32 from either edge needs no scroll.
  const auto& c = GetParam();
  EXPECT_EQ(frame::scroll_x_for(c.cursor_x, c.scroll_x, c.window, 8), c.expected);
}

const scroll_x_case scroll_x_cases[] = {
    {"in_view", 100, 0, 400, std::nullopt},  {"right_margin_edge", 368, 0, 400, std::nullopt},
    {"past_right_margin", 369, 0, 400, 1},   {"far_right", 1000, 0, 400, 632},
    {"left_of_view", 120, 200, 400, 88},     {"left_margin_edge", 232, 200, 400, std::nullopt},
    {"left_clamps_at_zero", 20, 50, 400, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScrollX, ::testing::ValuesIn(scroll_x_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

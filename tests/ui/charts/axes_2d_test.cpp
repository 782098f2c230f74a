/*
 * Tests the 2-D axis functions draw_axis_x, draw_axis_y, draw_labels_x, draw_labels_y, align_zero
 * and time_text_x, reading positions, sizes and colours back from a RecordingPainter. With its
 * default measure, a label's text is 6 wide per code point and 10 high per line, and most expected
 * numbers below follow from that. Each parameterised suite builds scalers through `linear`, whose
 * data and view ranges are equal, and lists the expected grid columns, rows or label texts. Tests
 * that change the global selkar::tb4::time_format restore it before their expectations run. A
 * forked child guards the squeezed-area cases, so a walk that never ends gives a failure rather
 * than a hang.
 */
#include "ui/charts/axes_2d.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/recording_painter.h"
#include "ui/charts/chart.h"
#include "ui/charts/scaler.h"
#include "ui/workspace/tb4.h"

namespace {

namespace ch = selkar::tb4::ch;
using ombrix::test::RecordingPainter;

// A flag word with the bits 0x1, 0x2, 0x8 and 0x10 set; the zero-alignment cases clear 0x10 or 0x1
// alone, and either makes align_zero refuse.
constexpr std::uint64_t all_auto = 0x1 | 0x2 | 0x8 | 0x10;

// Data and view ranges are set to the same span, so the view starts unzoomed; `step` is the tick
// spacing in data units unless a flag asks for an automatic step.
ch::ScalerLinear linear(double min, double max, double step) {
  ch::ScalerLinear s(step);
  s.set_data_range(min, max);
  s.set_view_range(min, max);
  return s;
}

// at(n) throws when a call has fewer numbers, so a wrong argument layout fails the test instead of
// reading past the arguments.
std::vector<double> nth_args(const RecordingPainter& p, const char* op, std::size_t n) {
  std::vector<double> out;
  for (const auto& c : p.of(op)) out.push_back(c.args.at(n));
  return out;
}

std::vector<std::string> texts(const RecordingPainter& p) {
  std::vector<std::string> out;
  for (const auto& c : p.of("text")) out.push_back(c.text);
  return out;
}

// ---- x grid -------------------------------------------------------------------

struct XGridCase {
  const char* name;
  double min, max, step, width;
  std::uint64_t flags;
  std::vector<double> columns;
};

std::ostream& operator<<(std::ostream& os, const XGridCase& c) { return os << c.name; }

class AxisX : public ::testing::TestWithParam<XGridCase> {};

TEST_P(AxisX, DashedLinesAtTheTicksOnTheArea) {
  const auto& c = GetParam();
  RecordingPainter painter(c.width, 100);
  auto sx = linear(c.min, c.max, c.step);
  ch::draw_axis_x(painter, sx, c.flags);
  EXPECT_EQ(nth_args(painter, "dashed_line", 0), c.columns) << painter.log();
  for (const auto& call : painter.of("dashed_line")) {
    // Every grid line spans y 10 to 90 of the 100-high surface, leaving 10 pixels at top and
    // bottom, and has line width 1.
    EXPECT_EQ(call.args, (std::vector<double>{call.args[0], 10, call.args[0], 90, 1}));
    EXPECT_FLOAT_EQ(call.colour.r, 0.25f);  // faint, dark theme
  }
  // Labels walk the same ticks.
  RecordingPainter labels(c.width, 100);
  // The labels run with flag_x_tick_auto cleared and must still give one text per grid column
  // found above.
  ch::draw_labels_x(labels, sx, c.flags & ~ch::flag_x_tick_auto, "");
  EXPECT_EQ(labels.count("text"), c.columns.size());
}

// In the first case the view 0..100 on 100 pixels maps each value to the same pixel, so ticks fall
// at 0, 10, ..., 100; the expected columns keep 20 to 90, dropping 0 and 10 px and the tick at the
// right end. On 200 pixels the tick at 20 px is kept. The view 0..3 over 100 pixels puts ticks at
// 33.3 and 66.7, expected as 33 and 67.
INSTANTIATE_TEST_SUITE_P(
    Cases, AxisX,
    ::testing::Values(
        XGridCase{
            "a_tick_at_ten_pixels_is_skipped_one_at_w_ends", 0, 100, 10, 100, 0, {20, 30, 40, 50, 60, 70, 80, 90}},
        XGridCase{"every_tick_inside", 0, 100, 10, 200, 0, {20, 40, 60, 80, 100, 120, 140, 160, 180}},
        XGridCase{"ticks_left_of_the_view_are_skipped", -5, 5, 1, 100, 0, {20, 30, 40, 50, 60, 70, 80, 90}},
        // span 100 over 1000 pixels: the automatic step is 20.
        XGridCase{"automatic_step", 0, 100, 1, 1000, ch::flag_x_tick_auto, {200, 400, 600, 800}},
        XGridCase{"rounded_to_whole_pixels", 0, 3, 1, 100, 0, {33, 67}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- no room ------------------------------------------------------------------

// Runs `draw` in a child process killed after a minute, so that a walk that
// never ends fails the test instead of hanging it: its exit code, or -1 when
// it did not finish.
int exit_code_in_child(const std::function<int()>& draw) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  // In the child, alarm(60) delivers SIGALRM, whose default action ends the process; waitpid then
  // sees a signal exit rather than WIFEXITED, and the result is -1. _exit skips the atexit
  // handlers and GoogleTest state copied from the parent.
  if (pid == 0) {
    ::alarm(60);
    ::_exit(draw());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct NoRoomCase {
  const char* name;
  double width, height;
};

std::ostream& operator<<(std::ostream& os, const NoRoomCase& c) { return os << c.name; }

class AxesWithoutRoom : public ::testing::TestWithParam<NoRoomCase> {};

// A plot area squeezed to nothing or less (a tiny saved image less its
// margins) gets no grid, no ticks and no labels, and every walk ends. The
// child exits with the number of drawing calls.
TEST_P(AxesWithoutRoom, DrawNothingAndEnd) {
  const auto& c = GetParam();
  EXPECT_EQ(exit_code_in_child([&] {
              RecordingPainter painter(c.width, c.height);
              auto sx = linear(0, 100, 10);
              auto left = linear(0, 100, 10), right = linear(0, 100, 10);
              ch::draw_axis_x(painter, sx, ch::flag_x_tick_auto);
              ch::draw_labels_x(painter, sx, ch::flag_time_axis, "time");
              ch::draw_axis_y(painter, left, right, {true, true}, all_auto | ch::flag_time_axis);
              ch::draw_labels_y(painter, left, right, {true, true}, {});
              std::size_t drawn = 0;
              for (const char* op : {"dashed_line", "text", "fill_rectangle", "rectangle"}) drawn += painter.count(op);
              // The count is capped at 100 because an exit status keeps only its low 8 bits, so
              // 256 calls would otherwise read as 0 and pass.
              return static_cast<int>(std::min<std::size_t>(drawn, 100));
            }),
            0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AxesWithoutRoom,
                         ::testing::Values(NoRoomCase{"negative_width", -10, 100}, NoRoomCase{"zero_width", 0, 80},
                                           NoRoomCase{"negative_height", 100, -10},
                                           NoRoomCase{"both_negative", -10, -10}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- x labels -----------------------------------------------------------------

TEST(LabelsX, BoxedNumbersAboveTheBottom) {
  RecordingPainter painter(100, 100);
  auto sx = linear(0, 100, 50);
  ch::draw_labels_x(painter, sx, 0, "");
  // One tick at 50 px; "50" measures 12 x 10: box 14 x 11, its top 92 - 11.
  ASSERT_EQ(painter.calls.size(), 4u) << painter.log();
  // calls[0] is the measure_text of "50", so the order after it is box fill, box outline, then
  // text.
  EXPECT_EQ(painter.calls[1].op, "fill_rectangle");
  // "50" is 2 code points x 6 = 12 wide and 10 high, so the box is 14 x 11; it is centred on the
  // tick at 50 - 14 / 2 = 43, and the text sits 1 in from its left and 0.5 below its top, at (44,
  // 81.5).
  EXPECT_EQ(painter.calls[1].args, (std::vector<double>{43, 81, 14, 11}));
  EXPECT_FLOAT_EQ(painter.calls[1].colour.r, 0.11f);  // chart background
  EXPECT_EQ(painter.calls[2].op, "rectangle");
  EXPECT_EQ(painter.calls[2].args, (std::vector<double>{43, 81, 14, 11, 1}));
  EXPECT_EQ(painter.calls[3].op, "text");
  EXPECT_EQ(painter.calls[3].args, (std::vector<double>{44, 81.5}));
  EXPECT_EQ(painter.calls[3].text, "50");
  EXPECT_FLOAT_EQ(painter.calls[3].colour.r, 0.94f);  // text
}

TEST(LabelsX, TheXLabelBoxAtTheLeftEndInTextColour) {
  RecordingPainter painter(100, 100, 1);
  auto sx = linear(0, 100, 1000);  // no tick on the area
  ch::draw_labels_x(painter, sx, 0, "time [s]");
  ASSERT_EQ(painter.count("text"), 1u) << painter.log();
  const auto fill = painter.of("fill_rectangle").at(0);
  // "time [s]" is 8 code points, 48 wide, so its box is 50 x 11 at x 20, with the same top 81 as
  // the tick label boxes and its text at (21, 81.5).
  EXPECT_EQ(fill.args, (std::vector<double>{20, 81, 50, 11}));
  EXPECT_FLOAT_EQ(fill.colour.r, 0.11f);  // text colour, light theme
  EXPECT_FLOAT_EQ(painter.of("rectangle").at(0).colour.r, 0.11f);
  const auto text = painter.of("text").at(0);
  EXPECT_EQ(text.args, (std::vector<double>{21, 81.5}));
  EXPECT_FLOAT_EQ(text.colour.r, 1.0f);  // chart background, light theme
}

struct LabelTextCase {
  const char* name;
  std::uint64_t flags;
  int time_format;
  double min, max, step;
  std::vector<std::string> texts;
};

std::ostream& operator<<(std::ostream& os, const LabelTextCase& c) { return os << c.name; }

class LabelsXText : public ::testing::TestWithParam<LabelTextCase> {};

TEST_P(LabelsXText, ChosenByTheFlags) {
  const auto& c = GetParam();
  // time_format is process-wide; it is kept and restored before the expectations, so a later case
  // in the same process starts from the same value.
  const int kept = selkar::tb4::time_format;
  selkar::tb4::time_format = c.time_format;
  RecordingPainter painter(1000, 100);
  auto sx = linear(c.min, c.max, c.step);
  ch::draw_labels_x(painter, sx, c.flags, "");
  selkar::tb4::time_format = kept;
  EXPECT_EQ(texts(painter), c.texts);
  // Empty labels get no box.
  EXPECT_EQ(painter.count("fill_rectangle"), c.texts.size());
}

// Ticks at the view's ends are left out, hence "0.2" to "0.8" only. On the power-of-ten axis only
// the tick 100 is a decade, written "10²"; the other ticks give empty labels and no boxes. The
// expected texts show time_format 1 writing clock time and 0 writing plain numbers on a time axis.
// With both time and power-of-ten flags, 1 s is still written as a time.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelsXText,
    ::testing::Values(
        LabelTextCase{"numbers", 0, 1, 0, 1, 0.2, {"0.2", "0.4", "0.6", "0.8"}},
        LabelTextCase{"decades_only_on_a_log_axis", ch::flag_x_powers_of_ten, 0, 0, 1000, 100, {"10\u00b2"}},
        LabelTextCase{"clock_time", ch::flag_time_axis, 1, 0, 7200, 1800, {"00:30:00", "01:00:00", "01:30:00"}},
        LabelTextCase{"time_axis_in_plain_numbers", ch::flag_time_axis, 0, 0, 40, 10, {"10", "20", "30"}},
        LabelTextCase{"time_before_log", ch::flag_time_axis | ch::flag_x_powers_of_ten, 2, 0, 2, 1, {"1970-Jan-01 00:00:01"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- y grid, zero alignment, zero line -------------------------------------------

struct AlignCase {
  const char* name;
  ch::sides_t sides;
  std::uint64_t flags;
  double left_min, left_max, left_step;
  double right_min, right_max, right_step;
  bool aligned;
  double left_after_min, left_after_max, right_after_min, right_after_max;
};

std::ostream& operator<<(std::ostream& os, const AlignCase& c) { return os << c.name; }

class ZeroAlignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(ZeroAlignment, MakesBothViewsSymmetric) {
  const auto& c = GetParam();
  auto left = linear(c.left_min, c.left_max, c.left_step);
  auto right = linear(c.right_min, c.right_max, c.right_step);
  // align_zero reports whether it changed the views; when it refuses, both views must come back
  // exactly as given.
  EXPECT_EQ(ch::align_zero(left, right, c.sides, c.flags), c.aligned);
  EXPECT_EQ(left.view_min, c.left_after_min);
  EXPECT_EQ(left.view_max, c.left_after_max);
  EXPECT_EQ(right.view_min, c.right_after_min);
  EXPECT_EQ(right.view_max, c.right_after_max);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroAlignment,
    ::testing::Values(
        AlignCase{"both_straddle", {true, true}, all_auto, -2, 10, 2, -30, 10, 10, true, -10, 10, -30, 30},
        AlignCase{"a_hand_set_limit", {true, true}, all_auto & ~0x10, -2, 10, 2, -30, 10, 10, false, -2, 10, -30, 10},
        AlignCase{"a_hand_set_step", {true, true}, all_auto & ~0x1, -2, 10, 2, -30, 10, 10, false, -2, 10, -30, 10},
        AlignCase{"zero_at_an_end", {true, true}, all_auto, 0, 10, 2, -30, 10, 10, false, 0, 10, -30, 10},
        AlignCase{"one_side_only", {true, false}, all_auto, -2, 10, 2, -30, 10, 10, false, -2, 10, -30, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AxisY, AutomaticSidesShareTheirZeroRow) {
  RecordingPainter painter(200, 300);
  ch::ScalerLinear left(1.0), right(1.0);
  left.set_data_range(-3.7, 8.2);
  right.set_data_range(-100, 20);
  ch::draw_axis_y(painter, left, right, {true, true}, all_auto | ch::flag_time_axis);
  EXPECT_EQ(left.view_min, -left.view_max);
  EXPECT_EQ(right.view_min, -right.view_max);
  // Both views are symmetric after drawing, so the value 0 maps to 150, half of the 300-pixel
  // height, on each scaler; the last dashed line is the zero line across the full width at that
  // row, 2 wide.
  EXPECT_DOUBLE_EQ(left.to_pixel(0, 300, -1, 1), 150.0);
  EXPECT_DOUBLE_EQ(right.to_pixel(0, 300, -1, 1), 150.0);
  const auto zero = painter.of("dashed_line").back();
  EXPECT_EQ(zero.args, (std::vector<double>{0, 150, 200, 150, 2}));
  EXPECT_FLOAT_EQ(zero.colour.r, 0.35f);
}

struct YGridCase {
  const char* name;
  ch::sides_t sides;
  std::uint64_t flags;
  std::vector<double> rows;  // grid rows, then the zero line when drawn
  bool zero_line;
};

std::ostream& operator<<(std::ostream& os, const YGridCase& c) { return os << c.name; }

class AxisY : public ::testing::TestWithParam<YGridCase> {};

// Left view [-20, 80] step 10, right [0, 50] step 25, area height 100.
TEST_P(AxisY, GridOfThePrimarySideAndTheZeroLineOfTimeCharts) {
  const auto& c = GetParam();
  RecordingPainter painter(200, 100);
  auto left = linear(-20, 80, 10);
  auto right = linear(0, 50, 25);
  ch::draw_axis_y(painter, left, right, c.sides, c.flags);
  const auto lines = painter.of("dashed_line");
  std::vector<double> rows;
  for (const auto& l : lines) rows.push_back(l.args[1]);
  EXPECT_EQ(rows, c.rows) << painter.log();
  ASSERT_FALSE(lines.empty());
  // The last line's width tells a zero line (2) from a plain grid line (1).
  EXPECT_EQ(lines.back().args[4], c.zero_line ? 2.0 : 1.0);
  EXPECT_EQ(lines.front().args, (std::vector<double>{0, rows[0], 200, rows[0], 1}));
}

// Left rows follow 80 - v: ticks -10 to 60 land on rows 90 to 20, while those at rows 100, 10 and
// 0 are dropped as on the x axis, and the time chart's zero line comes last at row 80. The right
// view 0..50 has only its tick 25 inside, at row 50, and its zero lies on the bottom edge, so no
// zero line follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, AxisY,
    ::testing::Values(
        YGridCase{"left", {true, false}, 0, {90, 80, 70, 60, 50, 40, 30, 20}, false},
        YGridCase{"left_on_a_time_chart", {true, true}, ch::flag_time_axis, {90, 80, 70, 60, 50, 40, 30, 20, 80}, true},
        YGridCase{"all_right", {false, true}, 0, {50}, false},
        YGridCase{"all_right_time_chart_without_zero_inside", {false, true}, ch::flag_time_axis, {50}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- y labels -----------------------------------------------------------------

struct YLabelCase {
  const char* name;
  ch::sides_t sides;
  std::vector<std::string> texts;
  std::vector<double> text_x;
};

std::ostream& operator<<(std::ostream& os, const YLabelCase& c) { return os << c.name; }

class LabelsY : public ::testing::TestWithParam<YLabelCase> {};

// Left view [0, 40] step 10, right [0, 400] step 100, area 200 x 100.
TEST_P(LabelsY, AtTheEdgesOfTheirSides) {
  const auto& c = GetParam();
  RecordingPainter painter(200, 100);
  auto left = linear(0, 40, 10);
  auto right = linear(0, 400, 100);
  ch::draw_labels_y(painter, left, right, c.sides);
  EXPECT_EQ(texts(painter), c.texts);
  EXPECT_EQ(nth_args(painter, "text", 0), c.text_x) << painter.log();
  // Rows 75, 50 and 25; boxes 11 high centred on them.
  for (const auto& t : painter.of("text")) {
    // A label's text y is half a pixel below its box's top, so subtracting 0.5 recovers the top;
    // for row 75 that is 75 - 11 / 2 = 69.5.
    const double top = t.args[1] - 0.5;
    EXPECT_TRUE(top == 69.5 || top == 44.5 || top == 19.5) << top;
  }
}

// With both sides the labels come row by row from the bottom, left before right, with left texts
// at x 2 and right texts at x 181.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelsY,
    ::testing::Values(YLabelCase{"left", {true, false}, {"10", "20", "30"}, {2, 2, 2}},
                      // "100" measures 18: box at 200 - 20.
                      YLabelCase{"all_right", {false, true}, {"100", "200", "300"}, {181, 181, 181}},
                      YLabelCase{
                          "both", {true, true}, {"10", "100", "20", "200", "30", "300"}, {2, 181, 2, 181, 2, 181}}),
    [](const auto& info) { return std::string(info.param.name); });

// Left view [-5, 5] step 2.5, right [0, 10] step 5: the right column's rows
// lie 2.5 apart, so both columns need one decimal.
TEST(LabelsY, ValuesWithTheDigitsTheirSpacingNeeds) {
  RecordingPainter painter(200, 100);
  auto left = linear(-5, 5, 2.5);
  auto right = linear(0, 10, 5);
  ch::draw_labels_y(painter, left, right, {true, true});
  // Right labels sit on the left side's rows rather than on their own ticks: rows 75, 50 and 25
  // read 2.5, 5 and 7.5 on the right view 0..10, so the right column needs one decimal and shows
  // "5.0", not "5".
  EXPECT_EQ(texts(painter), (std::vector<std::string>{"-2.5", "2.5", "0.0", "5.0", "2.5", "7.5"})) << painter.log();
}

TEST(LabelsY, BoxGeometry) {
  RecordingPainter painter(200, 100);
  auto left = linear(0, 20, 10);
  ch::draw_labels_y(painter, left, left, {true, false});
  ASSERT_EQ(painter.calls.size(), 4u) << painter.log();  // one measure, one box
  // The single label "10" is on row 50: its box top is 50 - 11 / 2 = 44.5, its width 12 + 2 = 14
  // from x 1, and the text sits 1 to the right of the box's left edge and 0.5 below its top.
  EXPECT_EQ(painter.calls[1].args, (std::vector<double>{1, 44.5, 14, 11}));
  EXPECT_EQ(painter.calls[2].args, (std::vector<double>{1, 44.5, 14, 11, 1}));
  EXPECT_EQ(painter.calls[3].args, (std::vector<double>{2, 45}));
}

struct KeepClearCase {
  const char* name;
  std::vector<ch::area_box_t> boxes;
  std::vector<std::string> texts;
};

std::ostream& operator<<(std::ostream& os, const KeepClearCase& c) { return os << c.name; }

class LabelsYKeepClear : public ::testing::TestWithParam<KeepClearCase> {};

// Left view [0, 40] step 10 on 200 x 100: label boxes 14 or so wide from x = 1,
// 11 high at tops 19.5 ("30"), 44.5 ("20") and 69.5 ("10").
TEST_P(LabelsYKeepClear, LabelsUnderTheBoxAreLeftOut) {
  const auto& c = GetParam();
  RecordingPainter painter(200, 100);
  auto left = linear(0, 40, 10);
  ch::draw_labels_y(painter, left, left, {true, false}, c.boxes);
  EXPECT_EQ(texts(painter), c.texts) << painter.log();
}

// Reading each box as x, y, width, height, a label is dropped when its box overlaps a panel. In
// touching_the_top_label_box the panel's x 14 reaches inside the label box 1..15, so "30" goes.
// above_the_labels ends at y 19, before the top label box starts at 19.5, and keeps all three.
// over_two_rows covers y 40..80 and drops "20" and "10".
INSTANTIATE_TEST_SUITE_P(Cases, LabelsYKeepClear,
                         ::testing::Values(KeepClearCase{"legend_over_the_top_label", {{10, 0, 60, 25}}, {"10", "20"}},
                                           KeepClearCase{
                                               "touching_the_top_label_box", {{14, 19.5, 60, 11}}, {"10", "20"}},
                                           KeepClearCase{"right_of_the_labels", {{20, 0, 60, 100}}, {"10", "20", "30"}},
                                           KeepClearCase{"above_the_labels", {{1, 0, 60, 19}}, {"10", "20", "30"}},
                                           KeepClearCase{"over_two_rows", {{0, 40, 10, 40}}, {"30"}},
                                           // The legend over the top row, the statistics under it.
                                           KeepClearCase{"two_panels", {{10, 0, 60, 25}, {0, 66, 80, 30}}, {"20"}},
                                           KeepClearCase{"no_panel", {}, {"10", "20", "30"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeTextX, TheTimeAtAPixel) {
  const int kept = selkar::tb4::time_format;
  selkar::tb4::time_format = 1;
  auto sx = linear(0, 3600, 1);
  const std::string text = ch::time_text_x(sx, 50, 100);
  selkar::tb4::time_format = kept;
  // 1800 seconds is the middle of the view 0..3600, so pixel 50 of 100 lies at the centre, and
  // time_format 1 writes it as clock time.
  EXPECT_EQ(text, "00:30:00");
}

}  // namespace

// The global time axis: zoom rules, undo coalescing, limits over the pages
// that follow it, bookmarks and the marker and time-bar arithmetic.
#include "ui/charts/cronos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "tests/support/mock_chart.h"
#include "ui/charts/page.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4_class.h"

namespace ch = selkar::tb4::ch;
namespace undo = selkar::undo;
using ombrix::test::MockChart;
using selkar::tb4::Cronos;
using selkar::tb4::TB4;

namespace {

// Non-finite inputs for the zoom cases, all of which must be refused.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Every test uses the global undo stack, so it starts and ends empty; the stack's clock is
// replaced with one reading now_ns, so whether nearby zooms merge depends only on how far a test
// advances it.
class CronosFixture : public ::testing::Test {
protected:
  void SetUp() override {
    undo::clear();
    undo::set_clock([this] { return now_ns; });
    // Cleared so no page left by another test is taken as the current one.
    selkar::tb4::current_page = nullptr;
  }
  void TearDown() override {
    undo::clear();
    // An empty function hands the clock back to its default.
    undo::set_clock({});
  }
  // Nanoseconds; tests step it forward before zooming and between zooms.
  std::int64_t now_ns = 1'000'000'000'000;
};

// ------------------------------------------------------------- zoom

// Limits [0, 100], view [20, 30].
Cronos twenty_to_thirty() {
  // Returned by value, so each test gets its own axis.
  Cronos cronos;
  cronos.limits_min = 0.0;
  cronos.limits_max = 100.0;
  cronos.view_min = 20.0;
  cronos.view_max = 30.0;
  return cronos;
}

struct zoom_case_t {
  const char *name;
  // The requested window, start then end.
  double a;
  double b;
  double want_min;
  double want_max;
};

void PrintTo(const zoom_case_t &c, std::ostream *os) { *os << c.name; }

class CronosZoom : public CronosFixture,
                   public ::testing::WithParamInterface<zoom_case_t> {};

TEST_P(CronosZoom, LimitsZeroToHundredViewTwentyToThirty) {
  const zoom_case_t &c = GetParam();
  Cronos cronos = twenty_to_thirty();
  now_ns += 1'000'000'000;
  cronos.zoom(c.a, c.b);
  EXPECT_EQ(cronos.view_min, c.want_min);
  EXPECT_EQ(cronos.view_max, c.want_max);
  // A refused zoom pushes no undo step; a changed view pushes exactly one.
  const bool changed = c.want_min != 20.0 || c.want_max != 30.0;
  EXPECT_EQ(undo::size(), changed ? 1u : 0u);
}

// Worked cases: a window inside the limits becomes the view ([40, 60]); one that encloses the view
// [20, 30] but passes the limits is clamped to them ([10, 200] gives [10, 100], [-5, 50] gives [0,
// 50]); one that passes the limits without enclosing the view is refused ([-5, 25], [25, 101]);
// empty, reversed, NaN and infinite windows are refused, even [-inf, inf], which would enclose the
// view.
INSTANTIATE_TEST_SUITE_P(
    Cronos, CronosZoom,
    ::testing::Values(zoom_case_t{"OutPastBothEndsClamps", 10, 200, 10, 100},
                      zoom_case_t{"BelowLimitsIgnored", -5, 25, 20, 30},
                      zoom_case_t{"OutBelowAndAboveViewClamps", -5, 50, 0, 50},
                      zoom_case_t{"EmptyIgnored", 40, 40, 20, 30},
                      zoom_case_t{"ReversedIgnored", 50, 40, 20, 30},
                      zoom_case_t{"InsideTakesTheWindow", 40, 60, 40, 60},
                      zoom_case_t{"AboveLimitsIgnored", 25, 101, 20, 30},
                      zoom_case_t{"NanStartIgnored", nan, 200, 20, 30},
                      zoom_case_t{"NanEndIgnored", 10, nan, 20, 30},
                      zoom_case_t{"InfiniteIgnored", -inf, inf, 20, 30}),
    [](const auto &info) { return std::string(info.param.name); });

struct burst_case_t {
  const char *name;
  // Clock advance between the two zooms, in nanoseconds.
  std::int64_t gap_ns;
  std::size_t want_steps;
  double want_min_after_undo;
};

void PrintTo(const burst_case_t &c, std::ostream *os) { *os << c.name; }

class CronosUndo : public CronosFixture,
                   public ::testing::WithParamInterface<burst_case_t> {};

// After a 200 ms gap the two zooms share one undo step and popping it restores the original 20;
// after 400 ms they are two steps and popping undoes only the second, back to 40. The cut-off lies
// between those gaps.
TEST_P(CronosUndo, ZoomsWithin300MsLeaveOneStep) {
  const burst_case_t &c = GetParam();
  Cronos cronos = twenty_to_thirty();
  now_ns += 1'000'000'000;
  cronos.zoom(40, 60);
  now_ns += c.gap_ns;
  cronos.zoom(45, 55);
  EXPECT_EQ(undo::size(), c.want_steps);
  undo::pop();
  EXPECT_EQ(cronos.view_min, c.want_min_after_undo);
}

INSTANTIATE_TEST_SUITE_P(
    Cronos, CronosUndo,
    ::testing::Values(burst_case_t{"Within", 200'000'000, 1, 20.0},
                      burst_case_t{"Apart", 400'000'000, 2, 40.0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CronosFixture, ZoomOnAPageThatDoesNotFollowMovesOnlyThatPage) {
  TB4 tb4;
  tb4.new_page("A", 1);
  tb4.cronos.limits_min = 0.0;
  tb4.cronos.limits_max = 100.0;
  ch::Page &page = *tb4.pages[0];
  // With follow 0 the zoom goes to the page's own view, and the global view keeps its unset start
  // of -1e50.
  page.follow = 0;
  tb4.cronos.zoom(10, 20, &page);
  EXPECT_EQ(page.view_min, 10.0);
  EXPECT_EQ(page.view_max, 20.0);
  EXPECT_EQ(tb4.cronos.view_min, -1e50);
  // Once the page follows, the same call moves the global view and leaves the page's own view at
  // 10.
  page.follow = 1;
  tb4.cronos.zoom(30, 40, &page);
  EXPECT_EQ(tb4.cronos.view_min, 30.0);
  EXPECT_EQ(page.view_min, 10.0);
}

// ------------------------------------------------------------- limits

std::shared_ptr<MockChart> time_chart(ch::Page &page, std::uint64_t key,
                                      double lo, double hi,
                                      bool follows = true) {
  // The mock records its calls for the tests to count; only charts given flag_follows_time count
  // toward the limits.
  auto chart = std::make_shared<MockChart>(key);
  if (follows)
    chart->flags |= ch::flag_follows_time;
  chart->x_data_min = lo;
  chart->x_data_max = hi;
  page.charts.push_back(chart);
  return chart;
}

TEST_F(CronosFixture, LimitsWithoutChartsStayNone) {
  TB4 tb4;
  tb4.new_page("A", 1);
  tb4.cronos.view_min = 3.0;
  tb4.cronos.view_max = 4.0;
  // With no chart to read, the limits stay at the no_min and no_max sentinels and the view is left
  // alone.
  tb4.cronos.calculate_limits(true);
  EXPECT_EQ(tb4.cronos.limits_min, Cronos::no_min);
  EXPECT_EQ(tb4.cronos.limits_max, Cronos::no_max);
  EXPECT_EQ(tb4.cronos.view_min, 3.0);
  EXPECT_EQ(tb4.cronos.view_max, 4.0);
}

TEST_F(CronosFixture, LimitsSpanFollowingChartsAndClampTheView) {
  TB4 tb4;
  tb4.new_page("A", 1);
  tb4.new_page("B", 2);
  tb4.new_page("C", 3);
  auto a = time_chart(*tb4.pages[0], 10, 5.0, 50.0);
  auto b = time_chart(*tb4.pages[1], 11, -10.0, 20.0);
  time_chart(*tb4.pages[1], 12, -100.0, 900.0, false); // no bit 35
  time_chart(*tb4.pages[2], 13, -500.0, 500.0);
  tb4.pages[2]->follow = 0;
  // Trace: chart a gives [5, 50] and chart b [-10, 20]; chart 12 lacks the flag and page C does
  // not follow, so their wider ranges are skipped; the limits are [-10, 50], and the unset view is
  // clamped to all of it.
  tb4.cronos.calculate_limits(false);
  EXPECT_EQ(tb4.cronos.limits_min, -10.0);
  EXPECT_EQ(tb4.cronos.limits_max, 50.0);
  EXPECT_EQ(tb4.cronos.view_min, -10.0);
  EXPECT_EQ(tb4.cronos.view_max, 50.0);
  // Without known limits each chart recomputes its own first.
  EXPECT_EQ(std::count(a->calls.begin(), a->calls.end(), "reset_view_x"), 1);
  a->calls.clear();
  // Passing true skips that step.
  tb4.cronos.calculate_limits(true);
  EXPECT_EQ(std::count(a->calls.begin(), a->calls.end(), "reset_view_x"), 0);
  // sync reaches the following pages' bit-35 charts only.
  b->calls.clear();
  tb4.cronos.sync();
  EXPECT_EQ(std::count(b->calls.begin(), b->calls.end(), "set_view_x"), 1);
}

// New limits keep a view that still overlaps them (clamped), give one they
// would leave empty the whole limits, and a view of all the old data all of
// the new data.
struct limits_case_t {
  const char *name;
  double chart_min, chart_max;    // the first limits, then the view is set
  double view_min, view_max;
  double moved_min, moved_max;    // the chart's limits afterwards
  double want_min, want_max;
};

void PrintTo(const limits_case_t &c, std::ostream *os) { *os << c.name; }

class CronosNewLimits : public CronosFixture,
                        public ::testing::WithParamInterface<limits_case_t> {};

// The first pass sets the limits from the chart's first range; the view is then set by hand and
// the chart's range moved, and the second pass must set the limits to the moved range and adjust
// the view.
TEST_P(CronosNewLimits, NeverCollapseTheView) {
  const limits_case_t &c = GetParam();
  TB4 tb4;
  tb4.new_page("A", 1);
  auto chart = time_chart(*tb4.pages[0], 10, c.chart_min, c.chart_max);
  tb4.cronos.calculate_limits(true);
  tb4.cronos.view_min = c.view_min;
  tb4.cronos.view_max = c.view_max;
  chart->x_data_min = c.moved_min;
  chart->x_data_max = c.moved_max;
  tb4.cronos.calculate_limits(true);
  EXPECT_EQ(tb4.cronos.limits_min, c.moved_min);
  EXPECT_EQ(tb4.cronos.limits_max, c.moved_max);
  EXPECT_EQ(tb4.cronos.view_min, c.want_min);
  EXPECT_EQ(tb4.cronos.view_max, c.want_max);
}

// Traces: view [6, 54] against new limits [30, 90] overlaps, so it is clamped to [30, 54]; against
// [3600, 3660] nothing overlaps, so the view becomes the whole limits; a view equal to the old
// limits, [0, 60], follows the new limits whatever their size; limits of the single point 70 give
// the view [70, 70].
INSTANTIATE_TEST_SUITE_P(
    Cronos, CronosNewLimits,
    ::testing::Values(
        // A time adjustment of one hour moves the data past the view.
        limits_case_t{"ShiftedPastTheView", 0, 60, 6, 54, 3600, 3660, 3600, 3660},
        limits_case_t{"ShiftedBeforeTheView", 0, 60, 6, 54, -120, -60, -120, -60},
        // Clamping would leave [60, 60].
        limits_case_t{"TouchingAtTheEnd", 0, 60, 40, 60, 60, 120, 60, 120},
        limits_case_t{"OverlappingIsClamped", 0, 60, 6, 54, 30, 90, 30, 54},
        limits_case_t{"InsideStays", 0, 60, 6, 54, 0, 100, 6, 54},
        // A longer series plotted onto a page that showed all of its data.
        limits_case_t{"WholeViewWidens", 0, 60, 0, 60, 0, 1000, 0, 1000},
        limits_case_t{"WholeViewShrinks", 0, 1000, 0, 1000, 0, 60, 0, 60},
        limits_case_t{"WholeViewScaled", 0, 60, 0, 60, 0, 120, 0, 120},
        limits_case_t{"OnePointLimits", 0, 60, 6, 54, 70, 70, 70, 70}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------- bookmarks

std::vector<double> starts(const Cronos &cronos) {
  // Bookmark starts in list order, so one comparison checks both order and count.
  std::vector<double> out;
  for (const auto &b : cronos.bookmarks)
    out.push_back(b.tini);
  return out;
}

struct bookmark_case_t {
  const char *name;
  // Bookmarks to create, in order, as start and end pairs.
  std::vector<std::pair<double, double>> created;
  std::vector<double> want_starts;
};

void PrintTo(const bookmark_case_t &c, std::ostream *os) { *os << c.name; }

class Bookmarks : public CronosFixture,
                  public ::testing::WithParamInterface<bookmark_case_t> {};

// Ends moved by 5e-6 count as the same bookmark, one end moved by 2e-5 makes a second one, and the
// list stays sorted by start whatever the creation order.
TEST_P(Bookmarks, SortedWithoutRepeats) {
  const bookmark_case_t &c = GetParam();
  Cronos cronos;
  for (const auto &[tini, tend] : c.created)
    cronos.on_bookmark_create(tini, tend);
  EXPECT_EQ(starts(cronos), c.want_starts);
}

INSTANTIATE_TEST_SUITE_P(
    Cronos, Bookmarks,
    ::testing::Values(
        bookmark_case_t{"TwiceKeepsOne", {{5, 10}, {5, 10}}, {5}},
        bookmark_case_t{
            "WithinTolerance", {{5, 10}, {5 + 5e-6, 10 - 5e-6}}, {5}},
        bookmark_case_t{
            "OneEndBeyondTolerance", {{5, 10}, {5, 10 + 2e-5}}, {5, 5}},
        bookmark_case_t{"LaterStartListedAfter", {{10, 20}, {5, 10}}, {5, 10}},
        bookmark_case_t{"ThreeSorted", {{7, 8}, {1, 2}, {4, 5}}, {1, 4, 7}}),
    [](const auto &info) { return std::string(info.param.name); });

struct walk_case_t {
  const char *name;
  std::vector<char> steps; // n next, b back
  std::vector<double> want_view_mins;
};

void PrintTo(const walk_case_t &c, std::ostream *os) { *os << c.name; }

class BookmarkWalk : public CronosFixture,
                     public ::testing::WithParamInterface<walk_case_t> {};

// Bookmarks start at 10, 30 and 50 with the index at 0, so the first next goes to 30; next from
// the last wraps to 10, and back from the first wraps to 50. Each move sets the view's start to
// the bookmark's start.
TEST_P(BookmarkWalk, NextAndBackWrapAround) {
  const walk_case_t &c = GetParam();
  Cronos cronos;
  cronos.limits_min = 0.0;
  cronos.limits_max = 100.0;
  for (double t : {10.0, 30.0, 50.0})
    cronos.on_bookmark_create(t, t + 5);
  std::vector<double> mins;
  for (char step : c.steps) {
    now_ns += 1'000'000'000;
    if (step == 'n')
      cronos.on_bookmark_next();
    if (step == 'b')
      cronos.on_bookmark_back();
    mins.push_back(cronos.view_min);
  }
  EXPECT_EQ(mins, c.want_view_mins);
}

INSTANTIATE_TEST_SUITE_P(
    Cronos, BookmarkWalk,
    ::testing::Values(
        walk_case_t{"NextFromStart", {'n', 'n', 'n'}, {30, 50, 10}},
        walk_case_t{"BackFromFirstGoesLast", {'b', 'b'}, {50, 30}},
        walk_case_t{"NextThenBack", {'n', 'b'}, {30, 10}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CronosFixture, StaleIndexIsClampedWhenTheListChanges) {
  Cronos cronos;
  cronos.limits_min = 0.0;
  cronos.limits_max = 100.0;
  for (double t : {10.0, 30.0, 50.0})
    cronos.on_bookmark_create(t, t + 5);
  // Index 2 is current when the list is emptied; clearing must reset it to 0.
  cronos.on_bookmark_goto(2);
  cronos.on_bookmark_clear();
  EXPECT_EQ(cronos.bookmark_index, 0u);
  cronos.on_bookmark_create(70, 80);
  now_ns += 1'000'000'000;
  // With one bookmark, back wraps onto it, so the view moves to 70 and the index stays 0.
  cronos.on_bookmark_back();
  EXPECT_EQ(cronos.view_min, 70.0);
  EXPECT_EQ(cronos.bookmark_index, 0u);
  now_ns += 1'000'000'000;
  cronos.on_bookmark_goto(1); // past the list: nothing
  EXPECT_EQ(cronos.view_min, 70.0);
  // Removing the last of two while it is current leaves a valid index.
  cronos.on_bookmark_create(20, 25);
  // The list is sorted, so [20, 25] sits at 0 and [70, 80] at 1.
  cronos.on_bookmark_goto(1);
  cronos.remove_bookmark(1);
  EXPECT_EQ(cronos.bookmark_index, 0u);
  EXPECT_THROW(cronos.on_bookmark_delete(), trenka::exc::control_t);
}

// ------------------------------------------------------------- arithmetic

struct marker_case_t {
  const char *name;
  double tini;
  double tend;
  selkar::tb4::marker_rect_t want;
};

void PrintTo(const marker_case_t &c, std::ostream *os) { *os << c.name; }

class Marker : public ::testing::TestWithParam<marker_case_t> {};

// The expected x values move 4 px per time unit (25 to 50 spans 140 to 240, 100 px), a span
// narrower than 10 px, such as 0 to 0.5 or the single time 75, is widened to 10 px, and every
// rectangle covers y 102 to 110.
TEST_P(Marker, OnAFourHundredPixelBar) {
  const marker_case_t &c = GetParam();
  const auto r = selkar::tb4::bookmark_marker(c.tini, c.tend, 0.0, 100.0, 50.0f,
                                              100.0f, 400.0f, 12.0f);
  EXPECT_FLOAT_EQ(r.x0, c.want.x0);
  EXPECT_FLOAT_EQ(r.y0, c.want.y0);
  EXPECT_FLOAT_EQ(r.x1, c.want.x1);
  EXPECT_FLOAT_EQ(r.y1, c.want.y1);
}

INSTANTIATE_TEST_SUITE_P(
    Cronos, Marker,
    ::testing::Values(
        marker_case_t{"Quarter", 25, 50, {140, 102, 240, 110}},
        marker_case_t{"HalfPercentIsTenPixels", 0, 0.5, {40, 102, 50, 110}},
        marker_case_t{"PointIsTenPixels", 75, 75, {340, 102, 350, 110}}),
    [](const auto &info) { return std::string(info.param.name); });

struct bar_case_t {
  const char *name;
  double shown_min;
  double shown_max;
  std::int64_t position;
  std::int64_t thumb;
};

void PrintTo(const bar_case_t &c, std::ostream *os) { *os << c.name; }

class TimeBar : public ::testing::TestWithParam<bar_case_t> {};

// Position and thumb count steps from 0 to 10000 over the limits [0, 100], so [20, 30] starts at
// 2000 with a 1000-step thumb; [50, 50.001] would give a tenth of a step and is raised to 1.
TEST_P(TimeBar, PositionAndThumbInTenThousandSteps) {
  const bar_case_t &c = GetParam();
  const auto bar = selkar::tb4::time_bar(c.shown_min, c.shown_max, 0.0, 100.0);
  EXPECT_EQ(bar.position, c.position);
  EXPECT_EQ(bar.thumb, c.thumb);
  // Moving the bar back to its own position gives the same window.
  const auto window = selkar::tb4::time_bar_window(bar.position, c.shown_min,
                                                   c.shown_max, 0.0, 100.0);
  // time_bar_window takes a position and the current window, so the bar's own position must
  // rebuild the same window.
  EXPECT_NEAR(window.min, c.shown_min, 1e-9);
  EXPECT_NEAR(window.max, c.shown_max, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cronos, TimeBar,
    ::testing::Values(bar_case_t{"Whole", 0, 100, 0, 10000},
                      bar_case_t{"TwentyToThirty", 20, 30, 2000, 1000},
                      bar_case_t{"TinyThumbIsOne", 50, 50.001, 5000, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TimeBar, MovedPositionKeepsTheWidth) {
  // Only the position changes: 5000 steps is 50 on [0, 100], and the width of 10 from [20, 30] is
  // kept, giving [50, 60].
  const auto window =
      selkar::tb4::time_bar_window(5000, 20.0, 30.0, 0.0, 100.0);
  EXPECT_DOUBLE_EQ(window.min, 50.0);
  EXPECT_DOUBLE_EQ(window.max, 60.0);
}

} // namespace

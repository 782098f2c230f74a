// A page's operations without drawing: chart kinds, plotting with the series
// limit, replicated objects and undo, closing, the page's own zoom, object
// collection, and the wheel and cell arithmetic.
#include "ui/charts/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/console_spy.h"
#include "tests/support/mock_chart.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4_class.h"

namespace ch = selkar::tb4::ch;
namespace undo = selkar::undo;
using ombrix::test::ConsoleSpy;
using ombrix::test::MockChart;
using selkar::tb4::TB4;

namespace {

// Quiet NaN passed as the first zoom bound in the NanIgnored case, where the view must stay at
// 20..30.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Each test gets a fresh TB4 holding one page "P" and an empty undo stack. The undo clock is
// replaced so that every read is one second later than the one before.
class PageFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Cleared before the page exists, so undo::size() counts only what the test itself does.
    undo::clear();
    // The lambda captures this, so now_ns goes 0 → 1e9 → 2e9 on successive reads. The two plots in
    // UndoRemovesThePlottedSeriesAndIgnoresAGonePage rely on this to stay two undo entries.
    undo::set_clock([this] { return now_ns += 1'000'000'000; });
    tb4.new_page("P", 1);
  }
  void TearDown() override {
    undo::clear();
    // Resetting to an empty clock keeps the global from holding a lambda that points into a
    // fixture about to be destroyed.
    undo::set_clock({});
  }
  // Dereferences pages[0] without a check, so it is valid only while a page exists. Tests that
  // delete "P" reach the new page through tb4.pages instead.
  ch::Page &page() { return *tb4.pages[0]; }
  // Makes a mock chart with the given key and ORs the extra flag bits in before the page sees it.
  // The page and the returned pointer then share ownership.
  std::shared_ptr<MockChart> add_mock(std::uint64_t key, std::uint64_t bits) {
    auto chart = std::make_shared<MockChart>(key);
    chart->flags |= bits;
    page().charts.push_back(chart);
    return chart;
  }

  std::int64_t now_ns = 0;
  TB4 tb4;
};

// ------------------------------------------------------------- kinds

struct kind_case_t {
  // Used both as the generated test name and by PrintTo.
  const char *name;
  int type;
  const char *want_kind;    // nullptr: no chart
  const char *console_word; // nullptr: no console line
};

// Prints only the name, so failure messages show the case name instead of the raw struct bytes.
void PrintTo(const kind_case_t &c, std::ostream *os) { *os << c.name; }

class CreateChart : public PageFixture,
                    public ::testing::WithParamInterface<kind_case_t> {};

// For each type number, checks the chart's kind string and key, how many charts were added, and
// that find_chart returns the created chart.
TEST_P(CreateChart, EveryType) {
  const kind_case_t &c = GetParam();
  ConsoleSpy spy;
  // Key 0x55 is checked on the chart and through find_chart.
  auto chart = page().create_chart(0x55, c.type);
  if (c.want_kind != nullptr) {
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->kind, c.want_kind);
    EXPECT_EQ(chart->key, 0x55u);
    // The Bode type makes its phase twin too, after the magnitude chart.
    ASSERT_EQ(page().charts.size(), c.type == ch::type_bode ? 2u : 1u);
    // For Bode this is the first chart added, the magnitude one, which is also the one
    // create_chart returns.
    EXPECT_EQ(page().find_chart(0x55), chart);
  } else {
    // Types 12 and -1 are out of range: they return null and leave the page without charts.
    EXPECT_FALSE(chart);
    EXPECT_TRUE(page().charts.empty());
  }
  // In every listed case console_word is nullptr, so creation must print nothing for any type.
  if (c.console_word != nullptr) {
    ASSERT_EQ(spy.lines.size(), 1u);
    EXPECT_NE(spy.lines[0].find(c.console_word), std::string::npos)
        << spy.lines[0];
  } else {
    EXPECT_TRUE(spy.lines.empty());
  }
}

// Types 0 to 11 each give a chart; the Synoptic one has an empty kind string.
INSTANTIATE_TEST_SUITE_P(
    Page, CreateChart,
    ::testing::Values(kind_case_t{"Bode", 0, "bode", nullptr},
                      kind_case_t{"Bool", 1, "boolplot", nullptr},
                      kind_case_t{"Cross", 2, "crossplot", nullptr},
                      kind_case_t{"FFT", 3, "fft", nullptr},
                      kind_case_t{"HeatMap", 4, "heatmap", nullptr},
                      kind_case_t{"Histogram", 5, "hist", nullptr},
                      kind_case_t{"Line", 6, "plot", nullptr},
                      kind_case_t{"Line3D", 7, "plot3d", nullptr},
                      kind_case_t{"Mesh", 8, "mesh", nullptr},
                      kind_case_t{"Spectro", 9, "spectrogram", nullptr},
                      kind_case_t{"Synoptic", 10, "", nullptr},
                      kind_case_t{"XCorr", 11, "xcorrplot", nullptr},
                      kind_case_t{"Twelve", 12, nullptr, nullptr},
                      kind_case_t{"Negative", -1, nullptr, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PageFixture, LineChartCarriesItsKindBits) {
  auto chart = page().create_chart(3, ch::type_line);
  ASSERT_TRUE(chart);
  // Every bit of the mask must be set; other bits may be set or clear.
  EXPECT_EQ(chart->flags & 0xc00036e60u, 0xc00036e60u);
  // A key that is not on the page gives nullptr, not the nearest chart.
  EXPECT_EQ(page().find_chart(4), nullptr);
}

// ------------------------------------------------------------- plotting

struct limit_case_t {
  const char *name;
  // Series already on the chart before the plot under test.
  std::size_t held;
  bool accepted;
};

void PrintTo(const limit_case_t &c, std::ostream *os) { *os << c.name; }

class SeriesLimit : public PageFixture,
                    public ::testing::WithParamInterface<limit_case_t> {};

// The limit is 20 series in all: a plot onto 19 is accepted, a plot onto 20 is refused with one
// console line and no undo entry.
TEST_P(SeriesLimit, TwentySeriesAtMost) {
  const limit_case_t &c = GetParam();
  // No flag bits, so no time-axis or replication behaviour takes part.
  auto chart = add_mock(2, 0);
  // add_series bypasses on_plot, so these series leave no undo entries and undo::size() reflects
  // only the final plot.
  for (std::size_t i = 0; i < c.held; ++i)
    chart->add_series(std::make_shared<ch::dco_t>());
  // Created after the filling, so only messages from the plot under test are captured.
  ConsoleSpy spy;
  page().on_plot(chart, std::make_shared<ch::dco_t>());
  EXPECT_EQ(chart->series.size(), c.held + (c.accepted ? 1 : 0));
  EXPECT_EQ(undo::size(), c.accepted ? 1u : 0u);
  if (c.accepted) {
    EXPECT_TRUE(spy.lines.empty());
  } else {
    EXPECT_EQ(spy.lines,
              std::vector<std::string>{
                  "There can only be up to 20 variables in a chart."});
  }
}

// Boundary cases: held 0 and 19 end with 1 and 20 series; held 20 stays at 20.
INSTANTIATE_TEST_SUITE_P(Page, SeriesLimit,
                         ::testing::Values(limit_case_t{"Empty", 0, true},
                                           limit_case_t{"Nineteen", 19, true},
                                           limit_case_t{"Twenty", 20, false}),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

// A null series and a null chart are both no-ops: nothing is plotted and no undo entry is pushed.
TEST_F(PageFixture, EmptySeriesPlotsNothing) {
  auto chart = add_mock(2, 0);
  page().on_plot(chart, std::shared_ptr<ch::dco_t>());
  page().on_plot(nullptr, std::make_shared<ch::dco_t>());
  EXPECT_TRUE(chart->series.empty());
  EXPECT_EQ(undo::size(), 0u);
}

TEST_F(PageFixture, UndoRemovesThePlottedSeriesAndIgnoresAGonePage) {
  auto chart = add_mock(2, 0);
  auto first = std::make_shared<ch::dco_t>();
  auto second = std::make_shared<ch::dco_t>();
  page().on_plot(chart, first);
  page().on_plot(chart, second); // forced: no coalescing
  ASSERT_EQ(undo::size(), 2u);
  // Pops only the latest action, which removes second and keeps first.
  undo::pop();
  ASSERT_EQ(chart->series.size(), 1u);
  EXPECT_EQ(chart->series[0], first);
  tb4.delete_page("P", 0); // clears undo
  EXPECT_EQ(undo::size(), 0u);
  // "P" is gone, so "Q" is now pages[0].
  tb4.new_page("Q", 9);
  // The chart is moved onto the new page by hand so the next plot has a chart to act on.
  tb4.pages[0]->charts.push_back(chart);
  tb4.pages[0]->on_plot(chart, second);
  tb4.close_pages(); // the page goes, its undo action stays
  // The action's page no longer exists, so popping it leaves the two series in place.
  undo::pop();
  // first and second are both still on the chart.
  EXPECT_EQ(chart->series.size(), 2u);
}

struct replicated_case_t {
  const char *name;
  std::uint64_t bits;
  int plots;
  std::size_t want_objects;
};

void PrintTo(const replicated_case_t &c, std::ostream *os) { *os << c.name; }

class ReplicatedOnPlot
    : public PageFixture,
      public ::testing::WithParamInterface<replicated_case_t> {};

// Plotting onto a time-axis chart copies each existing flag and mark onto it once, however many
// plots follow. A chart with only flag_follows_time gets none.
TEST_P(ReplicatedOnPlot, OnceAndOnlyOnTimeCharts) {
  const replicated_case_t &c = GetParam();
  // One flag and one mark exist on TB4 before any chart is made.
  tb4.create_flag({1.0f, 0.0f, 0.0f, 1.0f}, 2.0, "start");
  tb4.create_mark({0.0f, 1.0f, 0.0f, 1.0f}, 3.0, 1.0, "band");
  // Being made later, the chart can receive the objects only through on_plot.
  auto chart = add_mock(7, c.bits); // made after the objects
  for (int i = 0; i < c.plots; ++i)
    page().on_plot(chart, std::make_shared<ch::dco_t>());
  EXPECT_EQ(chart->objects.size(), c.want_objects);
  // Each copy refers to the same geometry object held by TB4, so the comparison is by pointer.
  for (const auto &object : chart->objects)
    EXPECT_TRUE(object->geometry == tb4.flags[0] ||
                object->geometry == tb4.marks[0]);
}

// Two objects after one plot or three plots; zero for the non-time chart even after two plots.
INSTANTIATE_TEST_SUITE_P(
    Page, ReplicatedOnPlot,
    ::testing::Values(
        replicated_case_t{"TimeChartOnePlot", ch::flag_time_axis, 1, 2},
        replicated_case_t{"TimeChartThreePlots", ch::flag_time_axis, 3, 2},
        replicated_case_t{"OtherChart", ch::flag_follows_time, 2, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The first plot of a time-following chart sets TB4's time limits and view start from the chart's
// x data range. It also sets the chart's view once.
TEST_F(PageFixture, PlotUpdatesTheTimeAxisAndAPageOfItsOwn) {
  auto chart = add_mock(2, ch::flag_follows_time);
  // Data range 5..25 becomes cronos limits 5..25 and view_min 5.
  chart->x_data_min = 5.0;
  chart->x_data_max = 25.0;
  page().on_plot(chart, std::make_shared<ch::dco_t>());
  EXPECT_EQ(tb4.cronos.limits_min, 5.0);
  EXPECT_EQ(tb4.cronos.limits_max, 25.0);
  EXPECT_EQ(tb4.cronos.view_min, 5.0);
  EXPECT_EQ(std::count(chart->calls.begin(), chart->calls.end(), "set_view_x"),
            1);
  // With follow cleared, the plotted chart still takes exactly one view change.
  page().follow = 0;
  chart->calls.clear();
  page().on_plot(chart, std::make_shared<ch::dco_t>());
  EXPECT_EQ(std::count(chart->calls.begin(), chart->calls.end(), "set_view_x"),
            1);
}

struct sync_case_t {
  const char *name;
  double new_min, new_max;  // x data of the chart plotted last
  int others_synced;        // set_view_x calls on each chart plotted before
};

void PrintTo(const sync_case_t &c, std::ostream *os) { *os << c.name; }

class PlotSync : public PageFixture,
                 public ::testing::WithParamInterface<sync_case_t> {};

// Every chart takes the global view when it changes; while it stays, a plot
// gives it to the plotted chart alone, so that building a page of n charts
// costs n view changes rather than n squared.
TEST_P(PlotSync, OtherChartsOnlyWhenTheViewMoves) {
  // Five charts with data 0..100 are plotted first, so the global limits are 0..100 before the
  // case's chart arrives.
  const sync_case_t &c = GetParam();
  std::vector<std::shared_ptr<MockChart>> before;
  for (std::uint64_t k = 0; k < 5; ++k) {
    auto chart = add_mock(10 + k, ch::flag_follows_time);
    chart->x_data_min = 0.0;
    chart->x_data_max = 100.0;
    page().on_plot(chart, std::make_shared<ch::dco_t>());
    before.push_back(chart);
  }
  // Clearing the recorded calls makes only the last plot's effects count.
  for (const auto &chart : before)
    chart->calls.clear();
  auto last = add_mock(20, ch::flag_follows_time);
  last->x_data_min = c.new_min;
  last->x_data_max = c.new_max;
  // The plotted chart always gets one view change, whether or not the limits move.
  page().on_plot(last, std::make_shared<ch::dco_t>());
  EXPECT_EQ(std::count(last->calls.begin(), last->calls.end(), "set_view_x"),
            1);
  for (const auto &chart : before)
    EXPECT_EQ(std::count(chart->calls.begin(), chart->calls.end(),
                         "set_view_x"),
              c.others_synced);
}

// 0..100 and 20..30 fit inside the limits, so earlier charts get nothing. -50..100 widens the
// limits, so each of the five gets one set_view_x.
INSTANTIATE_TEST_SUITE_P(
    Page, PlotSync,
    ::testing::Values(sync_case_t{"SameLimits", 0.0, 100.0, 0},
                      sync_case_t{"Inside", 20.0, 30.0, 0},
                      sync_case_t{"Wider", -50.0, 100.0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------- close, gc

TEST_F(PageFixture, CloseRemovesEveryChartWithTheKey) {
  // a and c share key 5; b alone has key 6.
  auto a = add_mock(5, 0);
  auto b = add_mock(6, 0);
  auto c = add_mock(5, 0); // the Bode twins share a key
  // The plot on b gives the single undo entry that closing must discard.
  page().on_plot(b, std::make_shared<ch::dco_t>());
  const int before = tb4.cronos.calculations;
  // Closing a key with no chart returns false and touches neither the undo stack nor the
  // calculation count.
  EXPECT_FALSE(page().on_close(9));
  EXPECT_EQ(undo::size(), 1u);
  EXPECT_EQ(tb4.cronos.calculations, before);
  // Closing key 5 removes both a and c and keeps b. It clears the undo stack and adds exactly one
  // calculation.
  EXPECT_TRUE(page().on_close(5));
  ASSERT_EQ(page().charts.size(), 1u);
  EXPECT_EQ(page().charts[0], b);
  EXPECT_EQ(undo::size(), 0u);
  EXPECT_EQ(tb4.cronos.calculations, before + 1);
}

TEST_F(PageFixture, GcDropsDeletedObjectsInOrder) {
  // The chart has the time-axis bit before the flags exist, so creating each flag copies it onto
  // the chart directly, without a plot.
  auto chart = add_mock(5, ch::flag_time_axis);
  tb4.create_flag({1.0f, 0.0f, 0.0f, 1.0f}, 1.0, "a");
  tb4.create_flag({1.0f, 0.0f, 0.0f, 1.0f}, 2.0, "b");
  tb4.create_flag({1.0f, 0.0f, 0.0f, 1.0f}, 3.0, "c");
  ASSERT_EQ(chart->objects.size(), 3u);
  // Only the middle flag is marked; gc must drop its object and keep the other two in their
  // original order.
  tb4.flags[1]->deleted = 1;
  page().gc();
  ASSERT_EQ(chart->objects.size(), 2u);
  EXPECT_EQ(chart->objects[0]->geometry, tb4.flags[0]);
  EXPECT_EQ(chart->objects[1]->geometry, tb4.flags[2]);
}

// ------------------------------------------------------------- own zoom

struct page_zoom_case_t {
  const char *name;
  double a;
  double b;
  double want_min;
  double want_max;
};

void PrintTo(const page_zoom_case_t &c, std::ostream *os) { *os << c.name; }

class PageZoom : public PageFixture,
                 public ::testing::WithParamInterface<page_zoom_case_t> {};

// The view starts at 20..30 within limits 0..100. It changes only for a valid request, and exactly
// one set_view_x is issued when it does.
TEST_P(PageZoom, WithinLimitsZeroToHundred) {
  const page_zoom_case_t &c = GetParam();
  auto chart = add_mock(5, ch::flag_follows_time);
  page().view_min = 20.0;
  page().view_max = 30.0;
  // Cases: 10..200 clamps the maximum to 100. -5..25 is refused outright rather than clamped.
  // Equal bounds and NaN are refused.
  page().zoom(c.a, c.b, 0.0, 100.0);
  EXPECT_EQ(page().view_min, c.want_min);
  EXPECT_EQ(page().view_max, c.want_max);
  // The expected change is derived from the case's wanted values, so the ignored cases expect no
  // set_view_x.
  const bool changed = c.want_min != 20.0 || c.want_max != 30.0;
  EXPECT_EQ(std::count(chart->calls.begin(), chart->calls.end(), "set_view_x"),
            changed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Page, PageZoom,
    ::testing::Values(page_zoom_case_t{"OutPastBothEndsClamps", 10, 200, 10,
                                       100},
                      page_zoom_case_t{"BelowLimitsIgnored", -5, 25, 20, 30},
                      page_zoom_case_t{"Inside", 40, 60, 40, 60},
                      page_zoom_case_t{"EmptyIgnored", 40, 40, 20, 30},
                      page_zoom_case_t{"NanIgnored", nan, 200, 20, 30}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------- arithmetic

struct wheel_case_t {
  const char *name;
  double t;
  float step;
  double want_min;
  double want_max;
};

void PrintTo(const wheel_case_t &c, std::ostream *os) { *os << c.name; }

// A plain parameterized suite with no fixture: wheel_x_view is tested as pure arithmetic.
class WheelView : public ::testing::TestWithParam<wheel_case_t> {};

// For 0..100 one notch in removes 10: min gains 10·t and max loses 10·(1−t). At t=0.5 that gives
// 5..95. One notch out at t=0.3 gives -10..110, moving both ends by 10.
TEST_P(WheelView, TenPercentAboutThePointer) {
  const wheel_case_t &c = GetParam();
  const auto view = ch::wheel_x_view(0.0, 100.0, c.t, c.step);
  EXPECT_DOUBLE_EQ(view.min, c.want_min);
  EXPECT_DOUBLE_EQ(view.max, c.want_max);
}

INSTANTIATE_TEST_SUITE_P(
    Page, WheelView,
    ::testing::Values(wheel_case_t{"LeftEdgeKeepsMinimum", 0.0, 1.0f, 0, 90},
                      wheel_case_t{"RightEdgeKeepsMaximum", 1.0, 1.0f, 10, 100},
                      wheel_case_t{"Middle", 0.5, 1.0f, 5, 95},
                      wheel_case_t{"DownWidensBothEnds", 0.3, -1.0f, -10, 110}),
    [](const auto &info) { return std::string(info.param.name); });

struct factor_case_t {
  const char *name;
  double factor;
  float step;
  double want;
};

void PrintTo(const factor_case_t &c, std::ostream *os) { *os << c.name; }

class HeightFactor : public ::testing::TestWithParam<factor_case_t> {};

// Up multiplies by 1.1 and caps at 8, so 7.5·1.1=8.25 becomes 8. Down multiplies by 0.9 and floors
// at 1: 2.0 becomes 1.8, and 1.0·0.9=0.9 becomes 1.
TEST_P(HeightFactor, WithinOneAndEight) {
  const factor_case_t &c = GetParam();
  EXPECT_DOUBLE_EQ(ch::wheel_height_factor(c.factor, c.step), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Page, HeightFactor,
    ::testing::Values(factor_case_t{"Up", 1.0, 1.0f, 1.1},
                      factor_case_t{"UpTwice", 1.1, 1.0f, 1.1 * 1.1},
                      factor_case_t{"UpCapped", 7.5, 1.0f, 8.0},
                      factor_case_t{"DownFloored", 1.0, -1.0f, 1.0},
                      factor_case_t{"Down", 2.0, -1.0f, 1.8}),
    [](const auto &info) { return std::string(info.param.name); });

struct cells_case_t {
  const char *name;
  float width;
  float height;
  double columns;
  std::size_t count;
  double factor;
  ch::cell_layout_t want;
};

void PrintTo(const cells_case_t &c, std::ostream *os) { *os << c.name; }

class Cells : public ::testing::TestWithParam<cells_case_t> {};

// The cell width is width/columns truncated, and the cell height is height·factor/rows.
TEST_P(Cells, GridOfTheRegion) {
  const cells_case_t &c = GetParam();
  const auto got =
      ch::page_cells(c.width, c.height, c.columns, c.count, c.factor);
  EXPECT_EQ(got.cell_width, c.want.cell_width);
  EXPECT_EQ(got.cell_height, c.want.cell_height);
  EXPECT_EQ(got.rows, c.want.rows);
  EXPECT_EQ(got.columns, c.want.columns);
  EXPECT_EQ(got.scroll_height, c.want.scroll_height);
}

// 601/2 gives 300. Seven charts in three columns give 3 rows of 600/3=200. Two rows of
// 600·1.5/2=450. With no charts there are 0 rows and a 0 height, with no division by zero. In each
// case scroll_height equals cell_height·(rows−1).
INSTANTIATE_TEST_SUITE_P(
    Page, Cells,
    ::testing::Values(
        cells_case_t{
            "OddWidthTwoColumns", 601, 400, 2, 2, 1.0, {300, 400, 1, 2, 0}},
        cells_case_t{
            "SevenInThreeColumns", 900, 600, 3, 7, 1.0, {300, 200, 3, 3, 400}},
        cells_case_t{
            "TallerByFactor", 500, 600, 1, 2, 1.5, {500, 450, 2, 1, 450}},
        cells_case_t{"NoChartsNoRows", 500, 600, 1, 0, 1.0, {500, 0, 0, 1, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

// Index 6 with 3 columns is row 6/3=2, column 6%3=0; index 5 is column 5%3=2.
TEST(Cells, SeventhChartStartsTheThirdRow) {
  const auto cell = ch::cell_of(6, 3);
  EXPECT_EQ(cell.row, 2u);
  EXPECT_EQ(cell.column, 0u);
  EXPECT_EQ(ch::cell_of(5, 3).column, 2u);
}

} // namespace

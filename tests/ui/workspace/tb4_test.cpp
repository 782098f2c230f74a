// The data workspace's page and chart operations: page deletion by name or
// key, finding or creating charts, replicated objects, zoom routing, the zoom
// steps, reset, and the preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/mock_chart.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4_class.h"

namespace ch = selkar::tb4::ch;
namespace undo = selkar::undo;
using ombrix::test::MockChart;
using selkar::tb4::TB4;

namespace {

// Records the bits of each set_flag call.
class FlagChart : public MockChart {
public:
  using MockChart::MockChart;
  // Records the bits before handing the call on, so a test can check the order in which reset sets
  // flags.
  std::uint64_t set_flag(std::uint64_t bits) override {
    set_bits.push_back(bits);
    return MockChart::set_flag(bits);
  }
  std::vector<std::uint64_t> set_bits;
};

class Workspace : public ::testing::Test {
protected:
  // The fake clock advances one second per reading, so each pushed undo action becomes a step of
  // its own. The current page and chart are process-wide and would otherwise carry over from an
  // earlier test's freed workspace.
  void SetUp() override {
    undo::clear();
    undo::set_clock([this] { return now_ns += 1'000'000'000; });
    selkar::tb4::current_page = nullptr;
    selkar::tb4::current_chart = nullptr;
  }
  // Dropping the fake clock and clearing undo here keeps the captured `this` and any held series
  // from outliving the fixture.
  void TearDown() override {
    undo::clear();
    undo::set_clock({});
    selkar::tb4::current_page = nullptr;
    selkar::tb4::current_chart = nullptr;
  }
  // A mock chart on page `index`, holding data over [lo, hi].
  template <typename T = MockChart>
  std::shared_ptr<T> add_mock(std::size_t index, std::uint64_t key,
                              std::uint64_t bits, double lo = 0.0,
                              double hi = 100.0) {
    // T needs a constructor taking the key.
    auto chart = std::make_shared<T>(key);
    // Bits are ORed in, keeping whatever flags the mock sets itself.
    chart->flags |= bits;
    chart->x_data_min = lo;
    chart->x_data_max = hi;
    // The chart is appended straight to the page's list, bypassing find_or_create_chart, so
    // current_page and current_chart stay as they were.
    tb4.pages[index]->charts.push_back(chart);
    return chart;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto &page : tb4.pages)
      out.push_back(page->name);
    return out;
  }

  // Nanosecond counter behind the fake undo clock.
  std::int64_t now_ns = 0;
  // A fresh workspace for each test, so page counters and keys start anew.
  TB4 tb4;
};

// ------------------------------------------------------------- deleting pages

struct delete_case_t {
  const char *name;
  std::string page_name;
  std::uint64_t key;
  std::vector<std::string> want_names;
};

void PrintTo(const delete_case_t &c, std::ostream *os) { *os << c.name; }

class DeletePage : public Workspace,
                   public ::testing::WithParamInterface<delete_case_t> {};

TEST_P(DeletePage, ByNameOrKeyAlwaysClearingUndo) {
  const delete_case_t &c = GetParam();
  // Pages "###?:"(1), B(2), B(3): two pages share a name, and one carries a name that the delete
  // path does not match by name.
  tb4.new_page("###?:", 1);
  tb4.new_page("B", 2);
  tb4.new_page("B", 3);
  // An undo step to show that deletion clears the stack, even when nothing is removed.
  undo::push([] {}, true);
  tb4.delete_page(c.page_name, c.key);
  EXPECT_EQ(names(), c.want_names);
  EXPECT_EQ(undo::size(), 0u);
  // When a page went, the console is shown and its Output button selected.
  if (c.want_names.size() < 3) {
    EXPECT_EQ(tb4.view, selkar::tb4::view_console);
    EXPECT_TRUE(tb4.output.selected);
  }
}

// Examples: in FirstOfTwoNames, "B" with key 0 removes B(2), not B(3). In ByKey, "Z" matches no
// name, so key 3 removes the last B. In KeyBeforeLaterName, key 1 matches the first page before
// any "B" is reached. In SentinelNamedPageKept, a page named "###?:" is not removed by that name,
// so only a matching key can remove it.
INSTANTIATE_TEST_SUITE_P(
    TB4, DeletePage,
    ::testing::Values(
        delete_case_t{"FirstOfTwoNames", "B", 0, {"###?:", "B"}},
        delete_case_t{"ByKey", "Z", 3, {"###?:", "B"}},
        delete_case_t{"KeyBeforeLaterName", "B", 1, {"B", "B"}},
        delete_case_t{"SentinelMatchesKeyOnly", "###?:", 2, {"###?:", "B"}},
        delete_case_t{"SentinelNamedPageKept", "###?:", 9, {"###?:", "B", "B"}},
        delete_case_t{"NothingMatches", "Z", 9, {"###?:", "B", "B"}}),
    [](const auto &info) { return std::string(info.param.name); });

// "Engine" uses up number 2, so the third page is Page 3; view_first_page + 2 shows it and it is
// current.
TEST_F(Workspace, CounterSkipsAfterANamedPage) {
  tb4.new_page("", 0);
  tb4.new_page("Engine", 0);
  tb4.new_page("", 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Page 1", "Engine", "Page 3"}));
  EXPECT_EQ(tb4.view, selkar::tb4::view_first_page + 2);
  EXPECT_EQ(selkar::tb4::current_page, tb4.pages[2].get());
  // A page asked for with key 0 is given a nonzero key.
  EXPECT_NE(tb4.pages[0]->key, 0u);
}

// ------------------------------------------------------------- start page

// A replayed workspace (pages made with keys of their own) takes the place of
// the window's start page while that is untouched and alone.
struct start_case_t {
  const char *name;
  // What happens to the start page (made first) before the replay.
  std::function<void(TB4 &)> before;
  std::vector<std::string> want_names;
};

void PrintTo(const start_case_t &c, std::ostream *os) { *os << c.name; }

class StartPage : public Workspace,
                  public ::testing::WithParamInterface<start_case_t> {};

// The two replayed pages carry keys of their own; whether the start page survives them depends on
// `before`.
TEST_P(StartPage, ReplayedPagesReplaceItOnlyWhileUntouched) {
  const start_case_t &c = GetParam();
  tb4.new_start_page();
  c.before(tb4);
  tb4.new_page("Climb", 0x1f);
  tb4.new_page("Flaps", 0x20);
  EXPECT_EQ(names(), c.want_names);
  // The last replayed page ends up current and shown, whatever happened to the start page.
  EXPECT_EQ(selkar::tb4::current_page, tb4.pages.back().get());
  EXPECT_EQ(tb4.view, selkar::tb4::view_first_page + tb4.pages.size() - 1);
}

// A chart made on the start page keeps it, even after that chart is closed. new_page with the
// start page's own key renames it instead of adding a page, so in ItsOwnKeyReplayed "Climb"
// appears twice. A second page beside the start page also keeps it.
INSTANTIATE_TEST_SUITE_P(
    TB4, StartPage,
    ::testing::Values(
        start_case_t{"Untouched", [](TB4 &) {}, {"Climb", "Flaps"}},
        start_case_t{"WithAChart",
                     [](TB4 &ws) { ws.pages[0]->create_chart(0x40, ch::type_line); },
                     {"Page 1", "Climb", "Flaps"}},
        start_case_t{"ChartClosedAgain",
                     [](TB4 &ws) {
                       // Made on the page directly, with no current page involved.
                       ws.pages[0]->create_chart(0x40, ch::type_line);
                       ws.on_close(0x40);
                     },
                     {"Page 1", "Climb", "Flaps"}},
        start_case_t{"Renamed",
                     [](TB4 &ws) { ws.new_page("Mine", ws.pages[0]->key); },
                     {"Mine", "Climb", "Flaps"}},
        start_case_t{"AnotherPageBeside",
                     [](TB4 &ws) { ws.new_page({}, 0); },
                     {"Page 1", "Page 2", "Climb", "Flaps"}},
        start_case_t{"ItsOwnKeyReplayed",
                     [](TB4 &ws) { ws.new_page("Climb", ws.pages[0]->key); },
                     {"Climb", "Climb", "Flaps"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Pages without a key of their own (key 0) never replace the start page, named or not.
TEST_F(Workspace, PagesWithoutAKeyOfTheirOwnKeepTheStartPage) {
  tb4.new_start_page();
  tb4.new_page({}, 0);
  tb4.new_page("Named", 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Page 1", "Page 2", "Named"}));
}

// ------------------------------------------------------------- charts

TEST_F(Workspace, FindOrCreateMakesPageOneWhenThereIsNone) {
  // With no page, one is made (Page 1) and becomes current along with the new chart.
  auto chart = tb4.find_or_create_chart(0x40, ch::type_line);
  ASSERT_TRUE(chart);
  EXPECT_EQ(names(), std::vector<std::string>{"Page 1"});
  EXPECT_EQ(selkar::tb4::current_page, tb4.pages[0].get());
  EXPECT_EQ(selkar::tb4::current_chart, chart.get());
  // A type outside the kinds makes no chart and leaves the page as it is.
  EXPECT_FALSE(tb4.find_or_create_chart(0x41, ch::chart_kind_count));
  // The out-of-range type left the page with only the first chart.
  EXPECT_EQ(tb4.pages[0]->charts.size(), 1u);
}

TEST_F(Workspace, HitOnAnotherPageMakesItCurrent) {
  tb4.new_page("A", 1);
  tb4.new_page("B", 2);
  // The mock goes on A without changing the current page, which is still B.
  auto on_a = add_mock(0, 0x50, 0);
  EXPECT_EQ(selkar::tb4::current_page, tb4.pages[1].get());
  // The key is found on A, so A becomes current even though B is shown.
  EXPECT_EQ(tb4.find_or_create_chart(0x50, ch::type_line), on_a);
  EXPECT_EQ(selkar::tb4::current_page, tb4.pages[0].get());
  EXPECT_EQ(selkar::tb4::current_chart, on_a.get());
  // A new chart goes on the shown page (B), else the last page.
  auto fresh = tb4.find_or_create_chart(0x51, ch::type_line);
  // B is the shown page, so the new chart lands there.
  EXPECT_EQ(tb4.pages[1]->find_chart(0x51), fresh);
  // With the console shown there is no shown page, so the next chart goes on the last page, which
  // is again B.
  tb4.on_select_view(selkar::tb4::key_output);
  auto last = tb4.find_or_create_chart(0x52, ch::type_line);
  EXPECT_EQ(tb4.pages[1]->find_chart(0x52), last);
}

TEST_F(Workspace, FlagsAndMarksReachTimeChartsOnceAlsoLaterOnes) {
  tb4.new_page("A", 1);
  // Only a chart with the time-axis bit takes replicated objects; following time is not enough, as
  // `other` shows.
  auto time = add_mock(0, 1, ch::flag_time_axis);
  auto other = add_mock(0, 2, ch::flag_follows_time);
  tb4.create_flag({0.2f, 0.4f, 0.6f, 1.0f}, 5.0, "f");
  tb4.create_mark({255.0f, 0.0f, 0.0f, 1.0f}, 6.0, 2.0, "m");
  EXPECT_EQ(time->objects.size(), 2u);
  EXPECT_TRUE(other->objects.empty());
  EXPECT_EQ(tb4.flags[0]->has_color, 1);
  EXPECT_EQ(tb4.marks[0]->has_color,
            0); // a byte colour is not the object's own
  EXPECT_EQ(tb4.marks[0]->w, 2.0);
  // A chart plotted later gets them once, however often it is plotted on.
  auto later = add_mock(0, 3, ch::flag_time_axis);
  // Repeated plots on a chart add no second copy of a flag or mark, and the earlier time chart
  // gains nothing either.
  tb4.pages[0]->on_plot(later, std::make_shared<ch::dco_t>());
  tb4.pages[0]->on_plot(later, std::make_shared<ch::dco_t>());
  tb4.pages[0]->on_plot(time, std::make_shared<ch::dco_t>());
  EXPECT_EQ(later->objects.size(), 2u);
  EXPECT_EQ(time->objects.size(), 2u);
}

// ------------------------------------------------------------- zoom

struct route_case_t {
  const char *name;
  // Flags given to the mock besides the follows-time bit, which every case sets.
  std::uint64_t chart_bits;
  // The page's follow setting: 1 follows the global time view, 0 keeps the page's own view.
  std::uint8_t follow;
  bool want_chart_zoom;
  bool want_global;
  bool want_page;
};

void PrintTo(const route_case_t &c, std::ostream *os) { *os << c.name; }

class ZoomRoute : public Workspace,
                  public ::testing::WithParamInterface<route_case_t> {};

TEST_P(ZoomRoute, ChartGlobalAxisOrPage) {
  const route_case_t &c = GetParam();
  tb4.new_page("A", 1);
  auto chart = add_mock(0, 7, c.chart_bits | ch::flag_follows_time);
  // Takes the global limits from the charts' data, so the zoom below has a range to act in.
  tb4.cronos.calculate_limits(true);
  tb4.pages[0]->follow = c.follow;
  // Set by hand because add_mock does not touch the current page.
  selkar::tb4::current_page = tb4.pages[0].get();
  tb4.zoom(10.0, 20.0, chart.get());
  // A chart without a time axis zooms itself; otherwise the zoom goes to the global view or the
  // page's own view, as the page's follow setting chooses.
  EXPECT_EQ(std::count(chart->calls.begin(), chart->calls.end(), "zoom_x"),
            c.want_chart_zoom ? 1 : 0);
  EXPECT_EQ(tb4.cronos.view_min == 10.0, c.want_global);
  EXPECT_EQ(tb4.pages[0]->view_min == 10.0, c.want_page);
}

INSTANTIATE_TEST_SUITE_P(
    TB4, ZoomRoute,
    ::testing::Values(route_case_t{"NotTimeChart", 0, 1, true, false, false},
                      route_case_t{"FollowingPage", ch::flag_time_axis, 1,
                                   false, true, false},
                      route_case_t{"OwnViewPage", ch::flag_time_axis, 0, false,
                                   false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Each step moves both edges by a tenth of the current width.
TEST_F(Workspace, ZoomStepsNarrowAndWidenByATenth) {
  tb4.new_page("A", 1);
  add_mock(0, 7, ch::flag_follows_time, 0.0, 100.0);
  tb4.cronos.calculate_limits(true);
  // View 20 to 80, width 60.
  tb4.cronos.zoom(20.0, 80.0);
  // Width 60, a tenth is 6: 26 to 74.
  tb4.zoom_incr();
  EXPECT_DOUBLE_EQ(tb4.cronos.view_min, 26.0);
  EXPECT_DOUBLE_EQ(tb4.cronos.view_max, 74.0);
  // Width is now 48, a tenth is 4.8: 21.2 to 78.8. So narrowing and then widening does not return
  // to 20 to 80.
  tb4.zoom_decr();
  EXPECT_DOUBLE_EQ(tb4.cronos.view_min, 26.0 - 4.8);
  EXPECT_DOUBLE_EQ(tb4.cronos.view_max, 74.0 + 4.8);
}

TEST_F(Workspace, ResetSetsAutomaticBitsInOrderAndTheWholeRange) {
  tb4.new_page("A", 1);
  auto chart = add_mock<FlagChart>(0, 7, ch::flag_follows_time, 5.0, 50.0);
  tb4.cronos.calculate_limits(true);
  tb4.cronos.zoom(10.0, 20.0);
  tb4.reset();
  // Four set_flag calls, one bit each, in this order.
  EXPECT_EQ(chart->set_bits, (std::vector<std::uint64_t>{8, 16, 1, 2}));
  // After reset the view is the chart's whole data range, 5 to 50, not the zoomed 10 to 20.
  EXPECT_EQ(tb4.cronos.view_min, 5.0);
  EXPECT_EQ(tb4.cronos.view_max, 50.0);
}

TEST_F(Workspace, OnCloseClearsUndoAndRecomputesLimits) {
  tb4.new_page("A", 1);
  tb4.new_page("B", 2);
  add_mock(0, 7, ch::flag_follows_time, 0.0, 10.0);
  add_mock(1, 8, ch::flag_follows_time, -5.0, 100.0);
  tb4.cronos.calculate_limits(true);
  // The limits are the union of both charts' ranges, -5 to 100.
  EXPECT_EQ(tb4.cronos.limits_max, 100.0);
  undo::push([] {}, true);
  // Closing chart 8 leaves only chart 7's 0 to 10, and clears undo as well.
  tb4.on_close(8);
  EXPECT_EQ(undo::size(), 0u);
  EXPECT_EQ(tb4.cronos.limits_min, 0.0);
  EXPECT_EQ(tb4.cronos.limits_max, 10.0);
  EXPECT_EQ(tb4.find_chart(8), nullptr);
}

// Each way of dropping pages clears the undo stack, whose actions hold the
// series plotted on them: nothing of a dropped page stays alive.
struct drop_case_t {
  const char *name;
  // A plain function pointer, since the drop lambdas capture nothing.
  void (*drop)(TB4 &);
};

void PrintTo(const drop_case_t &c, std::ostream *os) { *os << c.name; }

class DropPages : public Workspace,
                  public ::testing::WithParamInterface<drop_case_t> {};

TEST_P(DropPages, ClearsUndoAndReleasesThePlottedSeries) {
  tb4.new_page("A", 1);
  tb4.new_page("B", 2);
  auto item = std::make_shared<ch::dco_t>();
  std::weak_ptr<ch::dco_t> watched = item;
  // After the reset below, the undo action's copy is the series' only owner.
  undo::push([item] { (void)item; }, true);
  item.reset();
  // Only the undo stack keeps the series alive here.
  ASSERT_FALSE(watched.expired());
  GetParam().drop(tb4);
  EXPECT_EQ(undo::size(), 0u);
  // Clearing undo released the last owner, so the series is freed.
  EXPECT_TRUE(watched.expired());
}

INSTANTIATE_TEST_SUITE_P(
    TB4, DropPages,
    ::testing::Values(
        drop_case_t{"DeleteOnePage", [](TB4 &t) { t.delete_page("A", 0); }},
        drop_case_t{"CloseAllPages", [](TB4 &t) { t.close_pages(); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Workspace, ClosePagesShowsConsoleAndEmptiesThePreview) {
  tb4.new_page("A", 1);
  // The preview chart is created with the preview flags set.
  auto &preview = tb4.preview();
  EXPECT_EQ(preview.flags & selkar::tb4::preview_flags,
            selkar::tb4::preview_flags);
  auto series = std::make_shared<ch::dco_t>();
  // Pushed directly, standing for a series shown in the preview.
  preview.series.push_back(series);
  // Closing every page also empties the preview and shows the console.
  tb4.close_pages();
  EXPECT_TRUE(tb4.pages.empty());
  EXPECT_EQ(tb4.view, selkar::tb4::view_console);
  EXPECT_TRUE(preview.series.empty());
  // A name that gives no series leaves the preview unchanged.
  tb4.add_series("no_such_variable");
  EXPECT_TRUE(preview.series.empty());
}

} // namespace

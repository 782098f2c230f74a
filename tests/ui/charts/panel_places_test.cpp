// Chart panels placed one after the other: a panel that would meet one placed
// before it moves to the nearest free place inside the area, along the
// directions it may slide; the legend, statistics, fit and flag labels of a
// chart drawn together never cover each other; NaN prints as "nan".
#include "ui/charts/panel_places.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/mock_chart.h"
#include "tests/support/recording_painter.h"
#include "ui/charts/chart.h"
#include "ui/workspace/tb4_class.h"

namespace ch = selkar::tb4::ch;
using ombrix::test::MockChart;
using ombrix::test::RecordingPainter;

namespace {

auto case_name = [](const auto& info) { return std::string(info.param.name); };

// ------------------------------------------------------------- placement

struct place_case_t {
  const char* name;
  std::vector<ch::panel_t> panels;
  ch::area_box_t area;
  std::vector<ch::area_box_t> want;
};

void PrintTo(const place_case_t& c, std::ostream* os) { *os << c.name; }

class PlacePanels : public ::testing::TestWithParam<place_case_t> {};

TEST_P(PlacePanels, EachAtTheNearestFreePlace) {
  const auto& c = GetParam();
  const std::vector<ch::area_box_t> got = ch::place_panels(c.panels, c.area);
  ASSERT_EQ(got.size(), c.want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_DOUBLE_EQ(got[i].x, c.want[i].x) << i;
    EXPECT_DOUBLE_EQ(got[i].y, c.want[i].y) << i;
    EXPECT_DOUBLE_EQ(got[i].width, c.panels[i].box.width) << i;
    EXPECT_DOUBLE_EQ(got[i].height, c.panels[i].box.height) << i;
  }
}

constexpr ch::area_box_t area{0, 0, 400, 300};
constexpr auto both = ch::slide_t::both;
constexpr auto down = ch::slide_t::along_y;
constexpr auto right = ch::slide_t::along_x;

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacePanels,
    ::testing::Values(
        place_case_t{"alone_stays", {{{5, 5, 50, 20}, both}}, area, {{5, 5, 50, 20}}},
        place_case_t{"apart_both_stay",
                     {{{0, 0, 50, 20}, both}, {{60, 0, 50, 20}, both}},
                     area,
                     {{0, 0, 50, 20}, {60, 0, 50, 20}}},
        place_case_t{"touching_edges_do_not_meet",
                     {{{0, 0, 50, 20}, both}, {{50, 0, 50, 20}, both}},
                     area,
                     {{0, 0, 50, 20}, {50, 0, 50, 20}}},
        // Under the legend is 21 pixels away, beside it 120.
        place_case_t{"statistics_under_the_legend",
                     {{{20, 0, 100, 20}, both}, {{0, 0, 150, 60}, both}},
                     area,
                     {{20, 0, 100, 20}, {0, 21, 150, 60}}},
        // A tall first panel: beside it is nearer than under it.
        place_case_t{"beside_a_tall_panel",
                     {{{0, 0, 30, 200}, both}, {{10, 10, 50, 20}, both}},
                     area,
                     {{0, 0, 30, 200}, {31, 10, 50, 20}}},
        // The fit clears the legend and the statistics both: under them is
        // 77 pixels away, beside them 146.
        place_case_t{"third_clears_both",
                     {{{20, 0, 100, 20}, both}, {{0, 0, 150, 60}, both}, {{5, 5, 200, 15}, both}},
                     area,
                     {{20, 0, 100, 20}, {0, 21, 150, 60}, {5, 82, 200, 15}}},
        place_case_t{"vertical_flag_label_slides_down",
                     {{{20, 0, 100, 20}, both}, {{40, 0, 24, 10}, down}},
                     area,
                     {{20, 0, 100, 20}, {40, 21, 24, 10}}},
        place_case_t{"horizontal_flag_label_slides_right",
                     {{{20, 0, 100, 20}, both}, {{0, 5, 24, 10}, right}},
                     area,
                     {{20, 0, 100, 20}, {121, 5, 24, 10}}},
        place_case_t{"flag_labels_stack_down",
                     {{{100, 0, 30, 10}, down}, {{110, 0, 30, 10}, down}, {{105, 0, 30, 10}, down}},
                     area,
                     {{100, 0, 30, 10}, {110, 11, 30, 10}, {105, 22, 30, 10}}},
        // Under the first panel would end below the area, beside it past its
        // right edge: no free place, it covers the fewest pixels at the bottom.
        place_case_t{"no_room_covers_the_fewest_pixels",
                     {{{0, 0, 400, 290}, both}, {{0, 0, 30, 20}, both}},
                     area,
                     {{0, 0, 400, 290}, {0, 280, 30, 20}}},
        // Under the first panel is nearer but ends below the area.
        place_case_t{"a_moved_panel_stays_inside_the_area",
                     {{{0, 0, 360, 20}, both}, {{0, 0, 30, 285}, both}},
                     area,
                     {{0, 0, 360, 20}, {361, 0, 30, 285}}},
        // Wider than the area: at its left edge, under the legend.
        place_case_t{"wider_than_the_area_goes_under",
                     {{{20, 0, 100, 20}, both, true}, {{5, 5, 500, 15}, both}},
                     area,
                     {{20, 0, 100, 20}, {0, 21, 500, 15}}},
        place_case_t{"taller_than_the_area_goes_beside",
                     {{{0, 0, 100, 20}, both, true}, {{5, 5, 50, 900}, both}},
                     area,
                     {{0, 0, 100, 20}, {101, 0, 50, 900}}},
        // No free place: it covers the unguarded panel, not the guarded one.
        place_case_t{"covers_an_unguarded_panel_first",
                     {{{0, 0, 200, 300}, both, true}, {{200, 0, 200, 300}, both}, {{190, 10, 30, 20}, both}},
                     area,
                     {{0, 0, 200, 300}, {200, 0, 200, 300}, {201, 10, 30, 20}}},
        // Down its line is no room: up it is.
        place_case_t{"flag_label_slides_up_its_line",
                     {{{0, 250, 400, 50}, both}, {{40, 260, 24, 10}, down}},
                     area,
                     {{0, 250, 400, 50}, {40, 239, 24, 10}}},
        place_case_t{"horizontal_flag_label_slides_left",
                     {{{350, 0, 50, 300}, both}, {{360, 40, 24, 10}, right}},
                     area,
                     {{350, 0, 50, 300}, {325, 40, 24, 10}}},
        // No room along its line: it stays on it, off the guarded panel.
        place_case_t{"full_line_keeps_off_the_guarded_panel",
                     {{{0, 0, 400, 200}, both, true}, {{0, 201, 400, 99}, both}, {{40, 0, 24, 10}, down}},
                     area,
                     {{0, 0, 400, 200}, {0, 201, 400, 99}, {40, 209, 24, 10}}}),
    case_name);

// ------------------------------------------------------------- a chart's panels

std::shared_ptr<ch::dco_t> series_of(const std::string& name, std::vector<double> x, std::vector<double> y) {
  auto s = std::make_shared<ch::dco_t>();
  s->name = name;
  s->full_name = name;
  for (double v : x) s->x.push_back(v);
  for (double v : y) s->y.push_back(v);
  s->first = 0;
  s->end = s->x.size();
  s->color.dark = {1.0f, 0.0f, 0.0f, 1.0f};
  return s;
}

struct chart_case_t {
  const char* name;
  int series;
  std::vector<double> vertical_flags;    // x of each, in data units 0..10
  std::vector<double> horizontal_flags;  // y of each
  double width;
  double height;
};

void PrintTo(const chart_case_t& c, std::ostream* os) { *os << c.name; }

class ChartPanels : public ::testing::TestWithParam<chart_case_t> {};

struct drawn_box_t {
  std::string panel;
  ch::area_box_t box;
};

// The legend, statistics, fit and every flag drawn as the chart draws them:
// no text of one panel meets a text or label box of another.
TEST_P(ChartPanels, NoneCoversAnother) {
  const auto& c = GetParam();
  selkar::tb4::workspace.cronos.view_min = 0;
  selkar::tb4::workspace.cronos.view_max = 10;
  MockChart chart(0x2a);
  chart.scaler_x->set_view_range(0, 10);
  chart.scaler_left->set_view_range(0, 10);
  chart.scaler_right->set_view_range(0, 10);
  for (int i = 0; i < c.series; ++i)
    chart.series.push_back(series_of("Series_" + std::to_string(i), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                                     {1, 3, 2, 5, 4, 6, 5, 8, 7, static_cast<double>(9 + i)}));
  chart.flags |= ch::flag_legend_shown | ch::flag_statistics_shown | ch::flag_fit_linear;
  chart.fit.fit_kind = ch::flag_fit_linear;
  for (double x : c.vertical_flags) {
    auto g = ch::make_obj2d();
    g->x = x;
    g->text = "event";
    chart.add_flag_ns(g);
  }
  for (double y : c.horizontal_flags) chart.create_flag(ch::no_color, y, "limit");

  RecordingPainter painter(c.width, c.height, 0);
  painter.set_margins(0, 0);
  std::vector<drawn_box_t> boxes;
  const auto take = [&](const std::string& panel, std::size_t from) {
    for (std::size_t i = from; i < painter.calls.size(); ++i) {
      const auto& call = painter.calls[i];
      if (call.op == "text") {
        const double w = painter.char_width * static_cast<double>(call.text.size());
        boxes.push_back({panel, {call.args[0], call.args[1], w, painter.line_height}});
      } else if (call.op == "fill_rectangle" && panel.rfind("flag", 0) == 0 && call.args[2] < 100) {
        boxes.push_back({panel, {call.args[0], call.args[1], call.args[2], call.args[3]}});
      }
    }
  };
  std::size_t at = painter.calls.size();
  for (std::size_t i = 0; i < chart.objects.size(); ++i) {
    chart.objects[i]->draw(painter);
    take("flag " + std::to_string(i), at);
    at = painter.calls.size();
  }
  chart.fit.draw(painter);
  take("fit", at);
  at = painter.calls.size();
  chart.legend.draw(painter);
  take("legend", at);
  at = painter.calls.size();
  chart.statistics.draw(painter);
  take("statistics", at);

  ASSERT_FALSE(boxes.empty());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      if (boxes[i].panel == boxes[j].panel) continue;
      EXPECT_FALSE(ch::boxes_meet(boxes[i].box, boxes[j].box))
          << boxes[i].panel << " at " << boxes[i].box.x << "," << boxes[i].box.y << " meets " << boxes[j].panel
          << " at " << boxes[j].box.x << "," << boxes[j].box.y << "\n"
          << painter.log();
    }
  }
  // What the hit boxes say agrees with the drawing.
  chart.statistics.layout(painter, c.width, c.height);
  chart.fit.layout(painter, c.width, c.height);
  EXPECT_FALSE(ch::boxes_meet({chart.statistics.geometry->px, chart.statistics.geometry->py,
                               chart.statistics.geometry->pw, chart.statistics.geometry->ph},
                              {chart.fit.geometry->px, chart.fit.geometry->py, chart.fit.geometry->pw,
                               chart.fit.geometry->ph}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartPanels,
                         ::testing::Values(chart_case_t{"one_series", 1, {}, {}, 800, 500},
                                           chart_case_t{"three_series", 3, {}, {}, 800, 500},
                                           chart_case_t{"flag_at_the_panels", 1, {0.5}, {}, 800, 500},
                                           chart_case_t{"flags_side_by_side", 2, {3.0, 3.2, 3.4}, {}, 800, 500},
                                           chart_case_t{"horizontal_flag_at_the_panels", 1, {}, {9.8}, 800, 500},
                                           chart_case_t{"every_kind", 2, {1.0, 6.0}, {9.5, 2.0}, 600, 400}),
                         case_name);

// ------------------------------------------------------------- many flags

// A chart of two series with its legend, statistics and linear fit shown, and
// `vertical` flags spread evenly over its x view 0..10 ("event 0", ...), plus
// `horizontal` ones over the lower half of its y view, below the vertical
// flags' labels.
void crowd(MockChart& chart, int vertical, int horizontal) {
  selkar::tb4::workspace.cronos.view_min = 0;
  selkar::tb4::workspace.cronos.view_max = 10;
  chart.scaler_x->set_view_range(0, 10);
  chart.scaler_left->set_view_range(0, 10);
  chart.scaler_right->set_view_range(0, 10);
  for (int i = 0; i < 2; ++i)
    chart.series.push_back(series_of("Series_" + std::to_string(i), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                                     {1, 3, 2, 5, 4, 6, 5, 8, 7, static_cast<double>(9 + i)}));
  chart.flags |= ch::flag_legend_shown | ch::flag_statistics_shown | ch::flag_fit_linear;
  chart.fit.fit_kind = ch::flag_fit_linear;
  for (int i = 0; i < vertical; ++i) {
    auto g = ch::make_obj2d();
    g->x = 10.0 * (i + 0.5) / vertical;
    g->text = "event " + std::to_string(i);
    chart.add_flag_ns(g);
  }
  for (int i = 0; i < horizontal; ++i) chart.create_flag(ch::no_color, 5.0 * (i + 0.5) / horizontal, "limit");
}

std::size_t measures(const RecordingPainter& painter) { return painter.of("measure_text").size(); }

// Box tests, looks into runs of boxes and text measures of one layout grow
// about as the flags do, also while the labels' stack deepens and each label
// slides past more neighbours; a second layout, and drawing every panel after
// it, measure and place nothing.
TEST(PanelLayout, WorkGrowsAboutLinearlyWithTheFlags) {
  struct work_t {
    std::uint64_t box_tests;
    std::uint64_t run_looks;
    std::size_t measures;
  };
  // A chart as wide as a page of one chart on a common screen.
  constexpr double width = 1600, height = 900;
  const auto layout = [](int flags) {
    MockChart chart(0x2c);
    crowd(chart, flags, 0);
    RecordingPainter painter(width, height, 0);
    painter.set_margins(0, 0);
    chart.layout_panels(painter, width, height);
    const work_t work{chart.panel_counts().box_tests, chart.panel_counts().run_looks, measures(painter)};
    EXPECT_EQ(chart.panel_boxes().size(), static_cast<std::size_t>(flags) + 3);
    painter.calls.clear();
    chart.layout_panels(painter, width, height);
    for (const auto& object : chart.objects) object->draw(painter);
    chart.statistics.draw(painter);
    EXPECT_EQ(measures(painter), 0u) << painter.log();
    EXPECT_EQ(chart.panel_counts().box_tests, work.box_tests);
    return work;
  };
  const work_t small = layout(100), large = layout(400), huge = layout(1600);
  EXPECT_GE(small.measures, 100u);
  EXPECT_LE(large.measures, 5 * small.measures);
  EXPECT_GT(small.box_tests, 0u);
  EXPECT_GT(small.run_looks, 0u);
  EXPECT_LE(large.box_tests, 5 * small.box_tests) << small.box_tests << " then " << large.box_tests;
  EXPECT_LE(large.run_looks, 5 * small.run_looks) << small.run_looks << " then " << large.run_looks;
  // Per panel, a bounded number of tests, the stack some 60 labels deep.
  for (const std::uint64_t work : {huge.box_tests, huge.run_looks}) EXPECT_LE(work, 6u * 1600u) << work;
}

// The drawn boxes of every panel: flag labels, legend, statistics and fit.
struct drawn_panels_t {
  std::vector<drawn_box_t> flags;
  std::vector<drawn_box_t> guarded;
};

drawn_panels_t draw_panels(MockChart& chart, RecordingPainter& painter) {
  drawn_panels_t out;
  const auto take = [&](std::vector<drawn_box_t>& into, const std::string& panel, std::size_t from) {
    for (std::size_t i = from; i < painter.calls.size(); ++i) {
      const auto& call = painter.calls[i];
      if (call.op == "fill_rectangle" && panel.rfind("flag", 0) == 0) {
        into.push_back({panel, {call.args[0], call.args[1], call.args[2], call.args[3]}});
      } else if (call.op == "text" && panel.rfind("flag", 0) != 0) {
        const double w = painter.char_width * static_cast<double>(call.text.size());
        into.push_back({panel, {call.args[0], call.args[1], w, painter.line_height}});
      }
    }
  };
  chart.layout_panels(painter, painter.area_width(), painter.area_height());
  for (std::size_t i = 0; i < chart.objects.size(); ++i) {
    const std::size_t at = painter.calls.size();
    chart.objects[i]->draw(painter);
    take(out.flags, "flag " + std::to_string(i), at);
  }
  std::size_t at = painter.calls.size();
  chart.fit.draw(painter);
  take(out.guarded, "fit", at);
  at = painter.calls.size();
  chart.legend.draw(painter);
  take(out.guarded, "legend", at);
  at = painter.calls.size();
  chart.statistics.draw(painter);
  take(out.guarded, "statistics", at);
  return out;
}

struct crowd_case_t {
  const char* name;
  int vertical;
  int horizontal;
  double width;
  double height;
  bool room;  // room somewhere for every label
};

void PrintTo(const crowd_case_t& c, std::ostream* os) { *os << c.name; }

class CrowdedChart : public ::testing::TestWithParam<crowd_case_t> {};

// With room for every label no panel covers another; without it the flag
// labels still leave the legend, statistics and fit uncovered.
TEST_P(CrowdedChart, KeepsTheGuardedPanelsUncovered) {
  const auto& c = GetParam();
  MockChart chart(0x2d);
  crowd(chart, c.vertical, c.horizontal);
  RecordingPainter painter(c.width, c.height, 0);
  painter.set_margins(0, 0);
  const drawn_panels_t drawn = draw_panels(chart, painter);
  ASSERT_EQ(drawn.flags.size(), static_cast<std::size_t>(c.vertical + c.horizontal));
  std::size_t covered = 0;
  for (const auto& flag : drawn.flags) {
    for (const auto& panel : drawn.guarded)
      EXPECT_FALSE(ch::boxes_meet(flag.box, panel.box))
          << flag.panel << " at " << flag.box.x << "," << flag.box.y << " covers " << panel.panel;
    for (const auto& other : drawn.flags) {
      if (&other == &flag || !ch::boxes_meet(flag.box, other.box)) continue;
      ++covered;
      if (c.room)
        ADD_FAILURE() << flag.panel << " at " << flag.box.x << "," << flag.box.y << " " << flag.box.width << "x"
                      << flag.box.height << " meets " << other.panel << " at " << other.box.x << "," << other.box.y;
    }
  }
  for (std::size_t i = 0; i < drawn.guarded.size(); ++i)
    for (std::size_t j = i + 1; j < drawn.guarded.size(); ++j)
      if (drawn.guarded[i].panel != drawn.guarded[j].panel)
        EXPECT_FALSE(ch::boxes_meet(drawn.guarded[i].box, drawn.guarded[j].box));
  if (c.room) {
    EXPECT_EQ(covered, 0u);
  } else {
    EXPECT_GT(covered, 0u);
  }
  // Every label stays on its line: a vertical flag's centred on it, a
  // horizontal flag's at its left edge or slid along it.
  for (std::size_t i = 0; i < chart.objects.size(); ++i) {
    const ch::obj2d_t& g = *chart.objects[i]->geometry;
    const ch::area_box_t& label = drawn.flags[i].box;
    if (dynamic_cast<ch::ObjectFlagNS*>(chart.objects[i].get()) != nullptr) {
      EXPECT_DOUBLE_EQ(label.x + label.width / 2, chart.scaler_x->to_pixel(g.x, c.width, 1.0, 0.0)) << i;
    } else {
      EXPECT_DOUBLE_EQ(label.y + label.height / 2, chart.scaler_left->to_pixel(g.y, c.height, -1.0, 1.0)) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrowdedChart,
                         ::testing::Values(crowd_case_t{"room_for_all", 60, 10, 800, 500, true},
                                           crowd_case_t{"no_room", 200, 30, 400, 250, false},
                                           crowd_case_t{"no_room_narrow", 100, 0, 150, 300, false}),
                         case_name);

// ------------------------------------------------------------- NaN

struct nan_case_t {
  const char* name;
  bool fit;  // the fit's equation, else the statistics' lines
  std::vector<double> y;
  std::vector<std::string> want;
};

void PrintTo(const nan_case_t& c, std::ostream* os) { *os << c.name; }

class NanText : public ::testing::TestWithParam<nan_case_t> {};

TEST_P(NanText, PrintsNanWithoutASign) {
  const auto& c = GetParam();
  selkar::tb4::workspace.cronos.view_min = -1;
  selkar::tb4::workspace.cronos.view_max = 100;
  MockChart chart(0x2b);
  std::vector<double> x;
  for (std::size_t i = 0; i < c.y.size(); ++i) x.push_back(static_cast<double>(i));
  chart.series.push_back(series_of("s", x, c.y));
  RecordingPainter painter(400, 300, 0);
  std::vector<std::string> got;
  if (c.fit) {
    chart.fit.fit_kind = ch::flag_fit_linear;
    chart.fit.draw(painter);
    got = chart.fit.equations;
  } else {
    chart.statistics.draw(painter);
    got = chart.statistics.lines;
  }
  EXPECT_EQ(got, c.want);
  for (const auto& call : painter.of("text")) EXPECT_EQ(call.text.find("-nan"), std::string::npos) << call.text;
}

constexpr double inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, NanText,
    ::testing::Values(
        nan_case_t{"statistics_of_both_infinities",
                   false,
                   {inf, -inf},
                   {"  MAX = inf", "  MIN = -inf", "  AVG = nan", "STDEV = nan"}},
        nan_case_t{"fit_of_a_flat_series", true, {2, 2, 2, 2}, {"Y = 0X + 2, r = nan"}},
        nan_case_t{"fit_through_an_infinity", true, {1, inf, 3}, {"Y = nanX + nan, r = nan"}}),
    case_name);

}  // namespace

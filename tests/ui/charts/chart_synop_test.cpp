// The synoptic chart: gauge placement from the series' options and limits,
// removal of a series' own gauge among other objects, and what it draws.
#include "ui/charts/chart_synop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/recording_painter.h"
#include "ui/charts/objects.h"
#include "ui/charts/page.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace ch = selkar::tb4::ch;
using ombrix::test::RecordingPainter;

constexpr double unset = 1e100;

struct gauge_in_t {
  std::array<std::int32_t, 3> place;  // x, y, width; -1 unset
  std::array<double, 2> limits;       // min, max
};

// Builds a three-point series whose x and y both run 0, 1, 2, copying the wanted x, y and width
// into options 0 to 2 and both limits unchanged; the default argument leaves every placement value
// at -1 and both limits at the sentinel.
std::shared_ptr<ch::dco_t> series_of(const std::string& name, const gauge_in_t& in = {{-1, -1, -1}, {unset, unset}}) {
  auto s = std::make_shared<ch::dco_t>();
  s->name = name;
  const double t[] = {0, 1, 2};
  s->x.assign(3, t);
  s->y.assign(3, t);
  for (std::size_t k = 0; k < 3; ++k) s->options[k] = in.place[k];
  s->limits[0] = in.limits[0];
  s->limits[1] = in.limits[1];
  return s;
}

// Picks the k-th gauge in the chart's object order and skips any other object, so indices count
// gauges only; at() throws std::out_of_range when there are fewer gauges, which fails the test
// instead of reading past the end.
ch::ObjectGauge& gauge(const ch::Chart& chart, std::size_t k) {
  std::vector<ch::ObjectGauge*> gauges;
  for (const auto& o : chart.objects)
    if (auto* g = dynamic_cast<ch::ObjectGauge*>(o.get())) gauges.push_back(g);
  return *gauges.at(k);
}

// The flags are compared against one exact bit expression, so any change to the chart's default
// flags has to be mirrored here.
TEST(Chart1DSynop, HasNoLegendAndFollowsTime) {
  ch::Chart1DSynop chart(1);
  EXPECT_EQ(chart.flags, (0x181e0101fULL & ~0x1001000ULL) | 0x800000000ULL);
  EXPECT_EQ(chart.kind, "");
  EXPECT_TRUE(chart.all_right());
  EXPECT_TRUE(chart.any_left());
  EXPECT_FALSE(chart.has_side(0));
}

// ---- placement -----------------------------------------------------------------

struct gauge_out_t {
  // x, y and width are the expected pixel placement, while min and max are checked against the
  // geometry's x and y fields.
  double x, y, width, min, max;
};

struct PlaceCase {
  const char* name;
  std::vector<gauge_in_t> in;
  std::vector<gauge_out_t> out;
};

std::ostream& operator<<(std::ostream& os, const PlaceCase& c) { return os << c.name; }

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, FirstAtFourFourThenStackedFourPixelsApart) {
  const auto& c = GetParam();
  ch::Chart1DSynop chart(1);
  for (std::size_t k = 0; k < c.in.size(); ++k) chart.add_series(series_of("s" + std::to_string(k), c.in[k]));
  // Each series is expected to add exactly one object, its gauge, and nothing else.
  ASSERT_EQ(chart.objects.size(), c.out.size());
  for (std::size_t k = 0; k < c.out.size(); ++k) {
    const ch::obj2d_t& g = *gauge(chart, k).geometry;
    EXPECT_EQ(g.px, c.out[k].x) << k;
    EXPECT_EQ(g.py, c.out[k].y) << k;
    EXPECT_EQ(g.pw, c.out[k].width) << k;
    // Every gauge is 32 pixels high whatever its options say, which is where the 36-pixel stacking
    // step comes from: 32 plus a 4-pixel gap.
    EXPECT_EQ(g.ph, 32) << k;
    EXPECT_EQ(g.x, c.out[k].min) << k;
    EXPECT_EQ(g.y, c.out[k].max) << k;
    EXPECT_EQ(gauge(chart, k).series, chart.series[k]);
  }
  // The x scaler is expected to span 0 to 0.1 even though each series' x data runs 0 to 2.
  EXPECT_EQ(chart.scaler_x->view_min, 0);
  EXPECT_EQ(chart.scaler_x->view_max, 0.1);
  EXPECT_EQ(chart.scaler_x->data_max, 0.1);
}

// Worked cases. The first gauge sits at 4,4 and keeps only its width and limits, so 30,60,100 with
// -1..1 gives 4,4,100,-1,1. A width of 0 or -1 becomes 250. A single set limit such as 2 is
// dropped and both fall back to 0..10. A second gauge lands at y 4+36=40. An explicit x of 100 is
// kept, and the next unset gauge follows it at 100, 76. An explicit y of 300 is kept, and the next
// gauge goes to 336.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlaceCase{"first_ignores_its_options", {{{30, 60, 100}, {-1, 1}}}, {{4, 4, 100, -1, 1}}},
        PlaceCase{"unset_width_and_limits", {{{-1, -1, 0}, {unset, unset}}}, {{4, 4, 250, 0, 10}}},
        PlaceCase{"one_unset_limit_unsets_both", {{{-1, -1, -1}, {2, unset}}}, {{4, 4, 250, 0, 10}}},
        PlaceCase{"second_below_the_first",
                  {{{-1, -1, -1}, {unset, unset}}, {{-1, -1, 120}, {5, 6}}},
                  {{4, 4, 250, 0, 10}, {4, 40, 120, 5, 6}}},
        PlaceCase{"explicit_x_keeps_stacking",
                  {{{-1, -1, -1}, {unset, unset}}, {{100, -1, -1}, {unset, unset}}, {{-1, -1, -1}, {unset, unset}}},
                  {{4, 4, 250, 0, 10}, {100, 40, 250, 0, 10}, {100, 76, 250, 0, 10}}},
        PlaceCase{"explicit_y_is_kept",
                  {{{-1, -1, -1}, {unset, unset}}, {{-1, 300, -1}, {unset, unset}}, {{-1, -1, -1}, {unset, unset}}},
                  {{4, 4, 250, 0, 10}, {4, 300, 250, 0, 10}, {4, 336, 250, 0, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Options 4 to 6 are read as 0..255 colour channels: 255 gives 1.0, 0 gives 0.0 and 51 gives 0.2,
// with alpha fixed at 1. A series without them takes the gauge's default colour.
TEST(Chart1DSynop, ColourFromTheOptionsOrTheDefault) {
  ch::Chart1DSynop chart(1);
  auto red = series_of("r");
  red->options[4] = 255;
  red->options[5] = 0;
  red->options[6] = 51;
  chart.add_series(red);
  chart.add_series(series_of("d"));
  const auto own = gauge(chart, 0).geometry->color;
  EXPECT_FLOAT_EQ(own.r, 1.0f);
  EXPECT_FLOAT_EQ(own.g, 0.0f);
  EXPECT_FLOAT_EQ(own.b, 0.2f);
  EXPECT_FLOAT_EQ(own.a, 1.0f);
  const auto fallback = gauge(chart, 1).geometry->color;
  EXPECT_FLOAT_EQ(fallback.b, ch::ObjectGauge::default_color.b);
}

// ---- removal -------------------------------------------------------------------

enum class extra_t { none, replicated, shapes_after };

struct RemoveCase {
  const char* name;
  extra_t extra;
  // When true, the gauge is marked deleted instead of the series being removed through the chart,
  // and both paths must end in the same state.
  bool by_gauge;  // the user deletes the gauge instead
};

std::ostream& operator<<(std::ostream& os, const RemoveCase& c) { return os << c.name; }

class Removal : public ::testing::TestWithParam<RemoveCase> {
 protected:
  // The undo history is global, so it is cleared on both sides of each case to keep one case's
  // records out of the next.
  void SetUp() override { selkar::undo::clear(); }
  void TearDown() override { selkar::undo::clear(); }
};

TEST_P(Removal, ASeriesTakesItsOwnGaugeAndNothingElse) {
  const auto& c = GetParam();
  selkar::tb4::TB4 tb4;
  tb4.new_page("P", 1);
  ch::Page& page = *tb4.pages[0];
  auto chart = page.create_chart(0x77, ch::type_synoptic);
  ASSERT_TRUE(chart);
  // Replicated flags and marks exist on the page; plotting does not bring
  // them to a synoptic chart.
  auto flag = ch::make_obj2d();
  auto mark = ch::make_obj2d();
  // The flag and mark are registered with the workspace before plotting, so the size check below
  // shows that plotting leaves them off the synoptic chart.
  tb4.flags.push_back(flag);
  tb4.marks.push_back(mark);
  for (const char* name : {"a", "b", "c"}) page.on_plot(chart, series_of(name));
  ASSERT_EQ(chart->objects.size(), 3u);
  if (c.extra == extra_t::replicated) {
    // Objects of layer 1 sort in front of the gauges.
    chart->add_flag_ns(flag);
    chart->add_mark(mark);
  } else if (c.extra == extra_t::shapes_after) {
    chart->create_text({1, 1, 1, 1}, 0, 0, "note");
    chart->create_circle({1, 1, 1, 1}, 0, 0, 1);
  }
  // Counting the extra objects lets the same expected size hold for every case.
  const std::size_t extras = chart->objects.size() - 3;
  // The removed series is kept so the loop below can check that no remaining gauge still points at
  // it.
  const auto b = chart->series[1];
  if (c.by_gauge) {
    gauge(*chart, 1).mark_deleted();
  } else {
    chart->remove_series_at(1);
  }
  // Neither removal path is expected to take effect until the page collects deleted objects.
  page.gc();
  ASSERT_EQ(chart->series.size(), 2u);
  EXPECT_EQ(chart->series[0]->name, "a");
  EXPECT_EQ(chart->series[1]->name, "c");
  ASSERT_EQ(chart->objects.size(), 2 + extras);
  EXPECT_EQ(gauge(*chart, 0).series->name, "a");
  EXPECT_EQ(gauge(*chart, 1).series->name, "c");
  // Removing a series must not mark the replicated flag or mark as deleted, even when they sort in
  // front of the gauges.
  EXPECT_EQ(flag->deleted, 0);
  EXPECT_EQ(mark->deleted, 0);
  for (const auto& o : chart->objects) {
    auto* g = dynamic_cast<ch::ObjectGauge*>(o.get());
    EXPECT_TRUE(g == nullptr || g->series != b);
  }
  // The next gauge stacks below the last gauge, not below the other objects.
  chart->add_series(series_of("d"));
  // The new gauge sits 36 pixels below the last surviving gauge, even when text, circle, flag or
  // mark objects sit elsewhere in the object list.
  EXPECT_EQ(gauge(*chart, 2).geometry->py, gauge(*chart, 1).geometry->py + 36);
}

INSTANTIATE_TEST_SUITE_P(Cases, Removal,
                         ::testing::Values(RemoveCase{"gauges_only", extra_t::none, false},
                                           RemoveCase{"replicated_in_front", extra_t::replicated, false},
                                           RemoveCase{"shapes_behind", extra_t::shapes_after, false},
                                           RemoveCase{"deleting_the_gauge", extra_t::replicated, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- drawing -------------------------------------------------------------------

TEST(Chart1DSynop, DrawsItsGaugesAndNothingElse) {
  // With no series the chart draws only a placeholder message.
  ch::Chart1DSynop chart(1);
  RecordingPainter painter(400, 300);
  chart.draw(painter);
  EXPECT_EQ(painter.of("text").at(0).text, "No data to display");
  chart.add_series(series_of("speed"));
  chart.add_series(series_of("height"));
  // The recorded calls are cleared so that only the second draw is counted.
  painter.calls.clear();
  chart.draw(painter);
  std::vector<std::string> texts;
  for (const auto& t : painter.of("text")) texts.push_back(t.text);
  // Two gauges yield four text calls, with each name at an even index; the odd texts are not
  // checked.
  ASSERT_EQ(texts.size(), 4u) << painter.log();
  EXPECT_EQ(texts[0], "speed");
  EXPECT_EQ(texts[2], "height");
  // The chart draws no lines or dashed lines, so the gauges and their texts are the whole drawing.
  EXPECT_EQ(painter.count("line"), 0u);
  EXPECT_EQ(painter.count("dashed_line"), 0u);
}

}  // namespace

// Chart objects: colour suffix and contrast, hit boxes and drawings per kind
// in both themes, data-tip placement and snapping, gauges, fits, statistics,
// the legend and what deleting does.
#include "ui/charts/objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

// Names each instantiated case after its name field, so the generated test names read like
// ".../truncated" instead of an index.
auto case_name = [](const auto& info) { return std::string(info.param.name); };

// Prints any parameter struct with a name member as just that name in failure messages; the
// requires clause keeps this template away from types without one.
template <typename T>
void PrintTo(const T& c, std::ostream* os) requires requires {
  c.name;
}
{ *os << c.name; }

// Width and height in pixels of every canvas and layout area here; with the views Fixture sets,
// one data unit on the x and left axes is 10 px.
constexpr double area = 100.0;
// These are the two text colours contrast_color returns: dark_ink over light boxes and light_ink
// over dark ones.
constexpr selkar::gfx::rgba_t dark_ink{0.12f, 0.12f, 0.12f, 1.0f};
constexpr selkar::gfx::rgba_t light_ink{0.94f, 0.94f, 0.94f, 1.0f};

// Uses EXPECT_FLOAT_EQ on each of the four channels, which allows a few units in the last place,
// so colours computed in float still match their literals.
void expect_colour(const selkar::gfx::rgba_t& got, const selkar::gfx::rgba_t& want) {
  EXPECT_FLOAT_EQ(got.r, want.r);
  EXPECT_FLOAT_EQ(got.g, want.g);
  EXPECT_FLOAT_EQ(got.b, want.b);
  EXPECT_FLOAT_EQ(got.a, want.a);
}

// The window covers every sample (first 0, end the count). full_name gets a "c." prefix so the
// legend's full-name mode can be told apart. The colour is red for the dark theme and blue for the
// light one. side 0 puts the series on the left axis and 1 on the right, as the right-axis tests
// show.
std::shared_ptr<ch::dco_t> series_of(const char* name, std::vector<double> x, std::vector<double> y,
                                     std::uint64_t side = 0) {
  auto s = std::make_shared<ch::dco_t>();
  s->name = name;
  s->full_name = std::string("c.") + name;
  for (double v : x) s->x.push_back(v);
  for (double v : y) s->y.push_back(v);
  s->side = side;
  s->first = 0;
  s->end = s->x.size();
  s->color.dark = {1.0f, 0.0f, 0.0f, 1.0f};
  s->color.light = {0.0f, 0.0f, 1.0f, 1.0f};
  return s;
}

// A chart whose views map 0..10 onto 0..100 pixels on every axis.
struct Fixture {
  // With these views x 5 maps to 50 px and, since y grows upward, left y 9 maps to 10 px from the
  // top. The right view is ten times wider, so right y 90 also lands at 10 px.
  Fixture() {
    chart.scaler_x->set_view_range(0, 10);
    chart.scaler_left->set_view_range(0, 10);
    chart.scaler_right->set_view_range(0, 100);
  }
  MockChart chart{0x2a};
};

// The recording painter over the whole 100 x 100 area.
struct Canvas : RecordingPainter {
  // Zero margins make the drawing area the full 100 x 100, so the pixel numbers in the
  // expectations need no offset.
  explicit Canvas(int theme) : RecordingPainter(area, area, theme) { set_margins(0, 0); }
};

// ------------------------------------------------------------- colours

struct suffix_case_t {
  const char* name;
  selkar::gfx::rgba_t colour;
  const char* want;
};

class ColorSuffix : public ::testing::TestWithParam<suffix_case_t> {};

// Each channel is scaled by 255 and truncated: 0.5 gives 127.5 and prints 127, and 0.2 prints 51.
// A red of 0 still prints, while a negative or NaN red counts as no colour and gives an empty
// suffix.
TEST_P(ColorSuffix, ChannelsTruncatedTo255) {
  Fixture f;
  ch::ObjectCircle circle(&f.chart, GetParam().colour, 0, 0, 1);
  EXPECT_EQ(circle.color_suffix(), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Object, ColorSuffix,
    ::testing::Values(suffix_case_t{"truncated", {0.5f, 0.2f, 1.0f, 1.0f}, ", red=127, green=51, blue=255"},
                      suffix_case_t{"zero_red_is_own", {0.0f, 1.0f, 0.0f, 1.0f}, ", red=0, green=255, blue=0"},
                      suffix_case_t{"unset", {-1.0f, -1.0f, -1.0f, 1.0f}, ""},
                      suffix_case_t{"nan_is_unset", {std::nanf(""), 0.0f, 0.0f, 1.0f}, ""}),
    case_name);

// dark is true when the box is bright enough that contrast_color should pick dark_ink.
struct contrast_case_t {
  const char* name;
  selkar::gfx::rgba_t box;
  bool dark;
};

class Contrast : public ::testing::TestWithParam<contrast_case_t> {};

TEST_P(Contrast, DarkTextAboveLuminance128) {
  expect_colour(ch::contrast_color(GetParam().box), GetParam().dark ? dark_ink : light_ink);
}

// 128 / 149.685 is the green that sits on the threshold.
INSTANTIATE_TEST_SUITE_P(Object, Contrast,
                         ::testing::Values(contrast_case_t{"white", {1, 1, 1, 1}, true},
                                           contrast_case_t{"black", {0, 0, 0, 1}, false},
                                           contrast_case_t{"tip_yellow", {1.0f, 0.82f, 0.28f, 0.94f}, true},
                                           contrast_case_t{"gauge_blue", ch::ObjectGauge::default_color, false},
                                           contrast_case_t{"green_above", {0, 0.8560f, 0, 1}, true},
                                           contrast_case_t{"green_below", {0, 0.8545f, 0, 1}, false},
                                           contrast_case_t{"pure_red", {1, 0, 0, 1}, false}),
                         case_name);

// ------------------------------------------------------------- shapes

struct shape_case_t {
  const char* name;
  int theme;
  bool own;
};

class ShapeDrawing : public ::testing::TestWithParam<shape_case_t> {};

// Draws every shape kind once and compares the painter's whole log with one built by hand, so any
// change in call order, colour, width or position fails.
TEST_P(ShapeDrawing, EachKindInItsColourOrTheTheme) {
  const auto& c = GetParam();
  Fixture f;
  f.chart.series.push_back(series_of("s", {0, 10}, {0, 10}));
  const selkar::gfx::rgba_t own{0.2f, 0.4f, 0.6f, 1.0f};
  // no_color means the shape has no colour of its own, so it falls back to the theme's colours.
  const selkar::gfx::rgba_t given = c.own ? own : ch::no_color;
  // This is the theme's text colour, used by shapes that have no colour of their own; theme 0 is
  // the dark theme.
  const selkar::gfx::rgba_t text =
      c.theme == 0 ? selkar::gfx::rgba_t{0.94f, 0.94f, 0.94f, 0.86f} : selkar::gfx::rgba_t{0.11f, 0.11f, 0.11f, 0.96f};
  // This is the theme's object colour; here only the mark's band uses it.
  const selkar::gfx::rgba_t object =
      c.theme == 0 ? selkar::gfx::rgba_t{0, 0, 0, 1} : selkar::gfx::rgba_t{0.11f, 0.11f, 0.11f, 1};
  Canvas painter(c.theme);

  // The circle at (5, 5) with radius 2 becomes centre 50, 50 and radius 20 px. The quad at x 1,
  // top y 9, size 3 x 2 becomes 10, 10, 30 x 20. The text at (2, 3) lands at 20, 70.
  ch::ObjectCircle(&f.chart, given, 5, 5, 2).draw(painter);
  ch::ObjectQuad(&f.chart, given, 1, 9, 3, 2).draw(painter);
  ch::ObjectText(&f.chart, given, 2, 3, "hi").draw(painter);
  ch::ObjectFlagEW(&f.chart, given, 4, "ew").draw(painter);
  // One record serves both the vertical flag and the mark: x 6 and width 2 put the flag line at 60
  // px and the band from 60 to 80 px.
  auto shared = ch::make_obj2d();
  shared->x = 6;
  shared->w = 2;
  shared->text = "ns";
  // has_color decides whether the record's colour is used; color is set in both cases, so only
  // this flag tells the cases apart.
  shared->has_color = c.own ? 1 : 0;
  shared->color = own;
  ch::ObjectFlagNS(&f.chart, shared).draw(painter);
  ch::ObjectMark(&f.chart, shared).draw(painter);

  // The expected log is built in a lambda on a second canvas of the same theme, so both logs start
  // from the same state.
  ASSERT_EQ(painter.log(), [&] {
    Canvas want(c.theme);
    const auto shape = c.own ? own : text;
    // Flags without their own colour take the text colour, opaque; the mark's
    // band the object colour.
    auto opaque_text = text;
    opaque_text.a = 1.0f;
    const auto flag = c.own ? own : opaque_text;
    want.circle(shape, 50, 50, 20, 2);
    want.rectangle(shape, 10, 10, 30, 20, 2);
    want.use_font_medium();
    want.text(shape, 20, 70, "hi");
    // Each flag measures its text, then has the shown legend, placed before
    // it, laid out; the legend's names are measured only the first time.
    const auto small_font = [&] {
      want.use_font_small();
      want.font_size_small();
    };
    // "ew" is 2 characters at 6 px, so its label box is 12 x 10. Centred on y 4, which is 60 px,
    // the box starts at 55 px at the left edge.
    small_font();
    want.measure_text("ew");
    small_font();
    want.measure_text("s");
    want.use_font_small();
    want.fill_rectangle(flag, 0, 55, 12, 10);
    want.line(flag, 0, 60, 100, 60, 2);
    want.text(ch::contrast_color(flag), 0, 55, "ew");
    small_font();
    want.measure_text("ns");
    small_font();
    // This time the legend's names are not measured again. The label is centred on 60 px, so its
    // left is 60 - 12 / 2 = 54. It stays at the top because 54 lies past the legend's right edge
    // at 53.6.
    want.use_font_small();
    want.fill_rectangle(flag, 54, 0, 12, 10);
    want.line(flag, 60, 0, 60, 100, 2);
    want.text(ch::contrast_color(flag), 54, 0, "ns");
    // The band covers the full 100 px height at alpha 0.33, in the object colour or the record's
    // own colour.
    auto band = c.own ? own : object;
    band.a = 0.33f;
    want.fill_rectangle(band, 60, 0, 20, 100);
    return want.log();
  }());
}

// A flag of the default colour stands out from the chart background of
// either theme: their luminances (0..255) differ by more than half the range.
TEST(FlagColour, ContrastsWithTheChartBackgroundOfEitherTheme) {
  // Weights the channels to a 0..255 luminance; the same threshold of 128 splits the
  // contrast_color cases above.
  const auto luminance = [](const selkar::gfx::rgba_t& c) { return 76.245 * c.r + 149.685 * c.g + 29.07 * c.b; };
  for (int theme : {0, 1}) {
    const selkar::gfx::rgba_t flag = ch::flag_color(theme);
    EXPECT_EQ(flag.a, 1.0f);
    EXPECT_GT(std::abs(luminance(flag) - luminance(ch::chart_colours(theme).chart_bg)), 128.0) << theme;
  }
}

INSTANTIATE_TEST_SUITE_P(Object, ShapeDrawing,
                         ::testing::Values(shape_case_t{"dark_default", 0, false},
                                           shape_case_t{"light_default", 1, false}, shape_case_t{"dark_own", 0, true},
                                           shape_case_t{"light_own", 1, true}),
                         case_name);

// Flag labels keep clear of the shown legend (at 20, 0; one row "s", 33.6 x
// 14): a vertical flag's label goes under it, a horizontal flag's to its
// right; hidden, the legend moves nothing.
struct clear_case_t {
  const char* name;
  std::function<std::unique_ptr<ch::Object>(ch::Chart*)> make;
  bool legend;
  std::vector<double> label;  // the label box's fill: left, top
};

class FlagLabel : public ::testing::TestWithParam<clear_case_t> {};

// The label position is checked twice, in the hit box after layout and in the one fill_rectangle
// that draw makes, so layout and draw must agree.
TEST_P(FlagLabel, KeepsClearOfTheShownLegend) {
  const auto& c = GetParam();
  Fixture f;
  f.chart.series.push_back(series_of("s", {0, 10}, {0, 10}));
  // The legend is shown unless cleared; only the hidden case clears the flag.
  if (!c.legend) f.chart.clear_flag(ch::flag_legend_shown);
  auto object = c.make(&f.chart);
  Canvas painter(0);
  object->layout(painter, area, area);
  EXPECT_NEAR(object->geometry->px, c.label[0], 1e-9);
  EXPECT_NEAR(object->geometry->py, c.label[1], 1e-9);
  Canvas drawn(0);
  object->draw(drawn);
  const auto fills = drawn.of("fill_rectangle");
  ASSERT_EQ(fills.size(), 1u) << drawn.log();
  EXPECT_NEAR(fills[0].args[0], c.label[0], 1e-9) << drawn.log();
  EXPECT_NEAR(fills[0].args[1], c.label[1], 1e-9) << drawn.log();
}

// Makes a vertical flag labelled "flag", 24 x 10 px, with a record of its own.
std::unique_ptr<ch::Object> vertical_flag_at(ch::Chart* c, double x) {
  auto g = ch::make_obj2d();
  g->x = x;
  g->text = "flag";
  return std::make_unique<ch::ObjectFlagNS>(c, g);
}

// The legend spans 20..53.6 px across and 0..14 px down, and a label that meets it moves to 1 px
// past it. At x 3 the label spans 18..42, meets the legend and goes to top 15; at x 8 it spans
// 68..92 and stays at 0. A horizontal flag at y 9 puts its label at 0..24 across and 5..15 down,
// which meets the legend, so it moves right to 54.6. At y 4 the label sits at 55..65 down and
// keeps left 0.
INSTANTIATE_TEST_SUITE_P(
    Object, FlagLabel,
    ::testing::Values(
        clear_case_t{"vertical_under_the_legend", [](ch::Chart* c) { return vertical_flag_at(c, 3); }, true, {18, 15}},
        clear_case_t{"vertical_beside_the_legend", [](ch::Chart* c) { return vertical_flag_at(c, 8); }, true, {68, 0}},
        clear_case_t{"vertical_legend_hidden", [](ch::Chart* c) { return vertical_flag_at(c, 3); }, false, {18, 0}},
        clear_case_t{"horizontal_right_of_the_legend",
                     [](ch::Chart* c) { return std::make_unique<ch::ObjectFlagEW>(c, ch::no_color, 9, "flag"); },
                     true,
                     {54.6, 5}},
        clear_case_t{"horizontal_below_the_legend",
                     [](ch::Chart* c) { return std::make_unique<ch::ObjectFlagEW>(c, ch::no_color, 4, "flag"); },
                     true,
                     {0, 55}}),
    case_name);

struct box_case_t {
  const char* name;
  std::function<std::unique_ptr<ch::Object>(ch::Chart*)> make;
  std::vector<double> want;  // px, py, pw, ph
};

class HitBox : public ::testing::TestWithParam<box_case_t> {};

// Checks the hit box laid out for each kind; the one left-side series makes shapes use the left
// scaler.
TEST_P(HitBox, InPixelsOfTheArea) {
  Fixture f;
  f.chart.series.push_back(series_of("s", {0, 10}, {0, 10}));
  auto object = GetParam().make(&f.chart);
  Canvas painter(0);
  object->layout(painter, area, area);
  const auto& g = *object->geometry;
  const std::vector<double> got{g.px, g.py, g.pw, g.ph};
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], GetParam().want[i], 1e-9) << i;
}

// A circle gets the square around its centre, 50 ± 20. Text "abc" measures 3 x 6 = 18 by 10. A
// horizontal flag "flag" is 24 x 10, centred on 60 px. The mark's box spans its width but only 80
// px of height, while its drawn band in the shape test covers 100.
INSTANTIATE_TEST_SUITE_P(
    Object, HitBox,
    ::testing::Values(
        box_case_t{"circle_square_around_centre",
                   [](ch::Chart* c) { return std::make_unique<ch::ObjectCircle>(c, ch::no_color, 5, 5, 2); },
                   {30, 30, 40, 40}},
        box_case_t{"quad_right_and_down",
                   [](ch::Chart* c) { return std::make_unique<ch::ObjectQuad>(c, ch::no_color, 1, 9, 3, 2); },
                   {10, 10, 30, 20}},
        box_case_t{"text_measured",
                   [](ch::Chart* c) { return std::make_unique<ch::ObjectText>(c, ch::no_color, 2, 3, "abc"); },
                   {20, 70, 18, 10}},
        box_case_t{"horizontal_flag",
                   [](ch::Chart* c) { return std::make_unique<ch::ObjectFlagEW>(c, ch::no_color, 4, "flag"); },
                   {0, 55, 24, 10}},
        box_case_t{"vertical_flag",
                   [](ch::Chart* c) {
                     // The label is centred on 60 px and spans 48..72, which meets the legend's
                     // 20..53.6, so it moves to 15, 1 px below the legend's 14 px.
                     auto g = ch::make_obj2d();
                     g->x = 6;
                     g->text = "flag";
                     return std::make_unique<ch::ObjectFlagNS>(c, g);
                   },
                   // The label would meet the shown legend (20, 0, 33.6 x 14): under it.
                   {48, 15, 24, 10}},
        box_case_t{"mark_above_the_labels",
                   [](ch::Chart* c) {
                     auto g = ch::make_obj2d();
                     g->x = 2;
                     g->w = 3;
                     return std::make_unique<ch::ObjectMark>(c, g);
                   },
                   {20, 0, 30, 80}}),
    case_name);

// Shapes use the right scaler when no series is on the left.
TEST(Object, ShapesFollowTheRightAxisWhenAllSeriesAreRight) {
  // With only a right-side series, y 90 on the 0..100 view maps to 10 px and a height of 20 to 20
  // px. On the left view 0..10 the same quad would lie far above the area.
  Fixture f;
  f.chart.series.push_back(series_of("r", {0, 10}, {0, 100}, 1));
  Canvas painter(0);
  ch::ObjectQuad quad(&f.chart, ch::no_color, 1, 90, 3, 20);
  quad.layout(painter, area, area);
  EXPECT_DOUBLE_EQ(quad.geometry->py, 10);
  EXPECT_DOUBLE_EQ(quad.geometry->ph, 20);
}

// ------------------------------------------------------------- data tip

struct tip_case_t {
  const char* name;
  double x;  // the point, in data units of both axes (0..10 -> 0..100 px)
  double y;
  std::vector<double> want;  // box left, top
};

class DataTipPlacement : public ::testing::TestWithParam<tip_case_t> {};

// The text " X: .. \n Y: .. " measures 6 px a character, 10 px a line.
TEST_P(DataTipPlacement, KeepsItsBoxInside) {
  const auto& c = GetParam();
  Fixture f;
  f.chart.series.push_back(series_of("s", {c.x}, {c.y}));
  ch::ObjectDataTip tip(&f.chart, ch::no_color, 0, f.chart.series[0].get());
  // Setting the text directly fixes the box at 36 x 20: six characters on the longest line and two
  // lines.
  tip.geometry->text = "123456\nab";  // 36 x 20
  Canvas painter(0);
  tip.layout(painter, area, area);
  EXPECT_NEAR(tip.geometry->px, c.want[0], 1e-9);
  EXPECT_NEAR(tip.geometry->py, c.want[1], 1e-9);
  EXPECT_EQ(tip.geometry->pw, 36);
  EXPECT_EQ(tip.geometry->ph, 20);
}

// For y 9.2 the point is 8 px from the top; 8 - 10 - 20 = -22 would leave the area, so the box
// goes below, with its top at 16.
INSTANTIATE_TEST_SUITE_P(Object, DataTipPlacement,
                         ::testing::Values(tip_case_t{"up_and_right", 2, 5, {30, 20}},
                                           // 90 + 10 + 36 > 100: flush with the right edge.
                                           tip_case_t{"right_edge", 9, 5, {64, 20}},
                                           // 80 - 10 - 20 < 0 px from the top: below, at twice the distance.
                                           tip_case_t{"top_edge", 2, 9.2, {30, 16}}),
                         case_name);

// An x past the last sample takes the last sample, (3, 6). An x between samples, 1.5, takes the
// next one, 2.
TEST(DataTip, PastTheLastSampleSitsOnIt) {
  Fixture f;
  f.chart.series.push_back(series_of("s", {1, 2, 3}, {4, 5, 6}));
  ch::ObjectDataTip tip(&f.chart, ch::no_color, 99, f.chart.series[0].get());
  EXPECT_EQ(tip.geometry->x, 3);
  EXPECT_EQ(tip.geometry->y, 6);
  ch::ObjectDataTip between(&f.chart, ch::no_color, 1.5, f.chart.series[0].get());
  EXPECT_EQ(between.geometry->x, 2);
}

// Distance is judged in pixels, so series on different axes can be compared; hidden series are not
// candidates.
TEST(DataTip, SnapsToTheNearestShownSeriesWithHysteresis) {
  Fixture f;
  // Left view 0..10, right view 0..100: both "near" 5 px apart in pixels.
  f.chart.series.push_back(series_of("low", {0, 5, 10}, {1, 2, 3}));
  f.chart.series.push_back(series_of("high", {0, 5, 10}, {80, 90, 70}, 1));
  f.chart.series.push_back(series_of("hidden", {0, 5, 10}, {9, 9, 9}));
  f.chart.series[2]->hidden = 1;
  ch::ObjectDataTip tip(&f.chart, ch::no_color, 0, f.chart.series[0].get());
  // global_time is set to -1 first, so the check below proves that snap wrote the chosen sample's
  // x into it.
  selkar::tb4::global_time = -1;
  // x 50 px -> 5; y 10 px -> 9 on the left, 90 on the right.
  tip.snap(50, 10, area, area);
  EXPECT_EQ(tip.series, f.chart.series[1].get());
  EXPECT_EQ(tip.geometry->x, 5);
  EXPECT_EQ(tip.geometry->y, 90);
  EXPECT_EQ(selkar::tb4::global_time, 5);
  // Less than 2 px in both directions: nothing, not even the sample.
  tip.geometry->y = -1;
  tip.snap(51.9, 11.9, area, area);
  tip.snap(48.1, 8.1, area, area);
  EXPECT_EQ(tip.geometry->y, -1);
  // y 80 px -> 2 left: the low series; x 100 px -> 10.
  tip.snap(100, 80, area, area);
  EXPECT_EQ(tip.series, f.chart.series[0].get());
  EXPECT_EQ(tip.geometry->y, 3);
  EXPECT_EQ(selkar::tb4::global_time, 10);
  EXPECT_NE(tip.geometry->text.find("X: 10"), std::string::npos) << tip.geometry->text;
}

// A script makes its tips before the first frame has scaled the y axis: the
// first drawing shows y at the view the axis pass gave it.
TEST(DataTip, MadeBeforeTheYViewIsKnownShowsYAtTheDrawnView) {
  // There is no Fixture here: the left view is set only after the tip is made, so the text must
  // take the view at draw time.
  MockChart chart{0x2a};
  chart.scaler_x->set_view_range(0, 10);
  chart.series.push_back(series_of("s", {2, 4}, {10.7, 3}));
  ch::ObjectDataTip tip(&chart, ch::no_color, 2, chart.series[0].get());
  chart.scaler_left->set_view_range(0, 20);
  Canvas painter(0);
  tip.draw(painter);
  ASSERT_EQ(painter.of("text").size(), 1u) << painter.log();
  // X and Y print with two decimals, one per line, each padded with a space on both sides.
  EXPECT_EQ(painter.of("text")[0].text, " X: 2.00 \n Y: 10.70 ");
}

// A view of 5..5 has zero span; the snap must still map x 10 px to data 1 and pick the only
// series.
TEST(DataTip, SnapOverAZeroViewSpanStillPicksASample) {
  Fixture f;
  f.chart.scaler_left->set_view_range(5, 5);
  f.chart.series.push_back(series_of("flat", {0, 1}, {5, 5}));
  ch::ObjectDataTip tip(&f.chart, ch::no_color, 0, nullptr);
  tip.snap(10, 10, area, area);
  EXPECT_EQ(tip.series, f.chart.series[0].get());
  EXPECT_EQ(tip.geometry->x, 1);
}

// The marker is a radius-4 circle at the point (20, 50), joined to the box's bottom-left corner
// (30, 40). The box is filled with datatip_color, then the text is drawn in dark_ink, that box's
// contrast colour.
TEST(DataTip, DrawsMarkerConnectorBoxAndTextInBothThemes) {
  for (int theme : {0, 1}) {
    Fixture f;
    f.chart.series.push_back(series_of("s", {2}, {5}));
    ch::ObjectDataTip tip(&f.chart, ch::no_color, 0, f.chart.series[0].get());
    tip.geometry->text = "123456\nab";
    // The expected log shows the preset "123456\nab" drawn as it is, although a format is set.
    tip.text_format = selkar::tb4::time_format;
    Canvas painter(theme);
    tip.draw(painter);
    const selkar::gfx::rgba_t text =
        theme == 0 ? selkar::gfx::rgba_t{0.94f, 0.94f, 0.94f, 0.86f} : selkar::gfx::rgba_t{0.11f, 0.11f, 0.11f, 0.96f};
    Canvas want(theme);
    want.use_font_small();
    want.measure_text("123456\nab");
    want.circle(text, 20, 50, 4, 2);
    want.line(text, 20, 50, 30, 40, 2);
    want.fill_rectangle(ch::datatip_color, 30, 20, 36, 20);
    want.text(dark_ink, 30, 20, "123456\nab");
    EXPECT_EQ(painter.log(), want.log());
  }
}

// Three cases share one painter, and together they must leave its call list empty, not even a
// measure. They are a hidden series, a point at x 20, which maps to 200 px past the right edge,
// and no series at all.
TEST(DataTip, HiddenSeriesOrPointOutsideDrawsNothing) {
  Fixture f;
  f.chart.series.push_back(series_of("s", {2, 20}, {5, 5}));
  ch::ObjectDataTip tip(&f.chart, ch::no_color, 0, f.chart.series[0].get());
  f.chart.series[0]->hidden = 1;
  Canvas painter(0);
  tip.draw(painter);
  f.chart.series[0]->hidden = 0;
  tip.place(f.chart.series[0].get(), 20);
  tip.draw(painter);
  ch::ObjectDataTip nowhere(&f.chart, ch::no_color, 0, nullptr);
  nowhere.draw(painter);
  EXPECT_TRUE(painter.calls.empty()) << painter.log();
}

// ------------------------------------------------------------- gauge

struct gauge_case_t {
  const char* name;
  double min;
  double max;
  double time;  // global time: the sample values are 0, 5, 10 at x 0, 1, 2
  double want;
};

class GaugeFraction : public ::testing::TestWithParam<gauge_case_t> {};

// The fraction is taken at global_time with the same sample rule as the tip. Time 1 gives value 5,
// and (5 - 0) / 10 = 0.5. Values past max give 1 and values below min give 0. With min equal to
// max, the fraction is 1 once the value reaches it.
TEST_P(GaugeFraction, ValueAtTheGlobalTime) {
  const auto& c = GetParam();
  Fixture f;
  ch::ObjectGauge gauge(&f.chart, ch::no_color, 0, 0, 100, c.min, c.max, series_of("g", {0, 1, 2}, {0, 5, 10}));
  selkar::tb4::global_time = c.time;
  EXPECT_DOUBLE_EQ(gauge.fraction(), c.want);
}

// Time 0.5 takes the next sample, value 5. Time 9, past the end, takes the last value, 10, which
// is half of 0..20.
INSTANTIATE_TEST_SUITE_P(Object, GaugeFraction,
                         ::testing::Values(gauge_case_t{"half", 0, 10, 1, 0.5},
                                           gauge_case_t{"between_samples_takes_next", 0, 10, 0.5, 0.5},
                                           gauge_case_t{"below_min_none", 6, 10, 1, 0},
                                           gauge_case_t{"above_max_full", 0, 4, 1, 1},
                                           gauge_case_t{"past_the_end_last", 0, 20, 9, 0.5},
                                           gauge_case_t{"min_equals_max_below", 7, 7, 1, 0},
                                           gauge_case_t{"min_equals_max_reached", 5, 5, 1, 1}),
                         case_name);

struct gauge_text_case_t {
  const char* name;
  double value;
  const char* want;
};

class GaugeText : public ::testing::TestWithParam<gauge_text_case_t> {};

TEST_P(GaugeText, FixedShortestRoundTrip) { EXPECT_EQ(ch::gauge_text(GetParam().value), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Object, GaugeText,
                         ::testing::Values(gauge_text_case_t{"third", 0.1 + 0.2, "0.30000000000000004"},
                                           gauge_text_case_t{"whole", 1500, "1500"},
                                           gauge_text_case_t{"negative", -2.5, "-2.5"},
                                           gauge_text_case_t{"no_exponent", 1e-7, "0.0000001"},
                                           gauge_text_case_t{"inf", -INFINITY, "-inf"},
                                           gauge_text_case_t{"nan", std::nan(""), "nan"},
                                           // inf - inf gives a NaN with its sign bit set.
                                           gauge_text_case_t{"negative_nan", -std::nan(""), "nan"}),
                         case_name);

// The gauge sits at 10, 20 and is 100 wide. The name box takes 70 px; the bar box starts 2 px
// later at 82 and takes the remaining 28. Both are 32 high.
TEST(Gauge, DrawsNameBarAndValueInBothThemes) {
  for (int theme : {0, 1}) {
    Fixture f;
    // 0.7 x 100 = 70 px of name at 6 px a character: 11 characters.
    ch::ObjectGauge gauge(&f.chart, ch::no_color, 10, 20, 100, 0, 10,
                          series_of("a_very_long_signal_name", {0, 1}, {2.5, 7.5}));
    // At time 0 the value is 2.5, so on 0..10 the bar fills 0.25 of 28 px, which is 7 px.
    selkar::tb4::global_time = 0;
    Canvas painter(theme);
    gauge.draw(painter);
    const selkar::gfx::rgba_t box = ch::object_color(theme);
    Canvas want(theme);
    // Both texts are inset 4 px from their box's left edge. Their top, 31 = 20 + (32 - 10) / 2,
    // centres the 10 px line in the 32 px box.
    want.use_font_small();
    want.fill_rectangle(box, 10, 20, 70, 32);
    want.fill_rectangle(box, 82, 20, 28, 32);
    want.fill_rectangle(ch::ObjectGauge::default_color, 82, 20, 0.25 * 28, 32);
    want.measure_text("a_very_long_signal_name");
    want.measure_text("2.5");
    // The long name keeps its start and end around "..." so it fits the name box.
    want.text(light_ink, 14, 31, "a_..._name");
    want.text(light_ink, 86, 31, "2.5");
    EXPECT_EQ(painter.log(), want.log());
  }
}

// A series computed as inf - inf holds a NaN with its sign bit set.
TEST(Gauge, AValueOfInfMinusInfPrintsNan) {
  Fixture f;
  // Being volatile, the value is read at run time, so the subtraction happens at run time, as it
  // would for a computed series.
  volatile double inf = INFINITY;
  const double value = inf - inf;
  ch::ObjectGauge gauge(&f.chart, ch::no_color, 0, 0, 100, 0, 10, series_of("d", {0, 1}, {value, value}));
  selkar::tb4::global_time = 0;
  Canvas painter(0);
  gauge.draw(painter);
  const auto texts = painter.of("text");
  // texts[0] is the name and texts[1] the value.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].text, "nan");
}

TEST(Gauge, AnEmptyNameDrawsNoName) {
  Fixture f;
  // An empty name still gets its own text call, with an empty string.
  ch::ObjectGauge gauge(&f.chart, ch::no_color, 0, 0, 100, 0, 10, series_of("", {0}, {1}));
  Canvas painter(0);
  gauge.draw(painter);
  EXPECT_EQ(painter.of("text").at(0).text, "");
}

// ------------------------------------------------------------- fit

struct fit_case_t {
  const char* name;
  std::uint64_t kind;
  std::vector<double> x;
  std::vector<double> y;
  const char* equation;
};

class FitEquation : public ::testing::TestWithParam<fit_case_t> {};

// Each case fits data generated exactly, so r prints as 1 and the coefficients print in their
// short exact form. A negative coefficient keeps the "+ -" form.
TEST_P(FitEquation, KnownDataGivesItsCoefficients) {
  const auto& c = GetParam();
  Fixture f;
  f.chart.series.push_back(series_of("s", c.x, c.y));
  f.chart.fit.fit_kind = c.kind;
  f.chart.fit.recompute();
  ASSERT_EQ(f.chart.fit.equations.size(), 1u);
  EXPECT_EQ(f.chart.fit.equations[0], c.equation);
  // The fitted values lie on the data.
  const auto& fit = f.chart.fit.fits[0];
  // The tolerance is relative plus an absolute 1e-9, so large exponential values and values near
  // zero both pass.
  for (std::uint64_t i = 0; i < fit.count; ++i) EXPECT_NEAR(fit.fitted[i], c.y[i], 1e-9 * std::fabs(c.y[i]) + 1e-9);
}

// Returns 0, 1, ..., n - 1, the x values of the generated data.
std::vector<double> xs(int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}

std::vector<double> ys(int n, double (*f)(double)) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(f(i));
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Object, FitEquation,
    ::testing::Values(fit_case_t{"linear", ch::flag_fit_linear, xs(6), ys(6, [](double x) { return 2 * x + 1; }),
                                 "Y = 2X + 1, r = 1"},
                      fit_case_t{"exponential", ch::flag_fit_exponential, xs(6),
                                 ys(6, [](double x) { return 3 * std::exp(0.5 * x); }), "Y = 3 * exp(0.5X), r = 1"},
                      fit_case_t{"cubic", ch::flag_fit_polynomial, xs(8),
                                 ys(8, [](double x) { return 1 + 2 * x - x * x + 0.5 * x * x * x; }),
                                 "Y = 1 + 2X + -1X^2 + 0.5X^3, r = 1"}),
    case_name);

struct window_case_t {
  const char* name;
  std::uint64_t kind;
  int samples;
  std::size_t markers;
  bool equation;
};

class FitWindow : public ::testing::TestWithParam<window_case_t> {};

// Markers every (n - 1) / 10 samples, at least every sample, below the last.
TEST_P(FitWindow, MarkersEndForEveryWindow) {
  const auto& c = GetParam();
  Fixture f;
  auto s = series_of("s", xs(40), ys(40, [](double x) { return 1 + x * 0.1; }));
  s->first = 3;
  s->end = 3 + static_cast<std::uint64_t>(c.samples);
  f.chart.series.push_back(s);
  f.chart.fit.fit_kind = c.kind;
  Canvas painter(0);
  f.chart.fit.draw(painter);
  EXPECT_EQ(painter.count("fill_rectangle"), c.markers);
  // equations has an entry even when the window is too small, and that entry is then empty.
  EXPECT_EQ(!f.chart.fit.equations.at(0).empty(), c.equation);
}

// One sample gives an equation but no marker. A polynomial fit needs at least five samples.
INSTANTIATE_TEST_SUITE_P(Object, FitWindow,
                         ::testing::Values(window_case_t{"empty", ch::flag_fit_linear, 0, 0, false},
                                           window_case_t{"one", ch::flag_fit_linear, 1, 0, true},
                                           window_case_t{"two", ch::flag_fit_linear, 2, 1, true},
                                           window_case_t{"five_exp", ch::flag_fit_exponential, 5, 4, true},
                                           window_case_t{"ten", ch::flag_fit_linear, 10, 9, true},
                                           window_case_t{"eleven_step_1", ch::flag_fit_linear, 11, 10, true},
                                           window_case_t{"thirty_step_2", ch::flag_fit_linear, 30, 15, true},
                                           window_case_t{"poly_four_is_empty", ch::flag_fit_polynomial, 4, 0, false},
                                           window_case_t{"poly_five", ch::flag_fit_polynomial, 5, 4, true},
                                           window_case_t{"poly_ten", ch::flag_fit_polynomial, 10, 9, true}),
                         case_name);

TEST(Fit, RecomputesWhenTheWindowOrKindChanges) {
  Fixture f;
  auto s = series_of("s", xs(10), ys(10, [](double x) { return 2 * x + 1; }));
  f.chart.series.push_back(s);
  f.chart.fit.fit_kind = ch::flag_fit_linear;
  f.chart.fit.recompute();
  EXPECT_EQ(f.chart.fit.equations[0], "Y = 2X + 1, r = 1");
  s->y[0] = 1e6;  // unseen until the window moves
  // The window and kind are unchanged, so the earlier equation stays, though sample 0 now breaks
  // the line.
  f.chart.fit.recompute();
  EXPECT_EQ(f.chart.fit.equations[0], "Y = 2X + 1, r = 1");
  // Moving first to 1 recomputes, and sample 0 is now outside the window, so the line is exact
  // again; fit.first records the window that was used.
  s->first = 1;
  f.chart.fit.recompute();
  EXPECT_EQ(f.chart.fit.equations[0], "Y = 2X + 1, r = 1");
  EXPECT_EQ(f.chart.fit.first, 1u);
  // Changing only the kind recomputes as well.
  f.chart.fit.fit_kind = ch::flag_fit_polynomial;
  f.chart.fit.recompute();
  EXPECT_EQ(f.chart.fit.equations[0].rfind("Y = 1 + 2X + ", 0), 0u) << f.chart.fit.equations[0];
}

TEST(Fit, EquationsInSeriesColourAtLineSteps) {
  for (int theme : {0, 1}) {
    Fixture f;
    // Two series give the legend two rows, 26 px high, starting at top 0.
    f.chart.series.push_back(series_of("a", {0, 1}, {1, 3}));
    f.chart.series.push_back(series_of("b", {0, 1}, {2, 2}));
    f.chart.fit.fit_kind = ch::flag_fit_linear;
    Canvas painter(theme);
    f.chart.fit.draw(painter);
    const auto texts = painter.of("text");
    ASSERT_EQ(texts.size(), 2u);
    // Wider than the area, it lies at the area's left edge, under the legend.
    EXPECT_EQ(texts[0].args, (std::vector<double>{0, 27}));
    // Lines are 15 px apart, so the laid-out height of 30 holds exactly these two lines.
    EXPECT_EQ(texts[1].args, (std::vector<double>{0, 42}));
    expect_colour(texts[0].colour, f.chart.series[0]->color.for_theme(theme));
    f.chart.fit.layout(painter, area, area);
    EXPECT_EQ(f.chart.fit.geometry->ph, 30);
  }
}

// ------------------------------------------------------------- statistics

TEST(Statistics, FourLinesPerSeriesInPrintfForm) {
  Fixture f;
  // The statistics window is the global view in cronos, not the chart's own view.
  selkar::tb4::workspace.cronos.view_min = 0;
  selkar::tb4::workspace.cronos.view_max = 1;
  // With first 1 and end 4 only 1, 2 and 3 count. That gives max 3, min 1, mean 2 and population
  // deviation sqrt(2/3) = 0.816497; the 9 at index 0 lies outside.
  auto s = series_of("s", {0, 1, 2, 3, 4}, {9, 1, 2, 3, 4});
  s->first = 1;
  s->end = 4;
  f.chart.series.push_back(s);
  // An empty series still gives its four lines, each with an empty value.
  f.chart.series.push_back(series_of("empty", {}, {}));
  Canvas painter(1);
  f.chart.statistics.draw(painter);
  EXPECT_EQ(f.chart.statistics.lines,
            (std::vector<std::string>{"  MAX = 3.000000", "  MIN = 1.000000", "  AVG = 2.000000", "STDEV = 0.816497",
                                      "  MAX = ", "  MIN = ", "  AVG = ", "STDEV = "}));
  const auto texts = painter.of("text");
  ASSERT_EQ(texts.size(), 8u);
  // No room beside or under the legend: where it covers the fewest of its
  // pixels.
  EXPECT_EQ(texts[3].args, (std::vector<double>{0, 50}));
  EXPECT_EQ(texts[3].font, "mono");
  // Theme 1 is the light theme, so the series' light colour is used.
  expect_colour(texts[0].colour, s->color.light);
  // The same global window keeps the lines; another one recomputes them.
  s->first = 0;
  f.chart.statistics.recompute();
  EXPECT_EQ(f.chart.statistics.lines[0], "  MAX = 3.000000");
  // The global window changes, so the lines are recomputed with first 0, and the 9 becomes the
  // max.
  selkar::tb4::workspace.cronos.view_max = 2;
  f.chart.statistics.recompute();
  EXPECT_EQ(f.chart.statistics.lines[0], "  MAX = 9.000000");
  // The width is the longest line, 16 characters at 6 px. The height is 8 lines of 10 px.
  f.chart.statistics.layout(painter, area, area);
  EXPECT_EQ(f.chart.statistics.geometry->pw, 16 * 6);
  EXPECT_EQ(f.chart.statistics.geometry->ph, 80);
}

// Bad cells read as NaN are passed over by all four figures alike.
struct statistics_case_t {
  const char* name;
  std::vector<double> y;
  std::vector<std::string> lines;
};

// Gives this case type a printer of its own that shows just its name.
void PrintTo(const statistics_case_t& c, std::ostream* os) { *os << c.name; }

class StatisticsOfBadCells : public ::testing::TestWithParam<statistics_case_t> {};

// The global view -1..100 covers every sample, so only the NaN cells are left out.
TEST_P(StatisticsOfBadCells, SkipNanInEveryLine) {
  const statistics_case_t& c = GetParam();
  Fixture f;
  selkar::tb4::workspace.cronos.view_min = -1;
  selkar::tb4::workspace.cronos.view_max = 100;
  std::vector<double> x(c.y.size());
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i);
  f.chart.series.push_back(series_of("s", x, c.y));
  Canvas painter(1);
  f.chart.statistics.draw(painter);
  EXPECT_EQ(f.chart.statistics.lines, c.lines);
}

const double nan_cell = std::numeric_limits<double>::quiet_NaN();

// {1, 3} gives mean 2 and population deviation 1. {2, 4, 6} gives mean 4 and sqrt(8/3) = 1.632993.
// One value gives deviation 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatisticsOfBadCells,
    ::testing::Values(
        statistics_case_t{"nan_inside",
                          {1, nan_cell, 3, nan_cell},
                          {"  MAX = 3.000000", "  MIN = 1.000000", "  AVG = 2.000000", "STDEV = 1.000000"}},
        statistics_case_t{"nan_first",
                          {nan_cell, 2, 4, 6},
                          {"  MAX = 6.000000", "  MIN = 2.000000", "  AVG = 4.000000", "STDEV = 1.632993"}},
        statistics_case_t{"one_number_among_nan",
                          {nan_cell, -7.5, nan_cell},
                          {"  MAX = -7.500000", "  MIN = -7.500000", "  AVG = -7.500000", "STDEV = 0.000000"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- legend

TEST(Legend, BoxRowsSwatchesAndNames) {
  for (int theme : {0, 1}) {
    Fixture f;
    // The second series is on the right axis and hidden; the first one is highlighted.
    f.chart.series.push_back(series_of("left", {0}, {0}));
    f.chart.series.push_back(series_of("rightside", {0}, {0}, 1));
    f.chart.series[1]->hidden = 1;
    f.chart.series[0]->highlight = 1;
    Canvas painter(theme);
    f.chart.legend.draw(painter);
    // Small font 8: swatch 9.6; widest name 54; box 81.6 x 26.
    Canvas want(theme);
    const selkar::gfx::rgba_t bg =
        theme == 0 ? selkar::gfx::rgba_t{0.11f, 0.11f, 0.11f, 1} : selkar::gfx::rgba_t{1, 1, 1, 1};
    const selkar::gfx::rgba_t faint =
        theme == 0 ? selkar::gfx::rgba_t{0.25f, 0.25f, 0.25f, 1} : selkar::gfx::rgba_t{0.82f, 0.82f, 0.82f, 1};
    const selkar::gfx::rgba_t text =
        theme == 0 ? selkar::gfx::rgba_t{0.94f, 0.94f, 0.94f, 0.86f} : selkar::gfx::rgba_t{0.11f, 0.11f, 0.11f, 0.96f};
    const auto series_colour = f.chart.series[0]->color.for_theme(theme);
    want.use_font_small();
    want.font_size_small();
    want.measure_text("left");
    want.measure_text("rightside");
    // The box is at 20, 0. Its width is the widest name, "rightside" at 9 x 6 = 54, plus the 9.6
    // swatch and 18 px. Its height is 26 for two rows 12 px apart.
    want.fill_rectangle(bg, 20, 0, 54 + 9.6 + 18, 26);
    want.rectangle(faint, 20, 0, 54 + 9.6 + 18, 26, 1);
    // The highlighted left series draws its swatch 4 px thick with the tick at the swatch's left
    // end. The right series draws it 2 px thick with the tick at the right end.
    want.line(series_colour, 26, 7, 26 + 9.6, 7, 4);
    want.line(series_colour, 26, 3, 26, 11, 4);
    want.text(text, 32 + 9.6, 2, "left");
    want.line(series_colour, 26, 19, 26 + 9.6, 19, 2);
    want.line(series_colour, 26 + 9.6, 15, 26 + 9.6, 23, 2);
    // The hidden series' name is drawn in the faint colour instead of the text colour.
    want.text(faint, 32 + 9.6, 14, "rightside");
    EXPECT_EQ(painter.log(), want.log());
    f.chart.legend.layout(painter, area, area);
    EXPECT_DOUBLE_EQ(f.chart.legend.geometry->pw, 54 + 9.6 + 18);
    EXPECT_DOUBLE_EQ(f.chart.legend.geometry->ph, 26);
    // Drawing clears the highlight.
    EXPECT_EQ(f.chart.series[0]->highlight, 0);
  }
}

TEST(Legend, FullNamesWithTheFlagAndNoSwatches) {
  Fixture f;
  f.chart.series.push_back(series_of("a", {0}, {0}));
  // Flag 1 switches the legend to full names ("c.a"). With swatches off, no lines are drawn and
  // the name moves left by the swatch width, to 32.
  f.chart.legend.geometry->flag = 1;
  f.chart.legend.show_swatches = 0;
  Canvas painter(0);
  f.chart.legend.draw(painter);
  EXPECT_EQ(painter.count("line"), 0u);
  EXPECT_EQ(painter.of("text").at(0).text, "c.a");
  EXPECT_EQ(painter.of("text").at(0).args, (std::vector<double>{32, 2}));
  f.chart.legend.layout(painter, area, area);
  // The width is "c.a" at 3 x 6 = 18, plus 18.
  EXPECT_DOUBLE_EQ(f.chart.legend.geometry->pw, 18 + 18);
}

// ------------------------------------------------------------- deleting

TEST(Object, DeletingMarksShapesAndSharedRecords) {
  Fixture f;
  ch::ObjectCircle circle(&f.chart, ch::no_color, 0, 0, 1);
  // mark_deleted sets deleted on the object's own record.
  circle.mark_deleted();
  EXPECT_EQ(circle.geometry->deleted, 1);
  // Two flags on different charts share one record, so deleting through one shows in the other.
  auto shared = ch::make_obj2d();
  ch::ObjectFlagNS a(&f.chart, shared);
  MockChart other(7);
  ch::ObjectFlagNS b(&other, shared);
  a.mark_deleted();
  EXPECT_EQ(b.geometry->deleted, 1);
  // Deleting the fit clears its fit bits from the chart's flags instead of marking its record
  // deleted.
  f.chart.flags |= ch::flag_fit_polynomial;
  f.chart.fit.fit_kind = ch::flag_fit_polynomial;
  f.chart.fit.mark_deleted();
  EXPECT_EQ(f.chart.flags & ch::flags_fit, 0u);
  EXPECT_EQ(f.chart.fit.geometry->deleted, 0);
}

}  // namespace

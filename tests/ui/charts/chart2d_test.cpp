/*
 * Exercises the four 2D chart types through their public state and a recording painter. It covers
 * the kind and flag word each constructor sets, the group rules of set_flag, and how added series
 * get colours and x limits. It also covers how set_view_x picks each series' window and each
 * side's y range, what draw and draw_series emit, and the text write_script produces. Cross and
 * cross-correlation charts are fed raw sources and checked on the series they derive from pairs of
 * them. Correlation values are compared with trenka::dsp::xcorr on the same window.
 */
#include "ui/charts/chart2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/dsp_xcorr.h"
#include "base/services/shared_vector.h"
#include "base/services/sys.h"
#include "tests/support/recording_painter.h"
#include "tests/support/script_host.h"
#include "tests/support/temp_home.h"
#include "ui/charts/chart2d_cross.h"
#include "ui/shell/startup.h"
#include "ui/workspace/tb4.h"

namespace {

namespace ch = selkar::tb4::ch;
using ombrix::test::RecordingPainter;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Builds a chart source from sample times and values. Side 1 puts it on the right axis and style
// picks how it is drawn; both default to 0, a plain line on the left.
std::shared_ptr<ch::dco_t> series_of(const std::string& name, std::vector<double> x, std::vector<double> y,
                                     std::uint64_t side = 0, std::int32_t style = 0) {
  auto s = std::make_shared<ch::dco_t>();
  s->name = name;
  s->x.assign(x.size(), x.data());
  s->y.assign(y.size(), y.data());
  s->side = side;
  s->style = style;
  return s;
}

// Copies a shared vector into a std::vector so the whole contents compare with EXPECT_EQ.
std::vector<double> values(const trenka::shared_vector<double>& v) { return {v.begin(), v.end()}; }

// ---- construction and flags -------------------------------------------------------

struct KindCase {
  const char* name;
  // make builds the chart with id 0xab, which every kind must turn into the name text 0xab.
  std::shared_ptr<ch::Chart> (*make)();
  const char* kind;
  std::uint64_t flags;
};

std::ostream& operator<<(std::ostream& os, const KindCase& c) { return os << c.name; }

class Kinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kinds, StartWithTheirKindAndFlagWord) {
  const auto chart = GetParam().make();
  EXPECT_EQ(chart->kind, GetParam().kind);
  EXPECT_EQ(chart->flags, GetParam().flags);
  EXPECT_EQ(chart->name, "0xab");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Kinds,
    ::testing::Values(
        KindCase{"line", [] -> std::shared_ptr<ch::Chart> { return std::make_shared<ch::Chart2DLine>(0xab); }, "plot",
                 0x181e0101fULL | 0xc00036e60ULL},
        KindCase{"bool", [] -> std::shared_ptr<ch::Chart> { return std::make_shared<ch::Chart2DBool>(0xab); },
                 "boolplot", (0x181e0101fULL & ~0xc00436e7bULL) | 0xc00020c20ULL},
        KindCase{"cross", [] -> std::shared_ptr<ch::Chart> { return std::make_shared<ch::Chart2DCross>(0xab); },
                 "crossplot", 0x181e0101fULL | 0x800010400ULL},
        KindCase{"xcorr", [] -> std::shared_ptr<ch::Chart> { return std::make_shared<ch::Chart2DXCorr>(0xab); },
                 "xcorrplot", 0x181e0101fULL | 0x800010000ULL}),
    [](const auto& info) { return std::string(info.param.name); });

struct FlagCase {
  const char* name;
  std::uint64_t before;
  std::uint64_t bits;
  std::uint64_t after;
};

std::ostream& operator<<(std::ostream& os, const FlagCase& c) { return os << c.name; }

class SetFlag : public ::testing::TestWithParam<FlagCase> {};

TEST_P(SetFlag, FollowsTheGroups) {
  ch::Chart2DLine chart(1);
  chart.flags = GetParam().before;
  // set_flag both returns and stores the new word, so both are checked against the same value.
  EXPECT_EQ(chart.set_flag(GetParam().bits), GetParam().after);
  EXPECT_EQ(chart.flags, GetParam().after);
}

// If any requested bit is already set, nothing changes: 0x6 over 0x4 leaves 0x4. Setting 0x40000
// clears 0x80000 and adds 0x1000000 and 0x400000, while 0x80000 clears those three but keeps 0x1.
// A fit bit is refused on a word without 0x4000 and, with it, replaces the fit already set.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetFlag,
    ::testing::Values(FlagCase{"plain_bit", 0x0, 0x4, 0x4},
                      FlagCase{"any_bit_already_set_changes_nothing", 0x4, 0x6, 0x4},
                      FlagCase{"bars_show_legend_and_y_axes", 0x80000, 0x40000, 0x40000 | 0x1000000 | 0x400000},
                      FlagCase{"pie_hides_bars_y_axes_and_legend", 0x40000 | 0x1000000 | 0x400000 | 0x1, 0x80000,
                               0x80000 | 0x1},
                      FlagCase{"fit_refused_unless_offered", 0x0, 0x8000000, 0x0},
                      FlagCase{"fit_replaces_the_other_fit", 0x4000 | 0x4000000, 0x10000000, 0x4000 | 0x10000000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- line chart ------------------------------------------------------------------

TEST(LineChart, AddSeriesGivesColoursAndTheXLimits) {
  ch::Chart2DLine chart(1);
  // Colours are handed out in add order, red then blue. The x limits are the union over all
  // series, so [1, 3] and [0, 5] give [0, 5] on both the chart and scaler_x.
  chart.add_series(series_of("a", {1, 2, 3}, {1, 2, 3}));
  chart.add_series(series_of("b", {0, 5}, {1, 1}, 1));
  EXPECT_EQ(chart.series[0]->color.name, "red");
  EXPECT_EQ(chart.series[1]->color.name, "blue");
  EXPECT_EQ(chart.x_data_min, 0.0);
  EXPECT_EQ(chart.x_data_max, 5.0);
  EXPECT_EQ(chart.scaler_x->data_min, 0.0);
  EXPECT_EQ(chart.scaler_x->data_max, 5.0);
  EXPECT_TRUE(chart.has_side(1));
  EXPECT_TRUE(chart.any_left());
  EXPECT_FALSE(chart.all_right());
  // Unequal sizes are refused.
  auto odd = series_of("c", {1, 2}, {1});
  // Two times and one value do not match, so add_series leaves the list at two.
  chart.add_series(odd);
  EXPECT_EQ(chart.series.size(), 2u);
}

TEST(LineChart, ViewSetsWindowsAndYRangesOfEachSideHiddenSeriesIncluded) {
  ch::Chart2DLine chart(1);
  chart.add_series(series_of("a", {0, 1, 2, 3, 4}, {5, -1, nan, 7, 100}));
  chart.add_series(series_of("b", {0, 1, 2, 3, 4}, {50, 60, 70, 80, 90}, 1));
  chart.series[1]->hidden = 1;
  // Window [1, 3] over times 0 to 4 gives first 1 and end 4, one past the last index inside. The
  // left range is taken over -1, NaN and 7, so NaN is skipped and 100 stays out. The right side
  // still uses its hidden series, giving 60 to 80.
  chart.set_view_x(1, 3);
  EXPECT_EQ(chart.series[0]->first, 1u);
  EXPECT_EQ(chart.series[0]->end, 4u);
  EXPECT_EQ(chart.scaler_x->view_min, 1.0);
  EXPECT_EQ(chart.scaler_left->data_min, -1.0);
  EXPECT_EQ(chart.scaler_left->data_max, 7.0);
  EXPECT_EQ(chart.scaler_right->data_min, 60.0);
  EXPECT_EQ(chart.scaler_right->data_max, 80.0);
}

TEST(LineChart, ASideWithNothingFiniteIsNotValidData) {
  ch::Chart2DLine chart(1);
  // With only NaN values the left side has no finite range, and draw writes just one text, the
  // invalid-data message, in place of axes and series.
  chart.add_series(series_of("a", {0, 1}, {nan, nan}));
  chart.set_view_x(0, 1);
  RecordingPainter painter(200, 100);
  chart.draw(painter);
  ASSERT_EQ(painter.count("text"), 1u) << painter.log();
  EXPECT_EQ(painter.of("text")[0].text, "Data is not valid");
}

TEST(LineChart, DrawsAxesSeriesByStyleAndLabels) {
  ch::Chart2DLine chart(1);
  std::vector<double> x, y;
  // 101 samples of a sawtooth from 0 to 9 give every style enough points to draw.
  for (int i = 0; i <= 100; ++i) {
    x.push_back(i);
    y.push_back(i % 10);
  }
  chart.add_series(series_of("line", x, y));
  chart.add_series(series_of("dots", x, y, 0, 2));
  chart.add_series(series_of("lane", x, y, 1, 1));
  // The log must then hold plain lines, squares and dashed lines from the three series.
  chart.reset_view_x();
  chart.set_view_x(0, 100);
  RecordingPainter painter(400, 200);
  chart.draw(painter);
  const std::string log = painter.log();
  EXPECT_GT(painter.count("line"), 0u) << log;
  EXPECT_GT(painter.count("square"), 0u) << log;
  EXPECT_GT(painter.count("dashed_line"), 0u) << log;
  // Both sides in use: labels at both edges.
  EXPECT_EQ(chart.left_axis_used, 1);
  EXPECT_EQ(chart.right_axis_used, 1);
  bool right_edge = false;
  // Any label whose x is past 300 on the 400-pixel painter counts as drawn at the right edge.
  for (const auto& t : painter.of("text")) right_edge = right_edge || t.args[0] > 300;
  EXPECT_TRUE(right_edge) << log;
  // Lines and markers carry the series' dark-theme colours.
  EXPECT_FLOAT_EQ(painter.of("line").at(0).colour.r, chart.series[0]->color.dark.r);
}

// The shown legend at its place over the left label column: the y labels it
// would half cover are left out, the others stay; hidden, it takes none.
TEST(LineChart, TheShownLegendKeepsTheYLabelsUnderItOut) {
  ch::Chart2DLine chart(1);
  chart.add_series(series_of("a long series name", {0, 1, 2, 3}, {0, 100, 200, 300}));
  chart.reset_view_x();
  chart.set_view_x(0, 3);
  // Draws with the legend-shown bit set as given and returns the y of each text at x = 2, the left
  // label column.
  const auto left_labels = [&](std::uint64_t legend) {
    chart.flags = (chart.flags & ~ch::flag_legend_shown) | legend;
    RecordingPainter painter(400, 200);
    chart.draw(painter);
    std::vector<double> tops;
    for (const auto& t : painter.of("text"))
      if (t.args[0] == 2.0) tops.push_back(t.args[1]);
    return tops;
  };
  const std::vector<double> all = left_labels(0);
  ASSERT_GE(all.size(), 3u);
  // The legend's box (one row, 14 high) from 3 pixels above the top label.
  chart.legend.geometry->px = 0;
  // The top is placed 3 pixels above the topmost label, so the box overlaps that label.
  chart.legend.geometry->py = *std::min_element(all.begin(), all.end()) - 3;
  const std::vector<double> kept = left_labels(ch::flag_legend_shown);
  // Hiding the legend again gives every label back, so a hidden legend removes none.
  EXPECT_EQ(left_labels(0), all);
  EXPECT_EQ(kept.size(), all.size() - 1);
  // The top row (smallest y) is the one that went.
  EXPECT_EQ(*std::min_element(kept.begin(), kept.end()) > *std::min_element(all.begin(), all.end()), true);
}

TEST(LineChart, TimeTextFollowsTheTimeFormat) {
  ch::Chart2DLine chart(1);
  chart.scaler_x->set_view_range(0, 3600);
  chart.scaler_x->step = 1;
  // time_format is global, so it is restored before the check. Pixel 25 of 100 over [0, 3600] is
  // 900 seconds, which format 1 writes as 00:15:00.
  const int kept = selkar::tb4::time_format;
  selkar::tb4::time_format = 1;
  const std::string text = chart.text_x(25, 100);
  selkar::tb4::time_format = kept;
  EXPECT_EQ(text, "00:15:00");
}

struct RemoveCase {
  const char* name;
  bool colour_reset;
  std::vector<std::string> colours;
};

std::ostream& operator<<(std::ostream& os, const RemoveCase& c) { return os << c.name; }

class LineRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(LineRemove, FreesTheColourAndResetsWhenAsked) {
  // tweak_color_reset is global and is put back before any check.
  const bool kept = selkar::tweak_color_reset;
  selkar::tweak_color_reset = GetParam().colour_reset;
  ch::Chart2DLine chart(1);
  for (const char* n : {"a", "b", "c"}) chart.add_series(series_of(n, {0, 1}, {0, 1}));
  // Removing a, the red one, leaves b and c. Without reset they keep blue and green; with reset
  // they are recoloured in list order to red and blue, and only then is palette entry 0 counted as
  // used.
  chart.remove_series_at(0);
  chart.remove_series_at(7);  // out of range: nothing
  selkar::tweak_color_reset = kept;
  std::vector<std::string> colours;
  for (const auto& s : chart.series) colours.push_back(std::string(s->color.name));
  EXPECT_EQ(colours, GetParam().colours);
  EXPECT_EQ(chart.palette[0].used, GetParam().colour_reset ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineRemove,
                         ::testing::Values(RemoveCase{"colours_kept", false, {"blue", "green"}},
                                           RemoveCase{"colours_in_list_order", true, {"red", "blue"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Boolean chart -----------------------------------------------------------------

TEST(BoolChart, LanesSpanTheLeftAxis) {
  ch::Chart2DBool chart(1);
  chart.add_series(series_of("a", {0, 10, 20}, {1, 1, 0}));
  chart.add_series(series_of("b", {0, 10, 20}, {0, 1, 1}));
  // Two lanes give the left view [0, 3] with step 1.
  chart.set_view_x(0, 20);
  EXPECT_EQ(chart.scaler_left->view_min, 0.0);
  EXPECT_EQ(chart.scaler_left->view_max, 3.0);
  EXPECT_EQ(chart.scaler_left->step, 1.0);
  RecordingPainter painter(210, 90);
  chart.draw(painter);
  // Lanes at 30 and 60; x = sample x - 1 on a 210-pixel axis over [0, 20].
  std::vector<std::vector<double>> squares;
  for (const auto& c : painter.of("square")) squares.push_back(c.args);
  // Sample 10 maps to 10 / 20 × 210 − 1 = 104, and sample 20 maps to 209.
  const std::vector<std::vector<double>> want{{104, 30, 3}, {104, 60, 3}, {209, 60, 3}};
  EXPECT_EQ(squares, want) << painter.log();
}

// ---- cross plot ----------------------------------------------------------------------

TEST(CrossChart, PairsOfSourcesMakeDisplayedSeries) {
  ch::Chart2DCross chart(1);
  // A lone source only waits: the displayed list stays empty until a second source arrives. The
  // pair is named later source → earlier source, and the third source, c, waits again.
  chart.add_series(series_of("a", {0, 1, 2, 3}, {10, 11, 12, 13}));
  EXPECT_TRUE(chart.series.empty());
  chart.add_series(series_of("b", {0, 0.5, 1.5, 2.5}, {100, 105, 115, 125}));
  chart.add_series(series_of("c", {0, 1}, {0, 1}));  // waits for a partner
  ASSERT_EQ(chart.series.size(), 1u);
  EXPECT_EQ(chart.series[0]->name, "b \u2192 a");
  EXPECT_EQ(chart.series[0]->color.name, "red");
  EXPECT_EQ(chart.x_data_min, 0.0);
  EXPECT_EQ(chart.x_data_max, 3.0);
  // In window [0, 3], a's values go on x and b's on y, giving three pairs here. The x view then
  // follows the paired values, 10 to 12, not the times.
  chart.set_view_x(0, 3);
  EXPECT_EQ(values(chart.series[0]->x), (std::vector<double>{10, 11, 12}));
  EXPECT_EQ(values(chart.series[0]->y), (std::vector<double>{100, 115, 125}));
  EXPECT_EQ(chart.scaler_x->view_min, 10.0);
  EXPECT_EQ(chart.scaler_x->view_max, 12.0);
  EXPECT_EQ(chart.scaler_left->data_min, 100.0);
  // A window with no pair keeps the old data.
  chart.set_view_x(50, 60);
  EXPECT_EQ(chart.series[0]->x.size(), 3u);
  // Removing the pair drops both of its sources, leaving only the waiting c.
  chart.remove_series_at(0);
  EXPECT_TRUE(chart.series.empty());
  ASSERT_EQ(chart.sources.size(), 1u);
  EXPECT_EQ(chart.sources[0]->name, "c");
}

TEST(CrossChart, ValueZoomAndScatter) {
  ch::Chart2DCross chart(1);
  chart.add_series(series_of("a", {0, 1, 2, 3}, {10, 20, 30, 40}));
  chart.add_series(series_of("b", {0, 1, 2, 3}, {1, 2, 3, 4}));
  chart.set_view_x(0, 3);
  // zoom_x works in value units. [15, 35] over values 10, 20, 30, 40 keeps indices 1 and 2, so
  // first is 1 and end is 3.
  chart.zoom_x(15, 35);
  EXPECT_EQ(chart.scaler_x->view_min, 15.0);
  EXPECT_EQ(chart.series[0]->first, 1u);
  EXPECT_EQ(chart.series[0]->end, 3u);
  // A range outside the data that does not enclose the view is ignored, so view_min stays at 15.
  chart.zoom_x(-100, 25);  // outside the data, not enclosing the view
  EXPECT_EQ(chart.scaler_x->view_min, 15.0);
  RecordingPainter painter(100, 100);
  chart.draw_series(painter);
  EXPECT_EQ(painter.count("square"), 1u) << painter.log();
}

// ---- cross-correlation -------------------------------------------------------------------

TEST(XCorrChart, EverySourceAgainstTheReference) {
  ch::Chart2DXCorr chart(1);
  const std::vector<double> t{0, 1, 2, 3, 4, 5};
  // The first source becomes the reference and shows nothing; each later one yields a series named
  // source → ref.
  chart.add_series(series_of("ref", t, {1, 3, 2, 5, 4, 6}));
  EXPECT_TRUE(chart.series.empty());
  chart.add_series(series_of("s1", t, {2, 1, 4, 3, 6, 5}));
  chart.add_series(series_of("s2", t, {0, 0, 1, 0, 0, 0}));
  ASSERT_EQ(chart.series.size(), 2u);
  EXPECT_EQ(chart.series[0]->name, "s1 \u2192 ref");
  EXPECT_EQ(chart.series[1]->name, "s2 \u2192 ref");
  // Times 1 to 4 give four samples per side, which makes 2 × 4 = 8 lags from -4 up to 3, and end
  // covers all eight.
  chart.set_view_x(1, 4);  // four samples each
  const auto& shown = *chart.series[0];
  ASSERT_EQ(shown.x.size(), 8u);
  EXPECT_EQ(shown.x[0], -4.0);
  EXPECT_EQ(shown.x[7], 3.0);
  EXPECT_EQ(shown.end, 8u);
  const auto& s1 = *chart.sources[1];
  const auto& ref = *chart.sources[0];
  // The same index window, 1 up to 5, is given to xcorr directly, and every lag must agree within
  // 1e-12.
  const trenka::dsp::xcorr_t want =
      trenka::dsp::xcorr({ref.x.data(), ref.y.data(), 1, 5}, {s1.x.data(), s1.y.data(), 1, 5});
  for (std::uint64_t k = 0; k < 8; ++k) EXPECT_NEAR(shown.y[k], want.value[k], 1e-12);
  EXPECT_EQ(chart.scaler_x->view_min, -4.0);
  EXPECT_EQ(chart.scaler_x->view_max, 3.0);
  RecordingPainter painter(100, 100);
  chart.draw_series(painter);
  // Each stem is vertical, with the same x at both ends, and its second end lies at 100, the
  // painter's height.
  for (const auto& stem : painter.of("line")) {
    EXPECT_EQ(stem.args[0], stem.args[2]);
    EXPECT_EQ(stem.args[3], 100.0);
  }
  EXPECT_GT(painter.count("line"), 0u);
  // Removing the displayed series drops its source, s1, but keeps the reference and s2.
  chart.remove_series_at(0);
  ASSERT_EQ(chart.sources.size(), 2u);
  EXPECT_EQ(chart.sources[0]->name, "ref");
  EXPECT_EQ(chart.sources[1]->name, "s2");
}

// A source that lags the reference peaks at the negative lag, long windows
// (through the FFT) as short ones.
struct LagCase {
  const char* name;
  std::size_t samples, reference_at, source_at;
  double peak_lag;
};

std::ostream& operator<<(std::ostream& os, const LagCase& c) { return os << c.name; }

class XCorrLag : public ::testing::TestWithParam<LagCase> {};

TEST_P(XCorrLag, ALaggingSourcePeaksAtMinusItsDelay) {
  const LagCase& c = GetParam();
  std::vector<double> t(c.samples), ref(c.samples, 0.0), src(c.samples, 0.0);
  for (std::size_t i = 0; i < c.samples; ++i) t[i] = static_cast<double>(i);
  // These are unit impulses. A source 50 samples after the reference peaks at lag -50, and one 50
  // samples before peaks at +50.
  ref[c.reference_at] = 1.0;
  src[c.source_at] = 1.0;
  ch::Chart2DXCorr chart(1);
  chart.add_series(series_of("ref", t, ref));
  chart.add_series(series_of("src", t, src));
  chart.set_view_x(0, static_cast<double>(c.samples - 1));
  const auto& shown = *chart.series[0];
  ASSERT_GT(shown.x.size(), 0u);
  std::size_t best = 0;
  for (std::size_t k = 1; k < shown.y.size(); ++k)
    if (shown.y[k] > shown.y[best]) best = k;
  EXPECT_EQ(shown.x[best], c.peak_lag);
}

INSTANTIATE_TEST_SUITE_P(XCorrChart, XCorrLag,
                         ::testing::Values(LagCase{"short_late", 200, 100, 150, -50.0},
                                           LagCase{"short_early", 200, 150, 100, 50.0},
                                           LagCase{"long_late", 5000, 100, 150, -50.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- script lines ---------------------------------------------------------------------------

struct ScriptCase {
  const char* name;
  bool settings;
  std::string text;
};

std::ostream& operator<<(std::ostream& os, const ScriptCase& c) { return os << c.name; }

class LineScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(LineScript, SeriesThenSettingsThenAnEmptyLine) {
  ombrix::test::ScriptHost names;
  ch::Chart2DLine chart(0x1f);
  chart.flags &= ~ch::flag_legend_offered;
  // ScriptHost gives each held series the script name that is written as obj=.
  auto labelled = names.held(series_of("a", {0, 1}, {0, 1}), "a");
  // The label is written as name=, with its quote escaped as it\'s.
  labelled->label = "it's";
  chart.add_series(labelled);
  chart.add_series(names.held(series_of("b", {0, 1}, {0, 1}, 1, 2), "b"));
  // This soft left range becomes the lmin/lmax line when settings are asked for, and an empty line
  // then closes the block.
  chart.set_soft(ch::axis_left, 2e-7, 1.5);
  const auto path = ombrix::test::scratch_dir("chart2d") / (std::string(GetParam().name) + ".py");
  {
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    chart.write_script(file, GetParam().settings, false);
  }
  EXPECT_EQ(ombrix::test::read_file(path), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineScript,
                         ::testing::Values(ScriptCase{"series_only", false,
                                                      "ombrix.plot(id=0x1f, obj=a, name='it\\'s')\n"
                                                      "ombrix.plot(id=0x1f, obj=b, side='right', style='dots')\n"},
                                           ScriptCase{"with_settings", true,
                                                      "ombrix.plot(id=0x1f, obj=a, name='it\\'s')\n"
                                                      "ombrix.plot(id=0x1f, obj=b, side='right', style='dots')\n"
                                                      "ombrix.set_chart(id=0x1f, lmin=2e-07, lmax=1.5)\n"
                                                      "\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Boolean chart's lanes fix its y axis: its settings hold no limits or ticks.
TEST(BoolScript, WritesNoAxisSettings) {
  ombrix::test::ScriptHost names;
  ch::Chart2DBool chart(0x1f);
  chart.flags &= ~ch::flag_legend_offered;
  chart.add_series(names.held(series_of("a", {0, 1}, {0, 1}), "a"));
  // calc_range_y sets the lane range. With settings on, the output is still only the series line
  // and the closing empty line.
  chart.calc_range_y();
  const auto path = ombrix::test::scratch_dir("chart2d") / "bool.py";
  {
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    chart.write_script(file, true, false);
  }
  EXPECT_EQ(ombrix::test::read_file(path), "ombrix.boolplot(id=0x1f, obj=a)\n\n");
}

TEST(CrossScript, WritesTheSources) {
  ombrix::test::ScriptHost names;
  ch::Chart2DCross chart(0x2a);
  chart.add_series(names.held(series_of("a", {0, 1}, {0, 1}), "a"));
  chart.add_series(names.held(series_of("b", {0, 1}, {0, 1}), "b"));
  // The script lists all three sources, the unpaired c included, rather than the derived pair.
  chart.add_series(names.held(series_of("c", {0, 1}, {0, 1}), "c"));
  const auto path = ombrix::test::scratch_dir("chart2d") / "cross.py";
  {
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    chart.write_script(file, false, false);
  }
  EXPECT_EQ(ombrix::test::read_file(path),
            "ombrix.crossplot(id=0x2a, obj=a)\nombrix.crossplot(id=0x2a, obj=b)\n"
            "ombrix.crossplot(id=0x2a, obj=c)\n");
}

}  // namespace

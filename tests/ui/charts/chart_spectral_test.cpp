/*
 * Tests the FFT, histogram, heat map, spectrogram and linked Bode magnitude/phase charts by
 * feeding them sampled sources and checking what they derive or draw. Most tests follow one order:
 * add_series registers a source, set_view_x picks the visible samples and builds the derived
 * series, scalers and cell matrices, and then the test reads those fields or the calls a
 * RecordingPainter logged from draw_series or draw. Recorded calls are told apart by operation
 * name, by a fill alpha of 0.7 for bars and by black fills for pie labels. Further tests check the
 * script lines written for each kind, pointer identity to show whether data was recomputed, and
 * the global memory counter.
 */
#include "ui/charts/chart_spectral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/dsp_bode.h"
#include "base/services/dsp_spectrogram.h"
#include "base/services/mem.h"
#include "base/services/sys.h"
#include "tests/support/recording_painter.h"
#include "tests/support/script_host.h"
#include "tests/support/temp_home.h"
#include "ui/shell/theme.h"

namespace {

namespace ch = selkar::tb4::ch;
using ombrix::test::RecordingPainter;

// Builds a shared series from two vectors, filling each axis from its own vector's size and data
// pointer.
std::shared_ptr<ch::dco_t> series_of(const std::string &name, const std::vector<double> &x,
                                     const std::vector<double> &y) {
  auto s = std::make_shared<ch::dco_t>();
  s->name = name;
  s->x.assign(x.size(), x.data());
  s->y.assign(y.size(), y.data());
  return s;
}

// Copies a shared vector into a std::vector so EXPECT_EQ can compare whole contents and print them
// on failure.
std::vector<double> values(const trenka::shared_vector<double> &v) { return {v.begin(), v.end()}; }

// n samples at `rate` Hz of a sine of `hz` (plus `offset`).
std::shared_ptr<ch::dco_t> sine(const std::string &name, std::size_t n, double rate, double hz, double offset = 0) {
  // Sample i sits at i / rate seconds, so 256 samples at 100 Hz cover 0 to 2.55 s, the span the
  // recompute cases below rely on.
  std::vector<double> x(n), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<double>(i) / rate;
    y[i] = offset + std::sin(2 * std::numbers::pi * hz * x[i]);
  }
  return series_of(name, x, y);
}

// ---- construction
// ----------------------------------------------------------------

struct KindCase {
  // The case name also names the instantiated test; make builds a fresh chart of the kind under
  // test.
  const char *name;
  std::function<std::shared_ptr<ch::Chart>()> make;
  const char *kind;
  // The whole flag word is compared, so a stray bit set or cleared by the constructor fails.
  std::uint64_t flags;
};

// Lets gtest print the case by its name rather than as raw bytes.
std::ostream &operator<<(std::ostream &os, const KindCase &c) { return os << c.name; }

class SpectralKinds : public ::testing::TestWithParam<KindCase> {};

// Checks the state straight after construction, before any series or view.
TEST_P(SpectralKinds, StartWithTheirKindAndFlagWord) {
  const auto chart = GetParam().make();
  EXPECT_EQ(chart->kind, GetParam().kind);
  EXPECT_EQ(chart->flags, GetParam().flags);
}

// Every expected word starts from the same base word, with per-kind bits ORed in or cleared; the
// phase chart has an empty kind string.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpectralKinds,
    ::testing::Values(
        KindCase{"bode", [] { return std::make_shared<ch::Chart2DBodeMag>(1); }, "bode", 0x181e0101f | 0xa00000400},
        KindCase{"phase", [] { return std::make_shared<ch::Chart2DBodePhase>(1); }, "", 0x181e0101f | 0xa00000400},
        KindCase{"fft", [] { return std::make_shared<ch::Chart2DFFT>(1); }, "fft", 0x181e0101f | 0x800036c20},
        KindCase{"heatmap", [] { return std::make_shared<ch::Chart2DHeatMap>(1); }, "heatmap",
                 0x181e0101f | 0x800000000},
        KindCase{"hist", [] { return std::make_shared<ch::Chart2DHistogram>(1); }, "hist",
                 (0x181e0101f | 0x80 | 0x40000 | 0x400000 | 0x1000000 | 0x800000000) & ~0x200000ULL},
        KindCase{"spectro", [] { return std::make_shared<ch::Chart2DSpectro>(1); }, "spectrogram",
                 (0x181e0101f & ~0x18ULL) | 0xc00020100}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- spectrum
// ------------------------------------------------------------------------

TEST(FFTChart, ASineGivesItsPeakInItsBin) {
  // A spectrum's x axis is in frequency, so the label is set by the constructor.
  ch::Chart2DFFT chart(1);
  EXPECT_EQ(chart.xlabel, "Hz");
  // 100 Hz sampling, 256 samples: bins 100/256 Hz apart, 12.5 Hz is bin 32.
  chart.add_series(sine("s", 256, 100, 12.5));
  chart.add_series(sine("t", 256, 100, 25));
  // Each source gives one derived series named after it with " (FFT)" appended.
  ASSERT_EQ(chart.series.size(), 2u);
  EXPECT_EQ(chart.series[0]->name, "s (FFT)");
  chart.set_view_x(0, 10);
  for (std::size_t k = 0; k < 2; ++k) {
    const auto &s = *chart.series[k];
    // 256 real samples give 128 bins. Bin k lies at k * 100 / 256 Hz, so 12.5 Hz is bin 32 and 25
    // Hz is bin 64.
    ASSERT_EQ(s.x.size(), 128u);
    EXPECT_EQ(s.end, 128u);
    const auto y = values(s.y);
    const auto peak = std::max_element(y.begin(), y.end()) - y.begin();
    EXPECT_EQ(peak, k == 0 ? 32 : 64);
    EXPECT_NEAR(s.x[static_cast<std::size_t>(peak)], k == 0 ? 12.5 : 25.0, 1e-9);
  }
  // Once set, the x view runs over the spectrum's frequencies, not the requested (0, 10) seconds:
  // from 0 Hz to bin 127, about 49.6 Hz.
  EXPECT_EQ(chart.scaler_x->view_min, 0.0);
  EXPECT_NEAR(chart.scaler_x->view_max, 127 * 100.0 / 256, 1e-9);
  // Removing series 0 removes source 0; the other keeps its pairing.
  chart.remove_series_at(0);
  // Source and series are removed together by index, so the remaining series still peaks at bin 64
  // once the view is set again.
  ASSERT_EQ(chart.sources.size(), 1u);
  EXPECT_EQ(chart.sources[0]->name, "t");
  chart.set_view_x(0, 10);
  const auto y = values(chart.series[0]->y);
  EXPECT_EQ(std::max_element(y.begin(), y.end()) - y.begin(), 64);
}

struct RecomputeCase {
  const char *name;
  double a, b;     // the second view, after (0, 10) over samples at 0 .. 2.55 s
  // Whether the spectrum's x buffer is expected to be a new allocation after the second view.
  bool recomputed;
};

std::ostream &operator<<(std::ostream &os, const RecomputeCase &c) { return os << c.name; }

class FFTRecompute : public ::testing::TestWithParam<RecomputeCase> {};

// The shared time axis sets every chart's view whenever any chart is added:
// a view that leaves a source's visible samples as they were keeps its
// transform (the same spectrum buffer), one that moves them computes anew.
TEST_P(FFTRecompute, OnlyWhenTheVisibleSamplesChange) {
  const auto &c = GetParam();
  ch::Chart2DFFT chart(1);
  chart.add_series(sine("s", 256, 100, 12.5));
  chart.set_view_x(0, 10);
  // Pointer identity of the spectrum buffer shows whether the transform was run again.
  const double *before = chart.series[0]->x.data();
  // With samples at 0 to 2.55 s, (-50, 100) still holds all 256 of them and keeps the buffer; (0,
  // 1) keeps only the first 101 and so recomputes.
  chart.set_view_x(c.a, c.b);
  EXPECT_EQ(chart.series[0]->x.data() != before, c.recomputed);
  // A series added later is transformed; the first one keeps its spectrum
  // unless the view moved its samples.
  const double *first = chart.series[0]->x.data();
  chart.add_series(sine("t", 256, 100, 25));
  chart.set_view_x(c.a, c.b);
  // The same view given twice in a row leaves the first spectrum alone, whether or not it was
  // recomputed the time before.
  EXPECT_EQ(chart.series[0]->x.data(), first);
  EXPECT_GT(chart.series[1]->x.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FFTRecompute,
                         ::testing::Values(RecomputeCase{"same_view", 0, 10, false},
                                           RecomputeCase{"wider_view_same_samples", -50, 100, false},
                                           RecomputeCase{"narrower_view", 0, 1, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Counts the scans of its spectra for the x data range.
class CountingFFT : public ch::Chart2DFFT {
 public:
  using Chart2DFFT::Chart2DFFT;
  // Counts every range scan, then delegates so ranges come out as in the base chart.
  void calc_range_x() override {
    ++scans;
    Chart2DFFT::calc_range_x();
  }
  int scans = 0;
};

struct SettleCase {
  const char *name;
  std::function<void(CountingFFT &)> between;  // after the first view of (0, 10)
  bool scanned;  // the next view of (0, 10) scans the spectra again
};

std::ostream &operator<<(std::ostream &os, const SettleCase &c) { return os << c.name; }

class FFTSettled : public ::testing::TestWithParam<SettleCase> {};

// Each chart added to any page sets every chart's view: a view that moves no
// spectrum, on a chart shown whole, costs no scan of its spectra; otherwise
// the chart shows every spectrum whole with ranges made again.
TEST_P(FFTSettled, ScansOnlyWhatChanged) {
  CountingFFT chart(1);
  chart.add_series(sine("s", 256, 100, 12.5));
  chart.set_view_x(0, 10);
  // The first view over a new source scans once.
  ASSERT_EQ(chart.scans, 1);
  GetParam().between(chart);
  const int before = chart.scans;
  // Three identical views: a settled chart scans none of them, and a changed one scans only on the
  // first.
  for (int i = 0; i < 3; ++i) chart.set_view_x(0, 10);
  EXPECT_EQ(chart.scans - before, GetParam().scanned ? 1 : 0);
  for (const auto &s : chart.series) {
    // After any of the cases every spectrum is shown whole and the x view equals the data range.
    EXPECT_EQ(s->first, 0u);
    EXPECT_EQ(s->end, s->x.size());
  }
  EXPECT_EQ(chart.scaler_x->view_min, chart.scaler_x->data_min);
  EXPECT_EQ(chart.scaler_x->view_max, chart.scaler_x->data_max);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FFTSettled,
    ::testing::Values(SettleCase{"nothing", [](CountingFFT &) {}, false},
                      SettleCase{"value_zoom", [](CountingFFT &c) { c.zoom_x(10, 20); }, true},
                      SettleCase{"added", [](CountingFFT &c) { c.add_series(sine("t", 256, 100, 25)); }, true},
                      SettleCase{"removed",
                                 [](CountingFFT &c) {
                                   // The second source is viewed first so that only the removal is
                                   // pending when the counted views run.
                                   c.add_series(sine("t", 256, 100, 25));
                                   c.set_view_x(0, 10);
                                   c.remove_series_at(0);
                                 },
                                 true}),
    [](const auto &info) { return std::string(info.param.name); });

// The window (0.5, 1.5) holds only the sample at x = 1, so the transform and drawing see one
// sample; reaching the end is the test.
TEST(FFTChart, AWindowOfOneSampleDoesNotFail) {
  ch::Chart2DFFT chart(1);
  chart.add_series(series_of("s", {0, 1, 2}, {1, 2, 3}));
  chart.set_view_x(0.5, 1.5);
  RecordingPainter painter(100, 100);
  chart.draw_series(painter);
  SUCCEED();
}

// ---- histogram
// -------------------------------------------------------------------------

struct BinsCase {
  // Passed as given to set_bins, including negative values.
  std::int64_t asked;
  // The bin count expected afterwards.
  std::uint64_t bins;
};

class HistogramBins : public ::testing::TestWithParam<BinsCase> {};

TEST_P(HistogramBins, StayBetweenThreeAndAHundred) {
  ch::Chart2DHistogram chart(1);
  chart.set_bins(GetParam().asked);
  EXPECT_EQ(chart.bins, GetParam().bins);
}

// Requests below 3, including 1, 2 and -5, become 3; requests above 100 become 100; values in
// between are kept as asked.
INSTANTIATE_TEST_SUITE_P(Cases, HistogramBins,
                         ::testing::Values(BinsCase{1, 3}, BinsCase{2, 3}, BinsCase{-5, 3}, BinsCase{3, 3},
                                           BinsCase{57, 57}, BinsCase{100, 100}, BinsCase{101, 100},
                                           BinsCase{500, 100}));

// Bin bounds come from the first series and its options[0] of 3.
TEST(HistogramChart, KnownCountsAndSharedEdges) {
  ch::Chart2DHistogram chart(1);
  // y spans 0 to 3 and three bins of width 1 take 0 and 0.5, then 1.4 and 1.6, then 2.2, 2.9 and
  // 3, giving counts 2, 2 and 3.
  auto first = series_of("a", {0, 1, 2, 3, 4, 5, 6}, {0, 0.5, 1.4, 1.6, 2.2, 2.9, 3});
  // options[0] on the source sets the bin count when the series is added.
  first->options[0] = 3;
  chart.add_series(first);
  EXPECT_EQ(chart.bins, 3u);
  // Counted against the first series' edges: 0.2 goes in bin 0, 2.5 and 2.6 in bin 2, and 9,
  // beyond the top, in the last bin, giving counts 1, 0 and 3.
  chart.add_series(series_of("b", {0, 1, 2, 3}, {0.2, 2.5, 2.6, 9}));
  ASSERT_EQ(chart.series.size(), 2u);
  EXPECT_EQ(chart.series[0]->name, "a (Histogram)");
  chart.set_view_x(0, 6);
  // x holds each bin's lower edge.
  EXPECT_EQ(values(chart.series[0]->x), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(values(chart.series[0]->y), (std::vector<double>{2, 2, 3}));
  // The second series takes the first one's bins; the last bin takes what lies
  // above.
  EXPECT_EQ(values(chart.series[1]->x), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(values(chart.series[1]->y), (std::vector<double>{1, 0, 3}));
  // totals hold the sample count of each series, seven for the first; ranges and shares hold one
  // entry per bin.
  EXPECT_EQ(chart.totals[0], 7.0);
  EXPECT_EQ(chart.ranges[0].size(), 3u);
  EXPECT_EQ(chart.shares[1].size(), 3u);
  // One bin width beyond the data on both sides; counts from 0.
  EXPECT_DOUBLE_EQ(chart.scaler_x->view_min, -2.0 / 3);
  EXPECT_DOUBLE_EQ(chart.scaler_x->view_max, 2 + 2.0 / 3);
  // The count axis starts at zero, not at the smallest count.
  EXPECT_EQ(chart.scaler_left->data_min, 0.0);
  // Removing a series also drops its source and its per-series statistics, so means and ranges
  // shrink in step.
  chart.remove_series_at(0);
  EXPECT_EQ(chart.sources[0]->name, "b");
  EXPECT_EQ(chart.means.size(), 1u);
  EXPECT_EQ(chart.ranges.size(), 1u);
}

// Four equal samples give a value range of zero width.
TEST(HistogramChart, ConstantDataIsWidenedAndDraws) {
  ch::Chart2DHistogram chart(1);
  chart.add_series(series_of("c", {0, 1, 2, 3}, {5, 5, 5, 5}));
  chart.set_view_x(0, 3);
  // The scaler must still come out valid and of non-zero width.
  EXPECT_TRUE(chart.scaler_x->valid());
  EXPECT_LT(chart.scaler_x->view_min, chart.scaler_x->view_max);
  RecordingPainter painter(200, 100);
  chart.draw_series(painter);
  // Bars are the fills of alpha 0.7; each must be at least 50 px wide on the 200 px area.
  for (const auto &bar : painter.of("fill_rectangle")) {
    // Bins of no width: the bar takes half the widened view, not a pixel.
    if (bar.colour.a == 0.7f) EXPECT_GE(bar.args[2], 50.0) << painter.log();
  }
  // As a pie too (a pie of no samples is skipped).
  chart.flags = (chart.flags | ch::flag_pie) & ~ch::flag_bars;
  RecordingPainter pies(200, 100);
  chart.draw_series(pies);
  // Slice end angles must stay finite even with a degenerate range.
  for (const auto &slice : pies.of("fill_pie")) EXPECT_TRUE(std::isfinite(slice.args[4]));
  // No sample lies between -20 and -10, so no pie is drawn at all.
  chart.set_view_x(-20, -10);  // an empty window
  RecordingPainter none(200, 100);
  chart.draw_series(none);
  EXPECT_EQ(none.count("fill_pie"), 0u);
}

// Eight samples in four bins, over their whole window.
void eight_samples_in_four_bins(ch::Chart2DHistogram &chart) {
  // y spans 0 to 3.5, so four bins are 0.875 wide and count 1, 2, 3 and 2 samples.
  chart.add_series(series_of("a", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 1, 2, 2, 2, 3, 3.5}));
  chart.set_bins(4);
  chart.set_view_x(0, 7);
}

TEST(HistogramChart, BarsSitOnTheirLowerEdgeWithLabelsOnTwoRows) {
  ch::Chart2DHistogram chart(1);
  eight_samples_in_four_bins(chart);
  // A y view from 0 (bars down to the bottom edge); the painter used below has
  // the same view.
  chart.scaler_left->set_view_range(0, 3);
  RecordingPainter painter(400, 200);
  chart.draw_series(painter);
  std::vector<ombrix::test::painter_call_t> bars;
  for (const auto &r : painter.of("fill_rectangle"))
    if (r.colour.a == 0.7f) bars.push_back(r);
  ASSERT_EQ(bars.size(), 4u) << painter.log();
  const auto &s = *chart.series[0];
  for (std::size_t j = 0; j < 4; ++j) {
    // Each bar is centred on the screen position of its bin's x value.
    const double centre = chart.scaler_x->to_screen(s.x[j]);
    EXPECT_NEAR(bars[j].args[0] + bars[j].args[2] / 2, centre, 1.0);
    // Bar bottoms sit on row 200, the bottom edge, because the y view starts at 0.
    EXPECT_NEAR(bars[j].args[1] + bars[j].args[3], 200, 1.0);
  }
  // Every label comes after every bar: no bar covers a label.
  std::size_t last_bar = 0, first_label = painter.calls.size();
  for (std::size_t i = 0; i < painter.calls.size(); ++i) {
    const auto &c = painter.calls[i];
    if (c.op == "fill_rectangle" && c.colour.a == 0.7f) last_bar = i;
    if (c.op == "text" && first_label == painter.calls.size()) first_label = i;
  }
  EXPECT_LT(last_bar, first_label) << painter.log();
  // Range labels: even bins on the upper row, odd on the lower; "AVG" and
  // "STDEV" at rows 35 and 50.
  std::vector<double> label_tops;
  for (const auto &t : painter.of("text")) {
    for (std::size_t j = 0; j < 4; ++j)
      if (t.text == chart.ranges[0][j]) label_tops.push_back(t.args[1]);
    if (t.text == "AVG") EXPECT_EQ(t.args[1], 35.0);
    if (t.text == "STDEV") EXPECT_EQ(t.args[1], 50.0);
  }
  ASSERT_EQ(label_tops.size(), 4u) << painter.log();
  // small font 8, line height 10: rows at (int)(200 - 8.8) - 11 and (int)(200 -
  // 0.8) - 11, text half a pixel down.
  EXPECT_EQ(label_tops[0], 180.5);
  EXPECT_EQ(label_tops[1], 188.5);
  EXPECT_EQ(label_tops[2], 180.5);
}

// AVG and STDEV of samples whose mean or spread is not a number print "nan",
// whatever the sign bit of the NaN the sums left.
struct HistogramNanCase {
  // Names the case in gtest's output.
  const char *name;
  // Samples placed at x = 0, 1, 2 and so on.
  std::vector<double> y;
  // The exact AVG and STDEV texts expected.
  std::vector<std::string> want;  // AVG's text, then STDEV's
};

// Prints only the name, since the vectors do not help in a failure message.
void PrintTo(const HistogramNanCase &c, std::ostream *os) { *os << c.name; }

class HistogramNan : public ::testing::TestWithParam<HistogramNanCase> {};

TEST_P(HistogramNan, StatisticsPrintNanWithoutASign) {
  const auto &c = GetParam();
  ch::Chart2DHistogram chart(1);
  std::vector<double> x;
  for (std::size_t i = 0; i < c.y.size(); ++i) x.push_back(static_cast<double>(i));
  chart.add_series(series_of("a", x, c.y));
  // Four bins are set after the source is added.
  chart.set_bins(4);
  // The view spans every sample, so all of them enter the sums.
  chart.set_view_x(0, static_cast<double>(c.y.size() - 1));
  RecordingPainter painter(400, 200);
  chart.draw_series(painter);
  std::vector<std::string> got;
  for (const auto &t : painter.of("text"))
    if (std::find(c.want.begin(), c.want.end(), t.text) != c.want.end() || t.text.find("nan") != std::string::npos)
      got.push_back(t.text);
  EXPECT_EQ(got, c.want) << painter.log();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramNan,
    ::testing::Values(HistogramNanCase{"both_infinities", {1, INFINITY, 2, -INFINITY}, {"nan", "nan"}},
                      HistogramNanCase{"one_infinity", {1, 2, INFINITY, 3}, {"inf", "nan"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The y view as the axis pass scales it, reaching below 0 (or cut above 0):
// each bar stands on the zero row, its height the count.
struct BarBaseCase {
  // Names the instantiated test.
  const char *name;
  // The y view set on the left scaler before drawing.
  double view_min, view_max;
  double base;  // the zero row on a 200-pixel area
};

std::ostream &operator<<(std::ostream &os, const BarBaseCase &c) { return os << c.name; }

class HistogramBarBase : public ::testing::TestWithParam<BarBaseCase> {};

// The expected top of each bar is recomputed from the same view.
TEST_P(HistogramBarBase, BarsStandOnTheZeroRow) {
  const auto &c = GetParam();
  ch::Chart2DHistogram chart(1);
  eight_samples_in_four_bins(chart);
  chart.scaler_left->set_view_range(c.view_min, c.view_max);
  RecordingPainter painter(400, 200);
  chart.draw_series(painter);
  const auto &s = *chart.series[0];
  std::size_t j = 0;
  for (const auto &r : painter.of("fill_rectangle")) {
    if (r.colour.a != 0.7f) continue;
    ASSERT_LT(j, s.y.size());
    EXPECT_NEAR(r.args[1] + r.args[3], c.base, 1.0) << j;
    // The count's row on a linear map of the y view onto 200 px; draw_series is expected to round
    // it up with ceil. Example: with view (-1, 4) a count of 3 sits at 200 - 4 * 40 = 40.
    const double top = std::clamp(200 - (s.y[j] - c.view_min) * 200 / (c.view_max - c.view_min), -1e9, 1e9);
    EXPECT_NEAR(r.args[1], std::ceil(top), 1e-9) << j;
    ++j;
  }
  // All four bins must have drawn a bar.
  EXPECT_EQ(j, 4u);
}

// With (-1, 4) the zero row is 200 - 1 * 200 / 5 = 160. With (1, 5) zero lies below the view, so
// bars bottom out at the area's edge, 200.
INSTANTIATE_TEST_SUITE_P(Cases, HistogramBarBase,
                         ::testing::Values(BarBaseCase{"from_zero", 0, 4, 200},
                                           BarBaseCase{"one_step_below", -1, 4, 160},
                                           BarBaseCase{"zero_below_the_view", 1, 5, 200}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every bin well above zero: the axis pass keeps 0 in the view, so bar
// heights stay in the ratio of their counts.
TEST(HistogramChart, BarsOfLargeCountsKeepTheirRatios) {
  // 300 zeros, 250 ones, 250 twos and 200 threes over four bins give counts 300, 250, 250 and 200.
  ch::Chart2DHistogram chart(1);
  std::vector<double> t, v;
  for (int i = 0; i < 1000; ++i) {
    t.push_back(i);
    v.push_back(i < 300 ? 0.0 : i < 550 ? 1.0 : i < 800 ? 2.0 : 3.0);
  }
  chart.add_series(series_of("a", t, v));
  chart.set_bins(4);
  chart.set_view_x(0, 999);
  RecordingPainter painter(400, 300);
  // A full draw, so the axis pass sets the y view itself rather than the test.
  chart.draw(painter);
  EXPECT_LE(chart.scaler_left->view_min, 0.0);
  const auto &s = *chart.series[0];
  ASSERT_EQ(s.y.size(), 4u);
  std::vector<double> heights;
  for (const auto &r : painter.of("fill_rectangle"))
    if (r.colour.a == 0.7f) heights.push_back(r.args[3]);
  ASSERT_EQ(heights.size(), 4u) << painter.log();
  // Each height over the first one's, e.g. 250 / 300, must match the ratio of counts within 2 %.
  for (std::size_t j = 1; j < 4; ++j) EXPECT_NEAR(heights[j] / heights[0], s.y[j] / s.y[0], 0.02) << j;
}

// AVG and STDEV in the general number form: six significant digits.
TEST(HistogramChart, StatisticsInTheGeneralNumberForm) {
  // y = 0, 1, 0 has mean 1/3 and spread sqrt(2/9) ≈ 0.471405; the divisor is the sample count,
  // since dividing by n - 1 would print 0.57735.
  ch::Chart2DHistogram chart(1);
  chart.add_series(series_of("a", {0, 1, 2}, {0, 1, 0}));
  chart.set_view_x(0, 2);
  RecordingPainter painter(400, 200);
  chart.draw_series(painter);
  std::vector<std::string> texts;
  for (const auto &t : painter.of("text"))
    if (t.args[1] == 35.0 || t.args[1] == 50.0) texts.push_back(t.text);
  // The two captions come first, then the two values printed in %g style.
  EXPECT_EQ(texts, (std::vector<std::string>{"AVG", "STDEV", "0.333333", "0.471405"})) << painter.log();
}

// Bin labels of one row never meet: on a narrow area the ones that would are
// left out, on a wide one every bin keeps its label.
struct BinLabelCase {
  const char *name;
  // Width of the recording area; the height stays at 200.
  double width;
  // Whether every one of the 12 bins should keep its label.
  bool all;
};

std::ostream &operator<<(std::ostream &os, const BinLabelCase &c) { return os << c.name; }

class HistogramBinLabels : public ::testing::TestWithParam<BinLabelCase> {};

TEST_P(HistogramBinLabels, NeverMeetInTheirRow) {
  const auto &c = GetParam();
  ch::Chart2DHistogram chart(1);
  std::vector<double> x, y;
  for (int i = 0; i < 200; ++i) {
    x.push_back(i);
    // Values of roughly ±1000 give range labels long enough to collide on a narrow area.
    y.push_back(std::sin(i * 0.37) * 1000.5);
  }
  chart.add_series(series_of("a", x, y));
  chart.set_bins(12);
  chart.set_view_x(0, 199);
  RecordingPainter painter(c.width, 200);
  chart.draw_series(painter);
  // The label boxes: outlined rectangles in the faint colour, one per label.
  std::vector<std::vector<double>> boxes;
  // Every outlined rectangle is taken as a label box.
  for (const auto &r : painter.of("rectangle")) boxes.push_back(r.args);
  if (c.all) {
    EXPECT_EQ(boxes.size(), 12u) << painter.log();
  } else {
    EXPECT_LT(boxes.size(), 12u) << painter.log();
    EXPECT_GE(boxes.size(), 2u) << painter.log();
  }
  for (std::size_t a = 0; a < boxes.size(); ++a)
    for (std::size_t b = a + 1; b < boxes.size(); ++b) {
      // Boxes with different tops belong to different rows and may overlap horizontally.
      if (boxes[a][1] != boxes[b][1]) continue;  // the other row
      // The gap must be strict, so boxes whose edges touch count as meeting.
      const bool apart = boxes[a][0] + boxes[a][2] < boxes[b][0] || boxes[b][0] + boxes[b][2] < boxes[a][0];
      EXPECT_TRUE(apart) << a << " " << b << "\n" << painter.log();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HistogramBinLabels,
                         ::testing::Values(BinLabelCase{"narrow", 300, false}, BinLabelCase{"wide", 3000, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Pies: an empty bin draws no slice and no label; a label stays within the
// area; the light slices of a saturated colour keep apart.
TEST(HistogramPie, EmptyBinsHaveNoLabelAndLabelsStayInside) {
  ch::Chart2DHistogram chart(1);
  // Five zeros and one 10; with style 4 the chart draws pies.
  auto s = series_of("a", {0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 10});
  s->style = 4;
  chart.add_series(s);
  // Five bins of width 2 over 0 to 10 leave only the first and the last bin filled.
  chart.set_bins(5);
  chart.set_view_x(0, 5);
  RecordingPainter painter(120, 100);
  chart.draw_series(painter);
  // Two bins hold samples: two slices, two label boxes (black fills).
  EXPECT_EQ(painter.count("fill_pie"), 2u) << painter.log();
  std::size_t labels = 0;
  for (const auto &r : painter.of("fill_rectangle")) {
    // Pie label boxes are the black fills; every other fill is skipped.
    if (r.colour.r != 0 || r.colour.g != 0 || r.colour.b != 0) continue;
    ++labels;
    EXPECT_GE(r.args[0], 0.0) << painter.log();
    EXPECT_LE(r.args[0] + r.args[2], 120.0) << painter.log();
    EXPECT_GE(r.args[1], 0.0) << painter.log();
    EXPECT_LE(r.args[1] + r.args[3], 100.0) << painter.log();
  }
  EXPECT_EQ(labels, 2u);
}

TEST(HistogramPie, LightSlicesOfASaturatedColourDiffer) {
  ch::Chart2DHistogram chart(1);
  // Six distinct values in six bins give six equal slices.
  auto s = series_of("a", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5});
  s->style = 4;
  chart.add_series(s);
  // Set after add_series, on the derived series, so the slice shades start from this saturated
  // red.
  chart.series[0]->color.light = {0.7f, 0.0f, 0.0f, 1.0f};
  chart.set_bins(6);
  chart.set_view_x(0, 5);
  RecordingPainter painter(200, 200, 1);
  chart.draw_series(painter);
  const auto slices = painter.of("fill_pie");
  ASSERT_EQ(slices.size(), 6u) << painter.log();
  // Adjacent slices must differ by more than 0.1 summed over the three channels.
  for (std::size_t j = 1; j < slices.size(); ++j) {
    const auto &a = slices[j - 1].colour, &b = slices[j].colour;
    EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 0.1f) << j;
    // Each slice is darker than the one before it.
    EXPECT_LT(b.r + b.g + b.b, a.r + a.g + a.b) << j;
  }
}

struct PieCase {
  const char *name;
  std::size_t count;
  double width, height;
  // One entry per pie, in drawing order.
  std::vector<std::vector<double>> centres_radius;  // x, y, r per series
};

std::ostream &operator<<(std::ostream &os, const PieCase &c) { return os << c.name; }

class PieLayout : public ::testing::TestWithParam<PieCase> {};

TEST_P(PieLayout, GridOfTwoColumns) {
  const auto &c = GetParam();
  ch::Chart2DHistogram chart(1);
  for (std::size_t k = 0; k < c.count; ++k) {
    auto s = series_of("s" + std::to_string(k), {0, 1, 2, 3}, {0, 1, 2, 3});
    // Style 4 on a series puts the chart in pie mode, which the flag checks right below confirm.
    s->style = 4;
    chart.add_series(s);
  }
  EXPECT_NE(chart.flags & ch::flag_pie, 0u);
  EXPECT_EQ(chart.flags & ch::flag_bars, 0u);
  chart.set_view_x(0, 3);
  RecordingPainter painter(c.width, c.height);
  chart.draw_series(painter);
  std::vector<std::vector<double>> seen;
  double last_end = -1;
  for (const auto &p : painter.of("fill_pie")) {
    // A slice starting at angle 0 opens a new pie, so each pie's centre and radius is recorded
    // once.
    if (p.args[3] == 0.0) seen.push_back({p.args[0], p.args[1], p.args[2]});
    // The last slice drawn must end at 2π, closing its circle.
    last_end = p.args[4];
  }
  EXPECT_EQ(seen, c.centres_radius) << painter.log();
  EXPECT_NEAR(last_end, 2 * std::numbers::pi, 1e-9);
}

// One pie on 200 by 100 sits in the middle with radius 45; three pies on 200 by 200 fill two
// columns of 100 px cells, centred at 50 and 150.
INSTANTIATE_TEST_SUITE_P(Cases, PieLayout,
                         ::testing::Values(PieCase{"one", 1, 200, 100, {{100, 50, 45}}},
                                           PieCase{"three", 3, 200, 200, {{50, 50, 45}, {150, 50, 45}, {50, 150, 45}}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HistogramScript, OneHistLinePerSourceThroughTheStub) {
  ombrix::test::ScriptHost names;
  // The chart id is written in hex as id=0x2b.
  ch::Chart2DHistogram chart(0x2b);
  // held registers the series with the script host under the name that appears as obj=.
  auto labelled = names.held(series_of("a", {0, 1}, {0, 1}), "a");
  // The apostrophe is written escaped as name='it\'s'; the second series has no label and so no
  // name argument.
  labelled->label = "it's";
  chart.add_series(labelled);
  chart.add_series(names.held(series_of("b", {0, 1}, {0, 1}), "b"));
  chart.set_bins(12);
  const auto dir = ombrix::test::scratch_dir("chart_spectral");
  const auto path = dir / "hist.py";
  {
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    chart.write_script(file, true, false);
  }
  EXPECT_EQ(ombrix::test::read_file(path),
            "ombrix.hist(id=0x2b, obj=a, name='it\\'s', nbins=12, type='bar')\n"
            "ombrix.hist(id=0x2b, obj=b, nbins=12, type='bar')\n");
  // check.py parses the script, runs it against the recording stub and compares the recorded
  // calls, exiting with 3 on a mismatch.
  std::ofstream(dir / "check.py") << "import ast, sys, runpy\n"
                                     "import ombrix\n"
                                     "ast.parse(open(sys.argv[1], encoding='utf-8').read())\n"
                                     "runpy.run_path(sys.argv[1],\n"
                                     "               init_globals={'ombrix': ombrix, 'a': 'A', 'b': 'B'})\n"
                                     "ok = [(f, kw['obj'], kw.get('name'), kw['nbins'], kw['type']) for f, kw in "
                                     "ombrix.calls] == "
                                     "[('hist', 'A', \"it's\", 12, 'bar'), ('hist', 'B', None, 12, 'bar')]\n"
                                     "sys.exit(0 if ok else 3)\n";
  const std::string stub = (ombrix::test::source_dir() / "tests/support/ombrix_recording").string();
  // The stub directory goes on PYTHONPATH so "import ombrix" loads it; std::system returns 0 only
  // if the script ran and the calls matched.
  const std::string command = "PYTHONPATH='" + stub + "' " + std::string(OMBRIX_PYTHON) + " '" +
                              (dir / "check.py").string() + "' '" + path.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// The spectrogram's line carries the FFT length and overlap it shows.
TEST(SpectralScript, TheSpectrogramWritesItsFftLengthAndOverlap) {
  ombrix::test::ScriptHost names;
  ch::Chart2DSpectro chart(0x2e);
  auto s = names.held(series_of("a", {0, 1}, {0, 1}), "a");
  // options[0] and limits[0] on the source set the FFT length and overlap when it is added; 128 is
  // already a power of two and is kept.
  s->options[0] = 128;
  s->limits[0] = 0.5;
  chart.add_series(s);
  const auto path = ombrix::test::scratch_dir("chart_spectral") / "spectro.py";
  {
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    chart.write_script(file, false, false);
  }
  EXPECT_EQ(chart.nfft, 128u);
  EXPECT_EQ(ombrix::test::read_file(path), "ombrix.spectrogram(id=0x2e, obj=a, nfft=128, overlap=0.5)\n");
}

TEST(SpectralScript, SharedLinesForTheOtherKindsAndNoneForThePhase) {
  ombrix::test::ScriptHost names;
  ch::Chart2DFFT fft(0x2c);
  fft.add_series(names.held(series_of("a", {0, 1}, {0, 1}), "a"));
  ch::Chart2DBodePhase phase(0x2d);
  // A phase chart with no twin drops what is added to it, so it writes no line and the file holds
  // only the FFT line.
  phase.add_series(names.held(series_of("a", {0, 1}, {0, 1}), "a"));  // no twin: dropped
  const auto path = ombrix::test::scratch_dir("chart_spectral") / "shared.py";
  {
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    fft.write_script(file, false, false);
    phase.write_script(file, true, false);
  }
  EXPECT_EQ(ombrix::test::read_file(path), "ombrix.fft(id=0x2c, obj=a)\n");
}

// ---- cells
// ---------------------------------------------------------------------------------

TEST(DrawCells, FillTheAreaInRampColours) {
  // Two rows of three cells on 300 by 200 give 100 px squares. Row 0 is drawn at y = 100 and row 1
  // at 0, so the first row sits at the bottom.
  const ch::cell_matrix_t cells{{0, 1, 2}, {3, 4, 0}};
  RecordingPainter painter(300, 200);
  ch::draw_cells(painter, cells, 4);
  const auto rects = painter.of("fill_rectangle");
  ASSERT_EQ(rects.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t row = i / 3, col = i % 3;
    EXPECT_EQ(rects[i].args, (std::vector<double>{100.0 * col, row == 0 ? 100.0 : 0.0, 100, 100}));
    // Each colour comes from the ramp at value over largest; cell 3, for example, takes
    // ramp(0.75).
    const ImVec4 want = selkar::theme::ramp(static_cast<float>(cells[row][col] / 4), 0);
    EXPECT_EQ(rects[i].colour.r, want.x);
    EXPECT_EQ(rects[i].colour.a, want.w);
  }
}

TEST(DrawCells, CellsThinnerThanAPixelMergeTakingTheLargest) {
  // 1000 columns on 100 px put ten cells in each pixel column, so each row draws 100 blocks and
  // the three rows draw 300.
  ch::cell_matrix_t cells(3, std::vector<double>(1000, 1.0));
  cells[1][995] = 8;
  RecordingPainter painter(100, 50);
  ch::draw_cells(painter, cells, 8);
  const auto rects = painter.of("fill_rectangle");
  ASSERT_EQ(rects.size(), 300u);
  // Block 99 of row 1 holds cells 990..999.
  EXPECT_EQ(rects[100 + 99].colour.r, selkar::theme::ramp(1.0f, 0).x);
  EXPECT_EQ(rects[100 + 98].colour.r, selkar::theme::ramp(0.125f, 0).x);
  RecordingPainter nothing(100, 50);
  // An empty matrix, or a largest value of 0, draws nothing.
  ch::draw_cells(nothing, {}, 1);
  ch::draw_cells(nothing, cells, 0);
  EXPECT_EQ(nothing.count("fill_rectangle"), 0u);
}

TEST(DrawCells, TheBlocksFollowANewMatrix) {
  ch::Chart2DSpectro chart(1);
  // 20 Hz for the first two seconds, 300 Hz after.
  std::vector<double> x(4096), y(4096);
  // 4096 samples at 1 kHz span 0 to 4.095 s, so windows (0, 1) and (2, 3) see different tones.
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<double>(i) / 1000;
    y[i] = std::sin(2 * std::numbers::pi * (x[i] < 2 ? 20 : 300) * x[i]);
  }
  chart.add_series(series_of("s", x, y));
  chart.set_view_x(0, 1);
  RecordingPainter first(50, 20);
  chart.draw_series(first);
  // The first draw fills one rectangle per block of the grid.
  EXPECT_EQ(chart.blocks.rows * chart.blocks.cols, first.count("fill_rectangle"));
  // Another window, same block grid: the colours are those of the new matrix.
  chart.set_view_x(2, 3);
  RecordingPainter cached(50, 20), fresh(50, 20);
  chart.draw_series(cached);
  // Drawing the chart's current matrix directly gives the reference the chart's own draw must
  // match call for call.
  ch::draw_cells(fresh, chart.cells, chart.largest);
  ASSERT_EQ(cached.count("fill_rectangle"), fresh.count("fill_rectangle"));
  EXPECT_EQ(cached.log(), fresh.log());
  EXPECT_NE(cached.log(), first.log());
}

// ---- heat map
// ------------------------------------------------------------------------------

TEST(HeatMapChart, PairsTheTwoSourcesAndDropsAThird) {
  // A heat map needs two sources; a single source gives no series yet.
  ch::Chart2DHeatMap chart(1);
  chart.add_series(series_of("a", {0, 1, 2, 3}, {1, 2, 3, 4}));
  EXPECT_TRUE(chart.series.empty());
  chart.add_series(series_of("b", {0, 1, 2, 3}, {10, 20, 30, 40}));
  // A third source is ignored, leaving two sources and one series.
  chart.add_series(series_of("c", {0, 1}, {0, 1}));
  ASSERT_EQ(chart.series.size(), 1u);
  EXPECT_EQ(chart.sources.size(), 2u);
  // The series is named with the second source first, joined by an arrow.
  EXPECT_EQ(chart.series[0]->name, "b \u2192 a");
  chart.set_view_x(0, 3);
  ASSERT_EQ(chart.cells.size(), ch::Chart2DHeatMap::rows);
  ASSERT_EQ(chart.cells[0].size(), ch::Chart2DHeatMap::columns);
  double total = 0;
  for (const auto &row : chart.cells)
    for (const double v : row) total += v;
  // Four sample pairs give a total count of 4, and since they fall in different cells the largest
  // is 1.
  EXPECT_EQ(total, 4.0);
  EXPECT_EQ(chart.largest, 1.0);
  // The derived series spans the first source's values, 1 to 4, on x and the second's, 10 to 40,
  // on y.
  EXPECT_EQ(values(chart.series[0]->x), (std::vector<double>{1, 4}));
  EXPECT_EQ(values(chart.series[0]->y), (std::vector<double>{10, 40}));
  EXPECT_EQ(chart.scaler_x->view_min, 1.0);
  RecordingPainter painter(500, 300);
  chart.draw_series(painter);
  // The whole fixed grid draws, 1500 rectangles, empty cells included.
  EXPECT_EQ(painter.count("fill_rectangle"), 30u * 50u);
  // Removing the pair clears both sources and the matrix.
  chart.remove_series_at(0);
  EXPECT_TRUE(chart.series.empty());
  EXPECT_TRUE(chart.sources.empty());
  EXPECT_TRUE(chart.cells.empty());
}

// ---- spectrogram
// ----------------------------------------------------------------------------

struct NfftCase {
  // Passed to set_nfft as given.
  std::int64_t asked;
  // The FFT length expected afterwards.
  std::uint32_t nfft;
};

class SpectroNfft : public ::testing::TestWithParam<NfftCase> {};

// A new spectrogram starts at an FFT length of 256.
TEST_P(SpectroNfft, PowersOfTwoFromThePresentLength) {
  ch::Chart2DSpectro chart(1);
  ASSERT_EQ(chart.nfft, 256u);
  chart.set_nfft(GetParam().asked);
  EXPECT_EQ(chart.nfft, GetParam().nfft);
}

// A request above the present length rounds up to a power of two and one below rounds down: 300
// gives 512, 200 gives 128. Results stay between 64 and 1 << 24, so 10, 0 and -3 give 64 and both
// huge requests give 1 << 24.
INSTANTIATE_TEST_SUITE_P(Cases, SpectroNfft,
                         ::testing::Values(NfftCase{300, 512}, NfftCase{200, 128}, NfftCase{10, 64}, NfftCase{0, 64},
                                           NfftCase{256, 256}, NfftCase{-3, 64},
                                           NfftCase{std::int64_t{1} << 40, 1u << 24},
                                           NfftCase{(std::int64_t{1} << 31) + 1, 1u << 24}));

struct OverlapCase {
  // The requested overlap and the one expected afterwards.
  double asked, overlap;
};

class SpectroOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(SpectroOverlap, StaysBetweenZeroAndEightTenths) {
  ch::Chart2DSpectro chart(1);
  chart.set_overlap(GetParam().asked);
  EXPECT_EQ(chart.overlap, GetParam().overlap);
}

// Overlap is clamped to between 0 and 0.8.
INSTANTIATE_TEST_SUITE_P(Cases, SpectroOverlap,
                         ::testing::Values(OverlapCase{0.95, 0.8}, OverlapCase{-1, 0}, OverlapCase{0.5, 0.5},
                                           OverlapCase{0, 0}));

TEST(SpectroChart, MatrixOfTheWindowAndOneSourceOnly) {
  ch::Chart2DSpectro chart(1);
  // 2048 samples at 1 kHz span 0 to 2.047 s.
  auto s = sine("s", 2048, 1000, 125);
  s->options[0] = 100;  // rounds down from 256
  s->limits[0] = 0.5;
  chart.add_series(s);
  // A spectrogram takes one source only, so this second one is dropped.
  chart.add_series(sine("t", 100, 1000, 1));
  ASSERT_EQ(chart.series.size(), 1u);
  EXPECT_EQ(chart.sources.size(), 1u);
  EXPECT_EQ(chart.nfft, 64u);
  // The series name carries the FFT length and the overlap to two decimals.
  EXPECT_EQ(chart.series[0]->name, "s, nFFT=64, Overlap=0.50");
  const auto &src = *chart.sources[0];
  chart.set_view_x(0, 1);
  EXPECT_EQ(chart.scaler_x->view_min, 0.0);
  EXPECT_EQ(chart.scaler_x->view_max, 1.0);
  // Samples 0 to 1000 lie in the view (0, 1), so the reference covers indices 0 up to 1001 with
  // the same length and overlap.
  const auto want = trenka::dsp::spectrogram({src.x.data(), src.y.data(), 0, 1001}, 64, 0.5);
  ASSERT_FALSE(want.grid.empty());
  EXPECT_EQ(chart.cells.size(), want.grid.size());
  EXPECT_EQ(chart.cells[0].size(), want.grid[0].size());
  EXPECT_EQ(chart.largest, want.max);
  // The series spans the whole source in time, up to its last sample, and the reference's
  // frequency range.
  EXPECT_EQ(values(chart.series[0]->x), (std::vector<double>{0, src.x[2047]}));
  EXPECT_EQ(values(chart.series[0]->y), (std::vector<double>{want.fmin, want.fmax}));
  EXPECT_EQ(chart.scaler_left->view_min, want.fmin);
  // At 1 ms apart, 500 samples are counted between 0 and 0.5 s.
  EXPECT_EQ(chart.count_samples(0, 0.5), 500);
  // A new length rebuilds the matrix at once, without another view.
  chart.set_nfft(128);
  EXPECT_EQ(chart.cells.size(), trenka::dsp::spectrogram({src.x.data(), src.y.data(), 0, 1001}, 128, 0.5).grid.size());
  RecordingPainter painter(200, 100);
  chart.draw_series(painter);
  EXPECT_GT(painter.count("fill_rectangle"), 0u);
  chart.remove_series_at(0);
  EXPECT_TRUE(chart.sources.empty());
  EXPECT_TRUE(chart.cells.empty());
}

TEST(SpectroChart, ASourceShorterThanTheLengthDrawsNothing) {
  ch::Chart2DSpectro chart(1);
  // 50 samples are fewer than the default length of 256.
  chart.add_series(sine("s", 50, 100, 5));
  chart.set_view_x(0, 1);
  // Either no matrix is made or every cell is zero.
  EXPECT_TRUE(chart.cells.empty() || chart.largest == 0);
  RecordingPainter painter(200, 100);
  chart.draw_series(painter);
  EXPECT_EQ(painter.count("fill_rectangle"), 0u);
  // Its axes still draw.
  RecordingPainter whole(200, 100);
  chart.draw(whole);
  // The grid's dashed lines show that the axes still draw.
  EXPECT_GT(whole.count("dashed_line"), 0u) << whole.log();
}

// ---- Bode pair
// --------------------------------------------------------------------------------

struct Twins {
  // Links the pair before any series is added.
  Twins() { ch::link_bode_twins(mag, phase); }
  ch::Chart2DBodeMag mag{7};
  ch::Chart2DBodePhase phase{7};
};

TEST(BodeCharts, AnOutputEqualToTheInputIsZeroDecibelsAndNoPhase) {
  Twins t;
  // The phase chart's name is built from the id.
  EXPECT_EQ(t.phase.name, "0x7phase");
  // A series added to the phase chart is passed on to the magnitude chart as a source; one source
  // alone makes no pair.
  t.phase.add_series(sine("in", 512, 100, 3));  // forwarded
  EXPECT_TRUE(t.mag.series.empty());
  t.mag.add_series(sine("in", 512, 100, 3));
  ASSERT_EQ(t.mag.series.size(), 1u);
  ASSERT_EQ(t.phase.series.size(), 1u);
  // The first source is the input and the second the output; both charts name the pair.
  EXPECT_EQ(t.mag.series[0]->name, "in -> in (mag)");
  EXPECT_EQ(t.phase.series[0]->name, "in -> in (phase)");
  // A view set on the phase chart carries over to its twin.
  t.phase.set_view_x(0, 10);
  const auto &m = *t.mag.series[0];
  const auto &p = *t.phase.series[0];
  ASSERT_GT(m.y.size(), 0u);
  // Both charts read one frequency buffer.
  EXPECT_EQ(p.x.data(), m.x.data());  // one shared frequency buffer
  std::size_t finite = 0;
  for (std::uint64_t i = 0; i < m.y.size(); ++i) {
    // Bins that are not finite are skipped; every finite one must show 0 dB and zero phase.
    if (!std::isfinite(m.y[i])) continue;
    ++finite;
    EXPECT_NEAR(m.y[i], 0.0, 1e-9);
    EXPECT_NEAR(p.y[i], 0.0, 1e-9);
  }
  EXPECT_GT(finite, 0u);
  EXPECT_EQ(t.phase.scaler_x->view_min, t.mag.scaler_x->view_min);
  EXPECT_EQ(t.phase.scaler_x->view_max, t.mag.scaler_x->view_max);
}

TEST(BodeCharts, TwinsAddZoomAndRemoveTogether) {
  Twins t;
  // Sources in, out and out2, the last added through the phase chart, give two pairs, both with in
  // as input.
  t.mag.add_series(sine("in", 512, 100, 3));
  t.mag.add_series(sine("out", 512, 100, 3, 1));
  t.phase.add_series(sine("out2", 512, 100, 7));
  ASSERT_EQ(t.phase.series.size(), 2u);
  t.mag.set_view_x(0, 10);
  const auto &m = *t.mag.series[0];
  const double lo = m.x[2], hi = m.x[10];
  // A zoom on the phase chart to bins 2 to 10 carries over to the magnitude chart, so views and
  // visible ranges match.
  t.phase.zoom_x(lo, hi);
  EXPECT_EQ(t.mag.scaler_x->view_min, t.phase.scaler_x->view_min);
  EXPECT_EQ(t.mag.scaler_x->view_max, t.phase.scaler_x->view_max);
  EXPECT_EQ(t.mag.series[0]->first, t.phase.series[0]->first);
  EXPECT_EQ(t.mag.series[1]->end, t.phase.series[1]->end);
  EXPECT_LT(t.mag.series[0]->end - t.mag.series[0]->first, m.x.size());
  RecordingPainter painter(300, 200);
  t.phase.draw_series(painter);
  EXPECT_GT(painter.count("line"), 0u);
  // Removing pair 0 drops its output source "out" and keeps the input, so the remaining pair is
  // renamed to in -> out2.
  t.phase.remove_series_at(0);
  ASSERT_EQ(t.mag.series.size(), 1u);
  ASSERT_EQ(t.phase.series.size(), 1u);
  EXPECT_EQ(t.mag.sources.size(), 2u);
  EXPECT_EQ(t.mag.sources[0]->name, "in");
  EXPECT_EQ(t.mag.sources[1]->name, "out2");
  EXPECT_EQ(t.phase.series[0]->name, "in -> out2 (phase)");
}

TEST(BodeCharts, EitherTwinMayGoFirst) {
  auto mag = std::make_unique<ch::Chart2DBodeMag>(1);
  auto phase = std::make_unique<ch::Chart2DBodePhase>(1);
  ch::link_bode_twins(*mag, *phase);
  // Destroying one twin clears the other's twin pointer.
  mag.reset();
  EXPECT_EQ(phase->twin, nullptr);
  // Without a twin the phase chart drops the series, so no view makes one.
  phase->add_series(sine("in", 64, 100, 3));  // nowhere to go
  phase->set_view_x(0, 1);
  EXPECT_TRUE(phase->series.empty());
  auto other = std::make_unique<ch::Chart2DBodeMag>(2);
  ch::link_bode_twins(*other, *phase);
  // The magnitude chart outlives its twin and must add, view, zoom and remove on its own.
  phase.reset();
  other->add_series(sine("in", 64, 100, 3));
  other->add_series(sine("out", 64, 100, 3));
  other->set_view_x(0, 1);
  other->zoom_x(1, 10);
  other->remove_series_at(0);
  EXPECT_EQ(other->twin, nullptr);
}

// ---- memory accounting
// ----------------------------------------------------------------------

TEST(SpectralMemory, AccountingReturnsAfterRemoveAndDestroy) {
  const auto a = sine("a", 4096, 100, 3);
  const auto b = sine("b", 4096, 100, 5, 1);
  // The baseline is read after a and b are built, so only what the charts allocate is measured.
  const std::uint64_t start = trenka::mem::memory_used.load();
  {
    Twins t;
    t.mag.add_series(a);
    t.mag.add_series(b);
    t.mag.set_view_x(0, 100);
    // Views allocate derived data, so the counter rises.
    EXPECT_GT(trenka::mem::memory_used.load(), start);
    t.mag.remove_series_at(0);
  }
  // Removal and destruction return every byte, bringing the counter back exactly to the baseline.
  EXPECT_EQ(trenka::mem::memory_used.load(), start);
  {
    ch::Chart2DFFT fft(1);
    fft.add_series(a);
    fft.add_series(b);
    fft.set_view_x(0, 100);
    EXPECT_GT(trenka::mem::memory_used.load(), start);
    fft.remove_series_at(1);
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), start);
  {
    ch::Chart2DHistogram hist(1);
    ch::Chart2DHeatMap heat(2);
    ch::Chart2DSpectro spectro(3);
    // Each kind gets both sources and a view; the spectrogram keeps only the first source.
    for (ch::Chart *c : std::initializer_list<ch::Chart *>{&hist, &heat, &spectro}) {
      c->add_series(a);
      c->add_series(b);
      c->set_view_x(0, 100);
    }
    // Only two of the three charts remove before going out of scope, so destruction alone must
    // return the rest.
    hist.remove_series_at(0);
    heat.remove_series_at(0);
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), start);
}

}  // namespace

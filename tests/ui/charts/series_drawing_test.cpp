/*
 * Checks the chart series drawing functions against a RecordingPainter: the point thinning of
 * lines and markers, boolean lanes, scatter, stems and polylines. Each check uses a small area
 * where one unit maps to one pixel, so the expected painter arguments can be read off directly.
 * Large noisy buffers then compare the per-column drawing enabled by a MinMaxSummary with an
 * unthinned reference polyline, through ExtentPainter, which records the rows each pixel column's
 * lines cover. Further cases count summary builds to pin when a kept summary is reused or rebuilt
 * across pans, zooms, resizes and rewritten samples.
 */
#include "ui/charts/series_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/recording_painter.h"
#include "ui/charts/scaler.h"
#include "ui/charts/series_summary.h"

namespace {

namespace ch = selkar::tb4::ch;
using ombrix::test::RecordingPainter;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const selkar::gfx::rgba_t blue{0.1f, 0.2f, 0.9f, 1.0f};
const selkar::gfx::rgba_t red{0.9f, 0.1f, 0.1f, 1.0f};

// Scalers with their transforms for a w x h area; x and the left y map one
// unit to one pixel when the views are [0, w] and [0, h].
struct scalers_t {
  ch::ScalerLinear x{1.0};
  ch::ScalerLinear left{1.0};
  ch::ScalerLinear right{1.0};

  // x runs left to right from offset 0. Both y scalers use k = -1 with offset h, so the value 0
  // lands on the bottom row h and the view maximum on row 0. With 100-unit views on 100 pixels, y
  // = 3 draws at row 97.
  scalers_t(double w, double h, double x_max, double left_max, double right_max) {
    x.set_view_range(0, x_max);
    x.set_transform(w, 1, 0);
    left.set_view_range(0, left_max);
    left.set_transform(h, -1, h);
    right.set_view_range(0, right_max);
    right.set_transform(h, -1, h);
  }
};

struct samples_t {
  std::vector<double> x;
  std::vector<double> y;
};

// The result points into the vectors of s, which must outlive it and not grow meanwhile. end
// defaults to the whole buffer and is cut to its size.
ch::series_draw_t view(const samples_t& s, std::uint64_t first = 0, std::uint64_t end = ~std::uint64_t{0}) {
  ch::series_draw_t d;
  d.x = s.x.data();
  d.y = s.y.data();
  d.size = s.x.size();
  d.first = first;
  d.end = std::min<std::uint64_t>(end, s.x.size());
  d.colour = blue;
  return d;
}

// `count` samples one unit apart in x, normal noise around `mean` in y.
samples_t noisy_samples(int count, double mean, double sigma, unsigned seed) {
  samples_t data;
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise(mean, sigma);
  for (int i = 0; i < count; ++i) {
    data.x.push_back(i);
    data.y.push_back(noise(random));
  }
  return data;
}

using call_t = std::vector<double>;

std::vector<call_t> args_of(const RecordingPainter& p, const char* op) {
  std::vector<call_t> out;
  for (const auto& c : p.of(op)) out.push_back(c.args);
  return out;
}

// ---- the 2-pixel thinning --------------------------------------------------

struct LineCase {
  const char* name;
  samples_t samples;
  std::uint64_t first, end;
  bool highlighted;
  std::vector<call_t> lines;  // x1, y1, x2, y2, width
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) { return os << c.name; }

class SeriesLine : public ::testing::TestWithParam<LineCase> {};

// Lines are width 2, or 4 when highlighted, and every line keeps the series colour.
TEST_P(SeriesLine, ThinsToPointsMoreThanTwoPixelsApart) {
  const auto& c = GetParam();
  RecordingPainter painter(100, 100);
  scalers_t s(100, 100, 100, 100, 100);
  auto d = view(c.samples, c.first, c.end);
  d.end = c.end;  // a window past the buffers is cut by the drawing
  d.highlighted = c.highlighted;
  ch::draw_series_line(painter, s.x, s.left, d);
  EXPECT_EQ(args_of(painter, "line"), c.lines) << painter.log();
  for (const auto& call : painter.of("line")) EXPECT_EQ(call.colour.b, blue.b);
}

// From the cases, a point draws once it lies more than 2 pixels from the last drawn one in x or in
// y. From (0, 100) the point (1, 97) draws, while (2, 98) does not. The last finite sample before
// a gap is joined even when close, as 3 to 4 shows, and a lone finite sample between gaps draws
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesLine,
    ::testing::Values(
        LineCase{"steps_of_one_pixel_draw_every_third",
                 {{0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0, 0}},
                 0,
                 7,
                 false,
                 {{0, 100, 3, 100, 2}, {3, 100, 6, 100, 2}}},
        LineCase{"exactly_two_pixels_is_skipped", {{0, 2}, {0, 2}}, 0, 2, false, {}},
        LineCase{"a_jump_in_y_draws", {{0, 1, 2}, {0, 3, 3}}, 0, 3, false, {{0, 100, 1, 97, 2}}},
        LineCase{"non_finite_samples_break_the_line", {{0, 3, 6, 9}, {0, nan, inf, 0}}, 0, 4, false, {}},
        LineCase{"each_side_of_a_gap_draws",
                 {{0, 3, 6, 9, 12}, {0, 0, nan, 0, 0}},
                 0,
                 5,
                 false,
                 {{0, 100, 3, 100, 2}, {9, 100, 12, 100, 2}}},
        LineCase{"a_line_ends_on_its_last_sample_before_a_gap",
                 {{0, 3, 4, 5, 8, 11}, {0, 0, 0, nan, 0, 0}},
                 0,
                 6,
                 false,
                 {{0, 100, 3, 100, 2}, {3, 100, 4, 100, 2}, {8, 100, 11, 100, 2}}},
        LineCase{
            "a_non_finite_first_sample_seeds_the_next", {{0, 1, 2}, {nan, 0, 5}}, 0, 3, false, {{1, 100, 2, 95, 2}}},
        LineCase{"one_sample_draws_nothing", {{5}, {5}}, 0, 1, false, {}},
        LineCase{"only_the_visible_window",
                 {{0, 1, 2, 3, 4, 5}, {0, 10, 0, 10, 0, 10}},
                 2,
                 5,
                 false,
                 {{2, 100, 3, 90, 2}, {3, 90, 4, 100, 2}}},
        LineCase{"a_window_past_the_buffers_is_cut", {{0, 5}, {0, 0}}, 0, 9, false, {{0, 100, 5, 100, 2}}},
        LineCase{"highlighted_lines_are_wider", {{0, 5}, {0, 0}}, 0, 2, true, {{0, 100, 5, 100, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- markers ---------------------------------------------------------------

struct DotsCase {
  const char* name;
  samples_t samples;
  bool highlighted;
  std::vector<call_t> squares;  // x, y, size
};

std::ostream& operator<<(std::ostream& os, const DotsCase& c) { return os << c.name; }

class SeriesDots : public ::testing::TestWithParam<DotsCase> {};

TEST_P(SeriesDots, CentresAMarkerOnEachThinnedPoint) {
  const auto& c = GetParam();
  RecordingPainter painter(100, 100);
  scalers_t s(100, 100, 100, 100, 100);
  auto d = view(c.samples);
  d.highlighted = c.highlighted;
  ch::draw_series_dots(painter, s.x, s.left, d);
  EXPECT_EQ(args_of(painter, "square"), c.squares) << painter.log();
}

// Each square is offset by half its size from its point, so the sample at x 5, y 0 lands at 5 -
// 1.5, 100 - 1.5. The first sample only seeds the distance, x 1 lies within 2 pixels of it, and
// the sample after a NaN still gets a marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesDots,
    ::testing::Values(
        DotsCase{"first_sample_only_seeds", {{0, 1, 5, 9}, {0, 0, 0, 50}}, false, {{3.5, 98.5, 3}, {7.5, 48.5, 3}}},
        DotsCase{"highlighted_markers_are_larger", {{0, 5}, {0, 0}}, true, {{2, 97, 6}}},
        DotsCase{"non_finite_samples_get_no_marker", {{0, 5, 10}, {0, nan, 0}}, false, {{8.5, 98.5, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeriesDots, TheMarkersMiddleIsItsPoint) {
  RecordingPainter painter(100, 100);
  scalers_t s(100, 100, 100, 100, 100);
  samples_t samples{{0, 40}, {0, 30}};
  ch::draw_series_dots(painter, s.x, s.left, view(samples));
  ASSERT_EQ(painter.count("square"), 1u);
  const auto a = painter.of("square")[0].args;
  // The painter's marker is centred on the given square's middle.
  EXPECT_EQ(a[0] + a[2] / 2, 40.0);
  EXPECT_EQ(a[1] + a[2] / 2, 70.0);
}

// ---- Boolean lanes ---------------------------------------------------------

TEST(BoolLanes, EachSeriesOnItsRowAtLeastTwoPixelsApart) {
  // Only nonzero finite samples get a marker, -1 included. A hidden series draws nothing but keeps
  // its lane, so the third series sits on row 75 with its highlighted size 6. In the first series
  // x 3 and x 6 draw, x 4 and 5 are zero, and x 7 and 8 fall within 2 pixels of the last marker.
  RecordingPainter painter(100, 100);
  scalers_t s(100, 100, 100, 100, 100);
  samples_t a{{0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 0, 0, 1, 1, 1}};
  samples_t hidden{{10, 20}, {1, 1}};
  samples_t c{{10, 20, 30}, {nan, 2, -1}};
  std::vector<ch::series_draw_t> series{view(a), view(hidden), view(c)};
  series[1].hidden = true;
  series[2].colour = red;
  series[2].highlighted = true;
  ch::draw_bool_lanes(painter, s.x, series);
  // Lanes at 100 / 4 x (i + 1); x is one pixel left of the sample; the first
  // marker needs x above 1 (the last drawn x starts at -1).
  const std::vector<call_t> want{{2, 25, 3}, {5, 25, 3}, {19, 75, 6}, {29, 75, 6}};
  EXPECT_EQ(args_of(painter, "square"), want) << painter.log();
}

// ---- scatter ----------------------------------------------------------------

TEST(Scatter, CentredMarkersOnEachSidesScalerInAnyXOrder) {
  // The first sample of each series seeds without a marker, and later samples are compared with
  // the last marker whatever their x order. So (10, 50) draws, (12, 51) lies within 2 pixels of
  // it, and (90, 0) draws. The right-side series maps y 100 on its 0..200 view to row 50.
  RecordingPainter painter(100, 100);
  scalers_t s(100, 100, 100, 100, 200);
  samples_t a{{50, 10, 12, 90}, {50, 50, 51, 0}};
  samples_t b{{0, 50}, {0, 100}};
  samples_t hidden{{0, 50}, {0, 100}};
  std::vector<ch::series_draw_t> series{view(a), view(b), view(hidden)};
  series[1].side = 1;
  series[2].hidden = true;
  ch::draw_scatter(painter, s.x, s.left, s.right, series);
  const std::vector<call_t> want{{8.5, 48.5, 3}, {88.5, 98.5, 3}, {48.5, 48.5, 3}};
  EXPECT_EQ(args_of(painter, "square"), want) << painter.log();
}

// ---- stems ------------------------------------------------------------------

TEST(Stems, FromEachPointOneOrMorePixelsApartDownToTheBottom) {
  // Stems run from the point down to row 100 in width 2, even for the highlighted series. The
  // first sample seeds, x 1 stays on the seed's row one pixel away and draws no stem, and the NaN
  // sample draws none.
  RecordingPainter painter(100, 100);
  scalers_t s(100, 100, 100, 100, 200);
  samples_t a{{0, 1, 2, 5, 6}, {10, 10, 20, 20, nan}};
  samples_t b{{0, 10}, {0, 100}};
  std::vector<ch::series_draw_t> series{view(a), view(b)};
  series[0].highlighted = true;  // stems keep their width
  series[1].side = 1;
  ch::draw_stems(painter, s.x, s.left, s.right, series);
  const std::vector<call_t> want{{2, 80, 2, 100, 2}, {5, 80, 5, 100, 2}, {10, 50, 10, 100, 2}};
  EXPECT_EQ(args_of(painter, "line"), want) << painter.log();
}

TEST(Polylines, EachShownSeriesOnItsSidesScaler) {
  RecordingPainter painter(100, 100);
  scalers_t s(100, 100, 100, 100, 200);
  samples_t a{{0, 10}, {0, 50}};
  std::vector<ch::series_draw_t> series{view(a), view(a), view(a)};
  series[1].side = 1;
  series[1].highlighted = true;
  series[2].hidden = true;
  ch::draw_polylines(painter, s.x, s.left, s.right, series);
  // Both visible copies run from (0, 0), drawn at row 100. Their end y 50 lands on row 50 on the
  // left scaler and on row 75 on the right scaler's 0..200 view, in width 4 for the highlighted
  // copy.
  const std::vector<call_t> want{{0, 100, 10, 50, 2}, {0, 100, 10, 75, 4}};
  EXPECT_EQ(args_of(painter, "line"), want) << painter.log();
}

// ---- drawing per pixel column --------------------------------------------------

// Per pixel column, the rows that drawn lines cover (line width aside): each
// segment clipped to the columns it crosses.
class ExtentPainter : public RecordingPainter {
 public:
  // Column slots run from -1 to w, stored shifted by one. top starts at infinity and bottom at
  // minus infinity, so a finite top marks a covered column.
  ExtentPainter(double w, double h)
      : RecordingPainter(w, h),
        top(static_cast<std::size_t>(w) + 2, inf),
        bottom(static_cast<std::size_t>(w) + 2, -inf) {}

  // Every drawn line is counted and covered; its width and colour are ignored.
  void line(const selkar::gfx::rgba_t&, double x1, double y1, double x2, double y2, double) override {
    ++lines;
    cover(x1, y1, x2, y2);
  }

  void cover(double x1, double y1, double x2, double y2) {
    if (x2 < x1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    // Each pixel column the segment touches gets the piece of the segment between that column's
    // edges, found by linear interpolation.
    for (double c = std::floor(x1); c <= std::floor(x2); ++c) {
      const double xa = std::max(x1, c), xb = std::min(x2, c + 1);
      // End points are taken as they are, so a segment inside one column
      // covers exactly the rows of its samples.
      const double ya = xa == x1 ? y1 : y1 + (y2 - y1) * (xa - x1) / (x2 - x1);
      // Both ends are taken as given whenever they coincide with x1 or x2, so a vertical segment
      // never divides by x2 - x1 = 0.
      const double yb = xb == x2 ? y2 : y1 + (y2 - y1) * (xb - x1) / (x2 - x1);
      take(c, std::min(ya, yb), std::max(ya, yb));
    }
  }

  void take(double column, double lo, double hi) {
    // Columns outside -1..w are piled into the edge slots rather than dropped.
    const auto k = static_cast<std::size_t>(std::clamp(column + 1, 0.0, static_cast<double>(top.size() - 1)));
    top[k] = std::min(top[k], lo);
    bottom[k] = std::max(bottom[k], hi);
  }

  std::vector<double> top, bottom;
  std::size_t lines = 0;
};

// The rows an unthinned polyline through every finite sample covers, broken
// where a sample is not finite.
void full_polyline(const scalers_t& s, const ch::series_draw_t& d, ExtentPainter& out) {
  bool have = false;
  double lx = 0, ly = 0;
  // Only the window first..end is walked, matching what the drawing under test is given.
  for (std::uint64_t i = d.first; i < d.end; ++i) {
    const double px = s.x.to_screen(d.x[i]), py = s.left.to_screen(d.y[i]);
    if (!std::isfinite(px) || !std::isfinite(py)) {
      have = false;  // a gap in the data stays one
      continue;
    }
    out.cover(px, py, px, py);  // a sample alone between gaps still shows in its column
    if (have) out.cover(lx, ly, px, py);
    have = true;
    lx = px;
    ly = py;
  }
}

struct ColumnCase {
  const char* name;
  // The sample count also seeds the random generator, so each case's data is fixed.
  std::uint64_t size;
  double width;
  double visible_share;  // of the samples, centred
  double nan_share;
  double gap_share;  // share of samples followed by a jump in time
  // Across a jump the thinned line may leave from a point up to two pixels
  // before the last sample, so on a steep join its rows there differ by more;
  // where samples are missing, its pieces likewise start on a seed it thins.
  bool near_thinned;
};

std::ostream& operator<<(std::ostream& os, const ColumnCase& c) { return os << c.name; }

class SeriesColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(SeriesColumns, CoverTheSameRowsAsTheFullDrawing) {
  const auto& c = GetParam();
  const double h = 400;
  samples_t data;
  data.x.resize(c.size);
  data.y.resize(c.size);
  std::mt19937_64 random(c.size);
  std::normal_distribution<double> noise(0.0, 40.0);
  std::bernoulli_distribution missing(c.nan_share), jump(c.gap_share);
  double t = 0;
  for (std::uint64_t i = 0; i < c.size; ++i) {
    // A jump moves the next sample 20000 time units on, far past the last one; missing samples
    // become NaN.
    t += jump(random) ? 20000.0 : 1.0;
    data.x[i] = t;
    data.y[i] = missing(random) ? nan : 200 + 100 * std::sin(i * 3e-5) + noise(random);
  }
  // The window is centred: 1e6 samples with a share of 0.01 give 10000 samples starting at index
  // 495000.
  const auto visible = static_cast<std::uint64_t>(c.size * c.visible_share);
  const std::uint64_t first = (c.size - visible) / 2;
  ch::MinMaxSummary summary;
  auto d = view(data, first, first + visible);
  d.summary = &summary;
  scalers_t s(c.width, h, 1, h, h);
  // The x view spans exactly the first to the last visible sample, replacing the x_max of 1 given
  // to scalers_t.
  s.x.set_view_range(data.x[first], data.x[first + visible - 1]);
  s.x.set_transform(c.width, 1, 0);

  // The same window is drawn three ways: with the summary, per sample with d.summary cleared, and
  // as the unthinned reference.
  ExtentPainter columns(c.width, h);
  ch::draw_series_line(columns, s.x, s.left, d);
  ExtentPainter thinned(c.width, h);
  d.summary = nullptr;
  ch::draw_series_line(thinned, s.x, s.left, d);
  ExtentPainter full(c.width, h);
  full_polyline(s, d, full);

  ASSERT_EQ(summary.builds(), 1u);
  // Each column costs at most two lines.
  EXPECT_LE(columns.lines, 2 * static_cast<std::size_t>(c.width) + 2);
  // The per-column drawing must use far fewer lines than the per-sample one, showing that the
  // summary path actually ran.
  EXPECT_GT(thinned.lines, 4 * columns.lines);
  int covered = 0;
  for (std::size_t k = 0; k < full.top.size(); ++k) {
    // Column extents must match exactly, with no tolerance, so every row the full polyline touches
    // is drawn and no more.
    ASSERT_EQ(columns.top[k], full.top[k]) << "column " << k;
    ASSERT_EQ(columns.bottom[k], full.bottom[k]) << "column " << k;
    if (std::isfinite(full.top[k])) ++covered;
    // The thinned drawing leaves out points within two pixels of drawn ones.
    if (c.near_thinned && std::isfinite(thinned.top[k])) {
      EXPECT_NEAR(columns.top[k], thinned.top[k], 2.0) << "column " << k;
      EXPECT_NEAR(columns.bottom[k], thinned.bottom[k], 2.0) << "column " << k;
    }
  }
  // More than half the columns must be covered, so an empty drawing cannot pass the comparison.
  EXPECT_GT(covered, c.width / 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeriesColumns,
                         ::testing::Values(ColumnCase{"noisy_1e7_all_visible", 10'000'000, 1000, 1.0, 0.0, 0.0, true},
                                           ColumnCase{"noisy_1e6_one_percent_visible", 1'000'000, 300, 0.01, 0.0, 0.0,
                                                      true},
                                           ColumnCase{"with_non_finite_samples", 200'000, 200, 1.0, 0.05, 0.0, false},
                                           ColumnCase{"with_gaps_in_time", 200'000, 200, 1.0, 0.0, 0.0005, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// 200 000 samples over 200 pixels, samples 100 000 to 101 999 missing: the
// pixel columns 100 and 101 lie inside the gap, drawn per sample or per column.
class LineGap : public ::testing::TestWithParam<bool> {};

TEST_P(LineGap, NothingIsDrawnAcrossMissingSamples) {
  samples_t data;
  for (int i = 0; i < 200'000; ++i) {
    data.x.push_back(i);
    // Samples 100000 to 101999 are NaN. With 200000 units on 200 pixels, x 100000 maps to column
    // 100 and x 101999 to just before column 102.
    data.y.push_back(i >= 100'000 && i < 102'000 ? nan : 100.0 + (i % 7));
  }
  ch::MinMaxSummary summary;
  auto d = view(data);
  if (GetParam()) d.summary = &summary;
  scalers_t s(200, 400, 200'000, 400, 400);
  ExtentPainter painter(200, 400);
  ch::draw_series_line(painter, s.x, s.left, d);
  ASSERT_GT(painter.lines, 0u);
  EXPECT_EQ(summary.builds(), GetParam() ? 1u : 0u);
  // The slot is column + 1 because ExtentPainter stores columns shifted by one.
  for (std::size_t column : {100u, 101u}) {
    EXPECT_TRUE(std::isinf(painter.top[column + 1])) << column;
  }
  // The columns on either side of the gap must still be drawn.
  EXPECT_TRUE(std::isfinite(painter.top[99 + 1]));
  EXPECT_TRUE(std::isfinite(painter.top[102 + 1]));
}

INSTANTIATE_TEST_SUITE_P(SeriesColumns, LineGap, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "per_column" : "per_sample"); });

TEST(SeriesColumns, NoisyColumnsLeaveOutTheJoinsTheirLinesCover) {
  const samples_t data = noisy_samples(200000, 50.0, 10.0, 5);
  ch::MinMaxSummary summary;
  auto d = view(data);
  d.summary = &summary;
  // 200000 samples over 100 columns gives 2000 samples per column.
  scalers_t s(100, 100, 199999, 100, 100);
  ExtentPainter columns(100, 100);
  ch::draw_series_line(columns, s.x, s.left, d);
  ExtentPainter full(100, 100);
  full_polyline(s, d, full);
  // A line per column, and a join only where a column's own line misses it.
  EXPECT_LE(columns.lines, 110u);
  EXPECT_EQ(columns.top, full.top);
  EXPECT_EQ(columns.bottom, full.bottom);
}

TEST(SeriesColumns, FewSamplesPerPixelKeepTheThinnedDrawing) {
  samples_t data;
  for (int i = 0; i < 800; ++i) {
    data.x.push_back(i);
    data.y.push_back(i % 2 ? 0 : 50);
  }
  ch::MinMaxSummary summary;
  auto d = view(data);
  d.summary = &summary;
  // With 800 samples over 100 pixels, the drawing with a summary must match the one without, line
  // for line, and no summary may be built.
  scalers_t s(100, 100, 799, 100, 100);
  RecordingPainter with_summary(100, 100), without(100, 100);
  ch::draw_series_line(with_summary, s.x, s.left, d);
  d.summary = nullptr;
  ch::draw_series_line(without, s.x, s.left, d);
  EXPECT_EQ(with_summary.log(), without.log());
  EXPECT_EQ(summary.builds(), 0u);
}

TEST(SeriesColumns, TheSummaryIsMadeOnceAndAgainWhenTheBufferChanges) {
  samples_t data;
  for (int i = 0; i < 10000; ++i) {
    data.x.push_back(i);
    data.y.push_back(i % 7);
  }
  ch::MinMaxSummary summary;
  auto d = view(data);
  d.summary = &summary;
  scalers_t s(100, 100, 9999, 10, 10);
  RecordingPainter painter(100, 100);
  ch::draw_series_line(painter, s.x, s.left, d);
  d.first = 1000;  // a pan keeps the summary
  ch::draw_series_line(painter, s.x, s.left, d);
  EXPECT_EQ(summary.builds(), 1u);
  d.version = 1;  // a live read rewrote the samples
  ch::draw_series_line(painter, s.x, s.left, d);
  EXPECT_EQ(summary.builds(), 2u);
  // Changing the buffer size, with end kept inside it, also forces a rebuild.
  d.size = 9000;  // fewer samples
  d.end = 9000;
  ch::draw_series_line(painter, s.x, s.left, d);
  EXPECT_EQ(summary.builds(), 3u);
}

// A summary kept from the frame before draws what a fresh one draws after
// each change of the window, its place on screen, the y axis or the samples.
struct KeptColumnsCase {
  const char* name;
  std::function<void(ch::series_draw_t&, scalers_t&, samples_t&)> change;
};

std::ostream& operator<<(std::ostream& os, const KeptColumnsCase& c) { return os << c.name; }

class KeptColumns : public ::testing::TestWithParam<KeptColumnsCase> {};

TEST_P(KeptColumns, DrawWhatAFreshSummaryDraws) {
  samples_t data = noisy_samples(40000, 50.0, 20.0, 11);
  scalers_t s(100, 100, 39999, 100, 100);
  ch::MinMaxSummary kept;
  auto d = view(data);
  d.summary = &kept;
  RecordingPainter first(100, 100);
  ch::draw_series_line(first, s.x, s.left, d);
  // The kept summary is filled by a drawing made before the change and reused after it; a new
  // summary drawn after the same change gives the expected log.
  GetParam().change(d, s, data);
  RecordingPainter again(100, 100), fresh(100, 100);
  ch::draw_series_line(again, s.x, s.left, d);
  ch::MinMaxSummary made;
  d.summary = &made;
  ch::draw_series_line(fresh, s.x, s.left, d);
  EXPECT_EQ(again.log(), fresh.log());
}

// The cases cover a pan of first, a narrower x view, a narrower area, a new y view, and negated
// samples marked by a new version.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptColumns,
    ::testing::Values(KeptColumnsCase{"unchanged", [](ch::series_draw_t&, scalers_t&, samples_t&) {}},
                      KeptColumnsCase{"panned", [](ch::series_draw_t& d, scalers_t&, samples_t&) { d.first = 5000; }},
                      KeptColumnsCase{"zoomed",
                                      [](ch::series_draw_t&, scalers_t& s, samples_t&) {
                                        s.x.set_view_range(0, 20000);
                                        s.x.set_transform(100, 1, 0);
                                      }},
                      KeptColumnsCase{"narrower", [](ch::series_draw_t&, scalers_t& s,
                                                     samples_t&) { s.x.set_transform(60, 1, 0); }},
                      KeptColumnsCase{"y_rescaled",
                                      [](ch::series_draw_t&, scalers_t& s, samples_t&) {
                                        s.left.set_view_range(0, 300);
                                        s.left.set_transform(100, -1, 100);
                                      }},
                      KeptColumnsCase{"rewritten",
                                      [](ch::series_draw_t& d, scalers_t&, samples_t& data) {
                                        for (double& y : data.y) y = -y;
                                        d.version = 1;
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StemColumns, CoverTheSameRowsAsEveryStem) {
  const double w = 100, h = 200;
  samples_t data;
  std::mt19937_64 random(3);
  std::normal_distribution<double> noise(0.0, 60.0);
  for (int i = 0; i < 50000; ++i) {
    data.x.push_back(i);
    // Noise with a spread of 60 around 0 on the view -100..100 puts some samples below the bottom
    // edge, so their stems start below row 200.
    data.y.push_back(noise(random));  // stems below the bottom edge too
  }
  scalers_t s(w, h, 49999, h, h);
  s.left.set_view_range(-h / 2, h / 2);
  s.left.set_transform(h, -1, h);
  ch::MinMaxSummary summary;
  std::vector<ch::series_draw_t> series{view(data)};
  series[0].summary = &summary;
  ExtentPainter columns(w, h);
  ch::draw_stems(columns, s.x, s.left, s.right, series);
  // At most two lines may be drawn per column, as for the series line.
  EXPECT_LE(columns.lines, 2 * static_cast<std::size_t>(w) + 2);
  ExtentPainter every(w, h);
  // Reference: one stem per sample, from its row to the bottom row h, with no thinning.
  for (std::size_t i = 0; i < data.x.size(); ++i) {
    const double px = s.x.to_screen(data.x[i]);
    every.cover(px, s.left.to_screen(data.y[i]), px, h);
  }
  for (std::size_t k = 0; k < every.top.size(); ++k) {
    EXPECT_EQ(columns.top[k], every.top[k]) << "column " << k;
    EXPECT_EQ(columns.bottom[k], every.bottom[k]) << "column " << k;
  }
}

}  // namespace

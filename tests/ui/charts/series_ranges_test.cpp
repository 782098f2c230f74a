/*
 * Checks that the visible y range of a series, and the range of a chart side, use only the finite
 * samples inside the window. Each window case runs once by a plain scan and once through a
 * MinMaxSummary, and both runs must give the same extremes. An empty window, or one with no finite
 * sample, must come back as the Scaler's unknown bounds.
 */
#include "ui/charts/series_ranges.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "ui/charts/series_drawing.h"
#include "ui/charts/series_summary.h"

namespace {

namespace ch = selkar::tb4::ch;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// A range with no finite sample must carry exactly these bounds, because the cases compare against
// them with exact equality.
constexpr double unknown_min = ch::Scaler::unknown_min;
constexpr double unknown_max = ch::Scaler::unknown_max;

struct RangeCase {
  const char* name;
  std::vector<double> y;
  std::uint64_t first, end;
  double min, max;
};

std::ostream& operator<<(std::ostream& os, const RangeCase& c) { return os << c.name; }

class VisibleRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(VisibleRange, FiniteValuesOfTheWindowWithOrWithoutASummary) {
  const auto& c = GetParam();
  // The x samples are all zero because only y decides the range.
  std::vector<double> x(c.y.size(), 0.0);
  ch::series_draw_t s;
  s.x = x.data();
  s.y = c.y.data();
  s.size = c.y.size();
  s.first = c.first;
  s.end = c.end;
  // Each pass gets either a fresh summary or none, so the scan path and the summary path must each
  // reach the same extremes for one case.
  for (const bool with_summary : {false, true}) {
    ch::MinMaxSummary summary;
    s.summary = with_summary ? &summary : nullptr;
    const ch::value_range_t r = ch::visible_y_range(s);
    EXPECT_EQ(r.min, c.min) << (with_summary ? "summary" : "scan");
    EXPECT_EQ(r.max, c.max) << (with_summary ? "summary" : "scan");
  }
}

// Samples run from -500 to 499, with NaN at 700 and -inf at 300. Over the window 250..900 the
// expected extremes are y[250] = -250 and y[899] = 399, so the end is exclusive and both
// non-finite values lie inside the window and must be skipped.
std::vector<double> long_ramp() {
  std::vector<double> y(1000);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i) - 500.0;
  y[700] = nan;
  y[300] = -inf;
  return y;
}

INSTANTIATE_TEST_SUITE_P(Cases, VisibleRange,
                         ::testing::Values(RangeCase{"window_only", {9, 1, 5, 3, -7}, 1, 4, 1, 5},
                                           RangeCase{"non_finite_skipped", {nan, 2, inf, -1, -inf}, 0, 5, -1, 2},
                                           RangeCase{
                                               "none_finite_is_unknown", {nan, inf}, 0, 2, unknown_min, unknown_max},
                                           RangeCase{"empty_window", {1, 2}, 1, 1, unknown_min, unknown_max},
                                           RangeCase{"window_past_the_buffer_is_cut", {1, 2}, 0, 9, 1, 2},
                                           RangeCase{"long_window", long_ramp(), 250, 900, -250, 399}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SideRange, EverySeriesOfTheSideHiddenOnesToo) {
  std::vector<double> x(3, 0.0), a{1, 2, 3}, b{-5, nan, 0}, c{100, 200, 300}, d{nan, nan, nan};
  std::vector<ch::series_draw_t> series(4);
  const std::vector<const std::vector<double>*> ys{&a, &b, &c, &d};
  for (std::size_t k = 0; k < series.size(); ++k) {
    series[k].x = x.data();
    series[k].y = ys[k]->data();
    series[k].size = 3;
    series[k].end = 3;
  }
  // A hidden series still counts: b's -5 sets the left side's minimum, while d's all-NaN samples
  // add nothing.
  series[1].hidden = true;
  series[2].side = 1;
  const ch::value_range_t left = ch::side_y_range(series, 0);
  EXPECT_EQ(left.min, -5.0);
  EXPECT_EQ(left.max, 3.0);
  const ch::value_range_t right = ch::side_y_range(series, 1);
  EXPECT_EQ(right.min, 100.0);
  EXPECT_EQ(right.max, 300.0);
  series[2].side = 0;
  series[3].side = 1;  // nothing finite on the right
  EXPECT_FALSE(ch::side_y_range(series, 1).known());
}

}  // namespace

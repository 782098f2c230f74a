/*
 * Checks MinMaxSummary against a brute-force scan: every queried window must give the same finite
 * extremes, or report none and leave its outputs untouched. The other tests pin down when update
 * rebuilds: when the buffer pointer, its size or the third argument changes, or when the samples
 * are rewritten in place, as counted by builds().
 */
#include "ui/charts/series_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using selkar::tb4::ch::MinMaxSummary;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The finite extremes by a plain scan.
bool scan(const std::vector<double>& y, std::uint64_t first, std::uint64_t end, double& lo, double& hi) {
  // Returns false and leaves lo and hi unchanged when the window holds no finite sample. The end
  // is clamped to the buffer size, so windows that run past the end are cut.
  bool any = false;
  for (std::uint64_t i = first; i < std::min<std::uint64_t>(end, y.size()); ++i) {
    if (!std::isfinite(y[i])) continue;
    lo = any ? std::min(lo, y[i]) : y[i];
    hi = any ? std::max(hi, y[i]) : y[i];
    any = true;
  }
  return any;
}

struct SizeCase {
  std::uint64_t size;
  double nan_share;
};

class SummaryRanges : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SummaryRanges, EveryRangeMatchesAScan) {
  const auto [size, nan_share] = GetParam();
  // Seeding with the size makes each case draw the same samples and windows on every run.
  std::mt19937_64 random(size);
  std::normal_distribution<double> noise;
  std::bernoulli_distribution missing(nan_share);
  std::vector<double> y(size);
  for (double& v : y) v = missing(random) ? nan : noise(random);
  MinMaxSummary summary;
  summary.update(y.data(), y.size(), 0);
  // Indices reach three past the buffer, and a equal to b gives an empty window, so both edge
  // cases get queried.
  std::uniform_int_distribution<std::uint64_t> index(0, size + 3);
  for (int k = 0; k < 2000; ++k) {
    std::uint64_t a = index(random), b = index(random);
    if (a > b) std::swap(a, b);
    // All outputs start at 7.0 so that a window without a finite sample must leave the summary's
    // lo and hi as untouched as the scan's.
    double lo = 7.0, hi = 7.0, want_lo = 7.0, want_hi = 7.0;
    const bool want = scan(y, a, b, want_lo, want_hi);
    ASSERT_EQ(summary.range(a, b, lo, hi), want) << a << ".." << b;
    EXPECT_EQ(lo, want_lo) << a << ".." << b;
    EXPECT_EQ(hi, want_hi) << a << ".." << b;
  }
}

// With a NaN share of 0.97, many short windows hold no finite sample at all.
INSTANTIATE_TEST_SUITE_P(Sizes, SummaryRanges,
                         ::testing::Values(SizeCase{1, 0.0}, SizeCase{15, 0.0}, SizeCase{16, 0.0}, SizeCase{17, 0.2},
                                           SizeCase{33, 0.0}, SizeCase{1000, 0.1}, SizeCase{4097, 0.0},
                                           SizeCase{100000, 0.01}, SizeCase{5000, 0.97}));

TEST(Summary, IsMadeAgainOnlyWhenTheBufferChanges) {
  std::vector<double> y(100, 1.0), other(100, 2.0);
  MinMaxSummary summary;
  EXPECT_FALSE(summary.matches(y.data(), 100, 0));
  summary.update(y.data(), 100, 0);
  summary.update(y.data(), 100, 0);
  EXPECT_EQ(summary.builds(), 1u);
  y[50] = 9.0;
  summary.update(y.data(), 100, 1);  // a live read rewrote samples
  EXPECT_EQ(summary.builds(), 2u);
  // Only the size changes here, from 100 to 90, and that alone forces a rebuild.
  summary.update(y.data(), 90, 1);
  EXPECT_EQ(summary.builds(), 3u);
  summary.update(other.data(), 90, 1);
  EXPECT_EQ(summary.builds(), 4u);
  double lo = 0.0, hi = 0.0;
  ASSERT_TRUE(summary.range(0, 90, lo, hi));
  EXPECT_EQ(lo, 2.0);
  EXPECT_EQ(hi, 2.0);
}

TEST(Summary, IsMadeAgainWhenSamplesAreRewrittenInPlace) {
  std::vector<double> y(1000);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i);
  MinMaxSummary summary;
  summary.update(y.data(), y.size(), 0);
  // A gain and offset applied in place: same buffer, size and version.
  for (double& v : y) v = 2.0 * v - 5.0;
  // matches must notice the rewritten samples themselves. After the rebuild the range runs from
  // 2*0-5 = -5 to 2*999-5 = 1993.
  EXPECT_FALSE(summary.matches(y.data(), y.size(), 0));
  summary.update(y.data(), y.size(), 0);
  EXPECT_EQ(summary.builds(), 2u);
  double lo = 0.0, hi = 0.0;
  ASSERT_TRUE(summary.range(0, 1000, lo, hi));
  EXPECT_EQ(lo, -5.0);
  EXPECT_EQ(hi, 1993.0);
}

TEST(Summary, AnEmptyOrUnmadeSummaryHasNoRange) {
  MinMaxSummary summary;
  double lo = 3.0, hi = 4.0;
  EXPECT_FALSE(summary.range(0, 10, lo, hi));
  std::vector<double> y{nan, nan, nan};
  summary.update(y.data(), y.size(), 0);
  // A summary made from all-NaN samples still reports no range and keeps lo and hi as they were.
  EXPECT_FALSE(summary.range(0, 3, lo, hi));
  EXPECT_EQ(lo, 3.0);
  EXPECT_EQ(hi, 4.0);
}

}  // namespace

/*
 * Tests the derived-series helpers: pair_in_time, which pairs each sample of a first series with
 * the second series' sample at or after its time; correlate, checked against dsp::xcorr and the
 * memory counter; and zoom_values on a linear scaler. Series are described by source_t, whose
 * vectors are read through raw pointers over the index window from first up to end. Output buffers
 * are shared vectors that are reused while large enough and left untouched when no pair is found.
 */
#include "ui/charts/derived_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/dsp_xcorr.h"
#include "base/services/mem.h"
#include "ui/charts/scaler.h"

namespace {

namespace ch = selkar::tb4::ch;
namespace dsp = trenka::dsp;
using vector_t = trenka::shared_vector<double>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct source_t {
  std::vector<double> x, y;
  std::uint64_t first, end;
  // Raw pointers into the vectors, so a source must outlive any call using its arg().
  dsp::arg_t arg() const { return {x.data(), y.data(), first, end}; }
};

std::vector<double> values(const vector_t& v) { return {v.begin(), v.end()}; }

struct PairCase {
  const char* name;
  source_t f, s;
  std::vector<double> x, y;  // the pairs; none: the old buffers stay
};

std::ostream& operator<<(std::ostream& os, const PairCase& c) { return os << c.name; }

class CrossPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(CrossPairs, EachFirstSampleTakesTheSecondsNextSample) {
  const auto& c = GetParam();
  vector_t x, y;
  // Two sentinel values in each buffer show whether a call that finds no pairs writes anything.
  const double old[] = {-1, -2};
  x.assign(2, old);
  y.assign(2, old);
  const std::uint64_t n = ch::pair_in_time(c.f.arg(), c.s.arg(), x, y);
  EXPECT_EQ(n, c.x.size());
  if (c.x.empty()) {
    EXPECT_EQ(values(x), (std::vector<double>{-1, -2}));
    EXPECT_EQ(values(y), (std::vector<double>{-1, -2}));
  } else {
    EXPECT_EQ(values(x), c.x);
    EXPECT_EQ(values(y), c.y);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrossPairs,
    ::testing::Values(PairCase{"different_rates",
                               {{0, 1, 2, 3, 4}, {10, 11, 12, 13, 14}, 0, 5},
                               {{0, 0.5, 1.5, 2.5, 3.5}, {100, 105, 115, 125, 135}, 0, 5},
                               {10, 11, 12, 13},
                               {100, 115, 125, 135}},
                      PairCase{"second_faster",
                               {{0, 2, 4}, {1, 2, 3}, 0, 3},
                               {{0, 1, 2, 3, 4, 5}, {0, 10, 20, 30, 40, 50}, 0, 6},
                               {1, 2, 3},
                               {0, 20, 40}},
                      PairCase{"second_window_used_up",
                               {{0, 1, 2, 3}, {1, 2, 3, 4}, 0, 4},
                               {{0, 1, 2, 3}, {5, 6, 7, 8}, 0, 2},
                               {1, 2},
                               {5, 6}},
                      PairCase{"windows_inside_the_buffers",
                               {{0, 1, 2, 3}, {1, 2, 3, 4}, 2, 4},
                               {{0, 1, 2, 3}, {5, 6, 7, 8}, 1, 4},
                               {3, 4},
                               {7, 8}},
                      PairCase{
                          "repeated_times", {{1, 1, 2}, {1, 2, 3}, 0, 3}, {{1, 2}, {9, 8}, 0, 2}, {1, 2, 3}, {9, 9, 8}},
                      PairCase{"second_all_before_first", {{5, 6}, {1, 2}, 0, 2}, {{1, 2}, {9, 8}, 0, 2}, {}, {}},
                      PairCase{"empty_second_window", {{5, 6}, {1, 2}, 0, 2}, {{1, 9}, {9, 8}, 1, 1}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// NaN compares unequal to itself, so non-finite values are checked here.
TEST(CrossPairs, NonFiniteValuesKeepTheirPlaces) {
  source_t f{{0, 1}, {nan, 2}, 0, 2}, s{{0, 1}, {3, nan}, 0, 2};
  vector_t x, y;
  ASSERT_EQ(ch::pair_in_time(f.arg(), s.arg(), x, y), 2u);
  EXPECT_TRUE(std::isnan(x[0]));
  EXPECT_EQ(x[1], 2.0);
  EXPECT_EQ(y[0], 3.0);
  EXPECT_TRUE(std::isnan(y[1]));
}

// Capacity 8 holds three pairs, so the storage is reused; 20 pairs don't fit, and the test expects
// new storage of 20 while the other holder still reads 1, 2, 3.
TEST(CrossPairs, BuffersAreReusedUntilTooSmall) {
  source_t f{{0, 1, 2}, {1, 2, 3}, 0, 3}, s{{0, 1, 2}, {4, 5, 6}, 0, 3};
  vector_t x, y;
  x.reserve(8);
  y.reserve(8);
  const double* kept = x.data();
  ch::pair_in_time(f.arg(), s.arg(), x, y);
  EXPECT_EQ(x.data(), kept);
  vector_t holder = x;  // another holder of the small buffer
  source_t long_f{std::vector<double>(20, 1.0), std::vector<double>(20, 7.0), 0, 20};
  source_t long_s{std::vector<double>(20, 1.0), std::vector<double>(20, 8.0), 0, 20};
  ch::pair_in_time(long_f.arg(), long_s.arg(), x, y);
  EXPECT_NE(x.data(), kept);
  EXPECT_EQ(x.size(), 20u);
  EXPECT_EQ(values(holder), (std::vector<double>{1, 2, 3}));
}

TEST(Correlate, TheReferenceAgainstTheSourceAsTheDirectSum) {
  // The source window skips its first sample, leaving five values, against a three-value
  // reference.
  source_t source{{}, {1, 4, 2, 8, 5, 7}, 1, 6}, reference{{}, {3, 1, 4}, 0, 3};
  const std::uint64_t before = trenka::mem::memory_used.load();
  {
    vector_t x, y;
    ch::correlate(reference.arg(), source.arg(), x, y);
    const dsp::xcorr_t want = dsp::xcorr(reference.arg(), source.arg());
    // Eight lags, -5 through 2, each matching the direct sum from dsp::xcorr.
    ASSERT_EQ(x.size(), 8u);
    ASSERT_EQ(y.size(), 8u);
    EXPECT_EQ(x[0], -5.0);
    EXPECT_EQ(x[7], 2.0);
    for (std::uint64_t k = 0; k < 8; ++k) {
      EXPECT_EQ(x[k], want.lag[k]);
      EXPECT_NEAR(y[k], want.value[k], 1e-12);
    }
    // memory_used counts the two eight-double output buffers while they live and drops back once
    // they leave scope.
    EXPECT_EQ(trenka::mem::memory_used.load(), before + 2 * 8 * sizeof(double));
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), before);
}

struct ZoomCase {
  const char* name;
  double a, b;
  bool changed;
  double view_min, view_max;
};

std::ostream& operator<<(std::ostream& os, const ZoomCase& c) { return os << c.name; }

class ValueZoom : public ::testing::TestWithParam<ZoomCase> {};

// Data [0, 100], view [20, 80].
TEST_P(ValueZoom, FollowsTheDataRange) {
  const auto& c = GetParam();
  ch::ScalerLinear sx(1.0);
  sx.set_data_range(0, 100);
  sx.set_view_range(20, 80);
  EXPECT_EQ(ch::zoom_values(sx, c.a, c.b), c.changed);
  EXPECT_EQ(sx.view_min, c.view_min);
  EXPECT_EQ(sx.view_max, c.view_max);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueZoom,
                         ::testing::Values(ZoomCase{"out_past_both_ends_clamps", -10, 150, true, 0, 100},
                                           ZoomCase{"out_within_the_data", 10, 90, true, 10, 90},
                                           ZoomCase{"in", 30, 60, true, 30, 60},
                                           ZoomCase{"the_whole_data_range", 0, 100, true, 0, 100},
                                           ZoomCase{"outside_the_data_not_enclosing_the_view", -10, 70, false, 20, 80},
                                           ZoomCase{"past_the_end", 50, 120, false, 20, 80},
                                           ZoomCase{"empty_window", 50, 50, false, 20, 80},
                                           ZoomCase{"reversed_window", 60, 30, false, 20, 80},
                                           ZoomCase{"not_a_number", nan, 60, false, 20, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks dsp::statistics, which returns max, min, mean and stdev over a range, and the helpers
 * largest, smallest and mean. statistics starts its extremes from fixed values and keeps them when
 * it sees no number. largest and smallest pass over NaN and give NaN only when no number is left,
 * and mean stays finite where a plain sum of the terms would overflow. The oracle suite compares
 * extremes exactly and mean and stdev within tight relative tolerances.
 */
#include "base/services/dsp_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/dsp_internal.h"
#include "tests/base/services/dsp_oracle.h"

namespace {

namespace dsp = trenka::dsp;
namespace oracle = ombrix::test::dsp;

struct StatsCase {
  const char* name;
};

std::ostream& operator<<(std::ostream& os, const StatsCase& c) { return os << c.name; }

class StatsOracle : public ::testing::TestWithParam<StatsCase> {};

TEST_P(StatsOracle, MatchesNumpy) {
  const auto c = oracle::oracle_case("stats", GetParam().name);
  ASSERT_FALSE(c.empty());
  const auto s = oracle::signal(c);
  const auto& e = c.at("expect");
  const dsp::stats_t r = dsp::statistics(s.arg);
  // near with both tolerances at zero still lets NaN match NaN and an infinity match itself, which
  // plain equality would not. Mean and stdev get a tiny absolute floor so that expected zeros
  // compare.
  EXPECT_TRUE(oracle::near(r.max, oracle::number(e.at("max")), 0.0, 0.0)) << "max";
  EXPECT_TRUE(oracle::near(r.min, oracle::number(e.at("min")), 0.0, 0.0)) << "min";
  EXPECT_TRUE(oracle::near(r.mean, oracle::number(e.at("mean")), 1e-300, 1e-13)) << "mean";
  EXPECT_TRUE(oracle::near(r.stdev, oracle::number(e.at("stdev")), 1e-300, 1e-12)) << "stdev";
}

INSTANTIATE_TEST_SUITE_P(Dsp, StatsOracle,
                         ::testing::Values(StatsCase{"one_to_four"}, StatsCase{"normal_1000"},
                                           StatsCase{"window"}, StatsCase{"beyond_float_range"},
                                           StatsCase{"huge_positive"}, StatsCase{"single"},
                                           StatsCase{"nan_inside"}, StatsCase{"with_infinity"},
                                           StatsCase{"nan_at_both_ends"}, StatsCase{"nan_beside_infinity"},
                                           StatsCase{"nan_beside_minus_infinity"},
                                           StatsCase{"one_number_among_nan"}, StatsCase{"nan_in_window"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DspStatistics, OneToFour) {
  std::vector<double> y{1, 2, 3, 4};
  // Population deviation: the mean is 2.5, and the squared offsets 2.25, 0.25, 0.25 and 2.25 sum
  // to 5; 5 / 4 = 1.25.
  const dsp::stats_t r = dsp::statistics({y.data(), y.data(), 0, 4});
  EXPECT_EQ(r.max, 4.0);
  EXPECT_EQ(r.min, 1.0);
  EXPECT_EQ(r.mean, 2.5);
  EXPECT_DOUBLE_EQ(r.stdev, std::sqrt(1.25));
}

TEST(DspStatistics, EmptyRangeKeepsStartingValues) {
  std::vector<double> y{5.0};
  // The pair {1, 0} has first past end and is treated as empty like {0, 0} and {1, 1}. Mean and
  // stdev are zero here, but NaN when the range holds only NaN, as the next test shows.
  for (auto [first, end] : {std::pair<uint64_t, uint64_t>{0, 0}, {1, 1}, {1, 0}}) {
    const dsp::stats_t r = dsp::statistics({y.data(), y.data(), first, end});
    EXPECT_EQ(r.max, -3.4028234663852886e38);
    EXPECT_EQ(r.min, 3.4028234663852886e38);
    EXPECT_EQ(r.mean, 0.0);
    EXPECT_EQ(r.stdev, 0.0);
  }
}

TEST(DspStatistics, OnlyNanKeepsStartingExtremes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> y{nan, nan};
  const dsp::stats_t r = dsp::statistics({y.data(), y.data(), 0, 2});
  EXPECT_EQ(r.max, -3.4028234663852886e38);
  EXPECT_EQ(r.min, 3.4028234663852886e38);
  EXPECT_TRUE(std::isnan(r.mean));
  EXPECT_TRUE(std::isnan(r.stdev));
}

// largest and smallest pass over NaN wherever it sits, in the lanes and in the
// tail after them; only NaN (or nothing) gives NaN.
struct ExtremeCase {
  const char* name;
  std::vector<double> y;
  double largest;
  double smallest;
};

std::ostream& operator<<(std::ostream& os, const ExtremeCase& c) { return os << c.name; }

class Extremes : public ::testing::TestWithParam<ExtremeCase> {};

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Equality that also counts two NaNs as equal, so expected NaN results can be checked.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST_P(Extremes, PassOverNan) {
  const ExtremeCase& c = GetParam();
  EXPECT_PRED2(same, dsp::largest(c.y.data(), 0, c.y.size()), c.largest);
  EXPECT_PRED2(same, dsp::smallest(c.y.data(), 0, c.y.size()), c.smallest);
}

// Builds n copies of fill with value placed at index at, to put one number or NaN at a chosen spot
// in the lanes or the tail.
std::vector<double> with_at(std::size_t n, std::size_t at, double value, double fill) {
  std::vector<double> y(n, fill);
  y[at] = value;
  return y;
}

INSTANTIATE_TEST_SUITE_P(
    Dsp, Extremes,
    ::testing::Values(ExtremeCase{"empty", {}, kNan, kNan}, ExtremeCase{"nan_first", {kNan, 1, 2}, 2, 1},
                      ExtremeCase{"nan_middle", {1, kNan, 2}, 2, 1}, ExtremeCase{"nan_last", {1, 2, kNan}, 2, 1},
                      ExtremeCase{"only_nan", {kNan, kNan}, kNan, kNan},
                      ExtremeCase{"only_nan_past_the_lanes", std::vector<double>(40, kNan), kNan, kNan},
                      ExtremeCase{"infinities", {kNan, -kInfinity, kNan}, -kInfinity, -kInfinity},
                      ExtremeCase{"both_infinities", {kInfinity, kNan, -kInfinity}, kInfinity, -kInfinity},
                      ExtremeCase{"one_number_in_the_lanes", with_at(37, 5, 4.5, kNan), 4.5, 4.5},
                      ExtremeCase{"one_number_in_the_tail", with_at(37, 36, -4.5, kNan), -4.5, -4.5},
                      ExtremeCase{"peak_in_each_lane_place", with_at(64, 13, 9.0, 1.0), 9.0, 1.0},
                      ExtremeCase{"dip_in_the_tail", with_at(35, 33, -9.0, 1.0), 1.0, -9.0},
                      ExtremeCase{"beyond_float_range", {kNan, -1e300, 1e300, kNan}, 1e300, -1e300}),
    [](const auto& info) { return std::string(info.param.name); });

// Every start and length around the lanes, against a fold by the library's
// fmax and fmin (which pass over NaN).
TEST(DspExtremes, EveryWindowMatchesTheLibraryFold) {
  std::vector<double> y;
  // Every seventh sample, starting at index 3, is NaN; the rest vary in sign and grow in size with
  // i.
  for (int i = 0; i < 70; ++i) y.push_back(i % 7 == 3 ? kNan : std::sin(i * 1.7) * (i + 1));
  for (std::size_t first = 0; first < 20; ++first) {
    for (std::size_t end = first; end <= y.size(); ++end) {
      // Starting from NaN lets fmax and fmin take the first number they meet, so empty windows,
      // where end equals first, expect NaN from largest and smallest.
      double hi = kNan, lo = kNan;
      for (std::size_t i = first; i < end; ++i) {
        hi = std::fmax(hi, y[i]);
        lo = std::fmin(lo, y[i]);
      }
      EXPECT_PRED2(same, dsp::largest(y.data(), first, end), hi) << first << ".." << end;
      EXPECT_PRED2(same, dsp::smallest(y.data(), first, end), lo) << first << ".." << end;
    }
  }
}

TEST(DspMean, DividesEachTerm) {
  std::vector<double> y{1e308, 1e308, 1e308};  // a plain sum would overflow
  // DOUBLE_EQ allows the few units of rounding from dividing and re-adding the terms. An empty
  // range (2, 2) and a reversed one (3, 1) both give 0.
  EXPECT_DOUBLE_EQ(dsp::mean(y.data(), 0, 3), 1e308);
  EXPECT_EQ(dsp::mean(y.data(), 2, 2), 0.0);
  EXPECT_EQ(dsp::mean(y.data(), 3, 1), 0.0);
}

}  // namespace

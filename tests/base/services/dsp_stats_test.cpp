#include "base/services/dsp_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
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
  const dsp::stats_t r = dsp::statistics({y.data(), y.data(), 0, 4});
  EXPECT_EQ(r.max, 4.0);
  EXPECT_EQ(r.min, 1.0);
  EXPECT_EQ(r.mean, 2.5);
  EXPECT_DOUBLE_EQ(r.stdev, std::sqrt(1.25));
}

TEST(DspStatistics, EmptyRangeKeepsStartingValues) {
  std::vector<double> y{5.0};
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

TEST(DspMean, DividesEachTerm) {
  std::vector<double> y{1e308, 1e308, 1e308};  // a plain sum would overflow
  EXPECT_DOUBLE_EQ(dsp::mean(y.data(), 0, 3), 1e308);
  EXPECT_EQ(dsp::mean(y.data(), 2, 2), 0.0);
  EXPECT_EQ(dsp::mean(y.data(), 3, 1), 0.0);
}

}  // namespace

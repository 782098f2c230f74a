// The sampling-period estimate: the median of the first nine differences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "module/api/estimate_period.h"

namespace {

struct period_case_t {
  const char* what;
  std::vector<double> x;
  double expected;
};

class EstimatePeriod : public ::testing::TestWithParam<period_case_t> {};

TEST_P(EstimatePeriod, GivesTheMedianDifference) {
  const auto& c = GetParam();
  const double got = morvit::fn::estimate_period(c.x.data());
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(got)) << c.what;
  } else {
    EXPECT_DOUBLE_EQ(got, c.expected) << c.what;
  }
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, EstimatePeriod,
    ::testing::Values(
        period_case_t{"regular", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1.0},
        // One gap and one repeated stamp do not move the median.
        period_case_t{"gap and repeat", {0, .5, 1, 1, 1.5, 2, 7, 7.5, 8, 8.5}, 0.5},
        // Only the first ten values count.
        period_case_t{"reads ten", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 1e9}, 2.0},
        // NaN differences sort last: four of them leave the median of the rest.
        period_case_t{"some NaN", {0, 1, 2, 3, 4, 5, nan, 7, nan, 9}, 1.0},
        period_case_t{"all NaN", {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan}, nan}));

}  // namespace

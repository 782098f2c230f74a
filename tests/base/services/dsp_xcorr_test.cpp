/*
 * Tests the direct cross-correlation xcorr against the stored oracle cases and against small
 * inputs worked out by hand. The checks cover how many lags come back and their range, the value
 * at lag 0, the peak of a delayed impulse, and empty windows.
 */
#include "base/services/dsp_xcorr.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/base/services/dsp_oracle.h"

namespace {

namespace dsp = trenka::dsp;
namespace oracle = ombrix::test::dsp;

// Only the oracle name varies here, because a single function is under test.
struct XcorrCase {
  const char* name;
};

std::ostream& operator<<(std::ostream& os, const XcorrCase& c) { return os << c.name; }

class XcorrOracle : public ::testing::TestWithParam<XcorrCase> {};

TEST_P(XcorrOracle, MatchesNumpyCorrelate) {
  const auto c = oracle::oracle_case("xcorr", GetParam().name);
  ASSERT_FALSE(c.empty());
  const auto a = oracle::signal(c.at("a"));
  const auto b = oracle::signal(c.at("b"));
  const auto& e = c.at("expect");
  const dsp::xcorr_t r = dsp::xcorr(a.arg, b.arg);
  const auto lag = oracle::numbers(e.at("lag"));
  const auto value = oracle::numbers(e.at("value"));
  oracle::expect_array(r.lag.get(), lag, r.count, 0.0, 0.0, "lag");
  // The tolerance is 1e-12 scaled by the largest expected magnitude, with a floor of 1e-12.
  const double atol = 1e-12 * std::max(1.0, oracle::largest_magnitude(value));
  oracle::expect_array(r.value.get(), value, r.count, atol, 0.0, "value");
}

// These are six of the oracle names; long_windows is run only in the FFT tests.
INSTANTIATE_TEST_SUITE_P(Dsp, XcorrOracle,
                         ::testing::Values(XcorrCase{"three_and_three"}, XcorrCase{"five_and_two"},
                                           XcorrCase{"two_and_five"}, XcorrCase{"delayed_copy"},
                                           XcorrCase{"windows_same_start"}, XcorrCase{"windows_other_start"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DspXcorr, ThreeAndThreeGiveSixLags) {
  std::vector<double> a{1, 2, 3}, b{3, 1, 2};
  const dsp::xcorr_t r = dsp::xcorr({a.data(), a.data(), 0, 3}, {b.data(), b.data(), 0, 3});
  // Two windows of 3 give 6 lags, from −3 up to 2, as the loop below checks.
  ASSERT_EQ(r.count, 6u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r.lag[k], k - 3);
  // At lag −3 the windows do not overlap, so the value is exactly zero.
  EXPECT_EQ(r.value[0], 0.0);
  // Lag 0: (1-2)(3-2) + (2-2)(1-2) + (3-2)(2-2) = -1.
  EXPECT_DOUBLE_EQ(r.value[3], -1.0);
}

TEST(DspXcorr, DelayShowsAsPeakLag) {
  std::vector<double> b(64, 0.0), a(64, 0.0);
  b[10] = 1.0;
  a[17] = 1.0;  // a is b delayed by 7 samples
  const dsp::xcorr_t r = dsp::xcorr({a.data(), a.data(), 0, 64}, {b.data(), b.data(), 0, 64});
  uint64_t best = 0;
  for (uint64_t k = 1; k < r.count; ++k) {
    if (r.value[k] > r.value[best]) best = k;
  }
  // The impulse is at 17 in a and at 10 in b, so the peak is at 17 − 10 = 7.
  EXPECT_EQ(r.lag[best], 7.0);
}

TEST(DspXcorr, EmptyRangesGiveNoLags) {
  const double none = 0.0;
  // Two empty windows over a single value give no lags at all.
  const dsp::xcorr_t r = dsp::xcorr({&none, &none, 0, 0}, {&none, &none, 0, 0});
  EXPECT_EQ(r.count, 0u);
}

TEST(DspXcorr, OneEmptyRangeGivesZeros) {
  std::vector<double> a{1, 2, 3, 4};
  // b's window [2, 2) is empty, so each of a's four lags has the value 0.
  const dsp::xcorr_t r = dsp::xcorr({a.data(), a.data(), 0, 4}, {a.data(), a.data(), 2, 2});
  ASSERT_EQ(r.count, 4u);
  for (uint64_t k = 0; k < 4; ++k) {
    EXPECT_EQ(r.lag[k], static_cast<double>(k));
    EXPECT_EQ(r.value[k], 0.0);
  }
}

}  // namespace

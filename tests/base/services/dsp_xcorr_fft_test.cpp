/*
 * Tests two cross-correlation functions, xcorr_fft and xcorr_fast, in three ways. Both are run
 * against stored oracle cases through a function-pointer parameter. xcorr_fft is also compared
 * with the direct-sum xcorr on random windows taken from separate buffers. Fixed inputs then check
 * the peak lag of a delayed impulse, empty windows, and a NaN or infinite sample. Lags must match
 * exactly. Values must be close, within a tolerance that scales with the size of the data.
 */
#include "base/services/dsp_xcorr_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/base/services/dsp_oracle.h"

namespace {

namespace dsp = trenka::dsp;
namespace oracle = ombrix::test::dsp;

using xcorr_fn = dsp::xcorr_t (*)(const dsp::arg_t&, const dsp::arg_t&);

// name selects the stored oracle case, path is only a label for the function under test, and fn is
// the function called, so one oracle case can run against several implementations.
struct OracleCase {
  const char* name;
  const char* path;
  xcorr_fn fn;
};

// Gives gtest a readable print of the parameter, for example "delayed_copy_fft", instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const OracleCase& c) { return os << c.name << "_" << c.path; }

class XcorrFftOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(XcorrFftOracle, MatchesNumpyCorrelate) {
  const auto c = oracle::oracle_case("xcorr", GetParam().name);
  // An empty case means the name was not found, and the test stops before at() is called on
  // missing keys.
  ASSERT_FALSE(c.empty());
  const auto a = oracle::signal(c.at("a"));
  const auto b = oracle::signal(c.at("b"));
  const auto& e = c.at("expect");
  const dsp::xcorr_t r = GetParam().fn(a.arg, b.arg);
  const auto value = oracle::numbers(e.at("value"));
  // Lags are whole numbers, so they are compared with both tolerances at zero, over r.count
  // entries.
  oracle::expect_array(r.lag.get(), oracle::numbers(e.at("lag")), r.count, 0.0, 0.0, "lag");
  // The tolerance is 1e-11 times the largest expected magnitude, with a floor of 1e-11 for small
  // data. This is ten times looser than the 1e-12 used for the direct xcorr oracle test.
  const double atol = 1e-11 * std::max(1.0, oracle::largest_magnitude(value));
  oracle::expect_array(r.value.get(), value, r.count, atol, 0.0, "value");
}

// Each oracle name is added twice, once for xcorr_fft and once for xcorr_fast, so seven names give
// fourteen cases.
std::vector<OracleCase> oracle_cases() {
  std::vector<OracleCase> cases;
  for (const char* name : {"three_and_three", "five_and_two", "two_and_five", "delayed_copy", "windows_same_start",
                           "windows_other_start", "long_windows"}) {
    cases.push_back({name, "fft", dsp::xcorr_fft});
    cases.push_back({name, "fast", dsp::xcorr_fast});
  }
  return cases;
}

// The name and the path are joined so that every generated test name is unique, for example
// "long_windows_fast".
INSTANTIATE_TEST_SUITE_P(Dsp, XcorrFftOracle, ::testing::ValuesIn(oracle_cases()),
                         [](const auto& info) { return std::string(info.param.name) + "_" + info.param.path; });

// Two random windows on buffers of their own, against the direct sum.
struct WindowCase {
  // Each side is a buffer of size_x samples and a half-open window [first_x, end_x) inside it.
  const char* name;
  uint64_t size_a, first_a, end_a;
  uint64_t size_b, first_b, end_b;
};

std::ostream& operator<<(std::ostream& os, const WindowCase& c) { return os << c.name; }

class XcorrFftDirect : public ::testing::TestWithParam<WindowCase> {};

TEST_P(XcorrFftDirect, MatchesTheDirectSum) {
  const auto& c = GetParam();
  // The fixed seed makes every run use the same samples, so a failure can be reproduced.
  std::mt19937_64 random(11);
  // A mean of 5 keeps the samples away from zero, so the mean removal seen in energy() actually
  // changes the data.
  std::normal_distribution<double> noise(5.0, 2.0);
  std::vector<double> a(c.size_a), b(c.size_b);
  for (double& v : a) v = noise(random);
  // Scaling b by 1e3 means an absolute tolerance would not fit, so the tolerance is taken from the
  // bound below.
  for (double& v : b) v = noise(random) * 1e3;
  const dsp::arg_t wa{a.data(), a.data(), c.first_a, c.end_a};
  const dsp::arg_t wb{b.data(), b.data(), c.first_b, c.end_b};
  const dsp::xcorr_t want = dsp::xcorr(wa, wb);
  const dsp::xcorr_t got = dsp::xcorr_fft(wa, wb);
  // Counts must agree before the loop indexes both results up to want.count.
  ASSERT_EQ(got.count, want.count);
  // Every sum is bounded by sqrt(Σa'² Σb'²) (Cauchy-Schwarz); rounding is
  // measured against that bound.
  const auto energy = [](const std::vector<double>& v, uint64_t first, uint64_t end) {
    double m = 0.0, e = 0.0;
    // First pass: the window mean, found by adding each sample divided by the window length.
    for (uint64_t i = first; i < end; ++i) m += v[i] / static_cast<double>(end - first);
    for (uint64_t i = first; i < end; ++i) e += (v[i] - m) * (v[i] - m);
    return e;
  };
  // Every expected value is at most this bound in magnitude, so 1e-12 times it allows for rounding
  // at any lag.
  const double bound = std::sqrt(energy(a, c.first_a, c.end_a) * energy(b, c.first_b, c.end_b));
  const auto na = static_cast<int64_t>(c.end_a - c.first_a), nb = static_cast<int64_t>(c.end_b - c.first_b);
  for (uint64_t k = 0; k < want.count; ++k) {
    ASSERT_EQ(got.lag[k], want.lag[k]) << k;
    // d moves the lag by the difference of the window starts. With na = nb = 1 (one_and_one), only
    // d = 0 overlaps, and any other d falls in the exact-zero branch.
    const int64_t d =
        static_cast<int64_t>(want.lag[k]) + static_cast<int64_t>(c.first_b) - static_cast<int64_t>(c.first_a);
    if (d <= -nb || d >= na) {
      // Windows that do not overlap give exactly 0.
      ASSERT_EQ(want.value[k], 0.0) << "lag " << want.lag[k];
      ASSERT_EQ(got.value[k], 0.0) << "lag " << want.lag[k];
    } else {
      // Where the windows overlap, the two results only need to be close, within 1e-12 of the
      // bound.
      ASSERT_NEAR(got.value[k], want.value[k], 1e-12 * bound) << "lag " << want.lag[k];
    }
  }
}

// The cases cover single samples, windows starting later in either buffer, windows far apart, and
// windows of very different lengths.
INSTANTIATE_TEST_SUITE_P(Dsp, XcorrFftDirect,
                         ::testing::Values(WindowCase{"one_and_one", 1, 0, 1, 1, 0, 1},
                                           WindowCase{"one_and_seven", 1, 0, 1, 7, 0, 7},
                                           WindowCase{"seven_and_one", 7, 0, 7, 1, 0, 1},
                                           WindowCase{"power_of_two_sum", 5, 0, 5, 4, 0, 4},
                                           WindowCase{"a_starts_later", 300, 120, 290, 300, 5, 200},
                                           WindowCase{"b_starts_later", 300, 5, 120, 300, 100, 299},
                                           WindowCase{"far_apart_windows", 2000, 1500, 1900, 2000, 0, 300},
                                           WindowCase{"long_and_short", 5000, 0, 5000, 64, 0, 64},
                                           WindowCase{"long", 6000, 1000, 6000, 6000, 10, 4000},
                                           WindowCase{"longer_by_four_steps", 9000, 0, 9000, 8500, 500, 8500}),
                         [](const auto& info) { return std::string(info.param.name); });

// The impulse is at 100 in b and at 1337 in a, so a is b delayed by 1337 − 100 = 1237 samples, and
// the peak must be at lag 1237.
TEST(DspXcorrFft, DelayShowsAsPeakLag) {
  std::vector<double> b(4096, 0.0), a(4096, 0.0);
  b[100] = 1.0;
  a[1337] = 1.0;
  const dsp::xcorr_t r = dsp::xcorr_fft({a.data(), a.data(), 0, 4096}, {b.data(), b.data(), 0, 4096});
  uint64_t best = 0;
  // The strict > keeps the first index when two values tie.
  for (uint64_t k = 1; k < r.count; ++k) {
    if (r.value[k] > r.value[best]) best = k;
  }
  EXPECT_EQ(r.lag[best], 1237.0);
}

TEST(DspXcorrFft, EmptyWindowsGiveLagsWithZeros) {
  std::vector<double> a{1, 2, 3, 4};
  // Both windows are empty, the second with its first index past its end, and this gives no lags
  // at all.
  const dsp::xcorr_t none = dsp::xcorr_fft({a.data(), a.data(), 0, 0}, {a.data(), a.data(), 3, 1});
  EXPECT_EQ(none.count, 0u);
  // A four-sample window against an empty one still gives four lags, 0 to 3, each with the value
  // 0.
  const dsp::xcorr_t r = dsp::xcorr_fft({a.data(), a.data(), 0, 4}, {a.data(), a.data(), 2, 2});
  ASSERT_EQ(r.count, 4u);
  for (uint64_t k = 0; k < 4; ++k) {
    EXPECT_EQ(r.lag[k], static_cast<double>(k));
    EXPECT_EQ(r.value[k], 0.0);
  }
}

TEST(DspXcorrFft, ANonFiniteSampleGivesNanWhereTheDirectSumIsNotFinite) {
  // The same check runs once with NaN and once with infinity at a[2].
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    std::vector<double> a{1, 2, bad, 4, 5, 6}, b{3, 1, 2, 0, 1, 1, 7, 8};
    // a's window [1, 6) contains the bad sample, so every lag that overlaps it is affected in the
    // direct sum.
    const dsp::arg_t wa{a.data(), a.data(), 1, 6}, wb{b.data(), b.data(), 0, 8};
    const dsp::xcorr_t want = dsp::xcorr(wa, wb);
    const dsp::xcorr_t got = dsp::xcorr_fft(wa, wb);
    ASSERT_EQ(got.count, want.count);
    for (uint64_t k = 0; k < want.count; ++k) {
      EXPECT_EQ(std::isnan(got.value[k]), !std::isfinite(want.value[k])) << "lag " << want.lag[k];
      if (std::isfinite(want.value[k])) {
        EXPECT_EQ(got.value[k], want.value[k]);
      }
    }
  }
}

}  // namespace

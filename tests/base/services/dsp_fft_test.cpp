/*
 * Checks the spectrum and Bode routines in two ways: parameterized cases replay stored numpy.fft
 * and scipy results looked up by name through the oracle helpers, and hand-built signals pin the
 * rules those results rest on. A range of M samples is padded to the smallest power of two N not
 * below M and yields N/2 bins. Amplitude bins sit at k/(N·dt) Hz, while the complex form and bode
 * use the angular 2πk/(N·dt). dt comes only from steps inside the range, and fft_amplitudes must
 * hand over bit for bit what fft computes.
 */
#include "base/services/dsp_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <vector>

#include "base/services/dsp_bode.h"
#include "tests/base/services/dsp_oracle.h"

namespace {

namespace dsp = trenka::dsp;
namespace oracle = ombrix::test::dsp;

// ---- against numpy.fft ------------------------------------------------------

struct FftCase {
  // Only the name travels as the parameter; the signal, the as_complex flag and every expected
  // array are looked up in the oracle data under it.
  const char* name;
};

// Lets gtest print a parameter as its case name in failure messages instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const FftCase& c) { return os << c.name; }

class FftOracle : public ::testing::TestWithParam<FftCase> {};

TEST_P(FftOracle, MatchesNumpy) {
  // An empty case stops the test here, before any field is read with at().
  const auto c = oracle::oracle_case("fft", GetParam().name);
  ASSERT_FALSE(c.empty());
  const auto s = oracle::signal(c);
  const auto& e = c.at("expect");
  const auto value = oracle::numbers(e.at("value"));
  const auto imag = oracle::numbers(e.at("imag"));
  const auto freq = oracle::numbers(e.at("freq"));

  // The case's as_complex flag chooses the amplitude or complex spectrum; the expected count is
  // N/2 of the padded length.
  const dsp::fft_t r = dsp::fft(s.arg, c.at("as_complex").get<bool>());
  ASSERT_EQ(r.count, e.at("count").get<uint64_t>());
  // Rounding of a radix-2 transform grows with log N times the signal's size.
  const double scale = std::max({oracle::largest_magnitude(value), oracle::largest_magnitude(imag), 1.0});
  // The floor of 1.0 keeps at least 1e-12 of slack when every expected magnitude is small; freq
  // passes its 1e-12 in the next argument instead.
  oracle::expect_array(r.value.get(), value, r.count, 1e-12 * scale, 0.0, "value");
  if (c.at("as_complex").get<bool>()) {
    oracle::expect_array(r.imag.get(), imag, r.count, 1e-12 * scale, 0.0, "imag");
  } else {
    // The amplitude form allocates no imaginary part, so callers must check imag before reading
    // it.
    EXPECT_EQ(r.imag, nullptr);
  }
  oracle::expect_array(r.freq.get(), freq, r.count, 0.0, 1e-12, "freq");
}

const char* const kFftNames[] = {
    "cos16_bin3_amplitude",    "cos16_bin3_complex",         "noise17_amplitude",
    "noise17_complex",         "noise100_amplitude",         "noise100_complex",
    "noise1024_amplitude",     "noise1024_complex",          "noise4099_amplitude",
    "noise4099_complex",       "ten_samples_amplitude",      "ten_samples_complex",
    "gap_in_time_amplitude",   "gap_in_time_complex",        "jittered_time_amplitude",
    "jittered_time_complex",   "window_in_middle_amplitude", "window_in_middle_complex",
    "three_samples_amplitude", "three_samples_complex",      "two_samples_amplitude",
    "two_samples_complex",     "one_sample_amplitude",       "one_sample_complex",
};

// The name generator turns each case name into the test name, so every entry of kFftNames must
// stay a valid gtest identifier: letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Dsp, FftOracle, ::testing::ValuesIn([] {
                           std::vector<FftCase> v;
                           for (const char* n : kFftNames) v.push_back({n});
                           return v;
                         }()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- sizes, scaling and short ranges ----------------------------------------

struct SizeCase {
  // first and end bound a half-open range into the 64 samples; count is the bin count expected
  // after padding.
  uint64_t first;
  uint64_t end;
  uint64_t count;  // N/2
  double step;     // of the time axis
};

std::ostream& operator<<(std::ostream& os, const SizeCase& c) { return os << c.first << ".." << c.end; }

class FftSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FftSize, BinsAndFrequencies) {
  const auto& p = GetParam();
  // A constant signal: only the bin count and the frequency axis are checked here, not the bin
  // values.
  std::vector<double> x(64), y(64, 1.0);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i) * p.step;
  const dsp::fft_t r = dsp::fft({x.data(), y.data(), p.first, p.end}, false);
  ASSERT_EQ(r.count, p.count);
  // Recovers the padded length N from the bin count, so the k-th expected frequency is k/(N·step).
  const double n_points = 2.0 * static_cast<double>(p.count);
  for (uint64_t k = 0; k < r.count; ++k) {
    EXPECT_NEAR(r.freq[k], static_cast<double>(k) / (n_points * p.step), 1e-9) << k;
  }
}

// Worked sizes: 5..37 is exactly 32 samples for 16 bins, 3..13 is 10 samples padded to 16 for 8
// bins at 1/(16·0.5) Hz steps, and 0..2 gives a single bin.
INSTANTIATE_TEST_SUITE_P(Dsp, FftSize,
                         ::testing::Values(SizeCase{0, 16, 8, 0.01},   // 0, 6.25, 12.5 … Hz
                                           SizeCase{0, 17, 16, 0.01},  // padded to 32
                                           SizeCase{5, 37, 16, 0.002}, SizeCase{3, 13, 8, 0.5},
                                           SizeCase{0, 64, 32, 1.0}, SizeCase{0, 2, 1, 0.25}));

// Bin by bin: every bin once, in order, as many as fft_bins says, with the
// values of the amplitude spectrum.
class FftAmplitudes : public ::testing::TestWithParam<uint64_t> {};

// freq and amplitude are compared with exact equality, so the callback form must compute the same
// doubles as fft. For n of 0 the callback never runs and next stays 0.
TEST_P(FftAmplitudes, HandOverEachBinOnceInOrder) {
  const uint64_t n = GetParam();
  std::vector<double> x(n + 1), y(n + 1);
  for (uint64_t i = 0; i <= n; ++i) {
    x[i] = 0.5 * static_cast<double>(i);
    y[i] = std::sin(0.3 * static_cast<double>(i)) + 0.25;
  }
  const dsp::arg_t a{x.data(), y.data(), 0, n};
  const dsp::fft_t whole = dsp::fft(a, false);
  const uint64_t bins = dsp::fft_bins(a);
  ASSERT_EQ(bins, whole.count);
  uint64_t next = 0;
  dsp::fft_amplitudes(a, [&](uint64_t k, double freq, double amplitude) {
    ASSERT_EQ(k, next++);
    ASSERT_LT(k, bins);
    EXPECT_EQ(freq, whole.freq[k]);
    EXPECT_EQ(amplitude, whole.value[k]);
  });
  EXPECT_EQ(next, bins);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FftAmplitudes, ::testing::Values(0u, 1u, 2u, 3u, 16u, 17u, 1000u));

// 16 samples 0.01 s apart: N·dt is 0.16 s, so bins step by 1/0.16 = 6.25 Hz.
TEST(DspFft, SixteenSamplesGiveQuarterHertzSteps) {
  std::vector<double> x(16), y(16, 0.0);
  for (size_t i = 0; i < 16; ++i) x[i] = static_cast<double>(i) * 0.01;
  const dsp::fft_t r = dsp::fft({x.data(), y.data(), 0, 16}, false);
  ASSERT_EQ(r.count, 8u);
  EXPECT_NEAR(r.freq[1], 6.25, 1e-9);
  EXPECT_NEAR(r.freq[2], 12.5, 1e-9);
}

// A unit cosine with exactly bin periods over 64 samples must put π/2 in that bin and zero in
// every other within 1e-12, which pins the scaling of the amplitude spectrum; bin 31 is the last
// of the 32.
TEST(DspFft, CosineOnABinHasAmplitudeHalfPi) {
  constexpr size_t n = 64;
  for (size_t bin : {1u, 5u, 17u, 31u}) {
    std::vector<double> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
      x[i] = static_cast<double>(i);
      y[i] = std::cos(2.0 * std::numbers::pi * static_cast<double>(bin * i) / n);
    }
    const dsp::fft_t r = dsp::fft({x.data(), y.data(), 0, n}, false);
    ASSERT_EQ(r.count, n / 2);
    for (size_t k = 0; k < r.count; ++k) {
      EXPECT_NEAR(r.value[k], k == bin ? std::numbers::pi / 2 : 0.0, 1e-12) << "bin " << bin << " k " << k;
    }
  }
}

// 32 samples 0.1 s apart give N·dt = 3.2 s, so bin k sits at 2πk/3.2 rad/s, and the complex values
// are not scaled.
TEST(DspFft, ComplexFormUsesAngularFrequency) {
  std::vector<double> x(32), y(32, 0.0);
  for (size_t i = 0; i < 32; ++i) x[i] = static_cast<double>(i) * 0.1;
  y[0] = 1.0;  // an impulse: every bin is 1 + 0j, unscaled
  const dsp::fft_t r = dsp::fft({x.data(), y.data(), 0, 32}, true);
  ASSERT_EQ(r.count, 16u);
  for (size_t k = 0; k < 16; ++k) {
    EXPECT_DOUBLE_EQ(r.value[k], 1.0);
    EXPECT_DOUBLE_EQ(r.imag[k], 0.0);
    EXPECT_NEAR(r.freq[k], 2.0 * std::numbers::pi * static_cast<double>(k) / 3.2, 1e-12);
  }
}

TEST(DspFft, EmptyOrReversedRangeGivesNoBins) {
  std::vector<double> x{0.0, 1.0, 2.0}, y{1.0, 2.0, 3.0};
  // An empty range and one whose end lies before its first sample must both give zero bins, even
  // with as_complex set.
  for (auto [first, end] : {std::pair<uint64_t, uint64_t>{0, 0}, {2, 2}, {3, 1}}) {
    const dsp::fft_t r = dsp::fft({x.data(), y.data(), first, end}, true);
    EXPECT_EQ(r.count, 0u) << first << ".." << end;
  }
}

TEST(DspFft, ShortRangeReadsNoStepPastItsEnd) {
  // Times after the range are NaN: any step read from them would spoil dt.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> x{0.0, 0.5, 1.0, 1.5, nan, nan, nan, nan, nan, nan, nan, nan};
  std::vector<double> y(x.size(), 1.0);
  // Four samples 0.5 s apart: N is 4, so two bins, and freq[1] is exactly 1/(4·0.5) = 0.5 Hz only
  // if dt came from the three steps inside the range.
  const dsp::fft_t r = dsp::fft({x.data(), y.data(), 0, 4}, false);
  ASSERT_EQ(r.count, 2u);
  EXPECT_DOUBLE_EQ(r.freq[1], 1.0 / (4 * 0.5));
}

// Times run 0, 0.1, 0.2, 0.3, then jump to 10.4 and go on in steps of 0.1. That makes 18 of the 19
// steps 0.1, so the median is 0.1 while the mean would be about 0.63. 20 samples pad to 32, so
// freq[1] must be 1/3.2 Hz.
TEST(DspFft, MedianStepIgnoresOneGap) {
  std::vector<double> x, y;
  for (int i = 0; i < 20; ++i) {
    x.push_back(i < 4 ? i * 0.1 : 10.0 + i * 0.1);
    y.push_back(i % 3);
  }
  const dsp::fft_t r = dsp::fft({x.data(), y.data(), 0, 20}, false);
  ASSERT_EQ(r.count, 16u);
  EXPECT_NEAR(r.freq[1], 1.0 / (32 * 0.1), 1e-9);
}

// ---- Bode ------------------------------------------------------------------

struct BodeCase {
  // Tolerances are set per case; filtered_noise gets ten times the slack of the lowpass case.
  const char* name;
  double gain_tol;   // dB
  double phase_tol;  // rad
};

std::ostream& operator<<(std::ostream& os, const BodeCase& c) { return os << c.name; }

class BodeOracle : public ::testing::TestWithParam<BodeCase> {};

TEST_P(BodeOracle, MatchesScipy) {
  const auto c = oracle::oracle_case("bode", GetParam().name);
  ASSERT_FALSE(c.empty());
  const auto in = oracle::signal(c.at("in"));
  const auto out = oracle::signal(c.at("out"));
  const auto& e = c.at("expect");
  // Input and output are separate ranges that may differ in length and step.
  const dsp::bode_t r = dsp::bode(in.arg, out.arg);
  ASSERT_EQ(r.count, e.at("count").get<uint64_t>());
  oracle::expect_array(r.gain.get(), oracle::numbers(e.at("gain")), r.count, GetParam().gain_tol, 0.0,
                       "gain");
  oracle::expect_array(r.phase.get(), oracle::numbers(e.at("phase")), r.count, GetParam().phase_tol, 0.0,
                       "phase");
  const auto freq = oracle::numbers(e.at("freq"));
  // freq is compared over the full expected list rather than over count, because the frequency
  // array can be longer than gain and phase.
  oracle::expect_array(r.freq.get(), freq, freq.size(), 0.0, 1e-12, "freq");
}

INSTANTIATE_TEST_SUITE_P(Dsp, BodeOracle,
                         ::testing::Values(BodeCase{"first_order_lowpass", 1e-9, 1e-10},
                                           BodeCase{"filtered_noise", 1e-8, 1e-9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DspBode, SignalAgainstItselfIsFlat) {
  std::vector<double> x(200), y(200);
  for (size_t i = 0; i < 200; ++i) {
    x[i] = static_cast<double>(i) * 0.01;
    y[i] = std::sin(0.3 * static_cast<double>(i)) + 0.1 * static_cast<double>(i % 7);
  }
  const dsp::arg_t a{x.data(), y.data(), 0, 200};
  const dsp::bode_t r = dsp::bode(a, a);
  // 200 samples pad to 256, giving 128 bins, and count is a quarter of those, 32; a signal against
  // itself must give 0 dB and zero phase in each.
  ASSERT_EQ(r.count, (256u / 2) / 4);
  for (uint64_t k = 0; k < r.count; ++k) {
    EXPECT_NEAR(r.gain[k], 0.0, 1e-12) << k;
    EXPECT_NEAR(r.phase[k], 0.0, 1e-12) << k;
  }
}

// When either range is empty, bode still returns 20 entries, all zero, freq included.
TEST(DspBode, EmptyRangeGivesTwentyZeros) {
  std::vector<double> x(50, 0.0), y(50, 1.0);
  for (size_t i = 0; i < 50; ++i) x[i] = static_cast<double>(i);
  for (auto [in_end, out_end] : {std::pair<uint64_t, uint64_t>{0, 50}, {50, 0}, {0, 0}}) {
    const dsp::bode_t r = dsp::bode({x.data(), y.data(), 0, in_end}, {x.data(), y.data(), 0, out_end});
    ASSERT_EQ(r.count, 20u);
    for (size_t k = 0; k < 20; ++k) {
      EXPECT_EQ(r.gain[k], 0.0);
      EXPECT_EQ(r.phase[k], 0.0);
      EXPECT_EQ(r.freq[k], 0.0);
    }
  }
}

TEST(DspBode, FrequenciesComeFromTheShorterSpectrum) {
  std::vector<double> x(100), y(100);
  for (size_t i = 0; i < 100; ++i) {
    x[i] = static_cast<double>(i) * 0.5;
    y[i] = std::cos(0.2 * static_cast<double>(i)) + 2.0;
  }
  // in: 40 samples (N 64, 32 bins); out: 100 samples (N 128, 64 bins).
  const dsp::bode_t r = dsp::bode({x.data(), y.data(), 0, 40}, {x.data(), y.data(), 0, 100});
  // count is a quarter of the shorter spectrum's 32 bins, 8, yet freq[31] is read: freq holds all
  // 32 angular frequencies 2πk/(64·0.5) of the shorter side.
  ASSERT_EQ(r.count, 8u);
  EXPECT_NEAR(r.freq[1], 2.0 * std::numbers::pi / (64 * 0.5), 1e-12);
  EXPECT_NEAR(r.freq[31], 31 * 2.0 * std::numbers::pi / (64 * 0.5), 1e-9);
}

TEST(DspBode, ZeroInputBinGivesNoFiniteGain) {
  // An all-zero input spectrum: the quotient has no meaning.
  std::vector<double> x(16), zero(16, 0.0), one(16, 1.0);
  for (size_t i = 0; i < 16; ++i) x[i] = static_cast<double>(i);
  const dsp::bode_t r = dsp::bode({x.data(), zero.data(), 0, 16}, {x.data(), one.data(), 0, 16});
  // 16 samples give 8 bins and so a count of 2. gain[0] divides by a zero input bin and must come
  // out infinite or NaN, not finite.
  ASSERT_EQ(r.count, 2u);
  EXPECT_FALSE(std::isfinite(r.gain[0]));
}

}  // namespace

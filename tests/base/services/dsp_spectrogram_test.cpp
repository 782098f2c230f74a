/*
 * Checks dsp::spectrogram, which cuts the range into segments of nfft samples, each one hop after
 * the last, with the hop set by nfft and the overlap fraction. It returns a grid with one row per
 * frequency bin and one column per segment, plus the largest cell and the frequency span. The
 * oracle suite compares grids with stored cases, and the empty suite lists parameters that leave
 * no usable segment. The last test takes overlap values outside the usual range as no overlap.
 */
#include "base/services/dsp_spectrogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "tests/base/services/dsp_oracle.h"

namespace {

namespace dsp = trenka::dsp;
namespace oracle = ombrix::test::dsp;

struct SpectrogramCase {
  const char* name;
};

std::ostream& operator<<(std::ostream& os, const SpectrogramCase& c) { return os << c.name; }

class SpectrogramOracle : public ::testing::TestWithParam<SpectrogramCase> {};

TEST_P(SpectrogramOracle, SegmentsMatchNumpy) {
  const auto c = oracle::oracle_case("spectrogram", GetParam().name);
  ASSERT_FALSE(c.empty());
  const auto s = oracle::signal(c);
  const auto& e = c.at("expect");
  const dsp::spectrogram_t r =
      dsp::spectrogram(s.arg, c.at("nfft").get<size_t>(), c.at("overlap").get<double>());
  const auto rows = e.at("rows").get<size_t>();
  const auto cols = e.at("cols").get<size_t>();
  const auto grid = oracle::numbers(e.at("grid"));
  ASSERT_EQ(r.grid.size(), rows);
  // The cell tolerance is absolute and scales with the expected grid: 1e-12 times its largest
  // finite magnitude, never below 1e-12. A grid peaking at 5e6 thus allows 5e-6 per cell, while
  // the frequency bounds get a relative 1e-12 instead.
  const double atol = 1e-12 * std::max(1.0, oracle::largest_magnitude(grid));
  for (size_t i = 0; i < rows; ++i) {
    ASSERT_EQ(r.grid[i].size(), cols) << "row " << i;
    for (size_t k = 0; k < cols; ++k) {
      EXPECT_TRUE(oracle::near(r.grid[i][k], grid[i * cols + k], atol, 0.0))
          << "bin " << i << " segment " << k;
    }
  }
  EXPECT_TRUE(oracle::near(r.max, oracle::number(e.at("max")), atol, 0.0));
  EXPECT_TRUE(oracle::near(r.fmin, oracle::number(e.at("fmin")), 0.0, 1e-12));
  EXPECT_TRUE(oracle::near(r.fmax, oracle::number(e.at("fmax")), 0.0, 1e-12));
}

INSTANTIATE_TEST_SUITE_P(Dsp, SpectrogramOracle,
                         ::testing::Values(SpectrogramCase{"chirp_half_overlap"},
                                           SpectrogramCase{"chirp_no_overlap"},
                                           SpectrogramCase{"wide_margin_window"},
                                           SpectrogramCase{"wide_margin_from_start"},
                                           SpectrogramCase{"odd_nfft_short_ends"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Parameters that leave no usable segment give the empty record, never a
// division by zero or a read outside the range.
struct EmptyCase {
  const char* what;
  uint64_t first;
  uint64_t end;
  size_t nfft;
  double overlap;
};

std::ostream& operator<<(std::ostream& os, const EmptyCase& c) { return os << c.what; }

class SpectrogramEmpty : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(SpectrogramEmpty, GivesNoGrid) {
  const auto& p = GetParam();
  // The same data serves every case, 400 samples 0.01 apart carrying a sine, so only the range and
  // the parameters decide whether any segment survives.
  std::vector<double> x(400), y(400);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<double>(i) * 0.01;
    y[i] = std::sin(0.1 * static_cast<double>(i));
  }
  const dsp::spectrogram_t r = dsp::spectrogram({x.data(), y.data(), p.first, p.end}, p.nfft, p.overlap);
  EXPECT_TRUE(r.grid.empty()) << p.what;
  EXPECT_EQ(r.max, 0.0) << p.what;
}

// For example, nfft 4 with overlap 0.9 gives a hop that rounds to zero, overlap 1 leaves no step
// at all, and 30 samples do not fill one hop of 100.
INSTANTIATE_TEST_SUITE_P(Dsp, SpectrogramEmpty,
                         ::testing::Values(EmptyCase{"empty range", 10, 10, 64, 0.5},
                                           EmptyCase{"hop rounds to zero, short segments", 0, 400, 4, 0.9},
                                           EmptyCase{"overlap one", 0, 400, 8, 1.0},
                                           EmptyCase{"nfft zero", 0, 400, 0, 0.5},
                                           EmptyCase{"fewer samples than a hop", 0, 30, 100, 0.0},
                                           EmptyCase{"segments shorter than ten", 0, 400, 8, 0.0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DspSpectrogram, OverlapOutsideRangeStillWalksTheData) {
  std::vector<double> x(512), y(512);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<double>(i) * 0.001;
    y[i] = std::cos(0.5 * static_cast<double>(i));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both overlaps expect the same shape, so a negative or NaN overlap must behave like zero and
  // still give a positive peak from the cosine.
  for (double overlap : {-0.5, nan}) {
    // Taken as no overlap: hop 64, 8 segments of 32 bins.
    const dsp::spectrogram_t r = dsp::spectrogram({x.data(), y.data(), 0, 512}, 64, overlap);
    ASSERT_EQ(r.grid.size(), 32u) << overlap;
    EXPECT_EQ(r.grid[0].size(), 8u) << overlap;
    EXPECT_GT(r.max, 0.0);
  }
}

}  // namespace

/*
 * Checks dsp::histogram in its two modes: equal bins spanning the finite samples, or bins set by
 * given edges, one per bin with the lowest first. In both modes the first bin takes everything
 * below the second edge and the last takes everything from the last edge up. NaN and infinities
 * are never counted. The result carries counts, their total, mean, stdev, percent texts and range
 * labels. The oracle suite compares numbers with stored cases, the text suite fixes the exact
 * strings, and the later tests pin non-finite and degenerate input.
 */
#include "base/services/dsp_histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/base/services/dsp_oracle.h"

namespace {

namespace dsp = trenka::dsp;
namespace oracle = ombrix::test::dsp;

struct HistogramCase {
  const char* name;
};

std::ostream& operator<<(std::ostream& os, const HistogramCase& c) { return os << c.name; }

class HistogramOracle : public ::testing::TestWithParam<HistogramCase> {};

TEST_P(HistogramOracle, MatchesNumpyHistogram) {
  const auto c = oracle::oracle_case("histogram", GetParam().name);
  ASSERT_FALSE(c.empty());
  const auto s = oracle::signal(c);
  const auto& e = c.at("expect");
  const auto bins = c.at("bins").get<size_t>();
  std::vector<double> given;
  // A null "edges" entry in a case selects equal bins; otherwise the stored edges are handed in
  // through a bare pointer next to bins.
  if (!c.at("edges").is_null()) given = oracle::numbers(c.at("edges"));
  const dsp::histogram_t r =
      given.empty() ? dsp::histogram(s.arg, bins) : dsp::histogram(s.arg, bins, given.data());

  const auto edges = oracle::numbers(e.at("edges"));
  const auto counts = oracle::numbers(e.at("counts"));
  // Edges may differ by a relative 1e-15 from rounding in their spacing, while counts must match
  // exactly.
  oracle::expect_array(r.edges.data(), edges, r.edges.size(), 0.0, 1e-15, "edges");
  oracle::expect_array(r.counts.data(), counts, r.counts.size(), 0.0, 0.0, "counts");
  EXPECT_EQ(r.total, e.at("total").get<double>());
  // The mean allows a relative error of 1e-13 and stdev a looser 1e-12, since it builds on the
  // mean.
  EXPECT_TRUE(oracle::near(r.mean, oracle::number(e.at("mean")), 1e-15, 1e-13)) << "mean";
  EXPECT_TRUE(oracle::near(r.stdev, oracle::number(e.at("stdev")), 1e-15, 1e-12)) << "stdev";
  EXPECT_EQ(r.percents.size(), bins);
  EXPECT_EQ(r.labels.size(), bins);
}

INSTANTIATE_TEST_SUITE_P(Dsp, HistogramOracle,
                         ::testing::Values(HistogramCase{"zero_to_eight"}, HistogramCase{"normal_10_bins"},
                                           HistogramCase{"uniform_7_bins"}, HistogramCase{"window_12_bins"},
                                           HistogramCase{"non_finite_skipped"},
                                           HistogramCase{"unequal_edges"},
                                           HistogramCase{"edges_with_outliers"}, HistogramCase{"nan_cells"},
                                           HistogramCase{"nan_cells_given_edges"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- texts ----------------------------------------------------------------

struct TextCase {
  const char* what;
  std::vector<double> y;
  size_t bins;
  std::vector<double> edges;  // empty: equal bins
  std::vector<double> counts;
  std::vector<std::string> percents;
  std::vector<std::string> labels;
};

std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.what; }

class HistogramText : public ::testing::TestWithParam<TextCase> {};

TEST_P(HistogramText, CountsPercentsAndLabels) {
  const auto& p = GetParam();
  // The same array fills both pointers of the view, and the range covers all of y.
  const dsp::arg_t a{p.y.data(), p.y.data(), 0, p.y.size()};
  const dsp::histogram_t r =
      p.edges.empty() ? dsp::histogram(a, p.bins) : dsp::histogram(a, p.bins, p.edges.data());
  EXPECT_EQ(r.counts, p.counts) << p.what;
  EXPECT_EQ(r.percents, p.percents) << p.what;
  EXPECT_EQ(r.labels, p.labels) << p.what;
}

// Nine values 0..8 in four equal bins get edges 0, 2, 4 and 6. 0 and 1 fall below 2, the inner
// bins take 2..3 and 4..5, and 6, 7 and 8 go to the last bin, giving counts 2, 2, 2, 3; 2/9 prints
// as "22.2%". With given edges 0, 1, 5, 6, the values -5 and 0.5 fall in the first bin and 6 and
// 100 in the last. The number of decimals in the texts differs between cases, as "100%" against
// "25.0%" shows.
INSTANTIATE_TEST_SUITE_P(
    Dsp, HistogramText,
    ::testing::Values(TextCase{"nine values, four bins",
                               {0, 1, 2, 3, 4, 5, 6, 7, 8},
                               4,
                               {},
                               {2, 2, 2, 3},
                               {"22.2%", "22.2%", "22.2%", "33.3%"},
                               {"<2.0", "[2.0,4.0)", "[4.0,6.0)", ">6.0"}},
                      TextCase{"constant signal lands in bin 0",
                               {3, 3, 3},
                               3,
                               {},
                               {3, 0, 0},
                               {"100%", "0%", "0%"},
                               {"<3", "[3,3)", ">3"}},
                      TextCase{"unequal edges count by their own widths",
                               {-5, 0.5, 1, 4.9, 5, 5.5, 6, 100},
                               4,
                               {0, 1, 5, 6},
                               {2, 2, 2, 2},
                               {"25.0%", "25.0%", "25.0%", "25.0%"},
                               {"<1.0", "[1.0,5.0)", "[5.0,6.0)", ">6.0"}},
                      TextCase{"two bins", {0, 10, 20, 30}, 2, {}, {2, 2}, {"50%", "50%"}, {"<15", ">15"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- input that must not index outside the bins -----------------------------

TEST(DspHistogram, NonFiniteSamplesAreNotCounted) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN and both infinities are skipped, leaving 1, 2, 3 and ±1e308, hence a total of 5. The
  // values 2 and 3 share the last bin with 1e308.
  std::vector<double> y{nan, 1.0, inf, 2.0, -inf, 3.0, 1e308, -1e308};
  const std::vector<double> edges{0.0, 1.0, 2.0};
  const dsp::histogram_t r = dsp::histogram({y.data(), y.data(), 0, y.size()}, 3, edges.data());
  EXPECT_EQ(r.counts, (std::vector<double>{1, 1, 3}));  // -1e308 → first bin, 1e308 → last
  EXPECT_EQ(r.total, 5.0);
}

TEST(DspHistogram, EqualBinsOverFiniteValuesOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With NaN and infinity dropped, the span is 0..4, so two equal bins have edges 0 and 2. 0 falls
  // in the first bin, 2 and 4 in the second.
  std::vector<double> y{nan, 0.0, 4.0, std::numeric_limits<double>::infinity(), 2.0};
  const dsp::histogram_t r = dsp::histogram({y.data(), y.data(), 0, y.size()}, 2);
  EXPECT_EQ(r.edges, (std::vector<double>{0.0, 2.0}));
  EXPECT_EQ(r.counts, (std::vector<double>{1, 2}));
}

struct DegenerateCase {
  const char* what;
  std::vector<double> y;
  size_t bins;
};

std::ostream& operator<<(std::ostream& os, const DegenerateCase& c) { return os << c.what; }

class HistogramDegenerate : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(HistogramDegenerate, EqualBinsGiveEmptyRecord) {
  const auto& p = GetParam();
  // For equal bins, four inputs all give a record with no edges, counts or labels and a zero
  // total: an empty range, only NaN, one bin or zero bins.
  const dsp::histogram_t r = dsp::histogram({p.y.data(), p.y.data(), 0, p.y.size()}, p.bins);
  EXPECT_TRUE(r.edges.empty()) << p.what;
  EXPECT_TRUE(r.counts.empty()) << p.what;
  EXPECT_TRUE(r.labels.empty()) << p.what;
  EXPECT_EQ(r.total, 0.0) << p.what;
}

INSTANTIATE_TEST_SUITE_P(Dsp, HistogramDegenerate,
                         ::testing::Values(DegenerateCase{"empty range", {}, 4},
                                           DegenerateCase{"only NaN", {std::nan(""), std::nan("")}, 4},
                                           DegenerateCase{"one bin", {1, 2, 3}, 1},
                                           DegenerateCase{"no bins", {1, 2, 3}, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DspHistogram, GivenEdgesOnEmptyRangeHaveZeroShares) {
  const std::vector<double> edges{0.0, 0.5, 1.0};
  const double none = 0.0;
  // With given edges, an empty range still yields one zero count per bin, and the percents show
  // zero with two decimals. The view points at a single local value, but the range 0..0 reads none
  // of it.
  const dsp::histogram_t r = dsp::histogram({&none, &none, 0, 0}, 3, edges.data());
  EXPECT_EQ(r.counts, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(r.total, 0.0);
  EXPECT_EQ(r.mean, 0.0);
  EXPECT_EQ(r.stdev, 0.0);
  EXPECT_EQ(r.percents, (std::vector<std::string>{"0.00%", "0.00%", "0.00%"}));
}

}  // namespace

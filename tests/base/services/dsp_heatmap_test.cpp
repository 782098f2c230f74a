/*
 * Checks dsp::heatmap, which pairs the samples of two signals along time and counts each finite
 * pair into a rows-by-cols grid. Columns follow a's values and rows follow b's: the pair a=0, b=1
 * lands in grid[1][0] below. One suite compares whole results with stored oracle cases. The plain
 * tests trace small inputs by hand, and a second suite makes degenerate input give an all-zero
 * grid with no labels.
 */
#include "base/services/dsp_heatmap.h"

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

struct HeatmapCase {
  const char* name;
};

std::ostream& operator<<(std::ostream& os, const HeatmapCase& c) { return os << c.name; }

class HeatmapOracle : public ::testing::TestWithParam<HeatmapCase> {};

// The oracle stores the grid flattened row by row, so cell (i, k) sits at index i * cols + k.
// Counts and max are compared exactly; steps and extents use DOUBLE_EQ.
TEST_P(HeatmapOracle, MatchesNumpyPairing) {
  const auto c = oracle::oracle_case("heatmap", GetParam().name);
  ASSERT_FALSE(c.empty());
  const auto a = oracle::signal(c.at("a"));
  const auto b = oracle::signal(c.at("b"));
  const auto rows = c.at("rows").get<size_t>();
  const auto cols = c.at("cols").get<size_t>();
  const auto& e = c.at("expect");
  const dsp::heatmap_t r = dsp::heatmap(a.arg, b.arg, rows, cols);

  const auto grid = oracle::numbers(e.at("grid"));
  ASSERT_EQ(r.grid.size(), rows);
  for (size_t i = 0; i < rows; ++i) {
    ASSERT_EQ(r.grid[i].size(), cols);
    for (size_t k = 0; k < cols; ++k)
      EXPECT_EQ(r.grid[i][k], grid[i * cols + k]) << "row " << i << " col " << k;
  }
  EXPECT_EQ(r.max, e.at("max").get<double>());
  for (const char* key : {"dx", "dy", "xmin", "xmax", "ymin", "ymax"}) {
    // Maps each key to its field. The last branch takes any key not named before it, so a key
    // added to the list needs its own branch or it is compared with ymax.
    const double got = key == std::string("dx")     ? r.dx
                       : key == std::string("dy")   ? r.dy
                       : key == std::string("xmin") ? r.xmin
                       : key == std::string("xmax") ? r.xmax
                       : key == std::string("ymin") ? r.ymin
                                                    : r.ymax;
    EXPECT_DOUBLE_EQ(got, e.at(key).get<double>()) << key;
  }
  EXPECT_EQ(r.xlabels.size(), cols);
  EXPECT_EQ(r.ylabels.size(), rows);
}

INSTANTIATE_TEST_SUITE_P(Dsp, HeatmapOracle,
                         ::testing::Values(HeatmapCase{"same_time_axis"}, HeatmapCase{"b_ends_early"},
                                           HeatmapCase{"non_finite_skipped"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DspHeatmap, SameTimeAxisPairsSampleWithSample) {
  // a rises while b falls over the same times, so the pairs are (0,3), (1,2), (2,1) and (3,0).
  // With four bins over 0..3, each pair lands where i + k == 3 and every other cell stays zero.
  std::vector<double> t{0, 1, 2, 3}, a{0, 1, 2, 3}, b{3, 2, 1, 0};
  const dsp::heatmap_t r = dsp::heatmap({t.data(), a.data(), 0, 4}, {t.data(), b.data(), 0, 4}, 4, 4);
  ASSERT_EQ(r.grid.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(r.grid[i][k], i + k == 3 ? 1.0 : 0.0) << i << "," << k;
  }
  EXPECT_EQ(r.max, 1.0);
  // Inner columns read as half-open ranges, while the outer two read as below or above the inner
  // edges.
  EXPECT_EQ(r.xlabels, (std::vector<std::string>{"<1.0", "[1.0,2.0)", "[2.0,3.0)", ">3.0"}));
}

TEST(DspHeatmap, StopsWhereTheSecondSignalEnds) {
  // b stops at time 2, so only the pairs at times 0, 1 and 2 are counted: (a=0, b=0), (a=1, b=1)
  // and (a=0, b=1). a's samples at times 3 to 5 add nothing.
  std::vector<double> ta{0, 1, 2, 3, 4, 5}, a{0, 1, 0, 1, 0, 1};
  std::vector<double> tb{0, 1, 2}, b{0, 1, 1};
  const dsp::heatmap_t r = dsp::heatmap({ta.data(), a.data(), 0, 6}, {tb.data(), b.data(), 0, 3}, 2, 2);
  double counted = 0.0;
  for (const auto& row : r.grid) {
    for (double v : row) counted += v;
  }
  EXPECT_EQ(counted, 3.0);
  EXPECT_EQ(r.grid[0][0], 1.0);
  EXPECT_EQ(r.grid[1][1], 1.0);
  EXPECT_EQ(r.grid[1][0], 1.0);
}

struct FlatCase {
  const char* what;
  std::vector<double> a;
  std::vector<double> b;
  size_t rows;
  size_t cols;
};

std::ostream& operator<<(std::ostream& os, const FlatCase& c) { return os << c.what; }

class HeatmapFlat : public ::testing::TestWithParam<FlatCase> {};

TEST_P(HeatmapFlat, ZeroGridWithoutLabels) {
  const auto& p = GetParam();
  // One time axis as long as the longer input, so samples pair index for index and the shorter
  // signal uses only a prefix of it.
  std::vector<double> t(std::max(p.a.size(), p.b.size()));
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<double>(i);
  const dsp::heatmap_t r = dsp::heatmap({t.data(), p.a.data(), 0, p.a.size()},
                                        {t.data(), p.b.data(), 0, p.b.size()}, p.rows, p.cols);
  ASSERT_EQ(r.grid.size(), p.rows) << p.what;
  for (const auto& row : r.grid) {
    EXPECT_EQ(row, std::vector<double>(p.cols, 0.0)) << p.what;
  }
  EXPECT_EQ(r.max, 0.0) << p.what;
  EXPECT_TRUE(r.xlabels.empty()) << p.what;
  EXPECT_TRUE(r.ylabels.empty()) << p.what;
}

// Each case leaves nothing to spread: a constant signal, a single column, zero rows, an empty a,
// or a b holding only NaN. The grid still has rows rows of cols zeros.
INSTANTIATE_TEST_SUITE_P(
    Dsp, HeatmapFlat,
    ::testing::Values(FlatCase{"constant a", {2, 2, 2}, {1, 2, 3}, 3, 3},
                      FlatCase{"constant b", {1, 2, 3}, {5, 5, 5}, 3, 3},
                      FlatCase{"one column", {1, 2, 3}, {1, 2, 3}, 3, 1},
                      FlatCase{"no rows", {1, 2, 3}, {1, 2, 3}, 0, 3},
                      FlatCase{"empty a", {}, {1, 2, 3}, 2, 2},
                      FlatCase{"only NaN in b", {1, 2, 3}, {std::nan(""), std::nan(""), std::nan("")}, 2, 2}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DspHeatmap, NonFiniteValuesStayOutOfTheGrid) {
  const double inf = std::numeric_limits<double>::infinity();
  // a is inf or NaN at times 1 and 3, and b is -inf at time 2, so only times 0 and 4 give finite
  // pairs: (0,0) in one corner and (2,2) in the other. The extents come from finite values alone.
  std::vector<double> t{0, 1, 2, 3, 4}, a{0, inf, 1, std::nan(""), 2}, b{0, 1, -inf, 1, 2};
  const dsp::heatmap_t r = dsp::heatmap({t.data(), a.data(), 0, 5}, {t.data(), b.data(), 0, 5}, 3, 3);
  EXPECT_EQ(r.xmax, 2.0);
  EXPECT_EQ(r.ymin, 0.0);
  EXPECT_EQ(r.grid[0][0], 1.0);
  EXPECT_EQ(r.grid[2][2], 1.0);
  EXPECT_EQ(r.grid[0][1] + r.grid[1][1] + r.grid[2][1], 0.0);  // a = 1 paired with b = -inf
}

}  // namespace

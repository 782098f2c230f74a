// The name texts of lookup tables, and the insight scan at the end of a series.
#include "module/api/lut_tables.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "module/api/insight.h"

namespace {

// A list of values and the text list_text must write for it.
struct list_case_t {
  std::vector<double> values;
  std::string text;
};

class ListText : public ::testing::TestWithParam<list_case_t> {};

// Going by the cases, each value takes six significant digits in the %g style, so 123456789
// becomes 1.23457e+08, and negative zero keeps its sign.
TEST_P(ListText, WritesEveryValueShortest) { EXPECT_EQ(morvit::fn::list_text(GetParam().values), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, ListText,
                         ::testing::Values(list_case_t{{1, 2.5}, "[1,2.5]"}, list_case_t{{}, "[]"},
                                           list_case_t{{-0.0}, "[-0]"},
                                           list_case_t{{1e-7, 123456789, 1e20}, "[1e-07,1.23457e+08,1e+20]"}));

struct matrix_case_t {
  std::vector<double> values;
  std::size_t rows;
  std::size_t cols;
  std::string text;
};

class MatrixText : public ::testing::TestWithParam<matrix_case_t> {};

// Values are read row after row: six values with 2 rows and 3 cols give [[1,2,3],[4,5,6]], and
// zero columns still write one empty list per row.
TEST_P(MatrixText, WritesRowAfterRow) {
  const matrix_case_t& c = GetParam();
  EXPECT_EQ(morvit::fn::matrix_text(c.values, c.rows, c.cols), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatrixText,
                         ::testing::Values(matrix_case_t{{1, 2, 3, 4}, 2, 2, "[[1,2],[3,4]]"},
                                           matrix_case_t{{1, 2, 3, 4, 5, 6}, 2, 3, "[[1,2,3],[4,5,6]]"},
                                           matrix_case_t{{1, 2, 3}, 3, 1, "[[1],[2],[3]]"},
                                           matrix_case_t{{}, 0, 0, "[]"}, matrix_case_t{{}, 2, 0, "[[],[]]"}));

TEST(InsightScan, LastSampleConfirmsNoCrossing) {
  // 5 -> 1 two seconds before the edge at 4; before the edge at 10 the lookup
  // lands on the last sample, which has no successor.
  const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<double> y(x.size(), 5.0);
  y[3] = 1.0;
  std::vector<std::string> texts;
  morvit::fn::insight_scan("s", x.data(), y.data(), x.size(), {4.0, 10.0}, 10.0, texts);
  EXPECT_TRUE(texts.empty());
  const std::vector<double> x2 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // A tenth sample of 1 gives the sample looked up before the edge at 10 a successor that drops,
  // so both occurrences now match and a single text is written.
  y.push_back(1.0);
  morvit::fn::insight_scan("s", x2.data(), y.data(), x2.size(), {4.0, 10.0}, 10.0, texts);
  EXPECT_EQ(texts, std::vector<std::string>{"s, 2 seconds before every occurrence, decreased to below 5."});
}

// As the expected result shows, the 2 after a zero counts as an edge, the leading 1 with nothing
// before it does not, and a NaN following a zero counts too.
TEST(RisingEdges, NeedAZeroBefore) {
  const std::vector<double> x = {0, 1, 2, 3, 4, 5};
  const std::vector<double> y = {1, 0, 2, 0, std::numeric_limits<double>::quiet_NaN(), 0};
  EXPECT_EQ(morvit::fn::rising_edges(x.data(), y.data(), x.size()), (std::vector<double>{2, 4}));
}

}  // namespace

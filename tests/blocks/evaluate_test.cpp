/*
 * Exercises trenka::eval, checking that literal texts and stored numbers become values without an
 * interpreter, that read_literal either refuses a text or returns an error code for it, and that
 * missing values are rejected. The tests also cover Python expressions evaluated through the
 * shared test session, including which names they leave behind, and a meta model whose constant
 * block is evaluated during process. Each parameterised case carries a label that PrintTo and the
 * name generators use, so failures and test names show it.
 */
#include "blocks/evaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "blocks/meta_block.h"
#include "blocks/result_text.h"
#include "tests/base/python/python_session.h"

namespace {

namespace result = trenka::result;
using trenka::eval::value_t;

// NaN never equals itself, so expected NaNs are compared with isnan in expect_same_data rather
// than with EXPECT_EQ.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

// Values are stored row by row: "[[0.0, 1.0, 2.0],[3.0, 4.0, 5.0]]" gives data 0 to 5 with rows 2
// and cols 3, and a flat list such as "[0.0, 1.0]" becomes a 2 by 1 column with list set. A plain
// number is 1 by 1 with list false.
struct EvalCase {
  std::string label;
  var_t parameter;
  result_t code;
  std::vector<double> data;
  std::size_t rows;
  std::size_t cols;
  bool list;
};

void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.label; }

// Element by element, a NaN matching a NaN.
void expect_same_data(const std::vector<double>& got, const std::vector<double>& want) {
  // ASSERT rather than EXPECT, so the loop never indexes past the shorter vector.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << i << ": " << got[i];
    } else {
      EXPECT_EQ(got[i], want[i]) << i;
    }
  }
}

void expect_value(const EvalCase& c, const value_t& v) {
  expect_same_data(v.data, c.data);
  EXPECT_EQ(v.rows, c.rows);
  EXPECT_EQ(v.cols, c.cols);
  EXPECT_EQ(v.list, c.list);
}

// Values that need no interpreter.
std::vector<EvalCase> literal_cases() {
  // An empty list still reports one column and zero rows. The nan and inf words are accepted even
  // though JSON has no such words.
  return {
      {"number", var_t("1.5"), 0, {1.5}, 1, 1, false},
      {"blanks", var_t(" -2e3 \n"), 0, {-2000.0}, 1, 1, false},
      {"double_kind", var_t(0.25), 0, {0.25}, 1, 1, false},
      {"uint32_kind", var_t(7u), 0, {7.0}, 1, 1, false},
      {"list", var_t("[0.0, 1.0]"), 0, {0.0, 1.0}, 2, 1, true},
      {"empty_list", var_t("[]"), 0, {}, 0, 1, true},
      {"table", var_t("[[0,1],[2,3]]"), 0, {0, 1, 2, 3}, 2, 2, true},
      {"wide_table", var_t("[[0.0, 1.0, 2.0],[3.0, 4.0, 5.0]]"), 0, {0, 1, 2, 3, 4, 5}, 2, 3, true},
      // Lists as Python prints them, with the words JSON lacks.
      {"list_with_nan", var_t("[0, nan, 2]"), 0, {0.0, nan_value, 2.0}, 3, 1, true},
      {"list_with_infinities", var_t("[-inf, 1e-3, inf]"), 0, {-inf_value, 0.001, inf_value}, 3, 1, true},
      {"table_with_nan", var_t(" [[0.5, nan],\n [inf, 3]] "), 0, {0.5, nan_value, inf_value, 3.0}, 2, 2, true},
  };
}

class EvaluateLiteral : public ::testing::TestWithParam<EvalCase> {};

TEST_P(EvaluateLiteral, NeedsNoInterpreter) {
  value_t v;
  ASSERT_EQ(trenka::eval::evaluate(GetParam().parameter, v), GetParam().code);
  expect_value(GetParam(), v);
}

INSTANTIATE_TEST_SUITE_P(Values, EvaluateLiteral, ::testing::ValuesIn(literal_cases()),
                         [](const auto& info) { return info.param.label; });

struct CodeCase {
  std::string label;
  std::string text;
  result_t code;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.label; }

class LiteralCode : public ::testing::TestWithParam<CodeCase> {};

// A negative code in the table marks a text that read_literal must refuse, such as "2*3" or "+1",
// leaving it for the interpreter. Any other code is what a text read as a literal must return, for
// example dimensions_mismatch for the ragged "[[0, 1], [2]]".
TEST_P(LiteralCode, ReadsOrRefuses) {
  value_t v;
  result_t code = 0;
  const bool literal = trenka::eval::read_literal(GetParam().text, v, code);
  if (GetParam().code < 0) {
    EXPECT_FALSE(literal);
  } else {
    ASSERT_TRUE(literal);
    EXPECT_EQ(code, GetParam().code);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LiteralCode,
    ::testing::Values(CodeCase{"ragged", "[[0, 1], [2]]", result::dimensions_mismatch},
                      CodeCase{"mixed", "[1, [2]]", result::dimensions_mismatch},
                      CodeCase{"row_then_number", "[[1], 2]", result::dimensions_mismatch},
                      CodeCase{"texts", "[\"a\"]", result::expression_type_cast},
                      CodeCase{"expression", "2*3", -1}, CodeCase{"plus_sign", "+1", -1},
                      CodeCase{"trailing", "1.5x", -1}, CodeCase{"not_json", "[1, 2", -1},
                      CodeCase{"ragged_with_nan", "[[nan, 1], [2]]", result::dimensions_mismatch},
                      CodeCase{"mixed_with_nan", "[nan, [2]]", result::dimensions_mismatch},
                      CodeCase{"unclosed_with_nan", "[nan, 2", -1},
                      CodeCase{"trailing_comma_with_nan", "[nan, ]", -1},
                      CodeCase{"missing_comma_with_nan", "[nan 2]", -1},
                      CodeCase{"name_with_nan", "[nan, pi]", -1},
                      CodeCase{"three_levels_with_nan", "[[[nan]]]", -1},
                      CodeCase{"text_after_with_nan", "[nan] + [1]", -1}),
    [](const auto& info) { return info.param.label; });

// A k_none value and a text kind whose pointer is null are both reported as invalid_properties.
TEST(Evaluate, MissingValuesAreInvalid) {
  value_t v;
  var_t none;
  none.kind = var_t::k_none;
  EXPECT_EQ(trenka::eval::evaluate(none, v), result::invalid_properties);
  var_t missing;
  missing.kind = var_t::k_text;
  missing.value.text = nullptr;
  EXPECT_EQ(trenka::eval::evaluate(missing, v), result::invalid_properties);
}

TEST(Evaluate, ExpressionWithoutInterpreterFails) {
  // Once an interpreter has run in this process, "2*3" could succeed, so the failure can only be
  // checked before that.
  if (ombrix::test::runtime_touched()) GTEST_SKIP() << "an interpreter runs in this process";
  value_t v;
  EXPECT_EQ(trenka::eval::evaluate(var_t("2*3"), v), result::expression_evaluation);
}

struct PythonCase {
  std::string label;
  std::string expression;
  result_t code;
  std::vector<double> data;
  std::size_t rows;
  std::size_t cols;
};

void PrintTo(const PythonCase& c, std::ostream* os) { *os << c.label; }

class EvaluatePython : public ::testing::TestWithParam<PythonCase> {};

TEST_P(EvaluatePython, WithTheInterpreter) {
  OMBRIX_USE_SESSION();
  auto& host = ombrix::test::python_session();
  // These names are defined before every case, so "blk_gain * 0.5" reads 7 and gives 3.5, and
  // "blk_rows" gives a 2 by 2 table.
  ASSERT_EQ(host.run_text("blk_gain = 7\nblk_rows = [[1.5, 2.5], [3.5, 4.5]]", false), 0);
  const auto& c = GetParam();
  value_t v;
  EXPECT_EQ(trenka::eval::evaluate(var_t(c.expression.c_str()), v), c.code);
  // Data and shape are compared only for successful cases; the failing cases list empty data and
  // zero sizes.
  if (c.code == 0) {
    expect_same_data(v.data, c.data);
    EXPECT_EQ(v.rows, c.rows);
    EXPECT_EQ(v.cols, c.cols);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, EvaluatePython,
    ::testing::Values(
        PythonCase{"product", "2*3", 0, {6.0}, 1, 1},
        PythonCase{"reads_main", "blk_gain * 0.5", 0, {3.5}, 1, 1},
        PythonCase{"exact_third", "1/3", 0, {1.0 / 3.0}, 1, 1},
        PythonCase{"comprehension", "[x * 2 for x in range(3)]", 0, {0, 2, 4}, 3, 1},
        PythonCase{"table_from_main", "blk_rows", 0, {1.5, 2.5, 3.5, 4.5}, 2, 2},
        // Python prints these floats as nan and inf, which JSON has no words for.
        PythonCase{"list_with_nan", "[0, float('nan'), 2]", 0, {0.0, nan_value, 2.0}, 3, 1},
        PythonCase{"table_with_infinities", "[[1e400, 1], [2, -1e400]]", 0, {inf_value, 1.0, 2.0, -inf_value}, 2, 2},
        PythonCase{"unknown_name", "blk_nothing + 1", result::expression_evaluation, {}, 0, 0},
        PythonCase{"statement", "blk_x = 1", result::expression_evaluation, {}, 0, 0},
        PythonCase{"text_value", "'abc'", result::expression_type_cast, {}, 0, 0},
        PythonCase{"ragged_rows", "[[1], [2, 3]]", result::dimensions_mismatch, {}, 0, 0}),
    [](const auto& info) { return info.param.label; });

// The walrus expression evaluates to 5, yet afterwards blk_walrus is absent from globals() and
// cannot be looked up through the session, so evaluation leaves no binding behind.
TEST(EvaluatePython, BindsNothingInMain) {
  OMBRIX_USE_SESSION();
  auto& host = ombrix::test::python_session();
  value_t v;
  ASSERT_EQ(trenka::eval::evaluate(var_t("(blk_walrus := 4) + 1"), v), 0);
  EXPECT_EQ(v.data, std::vector<double>{5.0});
  ASSERT_EQ(trenka::eval::evaluate(var_t("int('blk_walrus' in globals())"), v), 0);
  EXPECT_EQ(v.data, std::vector<double>{0.0});
  var_t seen;
  EXPECT_NE(host.evaluate("blk_probe", "blk_walrus", seen), 0);
}

}  // namespace

namespace {

TEST(EvaluatePython, ProcessingEvaluatesThroughTheInterpreter) {
  OMBRIX_USE_SESSION();
  auto& host = ombrix::test::python_session();
  ASSERT_EQ(host.run_text("blk_gain = 7", false), 0);
  auto props = std::make_shared<trenka::PropertiesBlock>();
  props->id = 1;
  props->properties["expression"].value = var_t("blk_gain * 2");
  auto meta = trenka::create_empty_meta_model();
  meta->insert_block(trenka::factory::create("constant", props));
  auto display = std::make_shared<trenka::PropertiesBlock>();
  display->id = 2;
  meta->insert_block(trenka::factory::create("display", display));
  meta->properties()->insert_link(1, 2, 0, 0, "");
  ASSERT_EQ(meta->process(), 0);
  // parameter() is reached through MetaBlock, so the lookup is cast; a block of another type gives
  // null and stops the test.
  const auto* block = dynamic_cast<const trenka::MetaBlock*>(meta->find_block(1));
  ASSERT_NE(block, nullptr);
  ASSERT_NE(block->parameter("expression"), nullptr);
  EXPECT_EQ(block->parameter("expression")->data, std::vector<double>{14.0});
  // The test expects this edit to reach the block, since this same PropertiesBlock object was
  // given to factory::create; the unknown name then makes process fail and marks the block with an
  // error.
  props->properties["expression"].value = var_t("blk_missing * 2");
  EXPECT_EQ(meta->process(), result::expression_evaluation);
  EXPECT_TRUE(meta->find_block(1)->has_error());
}

}  // namespace

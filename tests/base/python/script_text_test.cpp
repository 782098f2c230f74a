#include "base/python/script_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct literal_case_t {
  std::string text;
  std::string literal;
};

class ScriptLiteral : public ::testing::TestWithParam<literal_case_t> {};

TEST_P(ScriptLiteral, EscapesLikeRepr) { EXPECT_EQ(python::python_literal(GetParam().text), GetParam().literal); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptLiteral,
    ::testing::Values(literal_case_t{"", "''"}, literal_case_t{"/data/flight.csv", "'/data/flight.csv'"},
                      literal_case_t{"it's", "'it\\'s'"}, literal_case_t{"C:\\data\\", "'C:\\\\data\\\\'"},
                      literal_case_t{"a\nimport os", "'a\\nimport os'"}, literal_case_t{"\r\t", "'\\r\\t'"},
                      literal_case_t{std::string("a\0b", 3), "'a\\x00b'"}, literal_case_t{"\x7f", "'\\x7f'"},
                      literal_case_t{"caf\xc3\xa9", "'caf\xc3\xa9'"}, literal_case_t{"\"q\"", "'\"q\"'"}));

struct number_case_t {
  double value;
  std::string text;
};

class ScriptNumber : public ::testing::TestWithParam<number_case_t> {};

TEST_P(ScriptNumber, ReadsBackExactly) { EXPECT_EQ(python::python_number(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Numbers, ScriptNumber,
                         ::testing::Values(number_case_t{0.1, "0.1"}, number_case_t{-2.5, "-2.5"},
                                           number_case_t{1700000000.123456, "1700000000.123456"},
                                           number_case_t{std::numeric_limits<double>::infinity(), "float('inf')"},
                                           number_case_t{-std::numeric_limits<double>::infinity(), "float('-inf')"},
                                           number_case_t{std::nan(""), "float('nan')"}));

}  // namespace

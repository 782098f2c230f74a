/*
 * Pins down, case by case, how var_t behaves: the arithmetic and unary operators, conversion to
 * each built-in type, comparison and logical operators, text ownership on copy, move and reset,
 * and to_string. Tables of named cases feed gtest value-parameterized suites, so a failure points
 * at its row. Expected values come from the small factory helpers, so each row fixes both the kind
 * and the stored bytes. same() checks both, which relies on narrow values leaving the unused high
 * bytes zero, as the last test checks.
 */
#include "base/services/var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/format.h"

namespace {

// Each helper casts first so that the var_t overload for exactly that C++ type is chosen, which
// fixes the kind; i8(-1) stores a signed char, not an int.
var_t b(bool v) { return var_t(v); }
var_t i8(int v) { return var_t(static_cast<signed char>(v)); }
var_t u8(int v) { return var_t(static_cast<unsigned char>(v)); }
var_t i16(int v) { return var_t(static_cast<short>(v)); }
var_t u16(int v) { return var_t(static_cast<unsigned short>(v)); }
var_t i32(int v) { return var_t(v); }
var_t u32(unsigned v) { return var_t(v); }
var_t i64(long long v) { return var_t(v); }
var_t u64(unsigned long long v) { return var_t(v); }
var_t f32(float v) { return var_t(v); }
var_t f64(double v) { return var_t(v); }
var_t text(const char* v) { return var_t(v); }
// Yields a value of the empty kind, which none of the constructors used here makes directly;
// MoveAssignLeavesNone shows that move assignment leaves its source as k_none with zero bytes.
var_t none() {
  var_t source(1);
  var_t target;
  target = std::move(source);
  return source;  // kind 0 after being moved from
}

constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
constexpr int int_min = std::numeric_limits<int>::min();
constexpr int int_max = std::numeric_limits<int>::max();
constexpr long long ll_min = std::numeric_limits<long long>::min();
constexpr unsigned long long ull_max = std::numeric_limits<unsigned long long>::max();

// NaN is recognised only for the two floating kinds; a NaN bit pattern stored under an integer
// kind is compared as plain bytes.
bool is_nan_value(const var_t& v) {
  return (v.kind == var_t::k_float && std::isnan(v.value.f32)) ||
         (v.kind == var_t::k_double && std::isnan(v.value.f64));
}

// Same kind and same eight bytes (any NaN matches any NaN of the same kind).
::testing::AssertionResult same(const var_t& got, const var_t& want) {
  // NaNs get their own branch because two NaNs need not share bytes, and each row builds its NaN
  // apart from the computed one.
  if (got.kind == want.kind &&
      (got.value.raw == want.value.raw || (is_nan_value(got) && is_nan_value(want)))) {
    return ::testing::AssertionSuccess();
  }
  // Kinds are cast to int so they print as numbers rather than as characters.
  return ::testing::AssertionFailure()
         << "got kind " << int(got.kind) << " value " << got.to_string() << ", want kind "
         << int(want.kind) << " value " << want.to_string();
}

// ---------------------------------------------------------------- arithmetic

struct arith_case_t {
  const char* name;
  var_t left;
  // One of + - * / %; any other character fails the case in the switch below.
  char op;
  var_t right;
  var_t want;
};

// gtest calls this to print a parameter in failure output; printing only the name keeps it from
// dumping the raw bytes of the var_t members.
void PrintTo(const arith_case_t& c, std::ostream* os) { *os << c.name; }

class VarArithmetic : public ::testing::TestWithParam<arith_case_t> {};

TEST_P(VarArithmetic, KindAndValue) {
  const auto& c = GetParam();
  var_t got;
  switch (c.op) {
    case '+':
      got = c.left + c.right;
      break;
    case '-':
      got = c.left - c.right;
      break;
    case '*':
      got = c.left * c.right;
      break;
    case '/':
      got = c.left / c.right;
      break;
    case '%':
      got = c.left % c.right;
      break;
    default:
      // FAIL returns from the test body, so the check below is skipped for an unknown operator.
      FAIL() << "bad operator";
  }
  EXPECT_TRUE(same(got, c.want));
}

// Bool and the 8/16-bit kinds come out as int32, so 100+100 gives 200 and u16 65535*65535 =
// 4294836225 wraps in int32 to -131071. Mixed operands take the wider or unsigned kind: u32 1 -
// i32 2 gives 4294967295. i8 -1 with a u8 is taken as 255, so adding 1 gives 256. Integer division
// or remainder by zero gives 0, and any text operand gives int32 0. For %, a floating left operand
// is worked as a whole number (7.5 % 4 gives 3.0, by zero NaN), and a double divisor truncates (7
// % 2.9 is 7 % 2 = 1).
const std::vector<arith_case_t> arith_cases = {
    {"bool_plus_bool", b(true), '+', b(true), i32(2)},
    {"bool_minus_bool", b(true), '-', b(false), i32(1)},
    {"false_minus_true", b(false), '-', b(true), i32(-1)},
    {"bool_times_bool", b(true), '*', b(false), i32(0)},
    {"bool_divided_by_false", b(true), '/', b(false), i32(0)},
    {"int32_plus_double", i32(7), '+', f64(0.5), f64(7.5)},
    {"uint32_minus_int32", u32(1), '-', i32(2), u32(4294967295u)},
    {"int8_plus_int8_no_wrap", i8(100), '+', i8(100), i32(200)},
    {"uint8_times_uint8", u8(200), '*', u8(2), i32(400)},
    {"uint8_with_int8_taken_unsigned", i8(-1), '+', u8(1), i32(256)},
    {"uint16_times_uint16_in_int", u16(65535), '*', u16(65535), i32(-131071)},
    {"int16_min_by_minus_one", i16(-32768), '/', i16(-1), i32(32768)},
    {"int32_wraps", i32(int_max), '+', i32(1), i32(int_min)},
    {"int32_min_by_minus_one", i32(int_min), '/', i32(-1), i32(int_min)},
    {"int32_by_zero", i32(7), '/', i32(0), i32(0)},
    {"int32_truncates", i32(-7), '/', i32(2), i32(-3)},
    {"int64_min_by_minus_one", i64(ll_min), '/', i64(-1), i64(ll_min)},
    {"int64_plus_uint64", i64(5), '+', u64(3), u64(8)},
    {"uint64_by_zero", u64(5), '/', u64(0), u64(0)},
    {"uint64_wraps", u64(0), '-', u64(1), u64(ull_max)},
    {"float_plus_int32", f32(1.5f), '+', i32(2), f32(3.5f)},
    {"float_by_zero", f32(1.0f), '/', f32(0.0f), f32(std::numeric_limits<float>::infinity())},
    {"double_by_zero", f64(-1.0), '/', i32(0), f64(-std::numeric_limits<double>::infinity())},
    {"text_operand", text("12"), '+', i32(1), i32(0)},
    {"text_right", i32(3), '*', text("2"), i32(0)},
    {"none_counts_as_zero", none(), '+', i32(5), i32(5)},
    // % is decided by the left kind.
    {"mod_double_by_int", f64(7.5), '%', i32(2), f64(1.0)},
    {"mod_int_by_double", i32(7), '%', f64(2.9), i32(1)},
    {"mod_int_by_zero", i32(7), '%', i32(0), i32(0)},
    {"mod_int_min_by_minus_one", i32(int_min), '%', i32(-1), i32(0)},
    {"mod_int64_min_by_minus_one", i64(ll_min), '%', i64(-1), i64(0)},
    {"mod_double_by_zero", f64(7.5), '%', f64(0.0), f64(nan_d)},
    {"mod_float_by_zero", f32(7.5f), '%', i32(0), f32(std::nanf(""))},
    {"mod_float", f32(7.5f), '%', i32(4), f32(3.0f)},
    {"mod_negative_double_wraps_unsigned", f64(-1.0), '%', u64(10), f64(5.0)},
    {"mod_uint8", u8(200), '%', u8(7), i32(4)},
    {"mod_int8_signed", i8(-7), '%', i8(3), i32(-1)},
    {"mod_bool", b(true), '%', b(false), i32(0)},
    {"mod_int16_by_double", i16(-7), '%', f64(2.5), i32(-1)},
    {"mod_uint32_by_minus_one", u32(10), '%', i32(-1), u32(10)},
    {"mod_text", text("9"), '%', i32(2), i32(0)},
};

// The lambda names each instance after its row, and gtest accepts only letters, digits and
// underscores there, so row names keep that form.
INSTANTIATE_TEST_SUITE_P(Table, VarArithmetic, ::testing::ValuesIn(arith_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct unary_case_t {
  const char* name;
  var_t in;
  char op;  // '-' negate, '+' prefix ++, 'm' prefix --
  var_t want;
};

void PrintTo(const unary_case_t& c, std::ostream* os) { *os << c.name; }

class VarUnary : public ::testing::TestWithParam<unary_case_t> {};

TEST_P(VarUnary, KindAndValue) {
  const auto& c = GetParam();
  // Works on a copy because the parameter is const and ++ and -- change their operand.
  var_t v = c.in;
  if (c.op == '-') {
    EXPECT_TRUE(same(-v, c.want));
  } else {
    // Prefix ++ and -- must return a reference to the operand itself, which the next line checks
    // by address.
    var_t& r = c.op == '+' ? ++v : --v;
    EXPECT_EQ(&r, &v);
    EXPECT_TRUE(same(v, c.want));
  }
}

// Builds a value whose kind is set by hand and whose low byte is arbitrary, such as a bool holding
// 2, which the bool constructor cannot make. Starting from a bool leaves the other seven bytes
// zero, so same() compares cleanly.
var_t stored_byte(uint8_t kind, uint8_t byte) {
  var_t v(true);
  v.kind = kind;
  v.value.b = byte;
  return v;
}

// Negation promotes like the binary operators (bool and small kinds become int32, so -u8 200 is
// -200) and wraps at the int32 and int64 minimum; negating u32 1 gives 4294967295. ++ and -- keep
// the kind and wrap within it: u8 255 goes to 0, i8 -128 goes down to 127, and bool true goes up
// to a stored 2.
const std::vector<unary_case_t> unary_cases = {
    {"neg_bool", b(true), '-', i32(-1)},
    {"neg_int8", i8(-128), '-', i32(128)},
    {"neg_uint8", u8(200), '-', i32(-200)},
    {"neg_uint16", u16(65535), '-', i32(-65535)},
    {"neg_int32_min_wraps", i32(int_min), '-', i32(int_min)},
    {"neg_uint32", u32(1), '-', u32(4294967295u)},
    {"neg_int64_min_wraps", i64(ll_min), '-', i64(ll_min)},
    {"neg_uint64", u64(1), '-', u64(ull_max)},
    {"neg_float", f32(0.0f), '-', f32(-0.0f)},
    {"neg_double", f64(2.5), '-', f64(-2.5)},
    {"neg_text", text("x"), '-', i32(0)},
    {"inc_uint8_wraps", u8(255), '+', u8(0)},
    {"inc_int32_wraps", i32(int_max), '+', i32(int_min)},
    {"inc_bool_true_is_two", b(true), '+', stored_byte(var_t::k_bool, 2)},
    {"inc_int16", i16(-1), '+', i16(0)},
    {"inc_uint64_wraps", u64(ull_max), '+', u64(0)},
    {"inc_double", f64(1.5), '+', f64(2.5)},
    {"inc_float", f32(1.5f), '+', f32(2.5f)},
    {"dec_uint32_wraps", u32(0), 'm', u32(4294967295u)},
    {"dec_int8_wraps", i8(-128), 'm', i8(127)},
    {"dec_uint16_wraps", u16(0), 'm', u16(65535)},
    {"dec_int64", i64(0), 'm', i64(-1)},
};

INSTANTIATE_TEST_SUITE_P(Table, VarUnary, ::testing::ValuesIn(unary_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ++ and -- on text change neither the kind nor the characters.
TEST(Var, IncrementLeavesTextAlone) {
  var_t v("abc");
  ++v;
  --v;
  EXPECT_EQ(v.kind, var_t::k_text);
  EXPECT_STREQ(v.value.text, "abc");
}

// --------------------------------------------------------------- conversions

enum class target_t { b, sc, uc, s, us, i, u, ll, ull, f, d };

struct conv_case_t {
  const char* name;
  var_t source;
  target_t target;
  const char* want;  // the converted value printed with {}
};

void PrintTo(const conv_case_t& c, std::ostream* os) { *os << c.name; }

// Converts through the var_t conversion operator for the chosen target, then prints the result.
// The two char targets are widened to int so they print as numbers rather than characters.
std::string converted(const var_t& v, target_t t) {
  using trenka::fmt_ns::format;
  switch (t) {
    case target_t::b:
      return format("{}", static_cast<bool>(v));
    case target_t::sc:
      return format("{}", static_cast<int>(static_cast<signed char>(v)));
    case target_t::uc:
      return format("{}", static_cast<int>(static_cast<unsigned char>(v)));
    case target_t::s:
      return format("{}", static_cast<short>(v));
    case target_t::us:
      return format("{}", static_cast<unsigned short>(v));
    case target_t::i:
      return format("{}", static_cast<int>(v));
    case target_t::u:
      return format("{}", static_cast<unsigned int>(v));
    case target_t::ll:
      return format("{}", static_cast<long long>(v));
    case target_t::ull:
      return format("{}", static_cast<unsigned long long>(v));
    case target_t::f:
      return format("{}", static_cast<float>(v));
    case target_t::d:
      return format("{}", static_cast<double>(v));
  }
  // Reached only for a target_t value outside the enumerators.
  return {};
}

class VarConversion : public ::testing::TestWithParam<conv_case_t> {};

TEST_P(VarConversion, Value) {
  const auto& c = GetParam();
  EXPECT_EQ(converted(c.source, c.target), c.want);
}

// Double to integer truncates toward zero (3.99 gives 3, -3.99 gives -3). An out-of-range value or
// NaN gives the minimum for int and long long, 0 for unsigned int and 9223372036854775808 for
// unsigned long long, while -1.0 wraps to the unsigned maximum. Small targets wrap the whole part:
// 300.7 gives 300 - 256 = 44, and 70000 gives 70000 - 65536 = 4464. Integer to integer keeps the
// low bits: 0x100000005 gives 5, and 384 gives 0x80, which is -128. Bool is true for NaN but false
// for -0.0. Text reads as 0 for every target, and 16777217 rounds to float 16777216.
const std::vector<conv_case_t> conv_cases = {
    {"int_of_3_99", f64(3.99), target_t::i, "3"},
    {"int_of_minus_3_99", f64(-3.99), target_t::i, "-3"},
    {"int_of_1e20", f64(1e20), target_t::i, "-2147483648"},
    {"int_of_minus_1e20", f64(-1e20), target_t::i, "-2147483648"},
    {"int_of_nan", f64(nan_d), target_t::i, "-2147483648"},
    {"int_of_2_pow_31", f64(2147483648.0), target_t::i, "-2147483648"},
    {"int_just_below_2_pow_31", f64(2147483647.9), target_t::i, "2147483647"},
    {"int_of_minus_2_pow_31_fraction", f64(-2147483648.5), target_t::i, "-2147483648"},
    {"int_of_float", f32(-2.75f), target_t::i, "-2"},
    {"unsigned_of_3e9", f64(3e9), target_t::u, "3000000000"},
    {"unsigned_of_minus_one", f64(-1.0), target_t::u, "4294967295"},
    {"unsigned_of_1e20", f64(1e20), target_t::u, "0"},
    {"unsigned_of_float_nan", f32(std::nanf("")), target_t::u, "0"},
    {"long_long_of_1e20", f64(1e20), target_t::ll, "-9223372036854775808"},
    {"long_long_of_9_2e18", f64(9.2e18), target_t::ll, "9200000000000000000"},
    {"ull_of_1_8e19", f64(1.8e19), target_t::ull, "18000000000000000000"},
    {"ull_of_minus_one", f64(-1.0), target_t::ull, "18446744073709551615"},
    {"ull_of_nan", f64(nan_d), target_t::ull, "9223372036854775808"},
    {"ull_of_1e30", f64(1e30), target_t::ull, "9223372036854775808"},
    {"uchar_of_300_7", f64(300.7), target_t::uc, "44"},
    {"uchar_of_minus_1_5", f64(-1.5), target_t::uc, "255"},
    {"schar_of_1e20", f64(1e20), target_t::sc, "0"},
    {"short_of_70000", f64(70000.0), target_t::s, "4464"},
    {"ushort_of_minus_one_double", f64(-1.0), target_t::us, "65535"},
    {"bool_of_nan", f64(nan_d), target_t::b, "true"},
    {"bool_of_zero", f64(0.0), target_t::b, "false"},
    {"bool_of_minus_zero", f64(-0.0), target_t::b, "false"},
    {"bool_of_bool_two", stored_byte(var_t::k_bool, 2), target_t::b, "true"},
    {"uchar_of_bool_two", stored_byte(var_t::k_bool, 2), target_t::uc, "2"},
    {"bool_of_text", text("12"), target_t::b, "false"},
    {"int_of_text", text("12"), target_t::i, "0"},
    {"double_of_text", text("1.5"), target_t::d, "0"},
    {"int_of_none", none(), target_t::i, "0"},
    {"ushort_of_int32_minus_one", i32(-1), target_t::us, "65535"},
    {"ull_of_int32_minus_one", i32(-1), target_t::ull, "18446744073709551615"},
    {"long_long_of_uint32", u32(4294967295u), target_t::ll, "4294967295"},
    {"unsigned_of_int8_minus_one", i8(-1), target_t::u, "4294967295"},
    {"short_of_uint16", u16(65535), target_t::s, "-1"},
    {"int_of_int64_low_bits", i64(0x100000005LL), target_t::i, "5"},
    {"schar_of_int32", i32(384), target_t::sc, "-128"},
    {"double_of_uint64_max", u64(ull_max), target_t::d, "1.8446744073709552e+19"},
    {"float_of_uint64_max", u64(ull_max), target_t::f, "1.8446744e+19"},
    {"float_of_int32_rounds", i32(16777217), target_t::f, "16777216"},
    {"double_of_float", f32(2.5f), target_t::d, "2.5"},
    {"float_of_double", f64(0.1), target_t::f, "0.1"},
};

INSTANTIATE_TEST_SUITE_P(Table, VarConversion, ::testing::ValuesIn(conv_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// size_t and int64_t get their own constructors and conversions, mapping to k_uint64 and k_int64;
// converting int32 -1 to uint64_t gives the all-ones maximum.
TEST(Var, Lp64TypesHaveTheirOwnOverloads) {
  const var_t size(std::size_t{5});
  EXPECT_EQ(size.kind, var_t::k_uint64);
  const var_t signed64(int64_t{-5});
  EXPECT_EQ(signed64.kind, var_t::k_int64);
  const int64_t back = signed64;
  const std::size_t n = var_t(7);
  const uint64_t u = var_t(-1);
  EXPECT_EQ(back, -5);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(u, ull_max);
}

// ---------------------------------------------------------------- comparison

struct cmp_case_t {
  const char* name;
  var_t left;
  const char* op;
  var_t right;
  bool want;
};

void PrintTo(const cmp_case_t& c, std::ostream* os) { *os << c.name; }

class VarComparison : public ::testing::TestWithParam<cmp_case_t> {};

TEST_P(VarComparison, Result) {
  const auto& c = GetParam();
  // Copying into std::string lets the operator be matched with ==.
  const std::string op = c.op;
  bool got = false;
  if (op == "<")
    got = c.left < c.right;
  else if (op == ">")
    got = c.left > c.right;
  else if (op == "<=")
    got = c.left <= c.right;
  else if (op == ">=")
    got = c.left >= c.right;
  else if (op == "==")
    got = c.left == c.right;
  else if (op == "!=")
    got = c.left != c.right;
  else if (op == "&&")
    got = c.left && c.right;
  else if (op == "||")
    got = c.left || c.right;
  else
    FAIL() << "bad operator";
  EXPECT_EQ(got, c.want);
}

// Ordering converts the right operand to the left operand's kind. So i32 1 < f64 1.5 compares 1 <
// 1 and is false, u32 1 > i32 -1 compares against 4294967295, and 255 taken as an i8 becomes -1,
// so -1 <= 255 holds. Any NaN, text or empty operand makes every ordering false. == and != compare
// the eight bytes whatever the kinds: i32 1 equals u64 1 but not f64 1.0, and -0.0 differs from
// 0.0. Texts compare by content, two null texts are unequal, and && and || test for any set bit or
// a non-null text.
const std::vector<cmp_case_t> cmp_cases = {
    {"int_lt_double_truncates", i32(1), "<", f64(1.5), false},
    {"int_ge_double_truncates", i32(1), ">=", f64(1.5), true},
    {"double_gt_int", f64(1.5), ">", i32(1), true},
    {"uint32_gt_minus_one_as_unsigned", u32(1), ">", i32(-1), false},
    {"int32_lt_uint32", i32(-1), "<", u32(1), true},
    {"bool_ge_five", b(true), ">=", i32(5), true},
    {"bool_gt_five", b(true), ">", i32(5), false},
    {"int8_eq_255_via_char", i8(-1), "<=", i32(255), true},
    {"int8_lt_255_via_char", i8(-1), "<", i32(255), false},
    {"nan_left_lt", f64(nan_d), "<", i32(1), false},
    {"nan_left_ge", f64(nan_d), ">=", i32(1), false},
    {"nan_right_for_int", i32(1), "<=", f64(nan_d), false},
    {"nan_right_for_int_gt", i32(1), ">", f64(nan_d), false},
    {"text_lt", text("a"), "<", i32(1), false},
    {"text_gt", text("a"), ">", i32(1), false},
    {"text_le", text("a"), "<=", text("a"), false},
    {"text_ge", text("a"), ">=", text("a"), false},
    {"none_ge", none(), ">=", none(), false},
    {"int32_eq_uint64_bytes", i32(1), "==", u64(1), true},
    {"int32_ne_double_bytes", i32(1), "==", f64(1.0), false},
    {"int32_neq_double_bytes", i32(1), "!=", f64(1.0), true},
    {"minus_zero_ne_zero", f64(-0.0), "==", f64(0.0), false},
    {"equal_texts", text("abc"), "==", text("abc"), true},
    {"equal_texts_ne", text("abc"), "!=", text("abc"), false},
    {"different_texts", text("abc"), "==", text("abd"), false},
    {"null_texts_eq", text(nullptr), "==", text(nullptr), false},
    {"null_texts_ne", text(nullptr), "!=", text(nullptr), true},
    {"and_nonzero", i32(2), "&&", f64(0.5), true},
    {"and_zero", i32(2), "&&", i64(0), false},
    {"and_empty_text_is_nonnull", text(""), "&&", i32(1), true},
    {"or_null_text", text(nullptr), "||", i32(0), false},
    {"or_minus_zero_has_bits", f64(-0.0), "||", i32(0), true},
};

INSTANTIATE_TEST_SUITE_P(Table, VarComparison, ::testing::ValuesIn(cmp_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The default value is zero, so ! gives true; -0.0 has its sign bit set, so ! gives false; a null
// text counts as false when mixed with a plain bool.
TEST(Var, LogicalWithBoolAndNot) {
  EXPECT_TRUE(!var_t());
  EXPECT_FALSE(!f64(-0.0));
  EXPECT_TRUE(!text(nullptr));
  EXPECT_FALSE(i32(0) && true);
  EXPECT_FALSE(i32(3) && false);
  EXPECT_TRUE(i32(3) && true);
  EXPECT_TRUE(i32(0) || true);
  EXPECT_FALSE(i32(0) || false);
}

// ---------------------------------------------------------------------- text

TEST(VarText, CopyDuplicates) {
  // Copy construction allocates its own buffer holding the same characters, and copying a null
  // text keeps a null pointer of kind text.
  const var_t a("hello");
  const var_t c(a);
  ASSERT_EQ(c.kind, var_t::k_text);
  EXPECT_NE(c.value.text, a.value.text);
  EXPECT_STREQ(c.value.text, "hello");
  var_t d(1.5);
  // Copy assignment over a double replaces the kind and also allocates a separate buffer.
  d = a;
  EXPECT_NE(d.value.text, a.value.text);
  EXPECT_STREQ(d.value.text, "hello");
  const var_t null_copy(text(nullptr));
  EXPECT_EQ(null_copy.kind, var_t::k_text);
  EXPECT_EQ(null_copy.value.text, nullptr);
}

// Move assignment hands over the pointer itself and leaves the source k_none with zero bytes.
TEST(VarText, MoveAssignLeavesNone) {
  var_t source("moved");
  const char* pointer = source.value.text;
  var_t target(3);
  target = std::move(source);
  EXPECT_EQ(source.kind, var_t::k_none);
  EXPECT_EQ(source.value.raw, 0u);
  EXPECT_EQ(target.kind, var_t::k_text);
  EXPECT_EQ(target.value.text, pointer);
}

// Move construction differs from move assignment: the source keeps kind text but with a null
// pointer.
TEST(VarText, MoveConstructLeavesNullText) {
  var_t source("moved");
  const char* pointer = source.value.text;
  var_t target(std::move(source));
  EXPECT_EQ(source.kind, var_t::k_text);
  EXPECT_EQ(source.value.text, nullptr);
  EXPECT_EQ(target.value.text, pointer);
}

TEST(VarText, SelfAssignmentKeepsText) {
  var_t v("same");
  var_t& alias = v;
  // Self copy and then self move must each keep the text and its kind intact.
  v = alias;
  v = std::move(alias);
  EXPECT_EQ(v.kind, var_t::k_text);
  EXPECT_STREQ(v.value.text, "same");
}

// Assigning a std::string stores the characters as text. reset() then clears the value but keeps
// the kind, so a text becomes a null text and a double becomes zero bytes.
TEST(VarText, AssignFromStringAndReset) {
  var_t v(42);
  v = std::string("from string");
  EXPECT_EQ(v.kind, var_t::k_text);
  EXPECT_STREQ(v.value.text, "from string");
  v.reset();
  EXPECT_EQ(v.kind, var_t::k_text);
  EXPECT_EQ(v.value.text, nullptr);
  var_t d(2.5);
  d.reset();
  EXPECT_EQ(d.kind, var_t::k_double);
  EXPECT_EQ(d.value.raw, 0u);
}

// ----------------------------------------------------------------- to_string

struct str_case_t {
  const char* name;
  var_t value;
  const char* want;
};

void PrintTo(const str_case_t& c, std::ostream* os) { *os << c.name; }

class VarToString : public ::testing::TestWithParam<str_case_t> {};

TEST_P(VarToString, Form) { EXPECT_EQ(GetParam().value.to_string(), GetParam().want); }

// Doubles print with six significant digits, switching to exponent form for 1234567 (1.23457e+06),
// and float 0.1 still prints 0.1. Bool prints its stored byte, so a stored 2 prints 2. A null text
// and the empty kind print nothing, while the default value, a k_uint64 zero, prints 0.
const std::vector<str_case_t> str_cases = {
    {"default", var_t(), "0"},
    {"double_g", f64(1234567.0), "1.23457e+06"},
    {"double_tenth", f64(0.1), "0.1"},
    {"double_inf", f64(std::numeric_limits<double>::infinity()), "inf"},
    {"float_widened", f32(0.1f), "0.1"},
    {"bool", b(true), "1"},
    {"bool_two", stored_byte(var_t::k_bool, 2), "2"},
    {"int8", i8(-5), "-5"},
    {"uint8", u8(200), "200"},
    {"int16", i16(-300), "-300"},
    {"uint16", u16(65535), "65535"},
    {"int32_min", i32(int_min), "-2147483648"},
    {"uint32_max", u32(4294967295u), "4294967295"},
    {"int64_min", i64(ll_min), "-9223372036854775808"},
    {"uint64_max", u64(ull_max), "18446744073709551615"},
    {"text_itself", text("abc"), "abc"},
    {"null_text", text(nullptr), ""},
    {"none", none(), ""},
};

INSTANTIATE_TEST_SUITE_P(Table, VarToString, ::testing::ValuesIn(str_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Narrow kinds store their value zero-extended in the raw eight bytes, so i8 -1 is 0xFF rather
// than all ones; same() and == depend on this. The default value is k_uint64 with zero bytes.
TEST(Var, NarrowValuesZeroTheHighBytes) {
  EXPECT_EQ(i8(-1).value.raw, 0xFFu);
  EXPECT_EQ(i16(-1).value.raw, 0xFFFFu);
  EXPECT_EQ(i32(-1).value.raw, 0xFFFFFFFFu);
  EXPECT_EQ(b(true).value.raw, 1u);
  EXPECT_EQ(var_t().kind, var_t::k_uint64);
  EXPECT_EQ(var_t().value.raw, 0u);
}

}  // namespace

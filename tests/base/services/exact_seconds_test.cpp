/*
 * Checks that exact conversions to seconds round only once, to the nearest double. The functions
 * covered are count_seconds for signed and unsigned tick counts, whole_and_fraction for a whole
 * number plus decimal digits, decimal_sum_t for adding number texts with no loss before the final
 * rounding, and scaled_number for a text times a power of ten. Every result is compared bit for
 * bit through expect_bits, so the sign of zero and NaN both count. The cases include the ends of
 * the integer ranges, halfway ties, very long fractions, overflow to infinity, and texts that are
 * refused.
 */
#include "base/services/exact_seconds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Same double, bit for bit (NaN matching NaN, -0 not matching +0).
void expect_bits(double expected, double actual) {
  // NaN never compares equal to itself, so it is checked with isnan instead.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    // EXPECT_EQ treats −0 and +0 as equal, so the sign bit is compared on its own line.
    EXPECT_EQ(expected, actual);
    EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << actual;
  }
}

// Rows printed by exact_seconds_cases.py: count / per as a Fraction, rounded once.
struct count_case_t {
  // count is a number of ticks and per is ticks per second, so the result is count / per seconds.
  std::int64_t count;
  std::int64_t per;
  double seconds;
};

class CountSeconds : public testing::TestWithParam<count_case_t> {};

TEST_P(CountSeconds, IsTheNearestDouble) {
  SCOPED_TRACE(GetParam().count);
  // The same name takes both the signed and the unsigned counts used in these tests.
  expect_bits(GetParam().seconds, trenka::num::count_seconds(GetParam().count, GetParam().per));
}

// The rows include 9007199254740993, which is 2^53 + 1, the first integer a double cannot hold;
// kMin and kMax at the ends of the int64 range; and per = 1, where the count comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Oracle, CountSeconds,
    testing::Values(count_case_t{62600000LL, 1000000, 62.6}, count_case_t{67600000LL, 1000000, 67.6},
                    count_case_t{1714989600393000LL, 1000000, 1714989600.393}, count_case_t{-1LL, 1000, -0.001},
                    count_case_t{2500LL, 1000, 2.5}, count_case_t{9007199254740993LL, 1000, 9007199254740.992},
                    count_case_t{-9007199254740995LL, 1000000000, -9007199.254740994},
                    count_case_t{kMax, 1000000000, 9223372036.854776},
                    count_case_t{kMin, 1000000, -9223372036854.775}, count_case_t{kMax, 100000, 92233720368547.77},
                    count_case_t{7LL, 1, 7.0},
                    count_case_t{1777887000123456789LL, 1000000000, 1777887000.1234567}));

struct unsigned_case_t {
  // The unsigned rows go past the int64 maximum, up to 18446744073709551615.
  std::uint64_t count;
  std::uint64_t per;
  double seconds;
};

class UnsignedCountSeconds : public testing::TestWithParam<unsigned_case_t> {};

TEST_P(UnsignedCountSeconds, IsTheNearestDouble) {
  SCOPED_TRACE(GetParam().count);
  expect_bits(GetParam().seconds, trenka::num::count_seconds(GetParam().count, GetParam().per));
}

INSTANTIATE_TEST_SUITE_P(Oracle, UnsignedCountSeconds,
                         testing::Values(unsigned_case_t{18446744073709551615ULL, 1000000000, 18446744073.709553},
                                         unsigned_case_t{18446744073709551615ULL, 1000000, 18446744073709.55},
                                         unsigned_case_t{9223372036854788153ULL, 100000000, 92233720368.54788},
                                         unsigned_case_t{9007199254740993ULL, 1000000, 9007199254.740993},
                                         unsigned_case_t{123456ULL, 1000000, 0.123456}));

// Rows printed by exact_seconds_cases.py: whole ± 0.digits, rounded once.
struct fraction_case_t {
  std::int64_t whole;
  std::string digits;
  // negative subtracts the fraction instead of adding it, while whole keeps its own sign. So {5,
  // "25", true} gives 4.75, and {−2, "86", false} gives −1.14.
  bool negative;
  double seconds;
};

class WholeAndFraction : public testing::TestWithParam<fraction_case_t> {};

TEST_P(WholeAndFraction, IsTheNearestDouble) {
  const fraction_case_t& c = GetParam();
  // Only the first 40 digits go into the trace, which keeps the 150- and 200-digit cases readable.
  SCOPED_TRACE(std::to_string(c.whole) + " " + c.digits.substr(0, 40));
  expect_bits(c.seconds, trenka::num::whole_and_fraction(c.whole, c.digits, c.negative));
}

// {0, "000", false} must give +0.0. kMax with 21 nines rounds once to 9.223372036854776e18, and −1
// plus 0.5 gives −0.5.
INSTANTIATE_TEST_SUITE_P(
    Oracle, WholeAndFraction,
    testing::Values(fraction_case_t{1, "14", false, 1.14}, fraction_case_t{-2, "86", false, -1.14},
                    fraction_case_t{0, "5", true, -0.5}, fraction_case_t{5, "25", true, 4.75},
                    fraction_case_t{1714989600, "393", false, 1714989600.393},
                    fraction_case_t{0, "000", false, 0.0}, fraction_case_t{-1, "5", false, -0.5},
                    fraction_case_t{kMin, "5", false, -9.223372036854776e+18},
                    fraction_case_t{kMax, "999999999999999999999", false, 9.223372036854776e+18},
                    fraction_case_t{98025, "123", false, 98025.123},
                    fraction_case_t{0, "1234567890123456789012345678901234567890", false, 0.12345678901234568},
                    // Long fractions go past the text kept on the stack.
                    fraction_case_t{3, std::string(150, '0') + "1", true, 3.0},
                    fraction_case_t{-7, std::string(200, '1'), true, -7.111111111111111}));

// Rows printed by exact_seconds_cases.py: whole plus each text, exactly.
struct sum_case_t {
  std::int64_t whole;
  std::vector<std::string> texts;
  double seconds;
};

class DecimalSum : public testing::TestWithParam<sum_case_t> {};

TEST_P(DecimalSum, IsTheNearestDouble) {
  const sum_case_t& c = GetParam();
  // The sum starts at the whole number. Each text is then added, and nearest() rounds the exact
  // total once.
  trenka::num::decimal_sum_t sum(c.whole);
  for (const std::string& text : c.texts) EXPECT_TRUE(sum.add_number(text)) << text;
  expect_bits(c.seconds, sum.nearest());
}

// "06.5e-3" shows a leading zero with an exponent. {"1.5", "-.25", "+2"} shows both signs and a
// missing integer part; it totals 3.25.
INSTANTIATE_TEST_SUITE_P(
    Oracle, DecimalSum,
    testing::Values(sum_case_t{1, {"0.14"}, 1.14}, sum_case_t{14700, {"06.5e-3"}, 14700.0065},
                    sum_case_t{14700, {"-6.14"}, 14693.86}, sum_case_t{0, {"1.5", "-.25", "+2"}, 3.25},
                    // A term below 10^-2000 still tips a tie its way.
                    sum_case_t{9007199254740993, {"1e-99999"}, 9007199254740994.0},
                    sum_case_t{9007199254740993, {"-1e-99999"}, 9007199254740992.0},
                    sum_case_t{5, {"1e-99999"}, 5.0}, sum_case_t{-3, {"0.000"}, -3.0},
                    sum_case_t{1714989600, {".393"}, 1714989600.393},
                    sum_case_t{1704164645, {".5", ".25"}, 1704164645.75}, sum_case_t{1, {"0.1e1", "-2"}, 0.0},
                    sum_case_t{100, {"-99.99", "-0.01"}, 0.0},
                    sum_case_t{0, {"123456789e310", "-1.23456789e318"}, 0.0},
                    // Past the doubles, and the special numbers.
                    sum_case_t{1, {"1e400"}, kInf}, sum_case_t{1, {"-1e400"}, -kInf},
                    sum_case_t{0, {"inf"}, kInf}, sum_case_t{0, {"-infinity"}, -kInf},
                    sum_case_t{1, {"nan"}, kNaN}, sum_case_t{0, {"inf", "-inf"}, kNaN},
                    sum_case_t{5, {"1e99999999999999999999"}, kInf}, sum_case_t{0, {"1e-400"}, 0.0},
                    sum_case_t{0, {"-1e-400"}, -0.0}));

// Each refused text returns false and leaves the sum at 2. "0.5xyz" is accepted by reading its
// leading number, so the total becomes 2.5.
TEST(DecimalSum, TextsWithoutANumberLeaveTheSum) {
  trenka::num::decimal_sum_t sum(2);
  for (const char* text : {"", "+-3", "abc", ".", "-", "e5", " 1"}) EXPECT_FALSE(sum.add_number(text)) << text;
  EXPECT_TRUE(sum.add_number("0.5xyz"));
  expect_bits(2.5, sum.nearest());
}

// −0.0 alone stays negative, but once "0" is added the exact total is +0.0.
TEST(DecimalSum, NegativeZeroAloneStaysNegative) {
  trenka::num::decimal_sum_t sum;
  EXPECT_TRUE(sum.add_number("-0.0"));
  expect_bits(-0.0, sum.nearest());
  EXPECT_TRUE(sum.add_number("0"));
  expect_bits(0.0, sum.nearest());
}

// Hours of any length: digits times 3600, plus minutes and seconds.
TEST(DecimalSum, MultipliesLongDigits) {
  // 12345678901234567890 × 3600 = 44444444044444444404000. Adding 0 and then 1.5 and rounding
  // gives 4.444444404444444e22.
  trenka::num::decimal_sum_t sum;
  sum.add_digits("12345678901234567890");
  sum.multiply(3600);
  sum.add(0);
  EXPECT_TRUE(sum.add_number("01.5"));
  expect_bits(4.444444404444444e+22, sum.nearest());
  trenka::num::decimal_sum_t huge;
  // 200000 ones times 3600 is far past the largest double, so the result is infinity.
  huge.add_digits(std::string(200000, '1'));
  huge.multiply(3600);
  expect_bits(kInf, huge.nearest());
}

// A text of many terms costs about its length, not its length squared.
TEST(DecimalSum, ManyTermsOfALongSum) {
  trenka::num::decimal_sum_t sum(1);
  EXPECT_TRUE(sum.add_number("0." + std::string(100000, '1')));
  for (int k = 0; k < 50000; ++k) EXPECT_TRUE(sum.add_number(".5"));
  // 1 + 0.111… + 50000 × 0.5 = 25001.111…, rounded once.
  expect_bits(25001.11111111111, sum.nearest());
}

struct scaled_case_t {
  const char* text;
  int shift;
  double value;
};

class ScaledNumber : public testing::TestWithParam<scaled_case_t> {};

// A number text times 10^shift: the decimal read with its exponent moved.
TEST_P(ScaledNumber, IsTheNearestDouble) {
  double value = 0;
  ASSERT_TRUE(trenka::num::scaled_number(GetParam().text, GetParam().shift, value)) << GetParam().text;
  expect_bits(GetParam().value, value);
}

// Text after the number is ignored, as "62600000," shows. "1.5e3" with shift −6 is 1500 × 10^−6 =
// 0.0015, and "-0.1" with shift −3 keeps its sign.
INSTANTIATE_TEST_SUITE_P(Texts, ScaledNumber,
                         testing::Values(scaled_case_t{"62600000", -6, 62.6}, scaled_case_t{"62600000,", -6, 62.6},
                                         scaled_case_t{"1234.5", -3, 1.2345}, scaled_case_t{"-0.1", -3, -0.0001},
                                         scaled_case_t{"1.5e3", -6, 0.0015}, scaled_case_t{"7", 0, 7.0}));

TEST(ScaledNumber, NoNumberIsRefused) {
  double value = 3;
  EXPECT_FALSE(trenka::num::scaled_number("abc", -6, value));
  EXPECT_FALSE(trenka::num::scaled_number("", -6, value));
  // On refusal, value keeps what it held before the call.
  EXPECT_EQ(3.0, value);
}

}  // namespace

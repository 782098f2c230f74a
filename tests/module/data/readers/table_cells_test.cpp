/*
 * Tests the helpers that classify and read the cells of delimited text lines: the kind of a cell,
 * the time format of a first cell, numbers in decimal and hexadecimal, spellings of missing
 * values, and the cutting of quoted lines into cells. Most checks are parameter tables fed to one
 * assertion each. The fast decimal readers plain_decimal and long_decimal are compared bit for bit
 * against std::from_chars, both on fixed cases and on hundreds of thousands of texts made by a
 * 64-bit linear congruential generator. time_and_cell, cell_at and quoted_time_and_cell must all
 * agree on the same lines.
 */
#include "module/data/readers/table_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/utc.h"

namespace morvit::test {

namespace {

using rd::cell_kind_t;

// One cell text and the kind that rd::kind_of must give it.
struct kind_case_t {
  const char* cell;
  cell_kind_t kind;
};

class CellKind : public ::testing::TestWithParam<kind_case_t> {};

// kind_of decides from the first characters after leading blanks and tabs: " 0x1A" is hexadecimal
// and " \tON" is text.
TEST_P(CellKind, FromTheFirstCharacters) { EXPECT_EQ(rd::kind_of(GetParam().cell), GetParam().kind); }

// A 0x or 0X prefix makes a hexadecimal cell. A letter, including "nan" and non-ASCII bytes in
// UTF-8 or Windows-1252, makes text. The empty cell and a quoted cell count as numbers. U+2212
// counts as a minus only when a digit or a point follows it.
INSTANTIATE_TEST_SUITE_P(Cases, CellKind,
                         ::testing::Values(kind_case_t{"0x1A", rd::cell_hexadecimal},
                                           kind_case_t{"0X1a", rd::cell_hexadecimal}, kind_case_t{"ON", rd::cell_text},
                                           kind_case_t{"nan", rd::cell_text}, kind_case_t{"1.5e-3", rd::cell_number},
                                           kind_case_t{"-2", rd::cell_number}, kind_case_t{"", rd::cell_number},
                                           kind_case_t{"0", rd::cell_number},
                                           kind_case_t{"\"quoted\"", rd::cell_number},
                                           kind_case_t{" 0x1A", rd::cell_hexadecimal},
                                           kind_case_t{" \tON", rd::cell_text}, kind_case_t{" 1", rd::cell_number},
                                           // UTF-8 and Windows-1252 letters: Öl, Évent.
                                           kind_case_t{"\xC3\x96l", rd::cell_text},
                                           kind_case_t{"\xD6l", rd::cell_text},
                                           kind_case_t{" \xC3\x89vent", rd::cell_text},
                                           // U+2212 MINUS SIGN before a number; alone, or before
                                           // a letter, it is text, as U+2213 before a digit is.
                                           kind_case_t{"\xE2\x88\x92" "20.5", rd::cell_number},
                                           kind_case_t{"\xE2\x88\x92.5", rd::cell_number},
                                           kind_case_t{" \xE2\x88\x92" "1e3", rd::cell_number},
                                           kind_case_t{"\xE2\x88\x92", rd::cell_text},
                                           kind_case_t{"\xE2\x88\x92x", rd::cell_text},
                                           kind_case_t{"\xE2\x88\x93" "1", rd::cell_text}));

// A first cell and the time format that rd::time_kind must find for it.
struct time_kind_case_t {
  const char* first;
  trenka::utc::type_t kind;
};

class TimeKind : public ::testing::TestWithParam<time_kind_case_t> {};

// Clock forms with or without a fraction map to the type that allows one: "13:59:58" and
// "13:59:58.1" both give hh_mm_ss_xxx. "12.5" has no colon and gives unknown.
TEST_P(TimeKind, ClocksTakeTheirFractionTwin) { EXPECT_EQ(rd::time_kind(GetParam().first), GetParam().kind); }

INSTANTIATE_TEST_SUITE_P(Cases, TimeKind,
                         ::testing::Values(time_kind_case_t{"13:59:58", trenka::utc::hh_mm_ss_xxx},
                                           time_kind_case_t{"13:59:58.1", trenka::utc::hh_mm_ss_xxx},
                                           time_kind_case_t{"59:58", trenka::utc::mm_ss_xxx},
                                           time_kind_case_t{"01:13:59:58", trenka::utc::dd_hh_mm_ss_xxx},
                                           time_kind_case_t{"001:13:59:58", trenka::utc::ddd_hh_mm_ss_xxx},
                                           time_kind_case_t{"2024-01-02 03:04:05", trenka::utc::datetime},
                                           time_kind_case_t{"12.5", trenka::utc::unknown}));

// value is compared only when it is not NaN; ok is whether to_number must report success.
struct number_case_t {
  const char* cell;
  double value;  // NaN: expect NaN
  bool ok;
};

class Number : public ::testing::TestWithParam<number_case_t> {};

TEST_P(Number, LongestDecimalPrefix) {
  // ok starts as the opposite of the expected flag, so the test fails if to_number never writes
  // it.
  bool ok = !GetParam().ok;
  const double v = rd::to_number(GetParam().cell, &ok);
  EXPECT_EQ(ok, GetParam().ok);
  // NaN never equals itself, so an expected NaN is checked with isnan rather than
  // EXPECT_DOUBLE_EQ.
  if (std::isnan(GetParam().value)) {
    EXPECT_TRUE(std::isnan(v)) << v;
  } else {
    EXPECT_DOUBLE_EQ(v, GetParam().value);
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// to_number reads the longest decimal prefix, so "3.25V" gives 3.25. It skips leading blanks and
// tabs, sends overflow to plus or minus infinity and underflow to 0. A leading '+' is refused
// ("+1", " +1") except before an infinity spelling ("+inf", " +INF "). Blank, empty and "N/A"
// cells fail with NaN.
INSTANTIATE_TEST_SUITE_P(Cases, Number,
                         ::testing::Values(number_case_t{"1.5e-3", 1.5e-3, true}, number_case_t{"-42", -42, true},
                                           number_case_t{"3.25V", 3.25, true}, number_case_t{"INF", kInf, true},
                                           number_case_t{"-Infinity", -kInf, true}, number_case_t{"NaN", kNaN, true},
                                           number_case_t{"1e999", kInf, true}, number_case_t{"-1e999", -kInf, true},
                                           number_case_t{"1e-999", 0, true}, number_case_t{"+1", kNaN, false},
                                           number_case_t{" 1", 1, true}, number_case_t{"\t -2.5 ", -2.5, true},
                                           number_case_t{" +1", kNaN, false}, number_case_t{"  ", kNaN, false},
                                           number_case_t{"N/A", kNaN, false},
                                           number_case_t{"+inf", kInf, true}, number_case_t{"+Infinity", kInf, true},
                                           number_case_t{" +INF ", kInf, true}, number_case_t{"+in", kNaN, false},
                                           number_case_t{"", kNaN, false}));

// A cell and whether rd::says_nothing must treat it as carrying no value.
struct says_case_t {
  const char* cell;
  bool nothing;
};

class SaysNothing : public ::testing::TestWithParam<says_case_t> {};

// The failure message prints the cell, because several cases differ only in case or blanks.
TEST_P(SaysNothing, MissingAndInfiniteSpellings) {
  EXPECT_EQ(rd::says_nothing(GetParam().cell), GetParam().nothing) << GetParam().cell;
}

// Blank cells, nan, NA, n/a, None and NULL in any case count as nothing, and so do unsigned or '+'
// infinities. "-inf" is a value. "+NA" and "+nan" are not nothing, and longer words such as
// "NAN1", "Nonexistent" and "infinite" are not either.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaysNothing,
    ::testing::Values(says_case_t{"", true}, says_case_t{"  ", true}, says_case_t{"nan", true},
                      says_case_t{"NA", true}, says_case_t{"n/a", true}, says_case_t{"N/A", true},
                      says_case_t{"None", true}, says_case_t{"NULL", true}, says_case_t{" null ", true},
                      says_case_t{"inf", true}, says_case_t{"Infinity", true}, says_case_t{"+inf", true},
                      says_case_t{"+INFINITY", true}, says_case_t{"-inf", false}, says_case_t{"+NA", false},
                      says_case_t{"+nan", false}, says_case_t{"NAN1", false}, says_case_t{"Nonexistent", false},
                      says_case_t{"ON", false}, says_case_t{"0", false}, says_case_t{"infinite", false}));

// A header-like cell and whether rd::reads_as_number must accept it as a number.
struct unit_case_t {
  const char* cell;
  bool number;
};

class ReadsAsNumber : public ::testing::TestWithParam<unit_case_t> {};

// Unit cells such as "m", "%", "-" and "[s]" are refused, as is the empty cell. A leading blank,
// hex ("0x1F"), a sign and "inf" are accepted.
TEST_P(ReadsAsNumber, UnitsAreNoNumbers) {
  EXPECT_EQ(rd::reads_as_number(GetParam().cell), GetParam().number) << GetParam().cell;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadsAsNumber,
                         ::testing::Values(unit_case_t{"m", false}, unit_case_t{"%", false}, unit_case_t{"-", false},
                                           unit_case_t{"[s]", false}, unit_case_t{"", false},
                                           unit_case_t{" 1.5", true}, unit_case_t{"0x1F", true},
                                           unit_case_t{"-3", true}, unit_case_t{"inf", true}));

// A cell and the value rd::to_hexadecimal must give.
struct hex_case_t {
  const char* cell;
  double value;
};

class Hexadecimal : public ::testing::TestWithParam<hex_case_t> {};

// The cell is read in base 16 even without a prefix, so "26" gives 38. Reading stops at the first
// non-hex character ("0xffZ" gives 255), and no digits gives 0.
TEST_P(Hexadecimal, Base16Clamped) { EXPECT_DOUBLE_EQ(rd::to_hexadecimal(GetParam().cell), GetParam().value); }

// Results beyond 64-bit signed range are clamped: nine bytes of ff give 2^63 - 1, or -2^63 with a
// minus.
INSTANTIATE_TEST_SUITE_P(Cases, Hexadecimal,
                         ::testing::Values(hex_case_t{"0x1A", 26}, hex_case_t{"26", 38}, hex_case_t{"  -0x10", -16},
                                           hex_case_t{"0xffZ", 255}, hex_case_t{"zz", 0}, hex_case_t{"0x", 0},
                                           hex_case_t{"0x7fffffffffffffff", 9223372036854775807.0},
                                           hex_case_t{"0xffffffffffffffffff", 9223372036854775807.0},
                                           hex_case_t{"-0xffffffffffffffffff", -9223372036854775808.0}));

// Columns count from 0. An empty cell between two delimiters is found as "". Asking one past the
// last cell returns false.
TEST(CellAt, CountsColumnsFromZero) {
  std::string_view cell;
  std::string scratch;
  ASSERT_TRUE(rd::cell_at("a;b;;d", ';', 1, cell, scratch));
  EXPECT_EQ(cell, "b");
  ASSERT_TRUE(rd::cell_at("a;b;;d", ';', 2, cell, scratch));
  EXPECT_EQ(cell, "");
  ASSERT_TRUE(rd::cell_at("a;b;;d", ';', 3, cell, scratch));
  EXPECT_EQ(cell, "d");
  EXPECT_FALSE(rd::cell_at("a;b;;d", ';', 4, cell, scratch));
  // first_cell returns the text before the first delimiter, or the whole line when there is none.
  // Its quotes are removed, so a delimiter inside them stays in the cell.
  EXPECT_EQ(rd::first_cell("t;x", ';', scratch), "t");
  EXPECT_EQ(rd::first_cell("tx", ';', scratch), "tx");
  EXPECT_EQ(rd::first_cell("\"t;1\";x", ';', scratch), "t;1");
}

// name becomes the test name; cells are the expected cells after unquoting.
struct quoted_case_t {
  const char* name;
  std::string line;
  std::vector<std::string> cells;
};

class QuotedCells : public ::testing::TestWithParam<quoted_case_t> {};

// Every way to reach a cell gives the same text, quotes removed.
TEST_P(QuotedCells, ReadAsOneCellWithoutQuotes) {
  // Every way of reaching a cell is checked on one line: the whole list, the delimiter count, each
  // cell by index and each paired with the time cell.
  const quoted_case_t& c = GetParam();
  EXPECT_EQ(rd::cells_of(c.line, ','), c.cells);
  // Delimiters inside quotes are not counted: "0,\"1,5\",2" holds three commas but counts 2.
  EXPECT_EQ(rd::count_delimiters(c.line, ','), c.cells.size() - 1);
  std::string scratch;
  // Separate scratch strings are used because both the time view and the cell view from one call
  // are compared afterwards.
  std::string time_scratch;
  // k runs one past the last cell so that the refusal for a missing column is checked too.
  for (std::size_t k = 0; k <= c.cells.size(); ++k) {
    const bool there = k < c.cells.size();
    std::string_view cell;
    std::string_view time;
    ASSERT_EQ(rd::cell_at(c.line, ',', k, cell, scratch), there) << k;
    if (there) {
      EXPECT_EQ(cell, c.cells[k]) << k;
    }
    // Column 0 is the time cell itself, so quoted_time_and_cell is only asked for columns from 1.
    if (k == 0) continue;
    ASSERT_EQ(rd::quoted_time_and_cell(c.line, ',', k, time, cell, time_scratch, scratch), there) << k;
    if (!there) continue;
    EXPECT_EQ(time, c.cells[0]);
    EXPECT_EQ(cell, c.cells[k]) << k;
  }
}

// A doubled quote gives one quote. Text after a closing quote is joined to the cell ("ab"cd gives
// abcd). A quote inside an unquoted cell is kept. Line ends inside quotes stay in the cell. An
// unclosed quote runs to the end of the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedCells,
    ::testing::Values(quoted_case_t{"Plain", "0,a,,b", {"0", "a", "", "b"}},
                      quoted_case_t{"DelimiterInside", "0,\"1,5\",2", {"0", "1,5", "2"}},
                      quoted_case_t{"DoubledQuote", "\"0\",\"say \"\"hi\"\"\",x", {"0", "say \"hi\"", "x"}},
                      quoted_case_t{"LineEndsInside", "0,\"a\r\nb\nc\",1", {"0", "a\r\nb\nc", "1"}},
                      quoted_case_t{"EmptyQuoted", "0,\"\",1", {"0", "", "1"}},
                      quoted_case_t{"TextAfterTheClosingQuote", "0,\"ab\"cd,1", {"0", "abcd", "1"}},
                      quoted_case_t{"QuoteInsideACell", "0,5\",\"x\"", {"0", "5\"", "x"}},
                      quoted_case_t{"UnclosedRunsToTheEnd", "0,\"a,b", {"0", "a,b"}},
                      quoted_case_t{"QuotedLast", "0,\"a,\"", {"0", "a,"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A cell, its expected value, and whether the number takes up the whole cell.
struct whole_case_t {
  const char* cell;
  double value;
  bool whole;
};

class NumberAndText : public ::testing::TestWithParam<whole_case_t> {};

// With the whole pointer, to_number also reports text after the number. "1,5" gives 1 but is not
// whole, "2kg" likewise, while trailing blanks ("3 ") still count as whole. "1e999" is whole and
// gives HUGE_VAL.
TEST_P(NumberAndText, TellsTextAfterTheNumber) {
  bool ok = false;
  bool whole = false;
  EXPECT_EQ(rd::to_number(GetParam().cell, &ok, &whole), GetParam().value) << GetParam().cell;
  EXPECT_TRUE(ok);
  EXPECT_EQ(whole, GetParam().whole) << GetParam().cell;
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberAndText,
                         ::testing::Values(whole_case_t{"1.5", 1.5, true}, whole_case_t{"1,5", 1, false},
                                           whole_case_t{"2kg", 2, false}, whole_case_t{"1e3", 1000, true},
                                           whole_case_t{"3 ", 3, true}, whole_case_t{"-4.25e-1 m", -0.425, false},
                                           whole_case_t{"1e999", HUGE_VAL, true}));

// plus is whether plain_decimal may accept a leading '+'; taken is whether it must accept the
// cell.
struct plain_case_t {
  const char* cell;
  bool plus;
  bool taken;
};

class PlainDecimal : public ::testing::TestWithParam<plain_case_t> {};

// What the short form takes must equal, bit for bit, what the general reader gives.
TEST_P(PlainDecimal, TakesOnlyExactForms) {
  const plain_case_t& c = GetParam();
  // -7 marks the output, so that a refusal is checked to leave it unwritten.
  double value = -7.0;
  ASSERT_EQ(rd::plain_decimal(c.cell, c.plus, value), c.taken) << c.cell;
  if (!c.taken) {
    EXPECT_EQ(value, -7.0);
    return;
  }
  const std::string_view text(c.cell);
  // from_chars refuses a leading '+', so the oracle skips it.
  const std::size_t skip = text[0] == '+' ? 1 : 0;
  double want = 0;
  std::from_chars(text.data() + skip, text.data() + text.size(), want);
  // signbit is checked apart from equality, because -0 == 0 would hide a lost sign ("-0").
  EXPECT_EQ(std::signbit(value), std::signbit(want)) << c.cell;
  EXPECT_EQ(value, want) << c.cell;
}

// Only exact short forms are taken. 9007199254740992 (2^53) is taken, while one more is refused
// because no double holds it. 18 decimals are taken and 19 refused. The 17-digit
// "1.0857523573012156", padded leading zeros, exponents, a leading point, trailing blanks and
// "+3.25" without plus are all refused.
INSTANTIATE_TEST_SUITE_P(Cases, PlainDecimal,
                         ::testing::Values(plain_case_t{"0.001", false, true}, plain_case_t{"-12.5", false, true},
                                           plain_case_t{"-0", false, true}, plain_case_t{"7.", false, true},
                                           plain_case_t{"+3.25", true, true}, plain_case_t{"+3.25", false, false},
                                           plain_case_t{"9007199254740992", false, true},
                                           plain_case_t{"9007199254740993", false, false},
                                           plain_case_t{"0.9007199254740992", false, true},
                                           plain_case_t{"0.000000000000000001", false, true},
                                           plain_case_t{"0.0000000000000000001", false, false},
                                           plain_case_t{"0000000000000000000012", false, false},
                                           plain_case_t{"1.0857523573012156", false, false},
                                           plain_case_t{"1e5", false, false}, plain_case_t{".5", false, false},
                                           plain_case_t{"", false, false}, plain_case_t{"-", false, false},
                                           plain_case_t{"+-1", true, false}, plain_case_t{"1.2.3", false, false},
                                           plain_case_t{"12 ", false, false}, plain_case_t{"nan", false, false}));

// Many decimals of up to 16 digits, compared with the general reader.
TEST(PlainDecimal, AgreesWithTheGeneralReader) {
  // Fixed seed, so every run tests the same texts.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  int taken = 0;
  for (int i = 0; i < 200000; ++i) {
    // One step of a 64-bit linear congruential generator; the arithmetic wraps modulo 2^64.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Up to 16 digits, the most the short form is meant to take.
    const std::uint64_t digits = (state >> 11) % 10000000000000000ULL;
    // point is how many digits stand after the decimal point, 0 to 16. With 0 the point comes last
    // ("123."), and with as many or more than the digits no point is added.
    const int point = static_cast<int>((state >> 3) % 17);
    std::string text = std::to_string(digits);
    if (point < static_cast<int>(text.size())) text.insert(text.size() - static_cast<std::size_t>(point), ".");
    if ((state & 1) != 0) text.insert(0, "-");
    double got = 0;
    // Only accepted texts are compared; refusals just fall back to the general reader.
    if (!rd::plain_decimal(text, false, got)) continue;
    ++taken;
    double want = 0;
    std::from_chars(text.data(), text.data() + text.size(), want);
    ASSERT_EQ(got, want) << text;
  }
  // More than half of the 200,000 texts must be taken, or a reader that refused everything would
  // pass.
  EXPECT_GT(taken, 100000);
}

// The general reader's value of a text, the oracle of the fast reader.
double general(std::string_view text) {
  // from_chars leaves value alone on failure, so an unreadable text gives 0.
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Whether the fast reader takes a text, and bit for bit what it gives: read
// in place with room before it and from a copy near the start of the text.
void expect_like_general(std::string_view text, bool taken) {
  // The cell sits 0, 3 or 40 bytes after the buffer start given as long_decimal's second argument,
  // behind '9' filler that must never change the value.
  for (std::size_t room : {0u, 3u, 40u}) {
    const std::string buffer = std::string(room, '9') + std::string(text);
    const std::string_view cell(buffer.data() + room, text.size());
    double value = -7.0;
    ASSERT_EQ(rd::long_decimal(cell, buffer.data(), value), taken) << text << " room " << room;
    if (!taken) {
      EXPECT_EQ(value, -7.0);
      continue;
    }
    const double want = general(text);
    EXPECT_EQ(std::signbit(value), std::signbit(want)) << text;
    EXPECT_EQ(value, want) << text << " room " << room;
  }
}

struct long_case_t {
  const char* cell;
  bool taken;
};

class LongDecimal : public ::testing::TestWithParam<long_case_t> {};

TEST_P(LongDecimal, TakesTheCommonFormsOnly) {
  // These cases are only checked where long double has a 64-bit significand.
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no 64-bit significand here";
  expect_like_general(GetParam().cell, GetParam().taken);
}

// Up to 19 significant digits are taken and 20 are refused, but 19-digit integers above 2^63 - 1
// (9999999999999999999) are refused. 9007199254740993 is taken, unlike in plain_decimal. With a
// fractional part, 2^53 + 1 and halfway values such as 4503599627370496.5 are refused. A '+', an
// exponent and trailing junk are refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongDecimal,
    ::testing::Values(long_case_t{"1.8267565599574231", true}, long_case_t{"-0.21870283448871197", true},
                      long_case_t{"0.001", true}, long_case_t{"-0", true}, long_case_t{"-0.000", true},
                      long_case_t{"7.", true}, long_case_t{"12345678", true}, long_case_t{"1234567890123456789", true},
                      long_case_t{"0.1234567890123456789", true}, long_case_t{"123456789.0123456789", true},
                      long_case_t{"12345678901234567890", false}, long_case_t{"1234567890.0123456789", false},
                      long_case_t{"9999999999999999999", false}, long_case_t{"9223372036854775807", true},
                      long_case_t{"9007199254740993", true}, long_case_t{"9007199254740995", true},
                      long_case_t{"9007199254740993.0", false}, long_case_t{"4503599627370497.5", false},
                      long_case_t{"4503599627370496.5", false}, long_case_t{"-4503599627370496.50", false},
                      long_case_t{"0.30000000000000004", true}, long_case_t{"0.1", true},
                      long_case_t{"9007199254740994", true}, long_case_t{"0000000000000000000012", false},
                      long_case_t{"0.00000000000000000001", false}, long_case_t{"1e5", false}, long_case_t{".5", false},
                      long_case_t{"+1.5", false}, long_case_t{"", false}, long_case_t{"-", false},
                      long_case_t{"1.2.3", false}, long_case_t{"12 ", false}, long_case_t{"1.5x", false},
                      long_case_t{"1.0000000x", false}, long_case_t{"1./", false}, long_case_t{"1.:", false},
                      long_case_t{"nan", false}, long_case_t{"--1", false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Many decimals of 15 to 19 digits with the point anywhere, against the
// general reader; number cells come the same through to_number.
TEST(LongDecimal, AgreesWithTheGeneralReader) {
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no 64-bit significand here";
  // Fixed seed, unlike the one used for plain_decimal, so these texts differ.
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  int taken = 0;
  const std::string room(24, '5');
  for (int i = 0; i < 300000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Each text gets 15 to 19 digits.
    const int digits = 15 + static_cast<int>((state >> 7) % 5);
    std::string text = std::to_string((state >> 1) % 10000000000000000000ULL);
    // Short numbers are padded with leading zeros and long ones cut, so the text has exactly that
    // many digits.
    text.insert(0, static_cast<std::size_t>(std::max(0, digits - static_cast<int>(text.size()))), '0');
    text.resize(static_cast<std::size_t>(digits));
    // The point goes after digit 1 to digits; at digits no point is added and the text is an
    // integer.
    const std::size_t point = 1 + (state >> 40) % static_cast<std::uint64_t>(digits);
    if (point < text.size()) text.insert(point, ".");
    if ((state & 1) != 0) text.insert(0, "-");
    const std::string buffer = room + text;
    const std::string_view cell(buffer.data() + room.size(), text.size());
    double got = 0;
    const double want = general(text);
    // With no room before the cell the fraction is read from a copy.
    if (rd::long_decimal(cell, i % 3 == 0 ? cell.data() : buffer.data(), got)) {
      ++taken;
      ASSERT_EQ(got, want) << text;
      ASSERT_EQ(std::signbit(got), std::signbit(want)) << text;
    }
    bool ok = false;
    bool whole = false;
    // Whether or not the fast reader took the text, to_number must equal from_chars and call the
    // whole text a number.
    ASSERT_EQ(rd::to_number(text, &ok, &whole), want) << text;
    ASSERT_TRUE(ok && whole) << text;
  }
  // Over two thirds of the 300,000 texts must be taken.
  EXPECT_GT(taken, 200000);
}

// The hard cases of rounding: 19-digit decimals within a unit of their last
// digit of halfway between two doubles, below, at and above it.
TEST(LongDecimal, RoundsRightNearHalfway) {
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no 64-bit significand here";
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  int taken = 0;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // 1 to 4 digits before the point.
    const int integer_digits = 1 + static_cast<int>(state % 4);
    // low falls in [1, 10), built from the top 53 bits of the state.
    const double low = std::ldexp(static_cast<double>(state >> 11), -53) * 9 + 1;
    const double scaled = low * std::pow(10.0, integer_digits - 1);
    // The midpoint of a double and the next one up, computed in long double so that it is not
    // rounded back to either.
    const long double halfway =
        (static_cast<long double>(scaled) + std::nextafter(scaled, std::numeric_limits<double>::infinity())) / 2;
    char text[64];
    // Printed with 19 - integer_digits decimals, so each text has 19 significant digits.
    std::snprintf(text, sizeof text, "%.*Lf", 19 - integer_digits, halfway);
    std::string cell(text);
    for (int step : {-1, 0, 1}) {
      std::string near = cell;
      // One unit more or less in the last digit (no carry past a 9 or a 0).
      char& last = near.back();
      // Changing a final 0 down or a 9 up would need a carry, so those steps are skipped.
      if ((step < 0 && last == '0') || (step > 0 && last == '9')) continue;
      last = static_cast<char>(last + step);
      double got = 0;
      // The reader may refuse near-halfway texts; every value it does give must match from_chars.
      if (!rd::long_decimal(near, near.data(), got)) continue;
      ++taken;
      ASSERT_EQ(got, general(near)) << near;
    }
  }
  // At least 5000 of the up to 60,000 texts must be taken, so that the rounding is really tested.
  EXPECT_GT(taken, 5000);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Under another precision or rounding control the fast reader steps aside
// and the general one still gives the right value.
TEST(LongDecimal, StepsAsideUnderAnotherControl) {
  // A fraction, and a whole number past 2^53 that must round too.
  for (const std::string cell : {"1.8267565599574231", "-12345678901234567"}) {
    double value = 0;
    // Under the saved control word the text must first be taken, so that a later refusal can only
    // come from the changed control.
    ASSERT_TRUE(rd::long_decimal(cell, cell.data(), value)) << cell;
    unsigned short saved = 0;
    // fnstcw saves the x87 control word, so it can be put back after each trial.
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    // Precision to doubles; rounding down, up and towards zero.
    for (const unsigned short control : {0x200, 0x700, 0xb00, 0xf00}) {
      // Clearing bits 8 to 11 and setting control replaces only the precision and rounding fields.
      const unsigned short other = static_cast<unsigned short>((saved & ~0xf00) | control);
      __asm__ volatile("fldcw %0" : : "m"(other));
      const bool taken = rd::long_decimal(cell, cell.data(), value);
      // The control word is restored before the assertion, so the test framework never runs under
      // the altered one.
      __asm__ volatile("fldcw %0" : : "m"(saved));
      EXPECT_FALSE(taken) << cell << " " << std::hex << control;
    }
    // to_number must still give from_chars's value after the fast reader has stepped aside.
    EXPECT_EQ(rd::to_number(cell), general(cell)) << cell;
  }
}
#endif

// column is the cell asked for; time and cell are what is expected when found is true.
struct time_cell_case_t {
  const char* name;
  std::string line;
  std::uint64_t column;
  bool found;
  std::string time;
  std::string cell;
};

class TimeAndCell : public ::testing::TestWithParam<time_cell_case_t> {};

// time_and_cell takes no scratch, so it is checked against cell_at and quoted_time_and_cell on the
// same line. All three must agree on whether the column exists and on its text.
TEST_P(TimeAndCell, MatchesCellAt) {
  const time_cell_case_t& c = GetParam();
  std::string_view time;
  std::string_view cell;
  // The time is always column 0 of the line.
  ASSERT_EQ(rd::time_and_cell(c.line, ',', c.column, time, cell), c.found);
  std::string_view slow;
  std::string scratch;
  EXPECT_EQ(rd::cell_at(c.line, ',', c.column, slow, scratch), c.found);
  std::string_view quoted_time;
  std::string_view quoted_cell;
  std::string time_scratch;
  EXPECT_EQ(rd::quoted_time_and_cell(c.line, ',', c.column, quoted_time, quoted_cell, time_scratch, scratch), c.found);
  // On a missing column the output views are not checked.
  if (!c.found) return;
  EXPECT_EQ(time, c.time);
  EXPECT_EQ(cell, c.cell);
  EXPECT_EQ(cell, slow);
  EXPECT_EQ(quoted_time, c.time);
  EXPECT_EQ(quoted_cell, c.cell);
}

// Lines longer than sixteen bytes put delimiters on both sides of the blocks
// the walk takes at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeAndCell,
    ::testing::Values(
        time_cell_case_t{"Short", "0.5,1,2", 2, true, "0.5", "2"},
        time_cell_case_t{"FirstVariable", "0.5,1,2", 1, true, "0.5", "1"},
        time_cell_case_t{"NoSuchColumn", "0.5,1,2", 3, false, "", ""},
        time_cell_case_t{"EmptyCell", "0.5,,2", 1, true, "0.5", ""},
        time_cell_case_t{"TrailingDelimiter", "0.5,1,", 2, true, "0.5", ""},
        time_cell_case_t{"NoDelimiter", "0.5", 1, false, "", ""},
        time_cell_case_t{"DelimiterAtByte15", "0.0000000000000,b", 1, true, "0.0000000000000", "b"},
        time_cell_case_t{"DelimiterAtByte16", "0.00000000000000,b", 1, true, "0.00000000000000", "b"},
        time_cell_case_t{"CellAcrossBlocks", "1,2222222222222222222222222222222,3", 2, true, "1", "3"},
        time_cell_case_t{"LastOfMany", "0,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z", 26, true, "0", "z"},
        time_cell_case_t{"MiddleOfMany", "0,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z", 17, true, "0", "q"},
        time_cell_case_t{"PastTheLastOfMany", "0,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z", 27, false, "",
                         ""},
        time_cell_case_t{"LongTimeCell", std::string(40, '7') + ",x", 1, true, std::string(40, '7'), "x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace morvit::test

/*
 * Table-driven tests of the trenka::str helpers. They cover formatting a double to a given
 * resolution, random strings of letters and digits, in-place replacement of substrings and
 * characters, eliding long text, whitespace trimming, UTF-8 validation and the Windows-1252
 * fallback. The random tests draw on several threads at once, checking that concurrent draws stay
 * well-formed and evenly spread.
 */
#include "base/services/str.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// The 62 symbols random may emit; a symbol's position here is its slot in the counts below.
constexpr std::string_view kSymbols =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// ---- from_flt -----------------------------------------------------------------

struct FltCase {
  // resolution is the step the text must show. At 0.01 two decimals are kept (3.14), at 0.5 one
  // (7.0) and at 3.25 none (12). Other rows switch to exponent form, for example 1e15 at 5000.
  double value;
  double resolution;
  const char* text;
};

class FromFlt : public testing::TestWithParam<FltCase> {};

TEST_P(FromFlt, Format) {
  EXPECT_EQ(GetParam().text, trenka::str::from_flt(GetParam().value, GetParam().resolution))
      << GetParam().value << " at " << GetParam().resolution;
}

// Texts from Python's printf-style formatting ('%.2f' % value, …) with the
// format each rule picks.
INSTANTIATE_TEST_SUITE_P(
    Rules, FromFlt,
    testing::Values(FltCase{3.14159, 0.01, "3.14"}, FltCase{1234.4, 1, "1234"},
                    FltCase{1e15, 5000, "1.00e+15"}, FltCase{2.5e-7, 1e-7, "2.5e-07"},
                    FltCase{2e-9, 1e-9, "2.00e-09"}, FltCase{0.123, 0.05, "0.12"},
                    FltCase{2.25, 0.5, "2.2"}, FltCase{1.5e14, 5000, "1.50e+14"},
                    FltCase{2e10, 2000, "2.0e+10"}, FltCase{2e10, 500, "20000000000"},
                    FltCase{1e15, 10, "1000000000000000"}, FltCase{-3.14159, 0.001, "-3.142"},
                    FltCase{0.5, 1e-6, "0.500000"}, FltCase{7, 0.5, "7.0"},
                    FltCase{12.345, 3.25, "12"}, FltCase{-2e15, 2000, "-2.00e+15"},
                    FltCase{std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
                    FltCase{-std::numeric_limits<double>::infinity(), 0.1, "-inf"}));

// Without a length limit, -1e300 prints every digit of the stored double: a sign plus 301 digits
// makes 302 characters.
TEST(FromFlt, WholeTextWithoutLengthLimit) {
  const std::string text = trenka::str::from_flt(-1e300, 1);
  EXPECT_EQ(302u, text.size());
  EXPECT_EQ(
      "-1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375"
      "08044786404370444383288387817694252323536043057564479218478670698284838720092657580373783023"
      "37947880900593689532349707999450811190389676408800746527427801424945792587888200568428381156"
      "69472196386865459400540160",
      text);
}

// ---- random -------------------------------------------------------------------

TEST(Random, LengthAndSymbols) {
  // Length 0 gives an empty string, and every character of any length must be one of kSymbols.
  for (const std::size_t n : {0u, 1u, 4u, 100u}) {
    const std::string text = trenka::str::random(n);
    EXPECT_EQ(n, text.size());
    EXPECT_EQ(std::string::npos, text.find_first_not_of(kSymbols)) << text;
  }
}

// Many draws, from several threads at once: every symbol turns up and none is
// far off its share (chi-square far beyond any honest sample's).
TEST(Random, EverySymbolEvenly) {
  // 4 threads * 62000 draws = 248000 symbols, so each symbol is expected 4000 times.
  constexpr std::size_t kPerThread = 62 * 1000;
  constexpr int kThreads = 4;
  std::vector<std::string> parts(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&parts, i] { parts[i] = trenka::str::random(kPerThread); });
  for (auto& t : threads) t.join();
  std::array<double, 62> counts{};
  for (const auto& part : parts) {
    ASSERT_EQ(kPerThread, part.size());
    for (const char c : part) {
      const auto index = kSymbols.find(c);
      ASSERT_NE(std::string_view::npos, index);
      counts[index] += 1;
    }
  }
  const double expected = static_cast<double>(kPerThread * kThreads) / 62;
  double chi2 = 0;
  for (const double count : counts) {
    EXPECT_GT(count, 0);
    chi2 += (count - expected) * (count - expected) / expected;
  }
  // 61 degrees of freedom: the 1e-9 tail starts near 160.
  EXPECT_LT(chi2, 160.0);
}

// Two 32-symbol draws match with chance 62^-32, so inequality is expected.
TEST(Random, DrawsDiffer) { EXPECT_NE(trenka::str::random(32), trenka::str::random(32)); }

// ---- replace_all ----------------------------------------------------------------

struct ReplaceCase {
  // The cases show each match is replaced once and the inserted text is not scanned again. "aX"
  // becomes "aXX" without looping, "aaaa" with "aa" to "a" gives "aa", and an empty from leaves
  // the text unchanged.
  const char* text;
  const char* from;
  const char* to;
  const char* result;
};

class ReplaceText : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceText, Result) {
  std::string text = GetParam().text;
  trenka::str::replace_all(text, std::string_view(GetParam().from),
                           std::string_view(GetParam().to));
  EXPECT_EQ(GetParam().result, text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplaceText,
    testing::Values(ReplaceCase{"a.b.c", ".", "::", "a::b::c"}, ReplaceCase{"aX", "X", "XX", "aXX"},
                    ReplaceCase{"aaaa", "aa", "a", "aa"}, ReplaceCase{"abcabc", "abc", "", ""},
                    ReplaceCase{"abc", "x", "y", "abc"}, ReplaceCase{"", "a", "b", ""},
                    ReplaceCase{"abc", "", "y", "abc"},
                    ReplaceCase{"{:s}_lowpass", "{:s}", "x{:s}", "x{:s}_lowpass"}));

// from and to both view into text itself; getting "baba" requires them to be read before the text
// is rewritten.
TEST(ReplaceText, ViewsIntoTheTextItself) {
  std::string text = "abab";
  trenka::str::replace_all(text, std::string_view(text).substr(0, 2),
                           std::string_view(text).substr(1, 2));
  EXPECT_EQ("baba", text);
}

struct ReplaceCharCase {
  std::string text;
  char a;
  char b;
  std::string result;
};

class ReplaceChar : public testing::TestWithParam<ReplaceCharCase> {};

TEST_P(ReplaceChar, StringAndZeroTerminated) {
  std::string text = GetParam().text;
  trenka::str::replace_all(text, GetParam().a, GetParam().b);
  EXPECT_EQ(GetParam().result, text);

  // The zero-terminated overload runs on a copy with a trailing zero.
  std::vector<char> buffer(GetParam().text.begin(), GetParam().text.end());
  buffer.push_back('\0');
  trenka::str::replace_all(buffer.data(), GetParam().a, GetParam().b);
  // Building the string with an explicit length keeps any embedded zero and what follows in the
  // comparison.
  EXPECT_EQ(GetParam().result, std::string(buffer.data(), GetParam().text.size()));
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(Texts, ReplaceChar,
                         testing::Values(ReplaceCharCase{"a\\b\\c", '\\', '/', "a/b/c"},
                                         ReplaceCharCase{"xxx", 'x', 'y', "yyy"},
                                         ReplaceCharCase{"", 'x', 'y', ""},
                                         // nothing after an embedded zero is touched
                                         ReplaceCharCase{"a.b\0.c"s, '.', '_', "a_b\0.c"s}));

// Passes if a null pointer is ignored without touching memory.
TEST(ReplaceChar, NullTextIsLeftAlone) {
  trenka::str::replace_all(static_cast<char*>(nullptr), 'a', 'b');
}

// ---- elide ------------------------------------------------------------------------

struct ElideCase {
  const char* text;
  std::size_t n;
  const char* result;
};

class Elide : public testing::TestWithParam<ElideCase> {};

TEST_P(Elide, Result) {
  EXPECT_EQ(GetParam().result, trenka::str::elide(GetParam().text, GetParam().n));
}

// A result is never longer than n, and text of at most n characters is returned as is. When
// elided, the head keeps fewer characters than the tail. Below 6 characters there is no room for
// "..." and the text is cut.
INSTANTIATE_TEST_SUITE_P(
    Texts, Elide,
    testing::Values(ElideCase{"abcdefghijklmnopqrstuvwxyz", 10, "ab...vwxyz"},
                    ElideCase{"abcdefghijklmnopqrstuvwxyz", 11, "ab...vwxyz"},
                    ElideCase{"abcdefghijklmnopqrstuvwxyz", 6, "...xyz"},
                    ElideCase{"abcdefghijklmnopqrstuvwxyz", 26, "abcdefghijklmnopqrstuvwxyz"},
                    ElideCase{"abcdefghijklmnopqrstuvwxyz", 25, "abcdefghi...opqrstuvwxyz"},
                    ElideCase{"short", 10, "short"}, ElideCase{"", 0, ""},
                    // no room for "...": cut
                    ElideCase{"abcdefgh", 5, "abcde"}, ElideCase{"abcdefgh", 0, ""}));

// ---- trim -------------------------------------------------------------------------

struct TrimCase {
  const char* text;
  const char* left;
  const char* right;
  const char* both;
};

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, AllThree) {
  EXPECT_EQ(GetParam().left, trenka::str::ltrim(GetParam().text));
  EXPECT_EQ(GetParam().right, trenka::str::rtrim(GetParam().text));
  EXPECT_EQ(GetParam().both, trenka::str::trim(GetParam().text));
}

// Space, tab, form feed, vertical tab, CR and LF are trimmed; the multi-byte sequence in the last
// row is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Texts, Trim,
    testing::Values(TrimCase{"  x y \t", "x y \t", "  x y", "x y"}, TrimCase{"   ", "", "", ""},
                    TrimCase{"", "", "", ""}, TrimCase{"\f\v\r\nx\r\n", "x\r\n", "\f\v\r\nx", "x"},
                    TrimCase{"x", "x", "x", "x"},
                    TrimCase{"\xc2\xa0x", "\xc2\xa0x", "\xc2\xa0x", "\xc2\xa0x"}));

// ---- valid_utf8 ------------------------------------------------------------------

struct utf8_case_t {
  std::string text;
  std::string valid;
};

class ValidUtf8 : public ::testing::TestWithParam<utf8_case_t> {};

TEST_P(ValidUtf8, BadBytesBecomeQuestionMarks) {
  EXPECT_EQ(trenka::str::valid_utf8(GetParam().text), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, ValidUtf8,
                         ::testing::Values(utf8_case_t{"", ""}, utf8_case_t{"plain 1.5", "plain 1.5"},
                                           utf8_case_t{"\xce\x94t \xe2\x86\x92 \xf0\x9f\x98\x80",
                                                       "\xce\x94t \xe2\x86\x92 \xf0\x9f\x98\x80"},
                                           utf8_case_t{"a\xffz", "a?z"},             // Latin-1 byte
                                           utf8_case_t{"\xe9t\xe9", "?t?"},          // Latin-1 text
                                           utf8_case_t{"\xc0\xaf", "??"},            // overlong '/'
                                           utf8_case_t{"\xed\xa0\x80", "???"},       // surrogate
                                           utf8_case_t{"\xef\xbf\xbf", "???"},       // U+FFFF
                                           utf8_case_t{"\xf4\x90\x80\x80", "????"},  // past U+10FFFF
                                           utf8_case_t{"ab\xe2\x86", "ab??"}));      // cut short

// ---- utf8_or_windows1252 ----------------------------------------------------------

// The UTF-8 column is what Python's bytes.decode("cp1252") gives, encoded as
// UTF-8 (0x81, which it leaves unset, as U+0081).
class Windows1252 : public ::testing::TestWithParam<utf8_case_t> {};

// is_utf8 must hold exactly when the text comes back unchanged. Otherwise the whole text, valid
// parts included, is mapped byte by byte as Windows-1252, as the surrogate row shows. U+FFFF
// passes here although valid_utf8 rejects it.
TEST_P(Windows1252, OtherTextIsReadAsWindows1252) {
  EXPECT_EQ(trenka::str::is_utf8(GetParam().text), GetParam().text == GetParam().valid);
  EXPECT_EQ(trenka::str::utf8_or_windows1252(GetParam().text), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, Windows1252,
                         ::testing::Values(utf8_case_t{"", ""}, utf8_case_t{"time,a", "time,a"},
                                           utf8_case_t{"caf\xc3\xa9", "caf\xc3\xa9"},             // UTF-8 stays
                                           utf8_case_t{"\xef\xbf\xbf", "\xef\xbf\xbf"},             // U+FFFF is UTF-8
                                           utf8_case_t{"H\xf6he", "H\xc3\xb6he"},                 // Latin-1
                                           utf8_case_t{"\xb0" "C", "\xc2\xb0" "C"},               // degree sign
                                           utf8_case_t{"\xb5s", "\xc2\xb5s"},                     // micro sign
                                           utf8_case_t{"\x80\x9f\x81", "\xe2\x82\xac\xc5\xb8\xc2\x81"},  // 0x80 to 0x9F
                                           utf8_case_t{"\xc3", "\xc3\x83"},                     // cut short
                                           utf8_case_t{"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"}));  // surrogate

}  // namespace

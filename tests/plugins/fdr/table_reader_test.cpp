#include "plugins/fdr/table_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "plugins/fdr/dfd_decoder.h"
#include "tests/plugins/fdr/fdr_support.h"

namespace fdrdeck::test {

namespace {

// The word or subframe a piece yields when it is 0 or not a number. The reader stores numbers
// 0-based, so 0 - 1 wraps to 2^32 - 1 = 4294967295 in uint32_t.
constexpr uint32_t kNone = 4294967295u;
// The scale the scaled cases expect: range 360 over 2^10, where 10 is top bit 28 minus bottom bit
// 18, so 360 / 1024 = 0.3515625 per count.
constexpr double kDegrees = 360.0 / 1024.0;

// What a table gives its one parameter; unnamed fields keep the values of
// one 12-bit word in every subframe, unscaled.
struct field_case_t {
  const char* label;
  std::string body;
  std::string name;
  std::array<std::vector<uint32_t>, 3> words;
  // Subframes are 0-based: "All" gives {0,1,2,3}, "1" gives {0} and "1,3" gives {0,2}.
  std::vector<uint32_t> subframes = {0, 1, 2, 3};  // component 0
  std::array<uint32_t, 3> masks = {0xFFF, 0, 0};
  int32_t low_bit = 0;  // component 0
  int32_t total_bits = 12;
  // The rate is the words on the parameter line times the subframes, divided by four. Two words in
  // all four subframes give 2; one word in one subframe gives 0.25. The interval is 1 / rate.
  double rate = 1.0;
  double interval = 1.0;
  double scale = 1.0;
  int32_t sign_mode = kUnsigned;
};

void PrintTo(const field_case_t& c, std::ostream* os) { *os << c.label; }

// Inserts "\r" before each "\n". Stepping by 2 moves past the new "\r\n", so the same "\n" is not
// found again: "a\nb\n" becomes "a\r\nb\r\n".
std::string crlf(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
  return text;
}

// Two lines with one name make a two-component parameter, on 1-based words 10 and 11 (0-based 9
// and 10).
std::string two_lines(const std::string& name, const std::string& first_bits,
                      const std::string& second_bits) {
  return line({.words = "10", .name = name, .bits = first_bits}) +
         line({.words = "11", .name = name, .bits = second_bits});
}

// A sign column starting at 29 with type BNR gives two's complement, and kBnr18's sign 18 gives
// kBnrUnsigned. kSpeed has no type and stays unsigned, though still scaled. All three share top 28
// and bottom 18, so range 360 gives kDegrees.
const std::string kBnr29 =
    line({.words = "5", .name = "HDG", .top = "28", .sign = "29-18", .type = "BNR", .range = "360"});
const std::string kBnr18 =
    line({.words = "5", .name = "HDG", .top = "28", .sign = "18", .type = "BNR", .range = "360"});
const std::string kSpeed = line({.words = "5", .name = "SPD", .top = "28", .sign = "18", .range = "360"});
// Four lines of 12, 4, 4 and 6 bits make 26 in all. The fourth line's word joins component 2, and
// its 6-bit mask 0x3F replaces 0xF.
const std::string kFourLines =
    line({.words = "60", .name = "M4"}) + line({.words = "61", .name = "M4", .bits = "4-1"}) +
    line({.words = "62", .name = "M4", .bits = "4-1"}) + line({.words = "63", .name = "M4", .bits = "6-1"});

// Masks follow 1-based bit numbers: bits 12-5 cover positions 11 to 4, giving 0xFF0 with low_bit
// 4, and bit 7 alone is 0x40 with low_bit 6. A later line with range 0 resets the scale to 1,
// while range 720 after 360 leaves kDegrees, the smaller scale. Blanks around word pieces are
// trimmed and empty pieces dropped.
const std::vector<field_case_t> kFieldCases = {
    {.label = "words_1_65_all",
     .body = line({.words = "1,65", .name = "SYNC"}),
     .name = "SYNC",
     .words = {{{0, 64}, {}, {}}},
     .rate = 2.0,
     .interval = 0.5},
    {.label = "one_subframe",
     .body = line({.words = "7", .subframes = "1", .name = "ONE"}),
     .name = "ONE",
     .words = {{{6}, {}, {}}},
     .subframes = {0},
     .rate = 0.25,
     .interval = 4.0},
    {.label = "two_subframes",
     .body = line({.words = "7", .subframes = "1,3", .name = "TWO"}),
     .name = "TWO",
     .words = {{{6}, {}, {}}},
     .subframes = {0, 2},
     .rate = 0.5,
     .interval = 2.0},
    {.label = "bnr_sign_29",
     .body = kBnr29,
     .name = "HDG",
     .words = {{{4}, {}, {}}},
     .scale = kDegrees,
     .sign_mode = kTwosComplement},
    {.label = "bnr_other_sign",
     .body = kBnr18,
     .name = "HDG",
     .words = {{{4}, {}, {}}},
     .scale = kDegrees,
     .sign_mode = kBnrUnsigned},
    {.label = "sign_29_without_bnr",
     .body = line({.words = "5", .name = "HDG", .top = "28-2", .sign = "29-18", .range = "-360"}),
     .name = "HDG",
     .words = {{{4}, {}, {}}},
     .scale = kDegrees},
    {.label = "range_zero_resets_scale",
     .body = kSpeed + line({.words = "6", .name = "SPD", .bits = "4-1"}),
     .name = "SPD",
     .words = {{{4}, {5}, {}}},
     .masks = {0xFFF, 0xF, 0},
     .total_bits = 16},
    {.label = "smaller_scale_kept",
     .body = kSpeed +
             line({.words = "6", .name = "SPD", .top = "28", .sign = "18", .bits = "4-1", .range = "720"}),
     .name = "SPD",
     .words = {{{4}, {5}, {}}},
     .masks = {0xFFF, 0xF, 0},
     .total_bits = 16,
     .scale = kDegrees},
    {.label = "range_not_a_number",
     .body = line({.words = "5", .name = "R", .top = "28", .sign = "18", .range = "deg"}),
     .name = "R",
     .words = {{{4}, {}, {}}}},
    {.label = "bits_12_5_over_8_1",
     .body = two_lines("P", "12-5", "8-1"),
     .name = "P",
     .words = {{{9}, {10}, {}}},
     .masks = {0xFF0, 0xFF, 0},
     .low_bit = 4,
     .total_bits = 16},
    {.label = "one_bit",
     .body = line({.words = "3", .name = "FLAG", .bits = "7"}),
     .name = "FLAG",
     .words = {{{2}, {}, {}}},
     .masks = {0x40, 0, 0},
     .low_bit = 6,
     .total_bits = 1},
    {.label = "trailing_comma_and_blanks",
     .body = line({.words = "3, 4,", .name = "TC"}),
     .name = "TC",
     .words = {{{2, 3}, {}, {}}},
     .rate = 2.0,
     .interval = 0.5},
    {.label = "empty_word_piece_skipped",
     .body = line({.words = "3,,4", .name = "EP"}),
     .name = "EP",
     .words = {{{2, 3}, {}, {}}},
     .rate = 2.0,
     .interval = 0.5},
    {.label = "leading_blanks_of_name_kept",
     .body = line({.words = "3", .name = "  ALT"}),
     .name = "  ALT",
     .words = {{{2}, {}, {}}}},
    // Continuation lines add words to the last component; the rate stays.
    {.label = "continuation_to_component_0",
     .body = line({.words = "1,2", .name = "C0"}) + "3,4,5,\n" + "6,7\n",
     .name = "C0",
     .words = {{{0, 1, 2, 3, 4, 5, 6}, {}, {}}},
     .rate = 2.0,
     .interval = 0.5},
    {.label = "continuation_to_component_1",
     .body = two_lines("C1", "12-5", "8-1") + "12,13\n",
     .name = "C1",
     .words = {{{9}, {10, 11, 12}, {}}},
     .masks = {0xFF0, 0xFF, 0},
     .low_bit = 4,
     .total_bits = 16},
    // 17 bytes with the break continue, 18 make a parameter line.
    {.label = "seventeen_bytes_continue",
     .body = line({.words = "1", .name = "L"}) + "2,3,4,5,6,7,8,19\n",
     .name = "L",
     .words = {{{0, 1, 2, 3, 4, 5, 6, 7, 18}, {}, {}}}},
    {.label = "short_lines_skipped",
     .body = line({.words = "1", .name = "S"}) + "\n" + "ab\n" + "7,8\n",
     .name = "S",
     .words = {{{0, 6, 7}, {}, {}}}},
    {.label = "crlf_line_ends",
     .body = crlf(line({.words = "1,65", .name = "CR"}) + "104,105,106,107,\n"),
     .name = "CR",
     .words = {{{0, 64, 103, 104, 105, 106}, {}, {}}},
     .rate = 2.0,
     .interval = 0.5},
    // Component 0's subframes decide the rate, also after a later "All" line.
    {.label = "rate_from_component_0",
     .body = line({.words = "1", .subframes = "1", .name = "RT", .bits = "12-5"}) +
             line({.words = "2", .name = "RT", .bits = "4-1"}),
     .name = "RT",
     .words = {{{0}, {1}, {}}},
     .subframes = {0},
     .masks = {0xFF0, 0xF, 0},
     .low_bit = 4,
     .rate = 0.25,
     .interval = 4.0},
    // A fourth line merges into component 2: words appended, bits replaced.
    {.label = "fourth_line_merges",
     .body = kFourLines,
     .name = "M4",
     .words = {{{59}, {60}, {61, 62}}},
     .masks = {0xFFF, 0xF, 0x3F},
     .total_bits = 26},
};

class TableFields : public ::testing::TestWithParam<field_case_t> {};

TEST_P(TableFields, ReadsTheColumns) {
  const field_case_t& c = GetParam();
  const table_t table = read_body(c.body);
  EXPECT_EQ(table.notes, "");
  ASSERT_EQ(table.parameters.size(), 1u);
  const Parameter& p = table.parameters[0];
  EXPECT_EQ(p.name, c.name);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(p.components[k].words, c.words[k]) << "component " << k;
    EXPECT_EQ(p.components[k].mask, c.masks[k]) << "component " << k;
  }
  EXPECT_EQ(p.components[0].subframes, c.subframes);
  EXPECT_EQ(p.components[0].low_bit, c.low_bit);
  // high_bit is checked through bits(), so low_bit, high_bit and the bit count must agree: for
  // bits 12-5, 4 + 8 - 1 = 11.
  EXPECT_EQ(p.components[0].high_bit, c.low_bit + p.components[0].bits() - 1);
  EXPECT_EQ(p.total_bits, c.total_bits);
  EXPECT_EQ(p.rate, c.rate);
  EXPECT_EQ(p.interval, c.interval);
  EXPECT_EQ(p.scale, c.scale);
  EXPECT_EQ(p.sign_mode, c.sign_mode);
  // Reading a table decodes nothing; times stay empty until read_dfd.
  EXPECT_TRUE(p.times.empty());
}

INSTANTIATE_TEST_SUITE_P(Fdr, TableFields, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Malformed and edge tables: the notes, the parameters kept, and what each
// decodes from the writer's recording (12 blocks, 3 of each subframe).
struct note_case_t {
  const char* label;
  std::string body;
  std::string notes;
  std::vector<std::string> names;
  std::vector<std::size_t> samples;
};

void PrintTo(const note_case_t& c, std::ostream* os) { *os << c.label; }

// Replaces the final "\n" with `fill` up to length - 1 bytes and puts the "\n" back, giving a line
// of exactly `length` bytes; a 111-byte line() grows to 1500. The text must end in "\n" and be
// shorter than `length`.
std::string padded(std::string text, std::size_t length, char fill) {
  text.pop_back();
  text.append(length - 1 - text.size(), fill);
  return text + "\n";
}

const std::string kIgnored = "; the line is ignored.\n";

// Bits must run from high to low within 12 to 1, and an empty column reads as 0-0. With a nonzero
// range, top minus bottom must lie in 0 to 30; range 0 skips that check. Three 12-bit lines need
// 36 bits, so the third is dropped and W keeps two components. A fourth line's 9 bits replace the
// third's 8, giving 12 + 12 + 9 = 33. A 0-based word of 2048 passes, while 2049 is noted.
const std::vector<note_case_t> kNoteCases = {
    {"header_only", "", "", {}, {}},
    {"reversed_bits",
     line({.words = "5", .name = "REV", .bits = "1-12"}),
     "Line 12: bits 1-12 for REV are not a range from 12 down to 1" + kIgnored,
     {},
     {}},
    {"thirteen_bits",
     line({.words = "5", .name = "B13", .bits = "13-1"}),
     "Line 12: bits 13-1 for B13 are not a range from 12 down to 1" + kIgnored,
     {},
     {}},
    {"no_bits",
     line({.words = "5", .name = "B0", .bits = ""}),
     "Line 12: bits 0-0 for B0 are not a range from 12 down to 1" + kIgnored,
     {},
     {}},
    {"shift_reversed",
     line({.words = "5", .name = "SH", .top = "10", .sign = "18", .range = "360"}),
     "Line 12: top bit 10 and bottom bit 18 for SH are more than 30 apart or reversed" + kIgnored,
     {},
     {}},
    {"shift_above_30",
     line({.words = "5", .name = "SH", .top = "49", .sign = "18", .range = "360"}),
     "Line 12: top bit 49 and bottom bit 18 for SH are more than 30 apart or reversed" + kIgnored,
     {},
     {}},
    {"shift_unused_for_range_0",
     line({.words = "5", .name = "SH", .top = "10", .sign = "18"}),
     "",
     {"SH"},
     {12}},
    {"more_than_32_bits",
     line({.words = "5", .name = "W"}) + line({.words = "6", .name = "W"}) +
         line({.words = "7", .name = "W"}),
     "Line 14: W would take 36 bits, more than 32" + kIgnored,
     {"W"},
     {12}},
    {"fourth_line_over_32_bits",
     line({.words = "5", .name = "W"}) + line({.words = "6", .name = "W"}) +
         line({.words = "7", .name = "W", .bits = "8-1"}) + line({.words = "8", .name = "W", .bits = "9-1"}),
     "Line 15: W would take 33 bits, more than 32" + kIgnored,
     {"W"},
     {12}},
    {"word_3000",
     line({.words = "3000", .name = "FAR"}),
     "Word value 2999 for FAR is too large.\n",
     {"FAR"},
     {0}},
    {"word_2049_passes", line({.words = "2049", .name = "EDGE"}), "", {"EDGE"}, {12}},
    {"word_2050",
     line({.words = "2050", .name = "EDGE"}),
     "Word value 2049 for EDGE is too large.\n",
     {"EDGE"},
     {12}},
    {"word_0",
     line({.words = "0", .name = "ZERO"}),
     "Word value 4294967295 for ZERO is too large.\n",
     {"ZERO"},
     {0}},
    {"word_not_a_number",
     line({.words = "x,1", .name = "X"}),
     "Word value 4294967295 for X is too large.\n",
     {"X"},
     {12}},
    // Text after the last comma is cut with it, as a trailing comma.
    {"text_after_last_comma", line({.words = "1,x", .name = "X"}), "", {"X"}, {12}},
    {"word_in_component_1_checked_first",
     line({.words = "5", .subframes = "5", .name = "WF"}) +
         line({.words = "3000", .name = "WF", .bits = "4-1"}),
     "Word value 2999 for WF is too large.\n",
     {"WF"},
     {0}},
    {"subframe_5",
     line({.words = "5", .subframes = "5", .name = "SF5"}),
     "Subframe value 4 for SF5 is too large.\n",
     {"SF5"},
     {0}},
    {"empty_subframe_piece",
     line({.words = "5", .subframes = ",1", .name = "SFE"}),
     "Subframe value 4294967295 for SFE is too large.\n",
     {"SFE"},
     {3}},
    {"empty_words",
     line({.words = "", .name = "EMPTY"}),
     "EMPTY has no word numbers; it gives no samples.\n",
     {"EMPTY"},
     {0}},
    {"continuation_first",
     "5,6\n" + line({.words = "5", .name = "A"}),
     "Line 12: a continuation line before any parameter line is ignored.\n",
     {"A"},
     {12}},
    {"continuation_of_ignored_line",
     line({.words = "5", .name = "A"}) + line({.words = "6", .name = "REV", .bits = "1-12"}) + "7,8\n",
     "Line 13: bits 1-12 for REV are not a range from 12 down to 1" + kIgnored +
         "Line 14: the continuation of an ignored line is ignored.\n",
     {"A"},
     {12}},
    {"eighteen_bytes_parameter_line",
     line({.words = "1", .name = "L"}) + "2,3,4,5,6,7,8,190\n",
     "Line 13: bits 0-0 for  are not a range from 12 down to 1" + kIgnored,
     {"L"},
     {12}},
    // The rest of an over-long line is dropped, never read as a line.
    {"line_of_1500_bytes",
     padded(line({.words = "5", .name = "LONG"}), 1500, 'Z') + line({.words = "x,1", .name = "N"}),
     "Word value 4294967295 for N is too large.\n",
     {"LONG", "N"},
     {12, 12}},
    // Columns past a short line's end are empty, not left from a longer line.
    {"short_line_after_long_one",
     line({.words = "5", .name = "LONG"}) + "6                 All SHORT\n",
     "Line 13: bits 0-0 for SHORT are not a range from 12 down to 1" + kIgnored,
     {"LONG"},
     {12}},
};

class TableNotes : public ::testing::TestWithParam<note_case_t> {};

TEST_P(TableNotes, NotesAndSamples) {
  const note_case_t& c = GetParam();
  table_t table = read_body(c.body);
  EXPECT_EQ(table.notes, c.notes);
  std::vector<std::string> names;
  for (const Parameter& p : table.parameters) names.push_back(p.name);
  EXPECT_EQ(names, c.names);
  std::vector<std::size_t> samples;
  for (Parameter& p : table.parameters) {
    // The writer's recording has 12 blocks, three of each subframe. A word in every subframe
    // therefore gives 12 samples, and one limited to subframe 1, as ",1" leaves it, gives 3.
    read_dfd(p, (dfd_dir() / "flight.dfd").c_str());
    EXPECT_EQ(p.times.size(), p.values.size());
    samples.push_back(p.times.size());
  }
  EXPECT_EQ(samples, c.samples);
}

INSTANTIATE_TEST_SUITE_P(Fdr, TableNotes, ::testing::ValuesIn(kNoteCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Words and subframes for each component, set on a record named P; `finding` is validate's
// expected answer.
struct check_case_t {
  const char* label;
  std::array<std::vector<uint32_t>, 3> words;
  std::array<std::vector<uint32_t>, 3> subframes;
  std::string finding;
};

void PrintTo(const check_case_t& c, std::ostream* os) { *os << c.label; }

// validate takes the numbers as stored, 0-based, so 2048 passes and 2049 fails, and subframes
// above 3 fail. The words of all three components are checked, in order, before any subframe. Only
// the first finding is returned, without the newline the table notes carry.
const std::vector<check_case_t> kCheckCases = {
    {"passes", {{{0, 2048}, {5}, {}}}, {{{0, 3}, {}, {}}}, ""},
    {"word_2049", {{{0, 2049}, {}, {}}}, {{{0}, {}, {}}}, "Word value 2049 for P is too large."},
    {"words_before_subframes",
     {{{0}, {}, {kNone}}},
     {{{4}, {}, {}}},
     "Word value 4294967295 for P is too large."},
    {"first_word_finding", {{{0}, {3000}, {2500}}}, {{{0}, {}, {}}}, "Word value 3000 for P is too large."},
    {"subframe_of_component_2", {{{0}, {}, {}}}, {{{3}, {1}, {7}}}, "Subframe value 7 for P is too large."},
};

class Validate : public ::testing::TestWithParam<check_case_t> {};

TEST_P(Validate, FirstFinding) {
  const check_case_t& c = GetParam();
  Parameter p;
  p.name = "P";
  for (std::size_t k = 0; k < 3; ++k) {
    p.components[k].words = c.words[k];
    p.components[k].subframes = c.subframes[k];
  }
  // An empty string means no finding.
  EXPECT_EQ(validate(p), c.finding);
}

INSTANTIATE_TEST_SUITE_P(Fdr, Validate, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

}  // namespace fdrdeck::test

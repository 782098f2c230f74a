/*
 * Tests the two matchers behind the tree's filter field, each judging a pair of texts. FilterMatch
 * lowercases the text and splits it on spaces into include words and, for words starting with '-',
 * exclude words. The cases expect a pair to pass when every include word is found in both texts
 * and no exclude word is found in both. FilterRegex compiles one expression per word, dropping a
 * bad word and every word after it. The cases expect a pair to pass when every expression matches
 * at least one of the texts, ignoring case, and when nothing compiled at all.
 */
#include "ui/workspace/tree_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using selkar::tb4::FilterMatch;
using selkar::tb4::FilterRegex;

// text1 and text2 are the two texts the filter judges together as one row.
struct match_case_t {
  std::string label;
  std::string filter;
  std::string text1;
  std::string text2;
  bool expected;
};

class FilterMatchCases : public ::testing::TestWithParam<match_case_t> {};

TEST_P(FilterMatchCases, Matches) {
  const auto& c = GetParam();
  EXPECT_EQ(FilterMatch(c.filter).match(c.text1, c.text2), c.expected);
}

// Some cases show edge behaviour. For "two_words", "a" lacks b, so the pair fails. A lone dash and
// the empty word between two spaces exclude and require nothing. Text after a line feed is
// ignored, while a tab stays inside the word.
INSTANTIATE_TEST_SUITE_P(
    Words, FilterMatchCases,
    ::testing::Values(match_case_t{"include_both", "speed", "Speed_1", "SPEED", true},
                      match_case_t{"include_one_text_only", "speed", "speed", "rpm", false},
                      match_case_t{"upper_filter", "SPEED", "speed", "air_speed", true},
                      match_case_t{"exclude_both", "speed -raw", "speed_raw", "raw speed", false},
                      match_case_t{"exclude_one_text_only", "speed -raw", "speed_raw", "speed", true},
                      match_case_t{"exclude_alone", "-raw", "Raw", "raw", false},
                      match_case_t{"exclude_alone_keeps", "-raw", "abc", "def", true},
                      match_case_t{"lone_dash", "-", "x", "y", true}, match_case_t{"empty", "", "x", "y", true},
                      match_case_t{"double_space", "a  b", "ab", "ba", true},
                      match_case_t{"two_words", "a b", "ab", "a", false},
                      match_case_t{"cut_at_line_feed", "speed\nrpm", "speed", "speed", true},
                      match_case_t{"tab_in_word", "a\tb", "a b", "a b", false}),
    [](const auto& info) { return info.param.label; });

TEST(FilterMatchWords, SplitsIncludeAndExclude) {
  // The words are lowercased, and the lone dashes are dropped instead of becoming empty exclude
  // words.
  const FilterMatch filter("Speed -Raw - -");
  EXPECT_EQ(filter.include, (std::vector<std::string>{"speed"}));
  EXPECT_EQ(filter.exclude, (std::vector<std::string>{"raw"}));
}

TEST(FilterMatchWords, AnyNumberOfWords) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "w" + std::to_string(i) + " ";
  const FilterMatch filter(text);
  // Each of the 100 words is followed by a space, so splitting yields 101 pieces. There is no cap
  // on the word count.
  EXPECT_EQ(filter.include.size(), 101u);  // the trailing space gives one empty word
}

struct regex_case_t {
  std::string label;
  std::string filter;
  std::string text1;
  std::string text2;
  bool expected;
  // expressions is how many words compiled into regular expressions.
  std::size_t expressions;
};

class FilterRegexCases : public ::testing::TestWithParam<regex_case_t> {};

TEST_P(FilterRegexCases, Matches) {
  const auto& c = GetParam();
  const FilterRegex filter(c.filter);
  EXPECT_EQ(filter.expressions.size(), c.expressions);
  EXPECT_EQ(filter.match(c.text1, c.text2), c.expected);
}

// The bad-word cases count expressions: "gear [ zzz" keeps only gear, and "[ gear" keeps none,
// which passes any pair. "^gear" matches only at the start of a text, and "Speed$" matches
// AIRSPEED because case is ignored.
INSTANTIATE_TEST_SUITE_P(Expressions, FilterRegexCases,
                         ::testing::Values(regex_case_t{"anchored_first", "^gear", "GearRatio", "x", true, 1},
                                           regex_case_t{"anchored_second", "^gear", "x", "gear", true, 1},
                                           regex_case_t{"anchored_inside", "^gear", "my_gear", "x_gear", false, 1},
                                           regex_case_t{"bad_word_dropped", "gear [", "gear", "y", true, 1},
                                           regex_case_t{"bad_word_drops_later", "gear [ zzz", "gear", "y", true, 1},
                                           regex_case_t{"bad_first", "[ gear", "x", "y", true, 0},
                                           regex_case_t{"every_word", "gear speed", "gear", "speed", true, 2},
                                           regex_case_t{"every_word_missing", "gear speed", "gear", "x", false, 2},
                                           regex_case_t{"case_kept_in_text", "Speed$", "AIRSPEED", "x", true, 1}),
                         [](const auto& info) { return info.param.label; });

}  // namespace

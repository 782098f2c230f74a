// The document: set_text, get_text, columns against byte indices, clamping
// and the word walks, also over characters cut off by the line's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/workspace/text_editor/editor_support.h"

namespace {

using namespace ombrix::test::editor;

// Rebuilds each line from its glyphs' raw bytes, one char per glyph, so a multi-byte sequence
// comes back as the same bytes the case wrote and can be compared with the input string directly.
std::vector<std::string> line_texts(const TextEditor& ed) {
  std::vector<std::string> out;
  for (const auto& line : ed.lines()) {
    std::string s;
    for (const auto& g : line) s.push_back(static_cast<char>(g.byte));
    out.push_back(s);
  }
  return out;
}

// ---- set_text and get_text ----------------------------------------------

struct TextCase {
  const char* what;
  std::string text;
  std::vector<std::string> lines;
  // from and to are line and column coordinates handed to get_text; got is its expected result, in
  // which every line taken whole ends in a newline, e.g. "a\nb" from {0, 0} to {2, 0} gives
  // "a\nb\n".
  coord_t from, to;
  std::string got;
};

// Prints only the case name, so a failing parameter is reported by name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.what; }

class EditorSetGetText : public ::testing::TestWithParam<TextCase> {};

// Besides the split and the range, set_text must leave every glyph's colour and flags at zero:
// colouring is only queued, and colourise_step does it later.
TEST_P(EditorSetGetText, LinesAndRange) {
  const auto& c = GetParam();
  TextEditor ed;
  ed.set_text(c.text);
  EXPECT_EQ(line_texts(ed), c.lines);
  EXPECT_EQ(ed.get_text(c.from, c.to), c.got);
  for (const auto& line : ed.lines())
    for (const auto& g : line) {
      EXPECT_EQ(g.colour, 0);
      EXPECT_EQ(g.flags, 0);
    }
}

// A carriage return is dropped wherever it stands, so "\r\r" leaves one empty line. Columns count
// a tab as reaching column 4, so the x after it starts at column 4. A reversed range or a start
// past the last line yields nothing, and an end past the text clamps to its end. The cut-off lead
// byte is kept as it was read.
INSTANTIATE_TEST_SUITE_P(
    Document, EditorSetGetText,
    ::testing::Values(TextCase{"cr_lf", "a\r\nb", {"a", "b"}, {0, 0}, {2, 0}, "a\nb\n"},
                      TextCase{"empty", "", {""}, {0, 0}, {1, 0}, "\n"},
                      TextCase{"only_cr", "\r\r", {""}, {0, 0}, {1, 0}, "\n"},
                      TextCase{"trailing_lf", "x\n", {"x", ""}, {0, 0}, {2, 0}, "x\n\n"},
                      TextCase{"from_line_end", "a\nb\nc", {"a", "b", "c"}, {0, 1}, {2, 0}, "\nb\n"},
                      TextCase{"inside_one_line", "abc\nd", {"abc", "d"}, {0, 1}, {0, 2}, "b"},
                      TextCase{"reversed_gives_nothing", "a\nb", {"a", "b"}, {1, 0}, {0, 0}, ""},
                      TextCase{"past_the_end", "a\nb", {"a", "b"}, {0, 0}, {9, 9}, "a\nb\n"},
                      TextCase{"from_past_the_end", "a", {"a"}, {3, 0}, {4, 0}, ""},
                      TextCase{"after_tab", "\tx", {"\tx"}, {0, 4}, {0, 5}, "x"},
                      TextCase{"the_tab", "\tx", {"\tx"}, {0, 0}, {0, 4}, "\t"},
                      TextCase{"two_bytes_one_column", "\xC3\xA9z", {"\xC3\xA9z"}, {0, 0}, {0, 1}, "\xC3\xA9"},
                      TextCase{"cut_off_sequence",
                               "\xE0"
                               "a\nb",
                               {"\xE0"
                                "a",
                                "b"},
                               {0, 0},
                               {1, 0},
                               "\xE0"
                               "a\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(EditorDocument, SetTextForgetsHistoryAndAsksForTopAndColouring) {
  TextEditor ed;
  ed.type_character('a', false);
  ASSERT_EQ(ed.history().size(), 1u);
  ed.set_text("one\ntwo\nthree");
  EXPECT_TRUE(ed.history().empty());
  EXPECT_EQ(ed.undo_index(), 0u);
  EXPECT_TRUE(ed.scroll_to_top_requested());
  EXPECT_EQ(ed.pending_recolour().first, 0);
  EXPECT_EQ(ed.pending_recolour().last, 3);
  EXPECT_TRUE(ed.pending_recolour().comment_pass);
}

// The size check pins the glyph at 8 bytes.
TEST(EditorDocument, NewEditorHoldsOneEmptyLine) {
  TextEditor ed;
  EXPECT_EQ(ed.line_count(), 1);
  EXPECT_TRUE(ed.lines()[0].empty());
  EXPECT_FALSE(ed.overwrite());
  EXPECT_TRUE(ed.language().auto_indentation);
  EXPECT_EQ(sizeof(TextEditor::glyph_t), 8u);
}

TEST(EditorDocument, CursorKeepsItsValueAcrossSetTextAndIsClampedOnUse) {
  TextEditor ed;
  ed.set_text("abcdef\nghijkl");
  ed.set_cursor({1, 5});
  ed.set_text("ab");
  EXPECT_EQ(ed.state().cursor_position, (coord_t{1, 5}));
  ed.type_character('x', false);
  EXPECT_EQ(all_text(ed), "abx");
  EXPECT_EQ(ed.state().cursor_position, (coord_t{0, 3}));
}

// The queued range runs to 2, the line count of "a\nb", just as set_text queues its own lines.
TEST(EditorDocument, SetLanguageStoresTheDefinitionAndAsksForColouring) {
  TextEditor ed;
  ed.set_text("a\nb");
  TextEditor::language_t lang;
  lang.name = "Plain";
  lang.auto_indentation = false;
  lang.token_patterns = {{"[a-z]+", 7}};
  ed.set_language(lang);
  EXPECT_EQ(ed.language().name, "Plain");
  EXPECT_FALSE(ed.language().auto_indentation);
  ASSERT_EQ(ed.language().token_patterns.size(), 1u);
  EXPECT_EQ(ed.pending_recolour().last, 2);
}

// ---- columns and byte indices ---------------------------------------------

struct ColumnCase {
  const char* what;
  std::string line;
  // Columns one past the last glyph.
  int max_column;
  // Pairs of byte index and the column char_column must give for it.
  std::vector<std::pair<int, int>> index_to_column;
  // Pairs of column and the byte index char_index must give for it.
  std::vector<std::pair<int, int>> column_to_index;
};

std::ostream& operator<<(std::ostream& os, const ColumnCase& c) { return os << c.what; }

class EditorColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(EditorColumns, IndexAndColumn) {
  const auto& c = GetParam();
  TextEditor ed;
  ed.set_text(c.line);
  EXPECT_EQ(ed.line_max_column(0), c.max_column);
  for (const auto& [index, column] : c.index_to_column)
    EXPECT_EQ(ed.char_column(0, index), column) << "index " << index;
  for (const auto& [column, index] : c.column_to_index)
    EXPECT_EQ(ed.char_index({0, column}), index) << "column " << column;
}

// A column inside a tab maps to the byte after it: {2, 1} in "\tx". A column past the end maps to
// the line's byte length: 7 gives 4 for the four-byte character. When a lead byte announces more
// continuation bytes than follow, because ASCII or the line's end comes first, the bytes it does
// have make one column. A lone non-UTF-8 byte or a stray continuation byte takes one column of its
// own.
INSTANTIATE_TEST_SUITE_P(
    Document, EditorColumns,
    ::testing::Values(ColumnCase{"tab_then_x", "\tx", 5, {{0, 0}, {1, 4}, {2, 5}}, {{0, 0}, {4, 1}, {5, 2}, {2, 1}}},
                      ColumnCase{"tab_after_two_letters", "ab\tc", 5, {{2, 2}, {3, 4}}, {{2, 2}, {4, 3}}},
                      ColumnCase{"two_byte_character", "\xC3\xA9x", 2, {{2, 1}, {3, 2}}, {{1, 2}, {2, 3}}},
                      ColumnCase{"four_byte_character", "\xF0\x9F\x98\x80", 1, {{4, 1}}, {{1, 4}, {7, 4}}},
                      ColumnCase{"sequence_cut_off_by_ascii",
                                 "\xE0\x80"
                                 "a",
                                 2,
                                 {{2, 1}, {3, 2}},
                                 {{1, 2}, {5, 3}}},
                      ColumnCase{"latin1_byte", "caf\xE9 au", 7, {{4, 4}, {5, 5}}, {{3, 3}, {4, 4}}},
                      ColumnCase{"sequence_cut_off_by_line_end", "x\xF0\x9F", 2, {{3, 2}}, {{1, 1}, {2, 3}}},
                      ColumnCase{"six_byte_character", "\xFC\x80\x80\x80\x80\x80x", 2, {{6, 1}}, {{1, 6}}},
                      ColumnCase{"six_byte_lead_cut_off", "\xFC\x80\x80", 1, {{3, 1}}, {{1, 3}}},
                      ColumnCase{"lead_byte_at_line_end", "a\xC3", 2, {{1, 1}, {2, 2}}, {{1, 1}, {2, 2}}},
                      ColumnCase{"stray_continuation", "\x80\x80", 2, {{1, 1}}, {{1, 1}, {2, 2}}},
                      ColumnCase{"empty", "", 0, {{0, 0}, {3, 0}}, {{0, 0}, {3, 0}}}),
    [](const auto& info) { return std::string(info.param.what); });

// A line outside the text gives -1 from char_index, for a negative line as well, and 0 from
// line_max_column.
TEST(EditorDocument, LineOutOfRange) {
  TextEditor ed;
  ed.set_text("ab\ncd");
  EXPECT_EQ(ed.char_index({2, 0}), -1);
  EXPECT_EQ(ed.char_index({-1, 0}), -1);
  EXPECT_EQ(ed.line_max_column(2), 0);
}

struct ClampCase {
  const char* what;
  std::string text;
  // at is passed to clamp_coord; expect is the coordinate it must return.
  coord_t at, expect;
};

std::ostream& operator<<(std::ostream& os, const ClampCase& c) { return os << c.what; }

class EditorClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(EditorClamp, Coord) {
  const auto& c = GetParam();
  TextEditor ed;
  ed.set_text(c.text);
  EXPECT_EQ(ed.clamp_coord(c.at), c.expect);
}

// A line past the last goes to the end of the last line, {1, 2}. A negative line goes to {0, 0},
// dropping its column. A column past a lone tab stops at 4, the tab's width.
INSTANTIATE_TEST_SUITE_P(Document, EditorClamp,
                         ::testing::Values(ClampCase{"line_past_last", "ab\ncd", {5, 0}, {1, 2}},
                                           ClampCase{"column_past_end", "ab\ncd", {0, 9}, {0, 2}},
                                           ClampCase{"inside", "ab\ncd", {1, 1}, {1, 1}},
                                           ClampCase{"empty_document", "", {3, 3}, {0, 0}},
                                           ClampCase{"negative", "ab", {-1, 2}, {0, 0}},
                                           ClampCase{"tab_end", "\t", {0, 9}, {0, 4}}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- words ----------------------------------------------------------------

enum class Walk { start, end, next };

struct WordCase {
  const char* what;
  std::string text;
  // Selects which of word_start, word_end or next_word the test calls.
  Walk walk;
  coord_t at, expect;
};

std::ostream& operator<<(std::ostream& os, const WordCase& c) { return os << c.what; }

class EditorWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(EditorWords, Walk) {
  const auto& c = GetParam();
  TextEditor ed;
  ed.set_text(c.text);
  // Calls the walk the case names, so one table covers all three.
  const coord_t got = c.walk == Walk::start ? ed.word_start(c.at)
                      : c.walk == Walk::end ? ed.word_end(c.at)
                                            : ed.next_word(c.at);
  EXPECT_EQ(got, c.expect);
}

// word_start on blanks goes back to the start of the word before them, and at a line's end it
// stays put. word_end on blanks stops one column on. A line out of range comes back unchanged.
// next_word skips punctuation and blanks to the next word's start; across a line break it lands on
// the first non-blank column. At the text's end it stops at the line's end, {1, 3}. A cut-off
// character at a line's end counts as one column in these walks.
INSTANTIATE_TEST_SUITE_P(
    Document, EditorWords,
    ::testing::Values(WordCase{"start_inside_word", "foo bar", Walk::start, {0, 6}, {0, 4}},
                      WordCase{"start_on_blanks_goes_to_word_before", "foo   bar", Walk::start, {0, 5}, {0, 0}},
                      WordCase{"start_at_line_end_stays", "foo", Walk::start, {0, 3}, {0, 3}},
                      WordCase{"start_after_tab", "\tfoo", Walk::start, {0, 6}, {0, 4}},
                      WordCase{"start_over_two_byte_characters", "x \xC3\xA9\xC3\xA9", Walk::start, {0, 3}, {0, 2}},
                      WordCase{"end_inside_word", "foo bar", Walk::end, {0, 1}, {0, 3}},
                      WordCase{"end_on_blanks_is_next_character", "foo   bar", Walk::end, {0, 3}, {0, 6}},
                      WordCase{"end_over_cut_off_character", "ab\xE0", Walk::end, {0, 0}, {0, 3}},
                      WordCase{"end_line_out_of_range", "ab", Walk::end, {4, 0}, {4, 0}},
                      WordCase{"next_from_inside_word", "foo bar", Walk::next, {0, 1}, {0, 4}},
                      WordCase{"next_from_blank", "a  b", Walk::next, {0, 1}, {0, 3}},
                      WordCase{"next_over_punctuation", "a+b", Walk::next, {0, 0}, {0, 2}},
                      WordCase{"next_on_next_line", "foo\n  baz", Walk::next, {0, 1}, {1, 2}},
                      WordCase{"next_line_start_word", "foo\nbaz", Walk::next, {0, 3}, {1, 0}},
                      WordCase{"next_at_text_end", "foo\nbar", Walk::next, {1, 1}, {1, 3}},
                      WordCase{"next_over_cut_off_character", "a\xE0\nb", Walk::next, {0, 0}, {1, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

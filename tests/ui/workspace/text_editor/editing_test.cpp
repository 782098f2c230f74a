// Typing, indentation, backspace, delete and the clipboard: each case starts
// from a text, a cursor and maybe a selection, runs operations and checks
// the text, the cursor and how many history steps were pushed.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "tests/ui/workspace/text_editor/editor_support.h"

namespace {

using namespace ombrix::test::editor;

// One row of the table. A fresh editor gets the text, then the cursor, then the selection if there
// is one. The operations run against that editor and an empty clipboard, and the row then gives
// the expected text, cursor, history length and clipboard content.
struct EditCase {
  const char* what;
  std::string text;
  coord_t cursor;
  std::optional<std::pair<coord_t, coord_t>> selection;
  // The operations get the clipboard as well as the editor, so clipboard rows can fill it before
  // pasting and read it after copying.
  std::function<void(TextEditor&, StringClipboard&)> ops;
  std::string expect;
  // Compared after clamp_coord, and in visual columns where a tab reaches the next multiple of 4:
  // "\tx" with the cursor after x is column 5.
  coord_t expect_cursor;
  // Counts entries in history(), not calls. An operation that changes nothing must push no entry,
  // so rows that leave the text alone expect 0.
  std::size_t steps;
  // Stays nullopt unless the clipboard's set_text was called. Rows that are not about the
  // clipboard therefore also check that nothing was ever written to it.
  std::optional<std::string> clipboard = std::nullopt;
};

// gtest prints a failing parameter through this, so the case name is printed instead of the whole
// struct.
std::ostream& operator<<(std::ostream& os, const EditCase& c) { return os << c.what; }

class EditorEdit : public ::testing::TestWithParam<EditCase> {};

// Every row is set up in the same order: text, then cursor, then selection, then the operations.
TEST_P(EditorEdit, TextCursorAndHistory) {
  const auto& c = GetParam();
  TextEditor ed;
  ed.set_text(c.text);
  ed.set_cursor(c.cursor);
  if (c.selection) ed.set_selection(c.selection->first, c.selection->second);
  StringClipboard clipboard;
  c.ops(ed, clipboard);
  EXPECT_EQ(all_text(ed), c.expect);
  // The stored cursor is clamped first, so a row states the position the editor would actually
  // use.
  EXPECT_EQ(ed.clamp_coord(ed.state().cursor_position), c.expect_cursor);
  EXPECT_EQ(ed.history().size(), c.steps);
  // Both sides are optional strings: nullopt means never set, which is different from an empty
  // string that was set.
  EXPECT_EQ(clipboard.text, c.clipboard);
}

// Each code point is a separate type_character call. Typing "abc" is three calls and pushes three
// history steps.
auto type(std::u32string chars, bool shift = false) {
  return [chars, shift](TextEditor& ed, StringClipboard&) {
    for (const char32_t c : chars) ed.type_character(c, shift);
  };
}
// Turns overwrite mode on before the one keystroke, so the row shows what overwrite does to the
// character under the cursor.
auto overwrite_type(char32_t c) {
  return [c](TextEditor& ed, StringClipboard&) {
    ed.set_overwrite(true);
    ed.type_character(c, false);
  };
}
// Repeats backspace n times, and each call may push its own history step.
auto backspaces(int n) {
  return [n](TextEditor& ed, StringClipboard&) {
    for (int i = 0; i < n; ++i) ed.backspace();
  };
}
// Repeats delete_forward n times, and each call may push its own history step.
auto deletes(int n) {
  return [n](TextEditor& ed, StringClipboard&) {
    for (int i = 0; i < n; ++i) ed.delete_forward();
  };
}
// Fills the clipboard before pasting, so the expected clipboard content of a paste row is the
// seeded text, unchanged.
auto paste(std::string text) {
  return [text](TextEditor& ed, StringClipboard& clipboard) {
    clipboard.text = text;
    ed.paste(clipboard);
  };
}
// Plain functions, converted to the ops std::function when they are placed in a row.
void copy(TextEditor& ed, StringClipboard& clipboard) { ed.copy(clipboard); }
void cut(TextEditor& ed, StringClipboard& clipboard) { ed.cut(clipboard); }

using Sel = std::pair<coord_t, coord_t>;

// Invalid code points (surrogates, anything past 0x10FFFF) and a carriage return insert nothing
// and push no step. Enter copies the line's whole leading blanks, even when the cursor is inside
// them: "  x" split at column 1 gives " " and then two copied spaces plus " x". A selection whose
// end lies past the text is clamped: {0,1} to {1,0} on "abcd" removes "bcd". In overwrite mode, a
// lead byte with no continuation bytes counts as one character.
INSTANTIATE_TEST_SUITE_P(
    Typing, EditorEdit,
    ::testing::Values(
        EditCase{"two_byte_character", "", {0, 0}, {}, type(U"\u00e9"), "\xC3\xA9", {0, 1}, 1},
        EditCase{"four_byte_character",
                 "ab",
                 {0, 1},
                 {},
                 type(U"\U0001F600"),
                 "a\xF0\x9F\x98\x80"
                 "b",
                 {0, 2},
                 1},
        EditCase{"lone_surrogate_inserts_nothing", "ab", {0, 1}, {}, type(U"\xDC00"), "ab", {0, 1}, 0},
        EditCase{
            "lone_surrogate_keeps_selection", "abc", {0, 0}, Sel{{0, 0}, {0, 2}}, type(U"\xD800"), "abc", {0, 0}, 0},
        EditCase{"past_last_code_point_inserts_nothing", "ab", {0, 1}, {}, type(U"\x110000"), "ab", {0, 1}, 0},
        EditCase{"carriage_return_inserts_nothing", "ab", {0, 1}, {}, type(U"\r"), "ab", {0, 1}, 0},
        EditCase{"three_characters_three_steps", "", {0, 0}, {}, type(U"abc"), "abc", {0, 3}, 3},
        EditCase{"tab_moves_to_column_4", "x", {0, 0}, {}, type(U"\t"), "\tx", {0, 4}, 1},
        EditCase{"enter_splits_line", "ab", {0, 1}, {}, type(U"\n"), "a\nb", {1, 0}, 1},
        EditCase{"enter_copies_blanks", "    x", {0, 5}, {}, type(U"\n"), "    x\n    ", {1, 4}, 1},
        EditCase{"enter_copies_tab", "\tx", {0, 5}, {}, type(U"\n"), "\tx\n\t", {1, 4}, 1},
        EditCase{"enter_inside_indentation", "  x", {0, 1}, {}, type(U"\n"), " \n   x", {1, 2}, 1},
        EditCase{"enter_in_empty_document", "", {0, 0}, {}, type(U"\n"), "\n", {1, 0}, 1},
        EditCase{"overwrite_at_line_end_inserts", "ab", {0, 2}, {}, overwrite_type('x'), "abx", {0, 3}, 1},
        EditCase{"overwrite_replaces_one", "abc", {0, 1}, {}, overwrite_type('x'), "axc", {0, 2}, 1},
        EditCase{"overwrite_replaces_multi_byte",
                 "a\xC3\xA9"
                 "c",
                 {0, 1},
                 {},
                 overwrite_type('x'),
                 "axc",
                 {0, 2},
                 1},
        EditCase{"overwrite_replaces_cut_off", "a\xE0", {0, 1}, {}, overwrite_type('x'), "ax", {0, 2}, 1},
        EditCase{"overwrite_over_selection_replaces_selection",
                 "abcd",
                 {0, 0},
                 Sel{{0, 1}, {0, 3}},
                 overwrite_type('x'),
                 "axd",
                 {0, 2},
                 1},
        EditCase{"typing_replaces_selection", "abcd", {0, 0}, Sel{{0, 1}, {1, 0}}, type(U"x"), "ax", {0, 2}, 1},
        EditCase{"select_all_then_type",
                 "one\ntwo\nthree",
                 {1, 1},
                 {},
                 [](TextEditor& ed, StringClipboard&) {
                   // Select-all followed by one keystroke replaces all three lines and is recorded
                   // as a single step.
                   ed.select_all();
                   ed.type_character('z', false);
                 },
                 "z",
                 {0, 1},
                 1}),
    [](const auto& info) { return std::string(info.param.what); });

INSTANTIATE_TEST_SUITE_P(
    Indent, EditorEdit,
    ::testing::Values(
        EditCase{"tab_indents_lines_2_to_4",
                 "l0\nl1\nl2\nl3\nl4\nl5\nl6",
                 {5, 0},
                 Sel{{2, 0}, {5, 0}},
                 type(U"\t"),
                 "l0\nl1\n\tl2\n\tl3\n\tl4\nl5\nl6",
                 {5, 0},
                 1},
        EditCase{"tab_indents_to_selection_end_line",
                 "a\nb",
                 {1, 1},
                 Sel{{0, 1}, {1, 1}},
                 type(U"\t"),
                 "\ta\n\tb",
                 {1, 1},
                 1},
        EditCase{"shift_tab_removes_four_of_six_spaces",
                 "      a\n      b",
                 {0, 0},
                 Sel{{0, 0}, {1, 1}},
                 type(U"\t", true),
                 "  a\n  b",
                 {0, 0},
                 1},
        EditCase{"shift_tab_removes_a_tab_first",
                 "\t  a\n b",
                 {0, 0},
                 Sel{{0, 0}, {1, 1}},
                 type(U"\t", true),
                 "  a\nb",
                 {0, 0},
                 1},
        EditCase{"shift_tab_with_nothing_to_remove",
                 "a\nb",
                 {0, 0},
                 Sel{{0, 0}, {1, 1}},
                 type(U"\t", true),
                 "a\nb",
                 {0, 0},
                 0},
        EditCase{
            "shift_tab_without_multi_line_selection_types_tab", "ab", {0, 1}, {}, type(U"\t", true), "a\tb", {0, 4}, 1},
        EditCase{"tab_with_one_line_selection_replaces_it",
                 "abc",
                 {0, 0},
                 Sel{{0, 0}, {0, 2}},
                 type(U"\t"),
                 "\tc",
                 {0, 4},
                 1}),
    [](const auto& info) { return std::string(info.param.what); });

// Backspace after a tab removes the whole tab. At column 0 it joins the line to the one before,
// and at the start of the text it does nothing. A cut-off byte sequence is removed as one
// character: the two bytes before "ab" go together. On "a" plus a lone lead byte before a line
// break, the first delete removes that byte and the second joins the lines, which makes two steps.
INSTANTIATE_TEST_SUITE_P(
    Erase, EditorEdit,
    ::testing::Values(
        EditCase{"backspace_after_tab", "\tx", {0, 4}, {}, backspaces(1), "x", {0, 0}, 1},
        EditCase{"backspace_joins_line_3_to_2", "ab\ncd\nef", {2, 0}, {}, backspaces(1), "ab\ncdef", {1, 2}, 1},
        EditCase{"backspace_at_start_does_nothing", "ab", {0, 0}, {}, backspaces(1), "ab", {0, 0}, 0},
        EditCase{"backspace_in_empty_document", "", {0, 0}, {}, backspaces(2), "", {0, 0}, 0},
        EditCase{"backspace_whole_multi_byte", "a\xF0\x9F\x98\x80", {0, 2}, {}, backspaces(1), "a", {0, 1}, 1},
        EditCase{"backspace_cut_off_sequence",
                 "\xE0\x80"
                 "ab",
                 {0, 1},
                 {},
                 backspaces(1),
                 "ab",
                 {0, 0},
                 1},
        EditCase{"backspace_selection", "abcd", {0, 3}, Sel{{0, 1}, {0, 3}}, backspaces(1), "ad", {0, 1}, 1},
        EditCase{"delete_joins_next_line", "ab\ncd", {0, 2}, {}, deletes(1), "abcd", {0, 2}, 1},
        EditCase{"delete_at_text_end_does_nothing", "ab\ncd", {1, 2}, {}, deletes(1), "ab\ncd", {1, 2}, 0},
        EditCase{"delete_whole_multi_byte", "\xC3\xA9x", {0, 0}, {}, deletes(1), "x", {0, 0}, 1},
        EditCase{"delete_lead_byte_at_line_end", "a\xF0\nb", {0, 1}, {}, deletes(2), "ab", {0, 1}, 2},
        EditCase{
            "delete_selection_over_lines", "ab\ncd\nef", {0, 0}, Sel{{0, 1}, {2, 1}}, deletes(1), "af", {0, 1}, 1}),
    [](const auto& info) { return std::string(info.param.what); });

// Copy without a selection takes the cursor's line without its line break. An empty document
// copies nothing, so the clipboard is never set, while an empty line in a longer text sets it to
// "". Cut without a selection does nothing. Paste drops every carriage return. If nothing is left
// it pushes no step and keeps the selection. In "\tab\n\tcd", the tab reaches column 4 and the
// cursor ends at 6.
INSTANTIATE_TEST_SUITE_P(
    Clipboard, EditorEdit,
    ::testing::Values(
        EditCase{"copy_without_selection_takes_line", "ab\ncd", {1, 1}, {}, copy, "ab\ncd", {1, 1}, 0, "cd"},
        EditCase{"copy_selection", "ab\ncd", {0, 0}, Sel{{0, 1}, {1, 1}}, copy, "ab\ncd", {0, 0}, 0, "b\nc"},
        EditCase{"copy_empty_document_copies_nothing", "", {0, 0}, {}, copy, "", {0, 0}, 0, std::nullopt},
        EditCase{"copy_empty_line_of_a_text", "a\n\nb", {1, 0}, {}, copy, "a\n\nb", {1, 0}, 0, ""},
        EditCase{"cut_selection", "abcd", {0, 0}, Sel{{0, 1}, {0, 3}}, cut, "ad", {0, 1}, 1, "bc"},
        EditCase{"cut_without_selection_does_nothing", "abcd", {0, 1}, {}, cut, "abcd", {0, 1}, 0, std::nullopt},
        EditCase{"paste_drops_cr", "ab", {0, 1}, {}, paste("x\r\ny"), "ax\nyb", {1, 1}, 1, "x\r\ny"},
        EditCase{"paste_empty_does_nothing", "ab", {0, 1}, {}, paste(""), "ab", {0, 1}, 0, ""},
        EditCase{
            "paste_cr_only_does_nothing", "ab", {0, 1}, Sel{{0, 0}, {0, 1}}, paste("\r\r"), "ab", {0, 1}, 0, "\r\r"},
        EditCase{"paste_replaces_selection",
                 "abcd",
                 {0, 0},
                 Sel{{0, 1}, {0, 3}},
                 paste("\xC3\xA9\t"),
                 "a\xC3\xA9\td",
                 {0, 4},
                 1,
                 "\xC3\xA9\t"},
        EditCase{"paste_tab_then_letters_in_order",
                 "",
                 {0, 0},
                 {},
                 paste("\tab\n\tcd"),
                 "\tab\n\tcd",
                 {1, 6},
                 1,
                 "\tab\n\tcd"},
        EditCase{"paste_cut_off_sequence_before_line_break",
                 "",
                 {0, 0},
                 {},
                 paste("\xE0\n\nx"),
                 "\xE0\n\nx",
                 {2, 1},
                 1,
                 "\xE0\n\nx"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(EditorEditing, TypingMarksItsLinesForColouringAndAsksForTheCursor) {
  TextEditor ed;
  ed.set_text("a");
  ASSERT_EQ(ed.pending_recolour().last, 1);
  ASSERT_FALSE(ed.scroll_to_cursor_requested());
  ed.set_cursor({0, 1});
  for (int i = 0; i < 3; ++i) ed.type_character('\n', false);
  EXPECT_EQ(ed.pending_recolour().first, 0);
  EXPECT_EQ(ed.pending_recolour().last, 4);
  EXPECT_TRUE(ed.scroll_to_cursor_requested());
}

// The indent widens {0,1}..{2,0} to whole lines, and the end {1,6} is in visual columns: tab 4 +
// "cd". The one step records the old and new text of those lines, so undo and redo each restore
// them in one go.
TEST(EditorEditing, IndentSelectsWholeLinesAndRecordsOneStep) {
  TextEditor ed;
  ed.set_text("ab\ncd\nef");
  ed.set_selection({0, 1}, {2, 0});
  ed.type_character('\t', false);
  EXPECT_EQ(ed.state().selection_start, (coord_t{0, 0}));
  EXPECT_EQ(ed.state().selection_end, (coord_t{1, 6}));
  ASSERT_EQ(ed.history().size(), 1u);
  const auto& step = ed.history()[0];
  EXPECT_EQ(step.removed, "ab\ncd");
  EXPECT_EQ(step.added, "\tab\n\tcd");
  ed.undo();
  EXPECT_EQ(all_text(ed), "ab\ncd\nef");
  ed.redo();
  EXPECT_EQ(all_text(ed), "\tab\n\tcd\nef");
}

// The recorded step holds the copied indentation as well as the line break, so redo brings back "
// " too.
TEST(EditorEditing, EnterRecordsTheCopiedIndentation) {
  TextEditor ed;
  ed.set_text("    x");
  ed.set_cursor({0, 5});
  ed.type_character('\n', false);
  ASSERT_EQ(ed.history().size(), 1u);
  EXPECT_EQ(ed.history()[0].added, "\n    ");
  ed.undo();
  EXPECT_EQ(all_text(ed), "    x");
  ed.redo();
  EXPECT_EQ(all_text(ed), "    x\n    ");
}

// With auto_indentation off, Enter inserts a bare line break and the cursor goes to column 0.
TEST(EditorEditing, EnterWithoutAutomaticIndentation) {
  TextEditor ed;
  TextEditor::language_t plain;
  plain.auto_indentation = false;
  ed.set_language(plain);
  ed.set_text("    x");
  ed.set_cursor({0, 5});
  ed.type_character('\n', false);
  EXPECT_EQ(all_text(ed), "    x\n");
  EXPECT_EQ(ed.state().cursor_position, (coord_t{1, 0}));
}

// An end column past the line's end (9 on "abc") stops at the line end. Ends given in reverse
// order work the same. Equal ends erase nothing.
TEST(EditorEditing, EraseRangeAcrossLinesAndToLineEnd) {
  TextEditor ed;
  ed.set_text("abc\ndef\nghi");
  ed.erase_range({0, 1}, {0, 9});
  EXPECT_EQ(all_text(ed), "a\ndef\nghi");
  ed.erase_range({2, 2}, {0, 1});  // given in either order
  EXPECT_EQ(all_text(ed), "ai");
  ed.erase_range({0, 1}, {0, 1});
  EXPECT_EQ(all_text(ed), "ai");
}

TEST(EditorEditing, InsertTextAtReturnsLineBreaksAndMovesThePosition) {
  TextEditor ed;
  ed.set_text("ab");
  TextEditor::coord_t at{0, 1};
  EXPECT_EQ(ed.insert_text_at(at, "1\n2\n\t3"), 2);
  EXPECT_EQ(at, (coord_t{2, 5}));
  EXPECT_EQ(all_text(ed), "a1\n2\n\t3b");
  at = {0, 0};
  EXPECT_EQ(ed.insert_text_at(at, "\xF0\x9F"), 0);  // a character cut off by the text's end
  EXPECT_EQ(at, (coord_t{0, 1}));
  EXPECT_EQ(ed.lines()[0].size(), 4u);
}

}  // namespace

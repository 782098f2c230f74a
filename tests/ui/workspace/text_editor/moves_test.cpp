// Cursor moves with their Shift and Ctrl forms, the anchor that Shift
// extends, and the selection modes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/ui/workspace/text_editor/editor_support.h"

namespace {

using namespace ombrix::test::editor;

// One move scenario: the text and starting cursor, the operations as a callable, and the cursor
// and ordered selection bounds expected after them.
struct MoveCase {
  const char* what;
  std::string text;
  coord_t cursor;
  std::function<void(TextEditor&)> ops;
  coord_t expect_cursor;
  coord_t expect_start, expect_end;
};

std::ostream& operator<<(std::ostream& os, const MoveCase& c) { return os << c.what; }

class EditorMove : public ::testing::TestWithParam<MoveCase> {};

// Besides the expected positions, every scenario must keep selection_start no later than
// selection_end and must record no history step, since none of the moves may edit.
TEST_P(EditorMove, CursorAndSelection) {
  const auto& c = GetParam();
  TextEditor ed;
  ed.set_text(c.text);
  ed.set_cursor(c.cursor);
  c.ops(ed);
  EXPECT_EQ(ed.state().cursor_position, c.expect_cursor);
  EXPECT_EQ(ed.state().selection_start, c.expect_start);
  EXPECT_EQ(ed.state().selection_end, c.expect_end);
  EXPECT_LE(ed.state().selection_start, ed.state().selection_end);
  EXPECT_TRUE(ed.history().empty());
}

// left and right repeat one move n times, with the Shift and Ctrl flags captured by value. With
// Ctrl, right goes to the start of the next word ("foo bar" from 1 to 4), but at a line end it
// stops at column 0 of the next line. Ctrl with left goes back to the word start.
auto left(int n, bool shift = false, bool ctrl = false) {
  return [=](TextEditor& ed) {
    for (int i = 0; i < n; ++i) ed.move_left(shift, ctrl);
  };
}
auto right(int n, bool shift = false, bool ctrl = false) {
  return [=](TextEditor& ed) {
    for (int i = 0; i < n; ++i) ed.move_right(shift, ctrl);
  };
}

const char* const three_lines = "abcdefg\nab\nabcdefg";

// Columns count characters, not bytes: a multibyte UTF-8 sequence, a sequence cut short and a lone
// high byte each take one column. A tab spans to the next multiple of 4, so in "\tx" the x is at
// column 4 and "a\tbc" ends at column 6. Home goes to column 0, not to the first non-blank.
// Ctrl+End goes to column 0 of the last line.
INSTANTIATE_TEST_SUITE_P(Moves, EditorMove,
    ::testing::Values(
        MoveCase{"left_over_two_byte_character", "\xC3\xA9", {0, 1}, left(1), {0, 0}, {0, 0}, {0, 0}},
        MoveCase{"left_over_cut_off_character", "x\xE0\x80" "ab", {0, 2}, left(1), {0, 1}, {0, 1}, {0, 1}},
        MoveCase{"left_over_tab", "\tx", {0, 4}, left(1), {0, 0}, {0, 0}, {0, 0}},
        MoveCase{"left_at_column_0_to_previous_line_end", "abc\nd", {1, 0}, left(1), {0, 3}, {0, 3}, {0, 3}},
        MoveCase{"left_at_start_stays", "abc", {0, 0}, left(2), {0, 0}, {0, 0}, {0, 0}},
        MoveCase{"right_over_tab", "\tx", {0, 0}, right(1), {0, 4}, {0, 4}, {0, 4}},
        MoveCase{"right_over_four_byte_character", "\xF0\x9F\x98\x80x", {0, 0}, right(1), {0, 1}, {0, 1}, {0, 1}},
        MoveCase{"right_over_cut_off_character_then_next_line", "\xF0\nb", {0, 0}, right(2), {1, 0}, {1, 0}, {1, 0}},
        MoveCase{"right_over_latin1_text", "caf\xE9 au", {0, 0}, right(5), {0, 5}, {0, 5}, {0, 5}},
        MoveCase{"right_at_last_line_end_stays", "ab", {0, 2}, right(3), {0, 2}, {0, 2}, {0, 2}},
        MoveCase{"shift_right_twice_selects", "abc", {0, 0}, right(2, true), {0, 2}, {0, 0}, {0, 2}},
        MoveCase{"shift_left_then_right_shrinks",
                 "abcd",
                 {0, 2},
                 [](TextEditor& ed) {
                   // The anchor is at 2: left selects 1..2, the first right shrinks that back to
                   // nothing, and the second extends it to 2..3.
                   ed.move_left(true, false);
                   ed.move_right(true, false);
                   ed.move_right(true, false);
                 },
                 {0, 3},
                 {0, 2},
                 {0, 3}},
        MoveCase{"shift_over_line_break", "ab\ncd", {0, 1}, right(3, true), {1, 1}, {0, 1}, {1, 1}},
        MoveCase{"move_without_shift_collapses",
                 "abc",
                 {0, 0},
                 [](TextEditor& ed) {
                   // The plain move goes on from the cursor at column 1 to column 2 and collapses
                   // the selection there.
                   ed.move_right(true, false);
                   ed.move_right(false, false);
                 },
                 {0, 2},
                 {0, 2},
                 {0, 2}},
        MoveCase{"ctrl_right_from_inside_word", "foo bar", {0, 1}, right(1, false, true), {0, 4}, {0, 4}, {0, 4}},
        MoveCase{"ctrl_right_at_line_end_to_next_line", "foo\n  bar", {0, 3}, right(1, false, true), {1, 0}, {1, 0},
                 {1, 0}},
        MoveCase{"ctrl_left_to_word_start", "foo bar", {0, 6}, left(1, false, true), {0, 4}, {0, 4}, {0, 4}},
        MoveCase{"ctrl_shift_left_selects_back_to_word_start", "foo bar", {0, 7}, left(1, true, true), {0, 4}, {0, 4},
                 {0, 7}},
        MoveCase{"up_keeps_column_over_short_line",
                 three_lines,
                 {2, 5},
                 [](TextEditor& ed) {
                   ed.move_up(1, false);
                   ed.move_up(1, false);
                 },
                 {0, 5},
                 {0, 5},
                 {0, 5}},
        MoveCase{"down_limited_to_last_line", three_lines, {0, 3}, [](TextEditor& ed) { ed.move_down(10, false); },
                 {2, 3}, {2, 3}, {2, 3}},
        MoveCase{"up_limited_to_first_line", three_lines, {1, 1}, [](TextEditor& ed) { ed.move_up(16, false); },
                 {0, 1}, {0, 1}, {0, 1}},
        MoveCase{"shift_down_selects_clamped", three_lines, {0, 5}, [](TextEditor& ed) { ed.move_down(1, true); },
                 {1, 5}, {0, 5}, {1, 2}},
        MoveCase{"shift_down_twice_keeps_extending",
                 three_lines,
                 {0, 5},
                 [](TextEditor& ed) {
                   ed.move_down(1, true);
                   ed.move_down(1, true);
                 },
                 {2, 5},
                 {0, 5},
                 {2, 5}},
        MoveCase{"home", "  abc", {0, 4}, [](TextEditor& ed) { ed.move_home(false); }, {0, 0}, {0, 0}, {0, 0}},
        MoveCase{"shift_end", "a\tbc\nx", {0, 1}, [](TextEditor& ed) { ed.move_end(true); }, {0, 6}, {0, 1}, {0, 6}},
        MoveCase{"ctrl_home", three_lines, {2, 3}, [](TextEditor& ed) { ed.move_top(false); }, {0, 0}, {0, 0}, {0, 0}},
        MoveCase{"ctrl_end_is_column_0_of_last_line", three_lines, {0, 3}, [](TextEditor& ed) { ed.move_bottom(false); },
                 {2, 0}, {2, 0}, {2, 0}},
        MoveCase{"ctrl_shift_end", three_lines, {0, 3}, [](TextEditor& ed) { ed.move_bottom(true); }, {2, 0}, {0, 3},
                 {2, 0}},
        MoveCase{"select_all", three_lines, {1, 1}, [](TextEditor& ed) { ed.select_all(); }, {1, 1}, {0, 0}, {2, 7}},
        MoveCase{"select_all_empty", "", {0, 0}, [](TextEditor& ed) { ed.select_all(); }, {0, 0}, {0, 0}, {0, 0}},
        MoveCase{"moves_in_empty_document",
                 "",
                 {0, 0},
                 [](TextEditor& ed) {
                   // In an empty document every move, with Shift and Ctrl, stays at {0, 0} and
                   // selects nothing.
                   ed.move_left(true, true);
                   ed.move_right(true, true);
                   ed.move_up(3, true);
                   ed.move_down(3, true);
                   ed.move_end(true);
                 },
                 {0, 0},
                 {0, 0},
                 {0, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

// Requested bounds and mode, and the bounds set_selection stores after ordering, clamping and
// widening.
struct SelectionCase {
  const char* what;
  std::string text;
  coord_t start, end;
  TextEditor::selection_mode_t mode;
  coord_t expect_start, expect_end;
};

std::ostream& operator<<(std::ostream& os, const SelectionCase& c) { return os << c.what; }

class EditorSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(EditorSelection, Modes) {
  const auto& c = GetParam();
  TextEditor ed;
  ed.set_text(c.text);
  // normal orders and clamps the two ends; a line past the last clamps to the end of the last
  // line, {1, 3}. line widens to column 0 of the first line and to the end of the last line. word
  // widens both ends to the word around them, so {0, 5} gives "bar" at 4..7.
  ed.set_selection(c.start, c.end, c.mode);
  EXPECT_EQ(ed.state().selection_start, c.expect_start);
  EXPECT_EQ(ed.state().selection_end, c.expect_end);
}

using mode = TextEditor::selection_mode_t;

// The empty document leaves word mode at {0, 0}, even for an end three lines past the text.
INSTANTIATE_TEST_SUITE_P(
    Moves, EditorSelection,
    ::testing::Values(SelectionCase{"normal_swaps", "abc\ndef", {1, 1}, {0, 2}, mode::normal, {0, 2}, {1, 1}},
                      SelectionCase{"normal_clamps", "abc\ndef", {0, 9}, {7, 0}, mode::normal, {0, 3}, {1, 3}},
                      SelectionCase{"line_mode", "abc\ndef\nghi", {0, 2}, {1, 1}, mode::line, {0, 0}, {1, 3}},
                      SelectionCase{
                          "word_mode_start_back_to_word", "foo bar baz", {0, 5}, {0, 5}, mode::word, {0, 4}, {0, 7}},
                      SelectionCase{"word_mode_empty_document", "", {0, 0}, {3, 3}, mode::word, {0, 0}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

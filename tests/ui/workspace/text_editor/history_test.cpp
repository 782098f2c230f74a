// Undo and redo: chains, the cursor state around a step, discarding the
// undone steps, and operations that leave the history alone.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/workspace/text_editor/editor_support.h"

namespace {

using namespace ombrix::test::editor;

// Each typed character is its own step, so three undos are needed to get back to "x". An undo with
// nothing left, or a redo with nothing ahead, changes neither the text nor undo_index. Undo puts
// the cursor back at column 1; redo leaves it after the last character, at column 4.
TEST(EditorHistory, ThreeCharactersUndoneAndRedone) {
  TextEditor ed;
  ed.set_text("x");
  ed.set_cursor({0, 1});
  for (const char32_t c : std::u32string_view(U"abc")) ed.type_character(c, false);
  ASSERT_EQ(all_text(ed), "xabc");
  for (int i = 0; i < 3; ++i) ed.undo();
  EXPECT_EQ(all_text(ed), "x");
  EXPECT_EQ(ed.state().cursor_position, (coord_t{0, 1}));
  EXPECT_FALSE(ed.can_undo());
  ed.undo();
  EXPECT_EQ(all_text(ed), "x");
  EXPECT_EQ(ed.undo_index(), 0u);
  for (int i = 0; i < 3; ++i) ed.redo();
  EXPECT_EQ(all_text(ed), "xabc");
  EXPECT_EQ(ed.state().cursor_position, (coord_t{0, 4}));
  EXPECT_FALSE(ed.can_redo());
  ed.redo();
  EXPECT_EQ(all_text(ed), "xabc");
  EXPECT_EQ(ed.undo_index(), 3u);
}

// After "abc" and two undos the index is 1. Typing drops the two undone steps before pushing its
// own, so the history holds "a" and "z", and two undos from there reach the empty text.
TEST(EditorHistory, TypingAfterTwoUndosDiscardsThem) {
  TextEditor ed;
  for (const char32_t c : std::u32string_view(U"abc")) ed.type_character(c, false);
  ed.undo();
  ed.undo();
  ed.type_character('z', false);
  EXPECT_EQ(all_text(ed), "az");
  EXPECT_EQ(ed.history().size(), 2u);
  EXPECT_EQ(ed.undo_index(), 2u);
  EXPECT_FALSE(ed.can_redo());
  ed.redo();
  EXPECT_EQ(all_text(ed), "az");
  ed.undo();
  ed.undo();
  EXPECT_EQ(all_text(ed), "");
}

// Typing over a selection is a single step. Its undo restores the whole state, selection included,
// to the snapshot taken before; redo leaves the cursor after the X, at column 7.
TEST(EditorHistory, UndoRestoresSelectionReplacedByTyping) {
  TextEditor ed;
  ed.set_text("hello world");
  ed.set_cursor({0, 11});
  ed.set_selection({0, 6}, {0, 11});
  const auto before = ed.state();
  ed.type_character('X', false);
  ASSERT_EQ(all_text(ed), "hello X");
  ed.undo();
  EXPECT_EQ(all_text(ed), "hello world");
  EXPECT_EQ(ed.state(), before);
  ed.redo();
  EXPECT_EQ(all_text(ed), "hello X");
  EXPECT_EQ(ed.state().cursor_position, (coord_t{0, 7}));
}

// In overwrite mode the cursor stands before a two-byte character at column 1. Typing a four-byte
// character replaces that whole character, not a single byte, and undo brings its two bytes back.
TEST(EditorHistory, OverwriteUndoneAndRedone) {
  TextEditor ed;
  ed.set_text(
      "a\xC3\xA9"
      "c");
  ed.set_cursor({0, 1});
  ed.set_overwrite(true);
  ed.type_character(U'\U0001F600', false);
  ASSERT_EQ(all_text(ed),
            "a\xF0\x9F\x98\x80"
            "c");
  ed.undo();
  EXPECT_EQ(all_text(ed),
            "a\xC3\xA9"
            "c");
  ed.redo();
  EXPECT_EQ(all_text(ed),
            "a\xF0\x9F\x98\x80"
            "c");
}

TEST(EditorHistory, JoinsAndSplitsUndone) {
  TextEditor ed;
  ed.set_text("ab\ncd\nef");
  ed.set_cursor({2, 0});
  ed.backspace();
  ed.set_cursor({0, 2});
  ed.delete_forward();
  ed.set_cursor({0, 1});
  ed.type_character('\n', false);
  ASSERT_EQ(all_text(ed), "a\nbcdef");
  ed.undo();
  EXPECT_EQ(all_text(ed), "abcdef");
  ed.undo();
  EXPECT_EQ(all_text(ed), "ab\ncdef");
  ed.undo();
  EXPECT_EQ(all_text(ed), "ab\ncd\nef");
  ed.redo();
  ed.redo();
  ed.redo();
  EXPECT_EQ(all_text(ed), "a\nbcdef");
}

// The cut takes "ne\ntw" across a line break, and the paste puts it after "three": two steps.
// Undoing the cut also restores its selection from {0, 1} to {1, 2}.
TEST(EditorHistory, CutAndPasteUndone) {
  TextEditor ed;
  StringClipboard clipboard;
  ed.set_text("one\ntwo\nthree");
  ed.set_selection({0, 1}, {1, 2});
  ed.cut(clipboard);
  ASSERT_EQ(all_text(ed), "oo\nthree");
  ed.set_cursor({1, 5});
  ed.paste(clipboard);
  ASSERT_EQ(all_text(ed), "oo\nthreene\ntw");
  ed.undo();
  EXPECT_EQ(all_text(ed), "oo\nthree");
  ed.undo();
  EXPECT_EQ(all_text(ed), "one\ntwo\nthree");
  EXPECT_EQ(ed.state().selection_start, (coord_t{0, 1}));
  EXPECT_EQ(ed.state().selection_end, (coord_t{1, 2}));
  ed.redo();
  ed.redo();
  EXPECT_EQ(all_text(ed), "oo\nthreene\ntw");
}

// push_undo keeps the same rule as typing. With three steps and the index at 1 after two undos, a
// push drops the two steps above the index and appends, which leaves two steps and the index at 2.
TEST(EditorHistory, PushUndoDiscardsStepsAboveTheIndex) {
  TextEditor ed;
  TextEditor::undo_t step;
  step.added = "x";
  ed.push_undo(step);
  ed.push_undo(step);
  ed.push_undo(step);
  ed.undo();
  ed.undo();
  ed.push_undo(step);
  EXPECT_EQ(ed.history().size(), 2u);
  EXPECT_EQ(ed.undo_index(), 2u);
}

// None of these records a step: backspace at the document's start, a cut with no selection, a
// paste that then inserts nothing, delete at the last line's end, and undo or redo on an empty
// history.
TEST(EditorHistory, NothingToActOnLeavesHistoryAlone) {
  TextEditor ed;
  StringClipboard clipboard;
  ed.set_text("ab");
  ed.set_cursor({0, 0});
  ed.backspace();
  ed.cut(clipboard);
  ed.paste(clipboard);
  ed.set_cursor({0, 2});
  ed.delete_forward();
  ed.undo();
  ed.redo();
  EXPECT_TRUE(ed.history().empty());
  EXPECT_EQ(all_text(ed), "ab");
}

// ---- the whole text replaced as one step -------------------------------------

struct replace_case_t {
  // Test name, printed by PrintTo and used as the suffix of the instance name.
  const char* name;
  std::string old_text;  // set, then typed over as the user did
  coord_t cursor;        // where the old text's last step left the cursor
  std::string new_text;
};

// gtest calls this to print a failing parameter, so the report shows the name instead of the raw
// byte strings.
void PrintTo(const replace_case_t& c, std::ostream* os) { *os << c.name; }

// The lines of the editor, each as its bytes.
std::vector<std::string> lines_of(const TextEditor& ed) {
  std::vector<std::string> lines;
  for (const auto& line : ed.lines()) {
    std::string bytes;
    // Every glyph gives its byte field, so each line is rebuilt byte for byte. Comparing line
    // vectors also tells a trailing empty line apart from none.
    for (const auto& g : line) bytes.push_back(static_cast<char>(g.byte));
    lines.push_back(std::move(bytes));
  }
  return lines;
}

// The old text as typed: set_text, then one typed character, so that one
// step of history stands before the replacement.
void prepare(TextEditor& ed, const replace_case_t& c) {
  ed.set_text(c.old_text);
  ed.set_cursor(c.cursor);
  ed.type_character('#', false);
}

class ReplaceText : public ::testing::TestWithParam<replace_case_t> {};

// The step is what select all and a paste of the same text make.
TEST_P(ReplaceText, IsOneStepAsSelectAllAndPaste) {
  const replace_case_t& c = GetParam();
  TextEditor replaced;
  prepare(replaced, c);
  TextEditor pasted;
  prepare(pasted, c);
  StringClipboard clipboard;
  clipboard.text = c.new_text;
  pasted.select_all();
  pasted.paste(clipboard);

  // One editor takes replace_text, the other takes select all and paste. Both must end with the
  // same lines and with a second step that is equal in every field.
  replaced.replace_text(c.new_text);
  EXPECT_EQ(lines_of(replaced), lines_of(pasted));
  // Two steps in each editor: the '#' typed by prepare, then the replacement or the paste.
  ASSERT_EQ(replaced.history().size(), 2u);
  ASSERT_EQ(pasted.history().size(), 2u);
  const auto& mine = replaced.history().back();
  const auto& theirs = pasted.history().back();
  EXPECT_EQ(mine.removed, theirs.removed);
  EXPECT_EQ(mine.removed_start, theirs.removed_start);
  EXPECT_EQ(mine.removed_end, theirs.removed_end);
  EXPECT_EQ(mine.added, theirs.added);
  EXPECT_EQ(mine.added_start, theirs.added_start);
  EXPECT_EQ(mine.added_end, theirs.added_end);
  EXPECT_EQ(mine.after, theirs.after);
  // The replacement asks the view to go to the top of the text, not to follow the cursor.
  EXPECT_TRUE(replaced.scroll_to_top_requested());
  EXPECT_FALSE(replaced.scroll_to_cursor_requested());
}

// Undo gives back the old lines exactly and the cursor as it was; the step
// before stays; redo brings the new text again.
TEST_P(ReplaceText, UndoneAndRedoneExactly) {
  const replace_case_t& c = GetParam();
  TextEditor ed;
  prepare(ed, c);
  const std::vector<std::string> old_lines = lines_of(ed);
  const auto old_state = ed.state();
  ed.replace_text(c.new_text);
  const std::vector<std::string> new_lines = lines_of(ed);
  // The new lines must match what set_text makes of the same text, so replace_text splits lines
  // the same way set_text does.
  TextEditor fresh;
  fresh.set_text(c.new_text);
  EXPECT_EQ(new_lines, lines_of(fresh));
  ed.undo();
  EXPECT_EQ(lines_of(ed), old_lines);
  EXPECT_EQ(ed.state(), old_state);
  // The second undo removes the '#' typed by prepare, which leaves the text exactly as set_text
  // made it.
  ed.undo();
  TextEditor untyped;
  untyped.set_text(c.old_text);
  EXPECT_EQ(lines_of(ed), lines_of(untyped));
  ed.redo();
  EXPECT_EQ(lines_of(ed), old_lines);
  ed.redo();
  EXPECT_EQ(lines_of(ed), new_lines);
  EXPECT_FALSE(ed.can_redo());
}

INSTANTIATE_TEST_SUITE_P(
    EditorHistory, ReplaceText,
    ::testing::Values(replace_case_t{"IntoAnEmptyText", "", {0, 0}, "x = 1\ny = 2\n"},
                      replace_case_t{"TwoTypedLines", "a = 1\nb = 2", {1, 5}, "import os\nprint(os.sep)\n"},
                      // A text ending with a line break ends in an empty line, which comes back.
                      replace_case_t{"EndsWithALineBreak", "a = 1\nb = 2\n", {2, 0}, "one\n"},
                      replace_case_t{"CursorMidText", "def f():\n\treturn 1\n", {1, 1}, "\t\tdeep\n\n\nlast"},
                      replace_case_t{"Utf8", "s = 'd\xc3\xa9j\xc3\xa0'\n", {0, 6}, "t = '\xe2\x82\xac'\n"},
                      replace_case_t{"CrLfDropped", "old", {0, 3}, "a\r\nb\r\n"},
                      replace_case_t{"SameText", "same\n", {0, 4}, "#same\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty file's text empties the editor in one step; nothing replaced by
// nothing makes no step.
TEST(EditorHistory, ReplaceWithNothing) {
  // Emptying a non-empty text is one step and leaves a single empty line. Once set_text("") has
  // cleared the history, replacing empty by empty, or by a lone carriage return, counts as no
  // change and records nothing.
  TextEditor ed;
  ed.set_text("keep\nme");
  ed.replace_text("");
  EXPECT_EQ(lines_of(ed), std::vector<std::string>{""});
  ASSERT_EQ(ed.history().size(), 1u);
  ed.undo();
  EXPECT_EQ(lines_of(ed), (std::vector<std::string>{"keep", "me"}));
  ed.set_text("");
  ed.replace_text("");
  ed.replace_text("\r");
  EXPECT_TRUE(ed.history().empty());
}

// set_text still forgets the history, also a replacement's step.
TEST(EditorHistory, SetTextForgetsAReplacement) {
  // set_text clears a replacement's step like any other, so the undo after it finds nothing and
  // "b" stays.
  TextEditor ed;
  ed.replace_text("a\n");
  ed.set_text("b");
  EXPECT_TRUE(ed.history().empty());
  ed.undo();
  EXPECT_EQ(all_text(ed), "b");
}

}  // namespace

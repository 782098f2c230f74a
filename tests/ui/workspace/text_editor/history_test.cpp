// Undo and redo: chains, the cursor state around a step, discarding the
// undone steps, and operations that leave the history alone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/ui/workspace/text_editor/editor_support.h"

namespace {

using namespace ombrix::test::editor;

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

}  // namespace

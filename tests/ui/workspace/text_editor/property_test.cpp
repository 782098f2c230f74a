// Properties over random documents and random edit sequences (fixed seeds):
// undo all gives the original text and redo all the final one, get_text and
// insert_text_at are inverse, and columns and byte indices map both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/ui/workspace/text_editor/editor_support.h"

namespace {

using namespace ombrix::test::editor;

// Rounds per seed; the inverse and column tests run four times as many, 240.
constexpr int rounds = 60;

// A random character as UTF-8: mostly letters, with blanks, tabs and 2-, 3-
// and 4-byte characters.
std::string random_char(std::mt19937& rng) {
  // The space is listed twice, so a blank comes up two times in twelve. The pool has no line
  // break, so random_char alone keeps text on one line.
  static const std::vector<std::string> pool = {
      "a", "b", "z", "0", "_", "+", " ", " ", "\t", "\xC3\xA9", "\xE2\x86\x92", "\xF0\x9F\x98\x80"};
  return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
}

// Valid UTF-8 of up to max_lines lines.
std::string random_text(std::mt19937& rng, int max_chars, int max_lines) {
  std::string text;
  const int chars = std::uniform_int_distribution<int>(0, max_chars)(rng);
  int lines = 1;
  // Line breaks use up the character budget. Each slot becomes a break with a chance of 1 in 7
  // while fewer than max_lines lines exist, so the text may be empty, may end in a break, or may
  // hold breaks in a row.
  for (int i = 0; i < chars; ++i) {
    if (lines < max_lines && std::uniform_int_distribution<int>(0, 6)(rng) == 0) {
      text += '\n';
      ++lines;
    } else {
      text += random_char(rng);
    }
  }
  return text;
}

coord_t random_coord(std::mt19937& rng, const TextEditor& ed) {
  const int line = std::uniform_int_distribution<int>(0, ed.line_count())(rng);  // may be one past the last
  // Columns run up to three past the line's last column, so positions beyond the end reach the
  // editor and must be clamped where needed.
  const int column = std::uniform_int_distribution<int>(0, ed.line_max_column(line) + 3)(rng);
  return {line, column};
}

// Both ends are included: uniform(rng, 1) gives 0 or 1.
int uniform(std::mt19937& rng, int hi) { return std::uniform_int_distribution<int>(0, hi)(rng); }

// One random user operation.
void random_operation(std::mt19937& rng, TextEditor& ed, StringClipboard& clipboard) {
  static const std::u32string typed = U"ab \t\n\u00e9\u2192\U0001F600\xDC00";
  // Shift is on half the time and Ctrl a quarter of the time. The switch draws 0 to 17, so typing
  // takes 4 of the 18 outcomes and only 17 reaches the default.
  const bool shift = uniform(rng, 1) == 1, ctrl = uniform(rng, 3) == 0;
  switch (uniform(rng, 17)) {
    case 0:
    case 1:
    case 2:
    case 3:
      ed.type_character(typed[static_cast<std::size_t>(uniform(rng, static_cast<int>(typed.size()) - 1))], shift);
      break;
    case 4:
      ed.backspace();
      break;
    case 5:
      ed.delete_forward();
      break;
    case 6:
      ed.move_left(shift, ctrl);
      break;
    case 7:
      ed.move_right(shift, ctrl);
      break;
    case 8:
      ed.move_up(uniform(rng, 3), shift);
      break;
    case 9:
      ed.move_down(uniform(rng, 3), shift);
      break;
    case 10:
      ed.set_cursor(random_coord(rng, ed));
      break;
    case 11:
      // uniform(rng, 2) is cast straight to a selection mode, so the modes numbered 0, 1 and 2 are
      // drawn.
      ed.set_selection(random_coord(rng, ed), random_coord(rng, ed),
                       static_cast<TextEditor::selection_mode_t>(uniform(rng, 2)));
      break;
    case 12:
      // The clipboard gets fresh text of up to 12 characters and 3 lines before each paste, so a
      // paste need not follow a cut or a copy.
      clipboard.text = random_text(rng, 12, 3);
      ed.paste(clipboard);
      break;
    case 13:
      ed.cut(clipboard);
      break;
    case 14:
      ed.copy(clipboard);
      break;
    case 15:
      ed.set_overwrite(!ed.overwrite());
      break;
    case 16:
      ed.select_all();
      break;
    default:
      // With Shift the default case selects to the line end; without it, it moves home.
      shift ? ed.move_end(true) : ed.move_home(false);
      break;
  }
}

class EditorRandomEdits : public ::testing::TestWithParam<unsigned> {};

TEST_P(EditorRandomEdits, UndoAllGivesOriginalAndRedoAllGivesFinal) {
  std::mt19937 rng(GetParam());
  for (int round = 0; round < rounds; ++round) {
    TextEditor ed;
    StringClipboard clipboard;
    const std::string original = random_text(rng, 40, 6);
    ed.set_text(original);
    // The text after each history step, indexed by the undo index.
    std::vector<std::string> texts{original};
    // Each round runs from 1 to 41 operations.
    const int ops = 1 + uniform(rng, 40);
    for (int i = 0; i < ops; ++i) {
      // random_operation never calls undo or redo, so each new step is appended at the top and
      // texts stays indexed by the undo index.
      const std::size_t steps = ed.history().size();
      const std::string before = all_text(ed);
      random_operation(rng, ed, clipboard);
      ASSERT_LE(ed.state().selection_start, ed.state().selection_end);
      ASSERT_LE(ed.history().size(), steps + 1) << "one step per operation";
      // An operation that records no step must leave the text exactly as it was.
      if (ed.history().size() == steps) {
        ASSERT_EQ(all_text(ed), before) << "a change without a history step";
      } else {
        texts.push_back(all_text(ed));
      }
    }
    ASSERT_EQ(texts.size(), ed.history().size() + 1);
    const std::string final_text = all_text(ed);
    // Undo walks the steps newest first. After undoing step k the text must equal the snapshot
    // taken before that step, texts[k - 1].
    for (std::size_t k = ed.history().size(); k > 0; --k) {
      ed.undo();
      ASSERT_EQ(all_text(ed), texts[k - 1]) << "undo to step " << k - 1 << " of round " << round;
    }
    ASSERT_EQ(all_text(ed), original);
    while (ed.can_redo()) ed.redo();
    ASSERT_EQ(all_text(ed), final_text) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Property, EditorRandomEdits, ::testing::Values(1u, 2u, 3u, 4u, 5u));

class EditorInverse : public ::testing::TestWithParam<unsigned> {};

TEST_P(EditorInverse, GetTextThenInsertRestoresAndInsertThenGetTextReturnsIt) {
  std::mt19937 rng(GetParam());
  for (int round = 0; round < rounds * 4; ++round) {
    TextEditor ed;
    const std::string original = random_text(rng, 60, 8);
    ed.set_text(original);
    // Both ends are clamped into the document and ordered, so from is never after to.
    const coord_t a = ed.clamp_coord(random_coord(rng, ed)), b = ed.clamp_coord(random_coord(rng, ed));
    coord_t from = std::min(a, b);
    const coord_t to = std::max(a, b);
    const std::string piece = ed.get_text(from, to);
    ed.erase_range(from, to);
    coord_t at = from;
    // insert_text_at moves at to the end of what it inserted and returns the number of line breaks
    // inserted, so get_text(from, at) must give the piece back.
    const int breaks = ed.insert_text_at(at, piece);
    EXPECT_EQ(breaks, static_cast<int>(std::count(piece.begin(), piece.end(), '\n')));
    ASSERT_EQ(all_text(ed), original) << "range " << from << " " << to;
    EXPECT_EQ(ed.get_text(from, at), piece);

    // The other direction: new text inserted at a random clamped place must read back unchanged
    // and erase back to the original.
    const std::string inserted = random_text(rng, 20, 4);
    coord_t where = ed.clamp_coord(random_coord(rng, ed));
    const coord_t start = where;
    ed.insert_text_at(where, inserted);
    ASSERT_EQ(ed.get_text(start, where), inserted) << "at " << start;
    ed.erase_range(start, where);
    ASSERT_EQ(all_text(ed), original);
  }
}

INSTANTIATE_TEST_SUITE_P(Property, EditorInverse, ::testing::Values(11u, 12u, 13u));

class EditorColumnRoundTrip : public ::testing::TestWithParam<unsigned> {};

TEST_P(EditorColumnRoundTrip, ColumnsAndByteIndices) {
  std::mt19937 rng(GetParam());
  for (int round = 0; round < rounds * 4; ++round) {
    TextEditor ed;
    std::string line;
    std::vector<int> starts;  // byte index of every character
    const int chars = uniform(rng, 30);
    for (int i = 0; i < chars; ++i) {
      starts.push_back(static_cast<int>(line.size()));
      line += random_char(rng);
    }
    ed.set_text(line);
    const int size = static_cast<int>(line.size());
    // Columns by the rule: a tab to the next multiple of 4, anything else one.
    int column = 0;
    for (std::size_t k = 0; k < starts.size(); ++k) {
      ASSERT_EQ(ed.char_column(0, starts[k]), column);
      ASSERT_EQ(ed.char_index({0, column}), starts[k]);
      // Worked case: a tab at column 5 ends at 5 + 4 - 1 = 8, and one at column 8 ends at 12.
      column = line[static_cast<std::size_t>(starts[k])] == '\t' ? column + 4 - column % 4 : column + 1;
    }
    ASSERT_EQ(ed.line_max_column(0), column);
    ASSERT_EQ(ed.char_index({0, column}), size);
    // A column inside a tab maps to the character after it.
    for (int c = 0; c <= column + 2; ++c) {
      const int index = ed.char_index({0, c});
      ASSERT_GE(index, 0);
      ASSERT_LE(index, size);
      const int back = ed.char_column(0, index);
      ASSERT_GE(back, std::min(c, column));
      // Mapping back lands later than the column asked for by at most 3, the width a tab can hide.
      // In "\tx", column 2 gives the byte of x, which maps back to column 4.
      ASSERT_LT(back - std::min(c, column), 4);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Property, EditorColumnRoundTrip, ::testing::Values(21u, 22u, 23u));

TEST(EditorProperty, ArbitraryBytesStayInsideTheLine) {
  std::mt19937 rng(31);
  for (int round = 0; round < rounds * 4; ++round) {
    std::string bytes;
    const int n = uniform(rng, 24);
    // Bytes cover all 256 values, so line breaks, carriage returns and invalid UTF-8 all occur.
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(uniform(rng, 255)));
    TextEditor ed;
    ed.set_text(bytes);
    for (int l = 0; l < ed.line_count(); ++l) {
      const int size = static_cast<int>(ed.lines()[static_cast<std::size_t>(l)].size());
      const int max = ed.line_max_column(l);
      // No character is wider than a tab starting at column 0, which is 4 columns, so a line has
      // at most four columns per byte.
      ASSERT_LE(max, size * 4);
      for (int c = 0; c <= max + 1; ++c) {
        const int index = ed.char_index({l, c});
        ASSERT_GE(index, 0);
        ASSERT_LE(index, size);
        const coord_t ws = ed.word_start({l, c}), we = ed.word_end({l, c}), nw = ed.next_word({l, c});
        // A column past the line's end comes back as it was given.
        ASSERT_LE(ws.column, std::max(c, max));
        ASSERT_LE(we.column, std::max(c, max));
        // next_word, probed at every column up to one past the end, must not pass the clamped
        // position of a line beyond the last.
        ASSERT_LE(nw, ed.clamp_coord({ed.line_count(), 0}));
      }
    }
    const auto crs = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r'));
    // Reading from the start to a line past the last gives one byte more than the input minus its
    // carriage returns, so every '\r' is gone after loading.
    EXPECT_EQ(ed.get_text({0, 0}, {ed.line_count(), 0}).size(), bytes.size() + 1 - crs);
  }
}

}  // namespace

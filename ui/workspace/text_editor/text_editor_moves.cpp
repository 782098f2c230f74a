// The cursor, the selection and the interactive anchor that keyboard and
// mouse selection extend.
#include <algorithm>
#include <utility>

#include "ui/workspace/text_editor/text_editor.h"

namespace selkar::widgets {

// Both ends are clamped before they are compared, so ends that lie past the text count as no
// selection when they clamp to the same point.
bool TextEditor::has_selection() const {
  return clamp_coord(state_.selection_start) < clamp_coord(state_.selection_end);
}

// Clamps and orders the ends, then widens them by mode. Only the selection changes; the cursor and
// the anchors are left as they are.
void TextEditor::set_selection(coord_t start, coord_t end, selection_mode_t mode) {
  start = clamp_coord(start);
  end = clamp_coord(end);
  if (end < start) std::swap(start, end);
  switch (mode) {
    case selection_mode_t::normal:
      break;
    case selection_mode_t::word:
      start = word_start(start);
      // The end is measured from the start of its own word, so the selection grows to cover that
      // whole run; if the end already sits where the colour changes, it stays there.
      if (!on_word_boundary(end)) end = word_end(word_start(end));
      break;
    case selection_mode_t::line:
      start.column = 0;
      end.column = line_max_column(end.line);
      break;
  }
  state_.selection_start = start;
  state_.selection_end = end;
}

void TextEditor::set_cursor(coord_t at) {
  state_.cursor_position = clamp_coord(at);
  collapse_onto_cursor();
}

// Both anchors land on the cursor, so the next shifted move starts a fresh selection from here.
void TextEditor::collapse_onto_cursor() {
  anchor_start_ = anchor_end_ = state_.cursor_position;
  set_selection(state_.cursor_position, state_.cursor_position);
}

// The cursor takes `to` unclamped, which is how move_up and move_down keep a column wider than a
// short line they pass; only the selection is clamped.
void TextEditor::move_to(coord_t old_cursor, coord_t to, bool shift, selection_mode_t mode) {
  state_.cursor_position = to;
  if (!shift) {
    collapse_onto_cursor();
  } else {
    // The anchor that sat at the old cursor follows the move, and the other one stays fixed. For
    // example, with anchors (2,0) and (2,5) and the cursor at (2,5), shift+right to (2,6) moves
    // anchor_end_, giving the selection (2,0) to (2,6). set_selection puts the ends back in order
    // if they cross.
    if (old_cursor == anchor_start_)
      anchor_start_ = to;
    else if (old_cursor == anchor_end_)
      anchor_end_ = to;
    else {
      // Neither anchor matched the old cursor, so a new span is started from the old cursor to the
      // target.
      anchor_start_ = to;
      anchor_end_ = old_cursor;
    }
    set_selection(anchor_start_, anchor_end_, mode);
  }
  ensure_cursor_visible();
}

void TextEditor::move_up(int amount, bool shift) {
  // The column is kept, so that passing a short line does not lose it.
  const coord_t old = state_.cursor_position;
  // A negative amount counts as 0, and the line is kept within the text.
  const int line = std::clamp(cursor().line - std::max(amount, 0), 0, line_count() - 1);
  move_to(old, {line, old.column}, shift, selection_mode_t::normal);
}

void TextEditor::move_down(int amount, bool shift) {
  const coord_t old = state_.cursor_position;
  const int line = std::clamp(cursor().line + std::max(amount, 0), 0, line_count() - 1);
  move_to(old, {line, old.column}, shift, selection_mode_t::normal);
}

void TextEditor::move_left(bool shift, bool ctrl) {
  const coord_t old = state_.cursor_position;
  coord_t at = cursor();
  const int index = char_index(at);
  // At byte 0 the step wraps to the end of the previous line; on the first line the cursor stays
  // where it is.
  if (index == 0) {
    if (at.line > 0) {
      --at.line;
      at.column = line_max_column(at.line);
    }
  } else {
    // The column comes from the byte where the previous character starts, so a multi-byte
    // character or a tab is stepped over whole.
    at.column = char_column(at.line, prev_char_start(at.line, index));
  }
  if (ctrl) at = word_start(at);
  move_to(old, at, shift, ctrl ? selection_mode_t::word : selection_mode_t::normal);
}

void TextEditor::move_right(bool shift, bool ctrl) {
  const coord_t old = state_.cursor_position;
  coord_t at = cursor();
  const int index = char_index(at);
  // At or past the line's last byte the cursor goes to the start of the next line, and Ctrl has no
  // effect there; on the last line it does not move.
  if (index >= static_cast<int>(lines_[static_cast<std::size_t>(at.line)].size())) {
    if (at.line < line_count() - 1) at = {at.line + 1, 0};
  } else if (ctrl) {
    // next_word may move the cursor across lines.
    at = next_word(at);
  } else {
    at.column = char_column(at.line, char_end(at.line, index));
  }
  move_to(old, at, shift, ctrl ? selection_mode_t::word : selection_mode_t::normal);
}

void TextEditor::move_home(bool shift) {
  const coord_t old = state_.cursor_position;
  move_to(old, {cursor().line, 0}, shift, selection_mode_t::normal);
}

void TextEditor::move_end(bool shift) {
  const coord_t old = state_.cursor_position;
  const int line = cursor().line;
  move_to(old, {line, line_max_column(line)}, shift, selection_mode_t::normal);
}

void TextEditor::move_top(bool shift) { move_to(state_.cursor_position, {0, 0}, shift, selection_mode_t::normal); }

void TextEditor::move_bottom(bool shift) {
  // This goes to column 0 of the last line, not to its end.
  move_to(state_.cursor_position, {line_count() - 1, 0}, shift, selection_mode_t::normal);
}

// Line line_count() lies past the text, and set_selection clamps it to the end of the last line.
void TextEditor::select_all() { set_selection({0, 0}, {line_count(), 0}); }

}  // namespace selkar::widgets

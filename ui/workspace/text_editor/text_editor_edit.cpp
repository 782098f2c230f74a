// Editing operations. Each user operation changes the lines, marks them for
// colouring and pushes exactly one history step whose texts and positions
// replay it both ways.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

#include "ui/workspace/text_editor/clipboard.h"
#include "ui/workspace/text_editor/text_editor.h"
#include "ui/workspace/text_editor/utf8.h"

namespace selkar::widgets {

namespace {

// Unindenting a line that does not start with a tab removes at most this many leading spaces.
constexpr int unindent_spaces = 4;

// One glyph per byte, with every "\r" dropped, so CRLF text yields the same lines as LF text.
TextEditor::line_t to_glyphs(std::string_view bytes) {
  TextEditor::line_t glyphs;
  glyphs.reserve(bytes.size());
  for (const char byte : bytes)
    if (byte != '\r') glyphs.emplace_back(static_cast<std::uint8_t>(byte));
  return glyphs;
}

std::string to_bytes(TextEditor::line_t::const_iterator begin, TextEditor::line_t::const_iterator end) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(end - begin));
  for (; begin != end; ++begin) bytes.push_back(static_cast<char>(begin->byte));
  return bytes;
}

// The byte check limits isblank to ASCII, so a UTF-8 byte is never taken as indentation.
bool is_indent(std::uint8_t byte) { return byte < 0x80 && std::isblank(byte) != 0; }

}  // namespace

// Splits text at each "\n" and returns the number of breaks, moving at to the end of the inserted
// text. With "abcd", at after "ab" and text "X\nY", the line becomes "abX", a new line "Ycd"
// follows, and at lands on that line after "Y".
int TextEditor::insert_text_at(coord_t& at, std::string_view text) {
  at = clamp_coord(at);
  const auto row = static_cast<std::size_t>(at.line);
  const auto index = static_cast<std::size_t>(char_index(at));
  // Every byte but "\r" and "\n" is a glyph, so a character cut off by a line
  // break never swallows the break.
  std::vector<line_t> parts;
  for (std::size_t begin = 0;;) {
    const std::size_t eol = text.find('\n', begin);
    // A text ending in "\n" yields an empty last part, so the rest of the line moves to a new line
    // of its own.
    parts.push_back(to_glyphs(text.substr(begin, eol == std::string_view::npos ? eol : eol - begin)));
    if (eol == std::string_view::npos) break;
    begin = eol + 1;
  }
  line_t& line = lines_[row];
  const int breaks = static_cast<int>(parts.size()) - 1;
  if (breaks == 0) {
    line.insert(line.begin() + static_cast<std::ptrdiff_t>(index), parts[0].begin(), parts[0].end());
    at.column = char_column(at.line, static_cast<int>(index + parts[0].size()));
    return 0;
  }
  // The rest of the line after the insertion point goes behind the last part.
  const std::size_t last_size = parts.back().size();
  // The tail is moved before the line is cut, and last_size is taken first so the cursor stops
  // before the moved tail.
  parts.back().insert(parts.back().end(), line.begin() + static_cast<std::ptrdiff_t>(index), line.end());
  line.erase(line.begin() + static_cast<std::ptrdiff_t>(index), line.end());
  line.insert(line.end(), parts[0].begin(), parts[0].end());
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(row + 1), std::make_move_iterator(parts.begin() + 1),
                std::make_move_iterator(parts.end()));
  at = {at.line + breaks, 0};
  at.column = char_column(at.line, static_cast<int>(last_size));
  return breaks;
}

// Coordinates are clamped and ordered first, so reversed or out-of-range ends are accepted. Across
// lines the first line keeps its head, gains the last line's tail, and the lines in between plus
// the last one are removed.
void TextEditor::erase_range(coord_t start, coord_t end) {
  start = clamp_coord(start);
  end = clamp_coord(end);
  if (end < start) std::swap(start, end);
  if (start == end) return;
  const auto from = static_cast<std::ptrdiff_t>(char_index(start));
  const auto to = static_cast<std::ptrdiff_t>(char_index(end));
  line_t& first = lines_[static_cast<std::size_t>(start.line)];
  if (start.line == end.line) {
    if (from < to) first.erase(first.begin() + from, first.begin() + to);
    return;
  }
  const line_t& last = lines_[static_cast<std::size_t>(end.line)];
  first.erase(first.begin() + from, first.end());
  first.insert(first.end(), last.begin() + to, last.end());
  // The reference to the last line is no longer used by now, so erasing it here is in order.
  lines_.erase(lines_.begin() + start.line + 1, lines_.begin() + end.line + 1);
}

void TextEditor::erase_selection() {
  if (!has_selection()) return;
  const coord_t start = clamp_coord(state_.selection_start);
  erase_range(start, clamp_coord(state_.selection_end));
  state_.cursor_position = start;
  collapse_onto_cursor();
  recolour_lines(start.line, 1);
}

// Text and coordinates are captured before erasing so undo can put them back; with no selection
// the step's removed fields stay untouched.
void TextEditor::record_erased_selection(undo_t& step) {
  if (!has_selection()) return;
  step.removed_start = clamp_coord(state_.selection_start);
  step.removed_end = clamp_coord(state_.selection_end);
  step.removed = get_text(step.removed_start, step.removed_end);
  erase_selection();
}

void TextEditor::type_character(char32_t c, bool shift) {
  // Tab with a selection spanning lines indents them instead of typing.
  if (c == '\t' && has_selection() &&
      clamp_coord(state_.selection_start).line != clamp_coord(state_.selection_end).line) {
    indent_lines(shift);
    return;
  }
  // Checked before the selection is touched: a character that inserts
  // nothing changes nothing. A "\r" never enters a line.
  char bytes[4];
  // "\n" takes its own branch below, so the encoded bytes serve only for other characters; "\r"
  // encodes to nothing and returns before any step is made.
  const int size = c == '\n' ? 1 : c == '\r' ? 0 : utf8::encode(c, bytes);
  if (size == 0) return;

  undo_t step;
  step.before = state_;
  record_erased_selection(step);
  const bool replaced_selection = !step.removed.empty();
  const coord_t at = snap(state_.cursor_position);
  const auto row = static_cast<std::size_t>(at.line);
  const auto index = static_cast<std::size_t>(char_index(at));
  step.added_start = at;
  if (c == '\n') {
    line_t& line = lines_[row];
    line_t next;
    if (language_.auto_indentation)
      for (std::size_t i = 0; i < line.size() && is_indent(line[i].byte); ++i) next.emplace_back(line[i].byte);
    const std::size_t indent = next.size();
    // The copied indentation is part of what the step adds, so that redo
    // brings it back.
    step.added = "\n" + to_bytes(next.begin(), next.end());
    next.insert(next.end(), line.begin() + static_cast<std::ptrdiff_t>(index), line.end());
    line.erase(line.begin() + static_cast<std::ptrdiff_t>(index), line.end());
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(row + 1), std::move(next));
    state_.cursor_position = {at.line + 1, char_column(at.line + 1, static_cast<int>(indent))};
  } else {
    line_t& line = lines_[row];
    // Typing over a selection replaces the selection only.
    if (overwrite_ && !replaced_selection && index < line.size())
      record_erase(step, at, {at.line, char_column(at.line, char_end(at.line, static_cast<int>(index)))});
    step.added.assign(bytes, static_cast<std::size_t>(size));
    const line_t glyphs = to_glyphs(step.added);
    line.insert(line.begin() + static_cast<std::ptrdiff_t>(index), glyphs.begin(), glyphs.end());
    state_.cursor_position = {at.line, char_column(at.line, static_cast<int>(index) + size)};
  }
  step.added_end = state_.cursor_position;
  // Starting one line above the cursor, three lines cover both halves of a split line and the line
  // after.
  finish_step(std::move(step), state_.cursor_position.line - 1, 3);
}

// The after state is taken only once the selection has collapsed, so redo restores the cursor
// without a selection.
void TextEditor::finish_step(undo_t step, int first, int count) {
  collapse_onto_cursor();
  step.after = state_;
  recolour_lines(first, count);
  push_undo(std::move(step));
  ensure_cursor_visible();
}

bool TextEditor::indent_lines(bool unindent) {
  const coord_t start = clamp_coord(state_.selection_start);
  const coord_t end = clamp_coord(state_.selection_end);
  const int first = start.line;
  const int last = end.column == 0 && end.line > first ? end.line - 1 : end.line;

  undo_t step;
  step.before = state_;
  step.removed_start = {first, 0};
  step.removed_end = {last, line_max_column(last)};
  // The whole block is recorded as removed and, below, as added, so undo and redo swap complete
  // lines.
  step.removed = get_text(step.removed_start, step.removed_end);
  bool changed = false;
  for (int l = first; l <= last; ++l) {
    line_t& line = lines_[static_cast<std::size_t>(l)];
    if (!unindent) {
      line.insert(line.begin(), glyph_t('\t'));
      changed = true;
    } else if (!line.empty() && line.front().byte == '\t') {
      line.erase(line.begin());
      changed = true;
    } else {
      std::ptrdiff_t spaces = 0;
      while (spaces < unindent_spaces && spaces < static_cast<std::ptrdiff_t>(line.size()) &&
             line[static_cast<std::size_t>(spaces)].byte == ' ')
        ++spaces;
      line.erase(line.begin(), line.begin() + spaces);
      changed = changed || spaces > 0;
    }
  }
  // Returns without a step when no line changed, which only happens on unindent; the lines are
  // then untouched.
  if (!changed) return false;
  step.added_start = {first, 0};
  step.added_end = {last, line_max_column(last)};
  step.added = get_text(step.added_start, step.added_end);
  // The selection is widened to the whole indented lines.
  set_selection(step.added_start, step.added_end);
  step.after = state_;
  recolour_lines(first - 1, last - first + 3);
  push_undo(std::move(step));
  return true;
}

void TextEditor::record_erase(undo_t& step, coord_t from, coord_t to) {
  step.removed_start = from;
  step.removed_end = to;
  step.removed = get_text(from, to);
  erase_range(from, to);
}

void TextEditor::backspace() {
  undo_t step;
  step.before = state_;
  if (has_selection()) {
    record_erased_selection(step);
  } else {
    const coord_t at = snap(state_.cursor_position);
    // At the very start of the text there is nothing before the cursor, so no step is pushed.
    if (at == coord_t{}) return;
    // At a line's start the line break before it goes.
    const coord_t from = at.column == 0
                             ? coord_t{at.line - 1, line_max_column(at.line - 1)}
                             : coord_t{at.line, char_column(at.line, prev_char_start(at.line, char_index(at)))};
    record_erase(step, from, at);
    state_.cursor_position = from;
  }
  finish_step(std::move(step), state_.cursor_position.line, 1);
}

void TextEditor::delete_forward() {
  undo_t step;
  step.before = state_;
  if (has_selection()) {
    record_erased_selection(step);
  } else {
    const coord_t at = snap(state_.cursor_position);
    const int index = char_index(at);
    // At a line's end the range runs to the start of the next line, joining them; on the last line
    // there is nothing to join and no step is pushed.
    coord_t to{at.line + 1, 0};  // at a line's end the line break after it goes
    if (index < static_cast<int>(lines_[static_cast<std::size_t>(at.line)].size()))
      to = {at.line, char_column(at.line, char_end(at.line, index))};
    else if (at.line == line_count() - 1)
      return;
    record_erase(step, at, to);
    state_.cursor_position = at;
  }
  finish_step(std::move(step), state_.cursor_position.line, 1);
}

void TextEditor::copy(Clipboard& clipboard) const {
  if (has_selection()) {
    clipboard.set_text(get_text(clamp_coord(state_.selection_start), clamp_coord(state_.selection_end)));
    return;
  }
  // Without a selection the cursor's whole line is copied without its line break; a text of a
  // single empty line copies nothing.
  if (line_count() == 1 && lines_[0].empty()) return;
  const line_t& line = lines_[static_cast<std::size_t>(cursor().line)];
  clipboard.set_text(to_bytes(line.begin(), line.end()));
}

void TextEditor::cut(Clipboard& clipboard) {
  // Only a selection is cut; the removed text reaches the clipboard only after the step recorded
  // it.
  if (!has_selection()) return;
  undo_t step;
  step.before = state_;
  record_erased_selection(step);
  clipboard.set_text(step.removed);
  finish_step(std::move(step), state_.cursor_position.line, 1);
}

void TextEditor::paste(Clipboard& clipboard) {
  // "\r" never reaches a line; a text of nothing else pastes nothing.
  std::string text = clipboard.get_text();
  std::erase(text, '\r');
  if (text.empty()) return;
  undo_t step;
  step.before = state_;
  record_erased_selection(step);
  coord_t at = snap(state_.cursor_position);
  step.added_start = at;
  const int breaks = insert_text_at(at, text);
  step.added = std::move(text);
  step.added_end = at;
  state_.cursor_position = at;
  // Recolouring starts one line above the insert and spans breaks + 2 lines, covering every line
  // the paste touched.
  const int first = step.added_start.line - 1;
  finish_step(std::move(step), first, breaks + 2);
}

void TextEditor::replace_text(std::string_view text) {
  // As select all and a paste of text would, but the view goes to the top as
  // after set_text.
  std::string added(text);
  std::erase(added, '\r');
  const int last = line_count() - 1;
  const coord_t end{last, line_max_column(last)};
  // An empty text replacing an empty document changes nothing, so no step is pushed.
  if (added.empty() && end == coord_t{}) return;
  undo_t step;
  step.before = state_;
  step.removed_end = end;
  step.removed = get_text({}, end);
  // The whole old text is removed as one range starting at the origin, and the new text goes in
  // from there.
  erase_range({}, end);
  coord_t at{};
  insert_text_at(at, added);
  step.added = std::move(added);
  step.added_end = at;
  state_.cursor_position = at;
  collapse_onto_cursor();
  step.after = state_;
  push_undo(std::move(step));
  recolour_lines(0, -1);
  scroll_to_top_ = true;
  scroll_to_cursor_ = false;
  // Reset because the widest line may have gone with the replaced text.
  widest_line_ = 0.0f;
}

}  // namespace selkar::widgets

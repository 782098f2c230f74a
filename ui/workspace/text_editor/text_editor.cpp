/*
 * Builds the editor's glyph lines from a string and turns a range of lines back into a string, and
 * tracks which lines still need colouring. set_text splits the input into lines, drops the
 * history, asks the next frame to scroll to the top and marks every line for colouring. get_text
 * copies the bytes between two positions, with a "\n" after each line it passes. recolour_lines
 * only widens the pending range; colourise_step, run by the frame, does the colouring.
 */
#include "ui/workspace/text_editor/text_editor.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include "ui/workspace/text_editor/token_patterns.h"

namespace selkar::widgets {

std::int64_t TextEditor::now_ms() {
  using namespace std::chrono;
  // steady_clock cannot jump backwards, so the time since blink_start_ms_ is never negative.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The editor starts with one empty line and the Python definition.
TextEditor::TextEditor() : lines_(1), blink_start_ms_(now_ms()) { set_language(python()); }

TextEditor::~TextEditor() = default;

void TextEditor::set_text(std::string_view text) {
  lines_.clear();
  // Lines are the '\n' count plus one: "a\nb\n" gives three, the last one empty.
  lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t begin = 0;
  while (true) {
    const std::size_t eol = std::min(text.find('\n', begin), text.size());
    // The line is sized to the whole span and then shrunk to the bytes kept. A '\r' is dropped
    // wherever it appears, so "ab\r" reserves 3 glyphs and keeps 2.
    line_t& line = lines_.emplace_back(eol - begin);
    std::size_t n = 0;
    for (std::size_t i = begin; i < eol; ++i)
      if (text[i] != '\r') line[n++].byte = static_cast<std::uint8_t>(text[i]);
    line.resize(n);
    if (eol == text.size()) break;
    begin = eol + 1;
  }
  history_.clear();
  undo_index_ = 0;
  scroll_to_top_ = true;
  widest_line_ = 0.0f;
  // The pending range is reset first so the min/max widening in recolour_lines covers exactly [0,
  // line count) rather than merging with stale bounds.
  recolour_ = recolour_t{};
  recolour_lines(0, -1);
}

std::string TextEditor::get_text(coord_t from, coord_t to) const {
  const int count = line_count();
  // A negative start line reads from (0, 0).
  if (from.line < 0) from = {};
  if (from.line >= count) return {};
  const int first = from.line;
  const auto first_index = static_cast<std::size_t>(char_index(from));
  // A line past the last takes every line up to the end, each with its "\n".
  const bool to_end = to.line >= count;
  const int last = to_end ? count : to.line;
  const std::size_t last_index = to_end || to.line < 0 ? 0 : static_cast<std::size_t>(char_index(to));
  if (last < first) return {};

  // The bytes taken from line l, and whether a line break follows them.
  const auto part = [&](int l) {
    const line_t& line = lines_[static_cast<std::size_t>(l)];
    const std::size_t begin = l == first ? first_index : 0;
    const std::size_t stop = l == last ? std::min(last_index, line.size()) : line.size();
    // max(begin, stop) yields no bytes, instead of a wrapped size, when `from` lies past `to` on
    // the same line.
    return std::tuple{line.data(), begin, std::max(begin, stop), l != last};
  };
  const int end = std::min(last, count - 1);
  std::size_t size = 0;
  for (int l = first; l <= end; ++l) {
    const auto [glyphs, begin, stop, lf] = part(l);
    size += stop - begin + (lf ? 1 : 0);
  }
  // The buffer is filled with '\n' in advance, so the copy loop only steps over each line break.
  std::string text(size, '\n');
  char* out = text.data();
  for (int l = first; l <= end; ++l) {
    const auto [glyphs, begin, stop, lf] = part(l);
    for (std::size_t i = begin; i < stop; ++i) *out++ = static_cast<char>(glyphs[i].byte);
    if (lf) ++out;  // the "\n" already there
  }
  return text;
}

void TextEditor::recolour_lines(int first, int count) {
  const int lines = line_count();
  // count -1 runs to the last line. With [5, 8) pending, recolour_lines(2, 3) gives first 2 and
  // last max(8, 5) = 8; last is never below first.
  const int last = count < 0 ? lines : std::min(lines, first + count);
  recolour_.first = std::max(0, std::min(recolour_.first, first));
  recolour_.last = std::max(recolour_.first, std::max(recolour_.last, last));
  // Every request sets the comment pass as well, even when the line range was already pending.
  recolour_.comment_pass = true;
}

}  // namespace selkar::widgets

// Positions in the document: display columns (a tab runs to the next multiple
// of the tab size, any other character takes one column) against byte indices,
// and the word walks. A character is as long as its lead byte says, but ends
// early where its continuation bytes or the line end: a cut-off sequence never
// takes a step past the line or swallows the characters after it.
#include <algorithm>
#include <cctype>

#include "ui/workspace/text_editor/text_editor.h"
#include "ui/workspace/text_editor/utf8.h"

namespace selkar::widgets {

namespace {

bool is_space(std::uint8_t byte) { return std::isspace(byte) != 0; }
bool is_alnum(std::uint8_t byte) { return std::isalnum(byte) != 0; }

std::size_t step(const TextEditor::line_t& line, std::size_t index) {
  const std::size_t end = std::min(line.size(), index + static_cast<std::size_t>(utf8::length(line[index].byte)));
  std::size_t i = index + 1;
  while (i < end && utf8::is_continuation(line[i].byte)) ++i;
  return i - index;
}

int next_column(int column, std::uint8_t byte) {
  return byte == '\t' ? column + (TextEditor::tab_size - column % TextEditor::tab_size) : column + 1;
}

}  // namespace

TextEditor::coord_t TextEditor::clamp_coord(coord_t at) const {
  const int count = line_count();
  if (at.line >= count) {
    const int last = count - 1;
    return {last, line_max_column(last)};
  }
  if (at.line < 0) at = {};
  at.column = std::clamp(at.column, 0, line_max_column(at.line));
  return at;
}

int TextEditor::char_index(coord_t at) const {
  if (at.line < 0 || at.line >= line_count()) return -1;
  const line_t& line = lines_[static_cast<std::size_t>(at.line)];
  int column = 0;
  std::size_t i = 0;
  while (i < line.size() && column < at.column) {
    column = next_column(column, line[i].byte);
    i += step(line, i);
  }
  return static_cast<int>(i);
}

int TextEditor::char_column(int line_index, int index) const {
  if (line_index < 0 || line_index >= line_count()) return 0;
  const line_t& line = lines_[static_cast<std::size_t>(line_index)];
  const std::size_t stop = std::min(line.size(), static_cast<std::size_t>(std::max(index, 0)));
  int column = 0;
  for (std::size_t i = 0; i < stop; i += step(line, i)) column = next_column(column, line[i].byte);
  return column;
}

int TextEditor::line_max_column(int line) const {
  if (line < 0 || line >= line_count()) return 0;
  return char_column(line, static_cast<int>(lines_[static_cast<std::size_t>(line)].size()));
}

TextEditor::coord_t TextEditor::snap(coord_t at) const {
  at = clamp_coord(at);
  return {at.line, char_column(at.line, char_index(at))};
}

int TextEditor::prev_char_start(int line_index, int index) const {
  // Walked forward, so that the start found is one the forward steps reach
  // too, also in text that is not valid UTF-8.
  const line_t& line = lines_[static_cast<std::size_t>(line_index)];
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size() && i < static_cast<std::size_t>(index); i += step(line, i)) start = i;
  return static_cast<int>(start);
}

int TextEditor::char_end(int line_index, int index) const {
  const line_t& line = lines_[static_cast<std::size_t>(line_index)];
  const auto i = static_cast<std::size_t>(index);
  return static_cast<int>(i + step(line, i));
}

TextEditor::coord_t TextEditor::word_start(coord_t at) const {
  if (at.line < 0 || at.line >= line_count()) return at;
  const line_t& line = lines_[static_cast<std::size_t>(at.line)];
  int i = char_index(at);
  if (i >= static_cast<int>(line.size())) return at;
  while (i > 0 && is_space(line[static_cast<std::size_t>(i)].byte)) --i;
  const std::int32_t colour = line[static_cast<std::size_t>(i)].colour;
  // Back while the glyph before continues a character or has the colour,
  // never over a whitespace byte.
  for (; i > 0; --i) {
    const glyph_t& before = line[static_cast<std::size_t>(i - 1)];
    if (utf8::is_continuation(before.byte)) continue;
    if ((before.byte <= 32 && is_space(before.byte)) || before.colour != colour) break;
  }
  return {at.line, char_column(at.line, i)};
}

TextEditor::coord_t TextEditor::word_end(coord_t at) const {
  if (at.line < 0 || at.line >= line_count()) return at;
  const line_t& line = lines_[static_cast<std::size_t>(at.line)];
  int i = char_index(at);
  if (i >= static_cast<int>(line.size())) return at;
  const bool space = is_space(line[static_cast<std::size_t>(i)].byte);
  const std::int32_t colour = line[static_cast<std::size_t>(i)].colour;
  while (i < static_cast<int>(line.size())) {
    const glyph_t& g = line[static_cast<std::size_t>(i)];
    if (g.colour != colour || is_space(g.byte) != space) break;
    i = char_end(at.line, i);
  }
  return {at.line, char_column(at.line, i)};
}

TextEditor::coord_t TextEditor::next_word(coord_t at) const {
  const int count = line_count();
  const coord_t text_end{count - 1, line_max_column(count - 1)};
  if (at.line < 0) at = {};
  if (at.line >= count) return text_end;
  int i = char_index(at);
  bool skip = false;
  {
    const line_t& line = lines_[static_cast<std::size_t>(at.line)];
    if (i < static_cast<int>(line.size())) skip = is_alnum(line[static_cast<std::size_t>(i)].byte);
  }
  // Over the rest of the current run of letters and digits, then to the first
  // letter or digit after a break; a line end is a break.
  for (int l = at.line; l < count; ++l, i = 0, skip = false) {
    const line_t& line = lines_[static_cast<std::size_t>(l)];
    for (; i < static_cast<int>(line.size()); ++i) {
      const bool word = is_alnum(line[static_cast<std::size_t>(i)].byte);
      if (word && !skip) return {l, char_column(l, i)};
      if (!word) skip = false;
    }
  }
  return text_end;
}

bool TextEditor::on_word_boundary(coord_t at) const {
  if (at.line < 0 || at.line >= line_count() || at.column == 0) return true;
  const line_t& line = lines_[static_cast<std::size_t>(at.line)];
  const int i = char_index(at);
  if (i <= 0 || i >= static_cast<int>(line.size())) return true;
  return line[static_cast<std::size_t>(i)].colour != line[static_cast<std::size_t>(i - 1)].colour;
}

}  // namespace selkar::widgets

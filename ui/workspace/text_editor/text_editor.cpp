#include "ui/workspace/text_editor/text_editor.h"

#include <algorithm>

namespace selkar::widgets {

TextEditor::TextEditor() : lines_(1) {}

TextEditor::~TextEditor() = default;

void TextEditor::set_language(const language_t& language) {
  language_ = language;
  recolour_lines(0, -1);
}

void TextEditor::set_text(std::string_view text) {
  lines_.clear();
  std::size_t begin = 0;
  while (true) {
    const std::size_t eol = text.find('\n', begin);
    const std::string_view part = text.substr(begin, eol == std::string_view::npos ? eol : eol - begin);
    line_t& line = lines_.emplace_back();
    line.reserve(part.size());
    for (const char byte : part)
      if (byte != '\r') line.emplace_back(static_cast<std::uint8_t>(byte));
    if (eol == std::string_view::npos) break;
    begin = eol + 1;
  }
  history_.clear();
  undo_index_ = 0;
  scroll_to_top_ = true;
  recolour_ = recolour_t{};
  recolour_lines(0, -1);
}

std::string TextEditor::get_text(coord_t from, coord_t to) const {
  const int count = line_count();
  if (from.line < 0) from = {};
  if (from.line >= count) return {};
  const int first = from.line;
  const auto first_index = static_cast<std::size_t>(char_index(from));
  // A line past the last takes every line up to the end, each with its "\n".
  const bool to_end = to.line >= count;
  const int last = to_end ? count : to.line;
  const std::size_t last_index = to_end || to.line < 0 ? 0 : static_cast<std::size_t>(char_index(to));
  if (last < first) return {};

  std::size_t glyphs = 0;
  for (int l = first; l <= last && l < count; ++l) glyphs += lines_[static_cast<std::size_t>(l)].size() + 1;
  std::string text;
  text.reserve(glyphs + glyphs / 8);
  for (int l = first; l <= last && l < count; ++l) {
    const line_t& line = lines_[static_cast<std::size_t>(l)];
    const std::size_t begin = l == first ? first_index : 0;
    const std::size_t stop = l == last ? std::min(last_index, line.size()) : line.size();
    for (std::size_t i = begin; i < stop; ++i) text.push_back(static_cast<char>(line[i].byte));
    if (l == last) break;
    text.push_back('\n');
  }
  return text;
}

void TextEditor::recolour_lines(int first, int count) {
  const int lines = line_count();
  const int last = count < 0 ? lines : std::min(lines, first + count);
  recolour_.first = std::max(0, std::min(recolour_.first, first));
  recolour_.last = std::max(recolour_.first, std::max(recolour_.last, last));
  recolour_.comment_pass = true;
}

}  // namespace selkar::widgets

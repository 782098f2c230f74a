#include "module/data/readers/header_rows.h"

#include <algorithm>
#include <utility>

#include "base/services/utc.h"
#include "module/data/readers/table_cells.h"

namespace morvit::rd {

namespace {

// A unit text: not empty, not a missing or infinite spelling, not '-' alone
// (a value left out).
bool unit_text(std::string_view cell) {
  cell = without_blanks(cell);
  return !cell.empty() && cell != "-" && !says_nothing(cell);
}

}  // namespace

// The 'T' and 'Z' of ISO stamps are letters, so stamps are tried apart. A
// time starts with a digit: "hh:mm:ss" in a unit row is a header.
bool looks_like_data(std::string_view cell) {
  if (cell.empty()) return false;
  if (cell[0] >= '0' && cell[0] <= '9' && trenka::utc::guess_type(cell) != trenka::utc::unknown) return true;
  for (char c : cell) {
    const bool digit = c >= '0' && c <= '9';
    const bool space = c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
    if (!digit && !space && std::string_view("+,-.:EXex").find(c) == std::string_view::npos) return false;
  }
  return true;
}

void head_cells_t::add(std::uint64_t column, std::string_view cell) {
  if (reads_as_number(cell)) {
    numbers = true;
    number_columns.push_back(column);
  } else if (unit_text(cell)) {
    texts.push_back(column);
  }
}

void header_rule_t::add(bool first_is_data, head_cells_t cells) {
  found_ = found_ || first_is_data;
  for (const std::uint64_t c : cells.number_columns) {
    if (number_columns_.size() <= c) number_columns_.resize(c + 1, false);
    number_columns_[c] = true;
  }
  rows_.push_back(row_t{first_is_data, std::move(cells)});
}

std::uint64_t header_rule_t::header_rows() const {
  for (std::uint64_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].data) return i + 1;
  }
  // No first cell looks like data (stamps of other layouts, labels): only the
  // unit rows directly under the header are headers, above a row that holds
  // a number. A unit row holds no number and a unit text in some number
  // column, so rows of missing values or of texts are data.
  const auto unit_row = [&](const head_cells_t& h) {
    return !h.numbers && std::any_of(h.texts.begin(), h.texts.end(), [&](std::uint64_t c) {
      return c < number_columns_.size() && number_columns_[c];
    });
  };
  std::uint64_t count = 0;
  while (count < rows_.size() && unit_row(rows_[count].cells)) ++count;
  for (std::uint64_t i = count; i < rows_.size(); ++i) {
    if (rows_[i].cells.numbers) return count + 1;
  }
  return 1;
}

std::uint64_t filled_cells(std::string_view line, char delimiter) {
  std::uint64_t filled = 0;
  std::uint64_t column = 0;
  std::string scratch;
  for (std::size_t from = 0;; ++column) {
    const std::size_t end = cell_end(line, from, delimiter);
    if (!without_blanks(unquoted(line.substr(from, end - from), scratch)).empty()) filled = column + 1;
    if (end >= line.size()) return filled;
    from = end + 1;
  }
}

void text_head_t::add(bool first_is_data, std::uint64_t width, head_cells_t cells) {
  if (!widths_.empty()) rule_.add(first_is_data, std::move(cells));
  widths_.push_back(width);
}

table_start_t text_head_t::start() const {
  table_start_t s;
  s.data = widths_.size() < few_lines ? 1 : rule_.header_rows();
  if (s.data >= widths_.size()) return s;
  const std::uint64_t wide = widths_[s.data];
  const std::uint64_t narrow = widths_[0];
  if (wide <= narrow) return s;
  // The first of the lines directly above the data that hold `least` cells or
  // more; line 0 holds fewer, so it is never one of them.
  const auto top_of_block = [&](std::uint64_t least) {
    std::uint64_t top = s.data;
    while (top > 0 && widths_[top - 1] >= least) --top;
    return top;
  };
  std::uint64_t top = top_of_block(wide);
  // No line as wide as the data: a header narrower than its data, under
  // lines narrower still (or unit rows with empty cells at their end).
  if (top == s.data) top = top_of_block(narrow + 1);
  if (top < s.data) s.header = top;
  return s;
}

}  // namespace morvit::rd

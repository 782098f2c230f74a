#pragma once
// Where the data of a table start (delimited text, a worksheet): the first
// row is the header, and the rows under it up to the first data row are
// header rows too (units, channel numbers, the key rows of a pivot table).
//
//   the 19 rows under the header, in order -> the first whose first cell
//   looks like data is the first data row
//   none does (labels, stamps of other layouts): the unit rows directly
//   under the header are header rows, when a later row holds a number
#include <cstdint>
#include <string_view>
#include <vector>

namespace morvit::rd {

// A first cell that marks a data row, blanks around it taken off by the
// caller: not empty, made only of digits, blanks and "+,-.:EXex", or a time
// stamp the time reader knows that starts with a digit.
bool looks_like_data(std::string_view cell);

// What the rule needs of the cells after a row's first.
struct head_cells_t {
  bool numbers = false;                        // some cell reads as a number
  std::vector<std::uint64_t> number_columns;  // the columns of those cells
  std::vector<std::uint64_t> texts;           // the columns whose cell is a unit text

  // Notes the cell of a column (> 0) that holds a value.
  void add(std::uint64_t column, std::string_view cell);
};

class header_rule_t {
 public:
  // The header row and the rows under it that are looked at.
  static constexpr std::uint64_t rows_looked_at = 20;

  // Whether the next row under the header is still looked at.
  bool wants_more() const { return 1 + rows_.size() < rows_looked_at; }
  // Whether the cells of the next row still matter: only while no first cell
  // looked like data.
  bool wants_cells() const { return !found_; }
  // The next row under the header.
  void add(bool first_is_data, head_cells_t cells);
  // Rows before the first data row, the header counted: 1 when no row
  // under it qualifies.
  std::uint64_t header_rows() const;

 private:
  struct row_t {
    bool data = false;
    head_cells_t cells;
  };
  std::vector<row_t> rows_;
  std::vector<bool> number_columns_;
  bool found_ = false;
};

}  // namespace morvit::rd

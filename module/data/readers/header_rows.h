#pragma once
// Where the data of a table start (delimited text, a worksheet): the first
// row is the header, and the rows under it up to the first data row are
// header rows too (units, channel numbers, the key rows of a pivot table).
//
//   the 19 rows under the header, in order -> the first whose first cell
//   looks like data is the first data row
//   none does (labels, stamps of other layouts): the unit rows directly
//   under the header are header rows, when a later row holds a number
//
// A table of text lines (delimited text, clipboard text) may have lines above
// its header (an instrument's `key,value` preamble): when the first data line
// holds more filled cells than line 0, the header is the first of the lines
// directly above the data that hold as many (the lines under it are unit
// rows); where none does, the first of those that hold more than line 0 (a
// header narrower than its data). The lines above the header are not read.
// Where no line above the data holds more than line 0, line 0 stays the header.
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

// Cells of a line up to the last one that holds more than blanks, quotes
// removed: a line padded with delimiters, or ending in one, counts only its
// filled cells.
std::uint64_t filled_cells(std::string_view line, char delimiter);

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

// Where a table of text lines starts.
struct table_start_t {
  std::uint64_t header = 0;  // the line that names the columns
  std::uint64_t data = 1;    // the first data line; the lines before it are not data
};

// The first lines of a table of text lines, one after another (line 0 first).
class text_head_t {
 public:
  // With fewer lines than this, only line 0 is a header.
  static constexpr std::uint64_t few_lines = 4;

  // Whether the next line is still looked at: up to the first data line
  // (and at least 4 lines, to tell a table of 3 lines or fewer), at most
  // the header row and the rows the header rule looks at under it.
  bool wants_more() const {
    return widths_.size() < header_rule_t::rows_looked_at && (widths_.size() < few_lines || rule_.wants_cells());
  }
  // Whether the next line's cells after its first matter (head_cells_t);
  // its first cell and width always do.
  bool wants_cells() const { return !widths_.empty() && rule_.wants_cells(); }
  // The next line: whether its first cell looks like data (not used for line
  // 0), its filled cells and, when wanted, its cells after the first.
  void add(bool first_is_data, std::uint64_t width, head_cells_t cells = {});
  // The header line and the first data line; with 3 lines or fewer only
  // line 0 is a header.
  table_start_t start() const;

 private:
  header_rule_t rule_;
  std::vector<std::uint64_t> widths_;
};

}  // namespace morvit::rd

#pragma once
// Cells of a table column that read only in part (no number, or a number
// followed by text), and the one notice per column that names them; the
// notices of a table's head (lines above the header, columns without a
// header cell).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvit::rd {

// How many of a column's cells read only in part, and the first of them.
struct odd_cells_t {
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;
  std::string first;

  void add(std::string_view cell, std::uint64_t line) {
    if (count++ > 0) return;
    first_line = line;
    first.assign(cell);
  }
};

// Adds the odd cells of a later part of the column (a chunk whose lines are
// counted from its first, line `part_line` of the file) to `all`, whose lines
// are the file's: the first met keeps its text and line.
void add_odd_cells(odd_cells_t& all, const odd_cells_t& part, std::uint64_t part_line);

// What the cells did.
inline constexpr std::string_view cells_unread = "are not numbers and read as nan";
inline constexpr std::string_view cells_trailing = "hold text after their number, which is not read";

// "Column 'a'".
std::string column_named(std::string_view name);
// The time column by its header text, or "The time column" without one.
std::string time_column_named(std::string_view header);

// "{who} of file '…': N cells {what} (the first, line L: '…')"; nothing
// without odd cells. `who` names the column.
void notice_odd_cells(const odd_cells_t& cells, std::string_view who, const std::filesystem::path& path,
                      std::string_view what);

// "file '…'", as notices name a file.
std::string file_named(const std::filesystem::path& path);

// "Lines 1–N of {where} hold fewer cells than its data and are not read"
// (lines counted from 1); nothing for none.
void notice_lines_left_out(std::uint64_t lines, std::string_view where);

// "Columns N–M of {where} have no header cell and are listed as '', '_2'"
// (columns counted from 1 at the time column, from `first` on, one a name);
// nothing without names.
void notice_unheaded(std::uint64_t first, const std::vector<std::string>& names, std::string_view where);

}  // namespace morvit::rd

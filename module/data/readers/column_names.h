#pragma once
// The columns of a table (delimited text, a worksheet) as its header names
// them: the first column is time, each other one variable named by its header
// text, a repeated name numbered as unique_name does ('' then '_2', …). A
// column without a header cell is named as an empty header cell is.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvit::rd {

class Reader;

struct column_names_t {
  // A variable whose header text repeats an earlier name.
  struct repeat_t {
    std::uint64_t column = 0;
    std::string text;
    std::string name;
  };

  std::string time_name;                                  // header text of the time column
  std::vector<std::string> names;                         // the variables, in column order
  std::unordered_map<std::string, std::uint64_t> column;  // name -> column (0 = time)
  std::vector<repeat_t> repeats;
  // Lines above the header line that are not read (a preamble).
  std::uint64_t lines_left_out = 0;
  // Columns past the header's cells, from `unheaded_from` on, by the names they got.
  std::uint64_t unheaded_from = 0;
  std::vector<std::string> unheaded;

  // Names the variable of `column` (after those added before it) by its header text.
  void add(std::uint64_t column, const std::string& text);
  // Names the variable of `column`, past the header's cells, as an empty
  // header cell; columns are added in order.
  void add_unheaded(std::uint64_t column);
  // Lists the variables, and their repeats, in column order.
  void order_by_column();
};

// Lists the variables as the reader's entries and name-to-index map (the
// index is the column), and says once of each repeated name how it is
// listed, and of the lines left out and the columns without a header cell.
// `where` names the source in the notices ("file '…'").
void list_columns(Reader& reader, const column_names_t& columns, const std::string& where);
// The same for a file, named by the reader's path.
void list_columns(Reader& reader, const column_names_t& columns);

}  // namespace morvit::rd

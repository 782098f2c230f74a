/*
 * Turns header cells into the unique variable names a table reader lists. add and add_unheaded
 * check each name with unique_name against the names taken so far and record its table column in
 * `column`. order_by_column then sorts names and repeats by that column, and list_columns makes
 * them the reader's entries and index and states the notices.
 */
#include "module/data/readers/column_names.h"

#include <algorithm>

#include "base/services/format.h"
#include "module/data/readers/column_notices.h"
#include "module/data/readers/reader.h"
#include "module/data/readers/unique_names.h"
#include "module/data/report.h"

namespace morvit::rd {

void column_names_t::add(std::uint64_t at, const std::string& text) {
  // A second header "T" gets a new name from unique_name and is kept in repeats with its column
  // and its text.
  std::string name = unique_name(text, [&](const std::string& n) { return column.count(n) > 0; });
  if (name != text) repeats.push_back(repeat_t{at, text, name});
  column.emplace(name, at);
  names.push_back(std::move(name));
}

void column_names_t::add_unheaded(std::uint64_t at) {
  // Named from an empty text, as an empty header cell is; unheaded_from keeps the first such
  // column.
  std::string name = unique_name(std::string(), [&](const std::string& n) { return column.count(n) > 0; });
  if (unheaded.empty()) unheaded_from = at;
  unheaded.push_back(name);
  column.emplace(name, at);
  names.push_back(std::move(name));
}

void column_names_t::order_by_column() {
  // column.at cannot throw here, since each name was added to the map together with its column.
  std::sort(names.begin(), names.end(),
            [&](const std::string& a, const std::string& b) { return column.at(a) < column.at(b); });
  std::sort(repeats.begin(), repeats.end(), [](const repeat_t& a, const repeat_t& b) { return a.column < b.column; });
}

void list_columns(Reader& reader, const column_names_t& columns, const std::string& where) {
  for (const std::string& name : columns.names) {
    reader.root.children.push_back(entry_t{name, name, {}});
    // The index gets the table column of each name, the same value column_names_t holds.
    reader.index[name] = columns.column.at(name);
  }
  notice_lines_left_out(columns.lines_left_out, where);
  notice_unheaded(columns.unheaded_from, columns.unheaded, where);
  // Columns counted from 1 at the time column, as a spreadsheet shows them.
  for (const column_names_t::repeat_t& r : columns.repeats) {
    notice("{:s}", trenka::format("Column {:d} of {:s} repeats the name '{:s}' and is listed as '{:s}'", r.column + 1,
                                  where, r.text, r.name));
  }
}

void list_columns(Reader& reader, const column_names_t& columns) {
  list_columns(reader, columns, file_named(reader.path));
}

}  // namespace morvit::rd

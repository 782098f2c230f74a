/*
 * Builds the text of a table reader's notices: odd cells per column, header lines left out, and
 * columns without a header cell. Per-chunk tallies of odd cells are merged into file-wide ones by
 * add_odd_cells before notice_odd_cells reports them. Each notice function hands one formatted
 * text to notice, or says nothing on zero or empty input.
 */
#include "module/data/readers/column_notices.h"

#include "base/services/format.h"
#include "module/data/report.h"

namespace morvit::rd {

void add_odd_cells(odd_cells_t& all, const odd_cells_t& part, std::uint64_t part_line) {
  if (part.count > 0 && all.count == 0) {
    all = part;
    all.first_line = part_line + part.first_line;
  } else {
    all.count += part.count;
  }
}

std::string column_named(std::string_view name) { return trenka::format("Column '{:s}'", name); }

std::string time_column_named(std::string_view header) {
  return header.empty() ? std::string("The time column") : column_named(header);
}

void notice_odd_cells(const odd_cells_t& cells, std::string_view who, const std::filesystem::path& path,
                      std::string_view what) {
  if (cells.count == 0) return;
  notice("{:s}", trenka::format("{:s} of file '{:s}': {:d} cells {:s} (the first, line {:d}: '{:s}')", who,
                                path.string(), cells.count, what, cells.first_line, cells.first));
}

std::string file_named(const std::filesystem::path& path) { return trenka::format("file '{:s}'", path.string()); }

void notice_lines_left_out(std::uint64_t lines, std::string_view where) {
  if (lines == 0) return;
  if (lines == 1) {
    notice("{:s}", trenka::format("Line 1 of {:s} holds fewer cells than its data and is not read", where));
    return;
  }
  notice("{:s}", trenka::format("Lines 1–{:d} of {:s} hold fewer cells than its data and are not read", lines, where));
}

void notice_unheaded(std::uint64_t first, const std::vector<std::string>& names, std::string_view where) {
  if (names.empty()) return;
  // A long run is named by its first two names and its last.
  constexpr std::size_t kNamedInFull = 3;
  const auto quoted = [](const std::string& name) { return trenka::format("'{:s}'", name); };
  std::string listed;
  if (names.size() <= kNamedInFull) {
    for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + quoted(name);
  } else {
    listed = quoted(names[0]) + ", " + quoted(names[1]) + ", …, " + quoted(names.back());
  }
  const std::uint64_t column = first + 1;  // counted from 1 at the time column
  if (names.size() == 1) {
    notice("{:s}", trenka::format("Column {:d} of {:s} has no header cell and is listed as {:s}", column, where, listed));
    return;
  }
  // The range ends at the last name's column: with first 2 and four names it spans columns 3–6.
  notice("{:s}", trenka::format("Columns {:d}–{:d} of {:s} have no header cell and are listed as {:s}", column,
                                column + names.size() - 1, where, listed));
}

}  // namespace morvit::rd

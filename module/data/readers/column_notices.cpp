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

}  // namespace morvit::rd

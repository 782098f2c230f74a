#pragma once
// Delimited text files: the first column is time, every other column one
// variable named by its header cell. The reader keeps only the layout and reads
// the file again at every load.
//
//   probe (same delimiter count on the first three lines)
//   scan  -> count_header_lines -> header cells -> time kind of the first data cell
//   load  -> column_kind -> one pass: time and cell of every data line -> time check
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/services/utc.h"
#include "module/data/reader.h"
#include "module/data/table_cells.h"

namespace morvit::rd {

class ReaderDelimited : public Reader {
 public:
  // The delimiters the choice tries, in order.
  static constexpr char delimiters[] = {'\t', ',', ';', '|'};

  ReaderDelimited(std::filesystem::path path, char delimiter);
  ~ReaderDelimited() override;

  // True when the first three lines hold the delimiter equally often, at least once.
  static bool probe(const std::filesystem::path& path, char delimiter);

  void scan() override;
  void load(rto_t& request) override;

  // Lines before the first data line.
  std::uint64_t count_header_lines() const;
  // The kind of a column, from its first cell that is neither empty nor nan.
  cell_kind_t column_kind(std::uint64_t column) const;

  char delimiter;
  trenka::utc::type_t time_type = trenka::utc::unknown;
  std::uint64_t header_lines = 1;
  std::uint64_t reserve_size = 0;
};

}  // namespace morvit::rd

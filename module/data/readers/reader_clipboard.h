#pragma once
// Delimited text taken from the clipboard: parsed whole in `scan` into one
// record per variable; loads hand out shared copies of the records' vectors.
// The first column is time; only lines ended by a line feed are read.
#include <cstdint>
#include <string_view>
#include <vector>

#include "module/data/readers/reader.h"
#include "module/data/readers/table_cells.h"

namespace morvit::rd {

class ReaderClipboard : public Reader {
 public:
  // The text must outlive scan; it is not used afterwards.
  ReaderClipboard(std::string_view text, char delimiter);
  ~ReaderClipboard() override;

  // True when the text holds at least three line feeds and the three lines
  // ending at them hold the delimiter equally often, at least once.
  static bool probe(std::string_view text, char delimiter);

  void scan() override;
  void load(rto_t& request) override;

  // Converts a cell by the column's kind and appends it to the record's y.
  static void push_cell(rto_t& record, cell_kind_t kind, std::string_view cell);

  std::vector<rto_t> records;
  std::string_view text;
  char delimiter;
};

}  // namespace morvit::rd

#pragma once
// Excel workbooks (.xlsx): the first worksheet as a table whose first column is
// time and whose other columns are variables named by the first row. The
// shared strings are read once by scan; every load reads the worksheet again.
//
//   scan -> sharedStrings -> first sheet (workbook.xml and its relations) -> header row
//   load -> first sheet -> rows 2 .. last row of the dimension -> time check
//   A workbook saved again since scan is listed again (shared strings and
//   header, by scan itself) and the column found by its name (file_watch.h).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "module/data/readers/file_watch.h"
#include "module/data/readers/reader.h"

namespace morvit::rd {

class ReaderXLSX : public Reader {
 public:
  explicit ReaderXLSX(std::filesystem::path path);
  ~ReaderXLSX() override;

  void scan() override;
  void load(rto_t& request) override;

  // `archive` is an open minizip handle.
  void read_shared_strings(void* archive);
  // Lists the header (request.full_name empty) or loads one column.
  void read_sheet(void* archive, rto_t& request);
  // The current entry whole; throws "Error processing xlsx internal file".
  std::string read_entry(void* archive);
  // Decimal digits read as a number, each character adding its digit value.
  static std::uint64_t parse_row_number(std::string_view text);

  std::vector<std::string> shared_strings;

 private:
  // Makes the first worksheet the current entry of the archive.
  void go_to_first_sheet(void* archive);

  file_watch_t watch_;
};

}  // namespace morvit::rd

#pragma once
// Excel workbooks (.xlsx): the first worksheet as a table whose first column is
// time and whose other columns are variables named by the first row. Scan reads
// the layout (shared strings and columns); every load reads the worksheet again.
//
//   scan -> read_layout: sharedStrings -> first sheet (workbook.xml and its
//           relations) -> header rows, found by their first cell as a
//           delimited file's header lines are (header_rows.h) -> header cells
//           by reference, and the columns that hold values below the header
//           rows without a header cell of theirs -> listed; header rows that
//           hold numbers named in one notice
//   load -> first sheet -> every row element under the header rows: time
//           cell (texts as in a delimited file's first column) and the
//           column's cell -> time check
//   A sheet or shared strings that cannot be parsed fail the scan and the load.
//   A workbook saved again since scan is listed again (by scan itself) and the
//   column found by its name (file_watch.h).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "module/data/readers/column_names.h"
#include "module/data/readers/file_watch.h"
#include "module/data/readers/reader.h"

namespace morvit::rd {

class ReaderXLSX : public Reader {
 public:
  // What scan lists of the workbook, and the strings its cells name.
  struct layout_t : column_names_t {
    std::vector<std::string> shared_strings;  // the shared string table in document order
    // The rows read as header rows under the first, by number, when one of
    // them holds a number after its first cell; 0 otherwise.
    std::uint64_t header_rows_from = 0;
    std::uint64_t header_rows_to = 0;
  };

  explicit ReaderXLSX(std::filesystem::path path);
  ~ReaderXLSX() override;

  void scan() override;
  void load(rto_t& request) override;

  // `archive` is an open minizip handle.
  // The workbook's layout, read whole: never kept here, so a load may read it again.
  layout_t read_layout(void* archive) const;
  std::vector<std::string> read_shared_strings(void* archive) const;
  // Appends the samples of one column of the first sheet (1 = B) to the
  // request, read with the layout's strings, and runs the time check.
  void read_sheet(void* archive, const layout_t& layout, std::uint64_t column, rto_t& request);
  // The current entry whole, its size and CRC checked; throws "Error
  // processing xlsx internal file '<part>' of file '<path>': <reason>".
  std::string read_entry(void* archive) const;
  // Decimal digits read as a number, each character adding its digit value.
  static std::uint64_t parse_row_number(std::string_view text);

 private:
  // Makes the first worksheet the current entry of the archive.
  void go_to_first_sheet(void* archive) const;
  // "Error processing xlsx internal file '<current entry>' of file '<path>'".
  std::string part_failure(void* archive) const;
  void notice_header_rows(const layout_t& layout) const;

  file_watch_t watch_;
  std::shared_ptr<const layout_t> layout_;
  // The time column's cells with text after their number are named once.
  std::atomic<bool> time_text_noticed_{false};
};

}  // namespace morvit::rd

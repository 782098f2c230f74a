#include "module/data/readers/reader_xlsx.h"

#include <unzip.h>

#include <pugixml.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/tag.h"
#include "base/services/zip_entry.h"
#include "module/data/readers/column_notices.h"
#include "module/data/readers/header_rows.h"
#include "module/data/readers/table_cells.h"
#include "module/data/readers/text_tags.h"
#include "module/data/report.h"

namespace morvit::rd {

namespace {

constexpr std::uint64_t kEntryBuffer = 0x200000;
constexpr const char* kWorkbook = "xl/workbook.xml";
constexpr const char* kWorkbookRels = "xl/_rels/workbook.xml.rels";
constexpr const char* kFormulaX = "Formulas are not supported.\nThere must be only numbers for .xlsx files.\nCheck column A";
constexpr const char* kFormulaY = "Formulas are not supported.\nThere must be only numbers for .xlsx files.\nCheck column {}";

struct archive_closer {
  void operator()(void* a) const { unzClose(static_cast<unzFile>(a)); }
};
using archive_ptr = std::unique_ptr<void, archive_closer>;

archive_ptr open_workbook(const std::filesystem::path& path) {
  unzFile a = unzOpen64(path.string().c_str());
  if (a == nullptr) {
    throw trenka::exc::error_t(trenka::format("File '{:s}' is not a readable .xlsx workbook", path.string()));
  }
  return archive_ptr(a);
}

// The current entry's name, its length asked first.
std::string entry_name(unzFile a) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(a, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return {};
  std::string name(std::min<std::uint64_t>(info.size_filename, kEntryBuffer), '\0');
  if (unzGetCurrentFileInfo64(a, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) return {};
  return name;
}

// Column of a cell reference ("C12" -> 2); npos without letters.
std::uint64_t column_of(std::string_view ref) {
  std::uint64_t column = 0;
  std::size_t i = 0;
  for (; i < ref.size(); ++i) {
    const char c = ref[i];
    if (c >= 'A' && c <= 'Z') {
      column = column * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    } else if (c >= 'a' && c <= 'z') {
      column = column * 26 + static_cast<std::uint64_t>(c - 'a' + 1);
    } else {
      break;
    }
    if (column > std::numeric_limits<std::uint32_t>::max()) return std::string_view::npos;
  }
  return i == 0 ? std::string_view::npos : column - 1;
}

// The cells of a row by column: their reference when they carry one, else
// their place after the previous cell (rows omit empty cells).
template <typename Visit>
void for_each_cell(const pugi::xml_node& row, Visit&& visit) {
  std::uint64_t next = 0;
  for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
    std::uint64_t column = column_of(c.attribute("r").value());
    if (column == std::string_view::npos) column = next;
    if (!visit(column, c)) return;
    next = column + 1;
  }
}

pugi::xml_node cell_in(const pugi::xml_node& row, std::uint64_t wanted) {
  pugi::xml_node found;
  for_each_cell(row, [&](std::uint64_t column, const pugi::xml_node& c) {
    if (column == wanted) found = c;
    return column < wanted;
  });
  return found;
}

// The text of a shared or inline string item: its <t>, or the <t> of each of
// its runs in order (phonetic hints are left out).
void collect_text(const pugi::xml_node& item, std::string& text) {
  for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
    const std::string_view name = c.name();
    if (name == "t") {
      text += c.child_value();
    } else if (name == "r") {
      collect_text(c, text);
    }
  }
}

std::string item_text(const pugi::xml_node& item) {
  std::string text;
  collect_text(item, text);
  return text;
}

bool parse(pugi::xml_document& doc, const std::string& text) {
  return static_cast<bool>(doc.load_buffer(text.data(), text.size()));
}

// Parses a part the workbook cannot be read without; throws, after `failure`,
// the parser's description and offset when that fails (out of memory too).
void parse_part(pugi::xml_document& doc, const std::string& text, std::string_view failure) {
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (parsed) return;
  throw trenka::exc::error_t(
      trenka::format("{:s}: {:s} at offset {:d}", failure, parsed.description(), parsed.offset));
}

bool starts_like_number(std::string_view v) { return !v.empty() && ((v[0] >= '0' && v[0] <= '9') || v[0] == '-'); }

// What a data cell holds.
enum class cell_read_t : std::uint8_t { value, empty, refused };

// The value of a data cell as a delimited file would hold it: the text of a
// string (shared or inline; *string set), else the cell's value text (numbers,
// booleans as 0 and 1, dates as serial numbers). Empty when the element holds
// no value text (no <v> or <is>, an empty one, or an empty string), as writers
// leave missing values and blank cells that carry formatting. Refused for what
// is no value: a formula, an error value, a string index outside the table.
cell_read_t cell_value(const pugi::xml_node& c, const std::vector<std::string>& shared_strings, std::string& text,
                       bool* string = nullptr) {
  const std::string_view type = c.attribute("t").value();
  const pugi::xml_node first = c.first_child();
  const std::string_view held = first.name();
  if (string != nullptr) *string = false;
  if (held == "f") return cell_read_t::refused;
  if (type == "inlineStr" && held == "is") {
    text = item_text(first);
    if (string != nullptr) *string = true;
    return text.empty() ? cell_read_t::empty : cell_read_t::value;
  }
  const std::string_view v = first.child_value();
  if (v.empty()) return cell_read_t::empty;
  if (!starts_like_number(v)) return cell_read_t::refused;
  if (type == "s") {
    // The index names the text; it is never a value itself.
    const std::uint64_t i = ReaderXLSX::parse_row_number(v);
    if (i >= shared_strings.size()) return cell_read_t::refused;
    text = shared_strings[i];
    if (string != nullptr) *string = true;
    return text.empty() ? cell_read_t::empty : cell_read_t::value;
  }
  text = v;
  return cell_read_t::value;
}

// Whether every cell of a row passes test(read, text).
template <typename Test>
bool every_cell(const pugi::xml_node& row, const std::vector<std::string>& shared_strings, Test&& test) {
  bool all = true;
  for_each_cell(row, [&](std::uint64_t, const pugi::xml_node& c) {
    std::string text;
    const cell_read_t read = cell_value(c, shared_strings, text);
    all = test(read, text);
    return all;
  });
  return all;
}

// A row without a cell that holds a value: no cell, or blank cells that carry
// formatting only.
bool holds_no_value(const pugi::xml_node& row, const std::vector<std::string>& shared_strings) {
  return every_cell(row, shared_strings,
                    [](cell_read_t read, const std::string&) { return read == cell_read_t::empty; });
}

// The number of the row after one numbered `previous`: its r, or the next.
std::uint64_t row_number_of(const pugi::xml_node& row, std::uint64_t previous) {
  const std::string_view r = row.attribute("r").value();
  return r.empty() ? previous + 1 : ReaderXLSX::parse_row_number(r);
}

// Where the data start under the header row.
struct data_start_t {
  pugi::xml_node first;            // the first data row; none without one
  std::uint64_t before_first = 0;  // the number of the row before it
  // The header rows under the first, by number, when one of them holds a
  // number after its first cell; 0 otherwise.
  std::uint64_t header_from = 0;
  std::uint64_t header_to = 0;
};

// Header rows are found by their first cell, as a delimited file's header
// lines are, however short the sheet. A number cell (a boolean, a date) looks
// like data, a string by its text; a formula or an error value too, so it is
// refused where it stands.
data_start_t find_data_start(const pugi::xml_node& header, const std::vector<std::string>& shared_strings) {
  header_rule_t rule;
  struct looked_t {
    pugi::xml_node row;
    std::uint64_t number = 0;
    bool numbers = false;
  };
  std::vector<looked_t> rows;
  std::uint64_t number = row_number_of(header, 0);
  for (pugi::xml_node row = header.next_sibling(); row && rule.wants_more(); row = row.next_sibling()) {
    bool data = false;
    head_cells_t cells;
    for_each_cell(row, [&](std::uint64_t column, const pugi::xml_node& c) {
      std::string text;
      bool string = false;
      const cell_read_t read = cell_value(c, shared_strings, text, &string);
      if (column == 0) {
        data = read == cell_read_t::refused ||
               (read == cell_read_t::value && (!string || looks_like_data(without_blanks(text))));
      } else if (read == cell_read_t::value) {
        cells.add(column, text);
      }
      return true;
    });
    number = row_number_of(row, number);
    rows.push_back(looked_t{row, number, cells.numbers});
    rule.add(data, std::move(cells));
  }
  data_start_t start;
  // Rows under the header that are header rows too.
  const std::uint64_t under = rule.header_rows() - 1;
  start.first = under < rows.size() ? rows[under].row : pugi::xml_node();
  start.before_first = under > 0 ? rows[under - 1].number : row_number_of(header, 0);
  if (std::any_of(rows.begin(), rows.begin() + under, [](const looked_t& r) { return r.numbers; })) {
    start.header_from = rows.front().number;
    start.header_to = rows[under - 1].number;
  }
  return start;
}

// The text of a header cell: its string (shared or inline), else its value
// text; empty without one.
std::string header_text(const pugi::xml_node& c, const std::vector<std::string>& shared_strings,
                        const std::filesystem::path& path) {
  const std::string_view type = c.attribute("t").value();
  if (type == "inlineStr") return item_text(c.child("is"));
  const std::string_view v = c.first_child().child_value();
  if (type != "s" || v.empty()) return std::string(v);
  const std::uint64_t i = ReaderXLSX::parse_row_number(v);
  if (i >= shared_strings.size()) {
    throw trenka::exc::error_t(
        trenka::format("Header cell {:s} of file '{:s}' names shared string {:d}, but the workbook has {:d}",
                       c.attribute("r").value(), path.string(), i, shared_strings.size()));
  }
  return shared_strings[i];
}

}  // namespace

ReaderXLSX::ReaderXLSX(std::filesystem::path p) : Reader(std::move(p)) {}

ReaderXLSX::~ReaderXLSX() = default;

std::uint64_t ReaderXLSX::parse_row_number(std::string_view text) {
  std::uint64_t n = 0;
  for (char c : text) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

std::string ReaderXLSX::part_failure(void* archive) const {
  return trenka::format("Error processing xlsx internal file '{:s}' of file '{:s}'",
                        entry_name(static_cast<unzFile>(archive)), path.string());
}

std::string ReaderXLSX::read_entry(void* archive) const {
  unzFile a = static_cast<unzFile>(archive);
  const std::string failure = part_failure(a);
  const int opened = unzOpenCurrentFile(a);
  if (opened != UNZ_OK) {
    throw trenka::exc::error_t(trenka::format("{:s}: {:s}", failure, trenka::zip::reason(opened)), opened);
  }
  std::string text;
  std::vector<char> buffer(kEntryBuffer);
  trenka::zip::read_current(
      a, buffer, [&](const char* data, std::size_t size) { text.append(data, size); }, failure);
  return text;
}

std::vector<std::string> ReaderXLSX::read_shared_strings(void* archive) const {
  std::vector<std::string> strings;
  const std::string failure = part_failure(archive);
  pugi::xml_document doc;
  parse_part(doc, read_entry(archive), failure);
  for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling()) {
    strings.push_back(item_text(si));
  }
  return strings;
}

// The first sheet of the workbook's sheet list, through the workbook's
// relations; the directory order of the archive says nothing about it.
void ReaderXLSX::go_to_first_sheet(void* archive) const {
  unzFile a = static_cast<unzFile>(archive);
  std::string target;
  if (unzLocateFile(a, kWorkbook, 1) == UNZ_OK) {
    pugi::xml_document workbook;
    if (parse(workbook, read_entry(a))) {
      const pugi::xml_node sheet = workbook.document_element().child("sheets").child("sheet");
      std::string rel;
      for (pugi::xml_attribute at = sheet.first_attribute(); at; at = at.next_attribute()) {
        const std::string_view name = at.name();
        if (name.size() > 3 && name.substr(name.size() - 3) == ":id") rel = at.value();
      }
      if (!rel.empty() && unzLocateFile(a, kWorkbookRels, 1) == UNZ_OK) {
        pugi::xml_document rels;
        if (parse(rels, read_entry(a))) {
          for (pugi::xml_node r = rels.document_element().first_child(); r; r = r.next_sibling()) {
            if (rel == r.attribute("Id").value()) {
              const std::string_view t = r.attribute("Target").value();
              target = t.empty() ? std::string() : t[0] == '/' ? std::string(t.substr(1)) : "xl/" + std::string(t);
              break;
            }
          }
        }
      }
    }
  }
  if (!target.empty() && unzLocateFile(a, target.c_str(), 1) == UNZ_OK) return;

  // No usable sheet list: the worksheet part with the lowest number.
  std::string best;
  std::uint64_t best_number = std::numeric_limits<std::uint64_t>::max();
  for (int r = unzGoToFirstFile(a); r == UNZ_OK; r = unzGoToNextFile(a)) {
    const std::string name = entry_name(a);
    constexpr std::string_view kPrefix = "xl/worksheets/sheet";
    constexpr std::string_view kSuffix = ".xml";
    if (name.size() <= kPrefix.size() + kSuffix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
      continue;
    }
    const std::string_view digits =
        std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const std::uint64_t number = parse_row_number(digits);
    if (number < best_number) {
      best_number = number;
      best = name;
    }
  }
  if (best.empty() || unzLocateFile(a, best.c_str(), 1) != UNZ_OK) {
    throw trenka::exc::error_t(trenka::format("File '{:s}' holds no worksheet", path.string()));
  }
}

ReaderXLSX::layout_t ReaderXLSX::read_layout(void* archive) const {
  unzFile a = static_cast<unzFile>(archive);
  layout_t layout;
  for (int r = unzGoToFirstFile(a); r == UNZ_OK; r = unzGoToNextFile(a)) {
    if (entry_name(a).find("sharedStrings") != std::string::npos) {
      layout.shared_strings = read_shared_strings(a);
      break;
    }
  }
  go_to_first_sheet(a);
  pugi::xml_document doc;
  parse_part(doc, read_entry(a), part_failure(a));
  const pugi::xml_node header = doc.document_element().child("sheetData").first_child();
  if (!header) return layout;
  const std::vector<std::string>& strings = layout.shared_strings;
  const data_start_t start = find_data_start(header, strings);
  layout.header_rows_from = start.header_from;
  layout.header_rows_to = start.header_to;

  // Header cells by their reference. A column that holds values without a
  // header cell (under a merged group header, or a stray value) is named as an
  // empty header cell, after the columns that have one: their names stay.
  std::map<std::uint64_t, std::string> headed;
  for_each_cell(header, [&](std::uint64_t column, const pugi::xml_node& c) {
    if (column == 0) {
      layout.time_name = header_text(c, strings, path);
    } else {
      headed.emplace(column, header_text(c, strings, path));
    }
    return true;
  });
  std::set<std::uint64_t> unheaded;
  // Header rows name no column: one that holds values only there is not listed.
  for (pugi::xml_node row = start.first; row; row = row.next_sibling()) {
    for_each_cell(row, [&](std::uint64_t column, const pugi::xml_node& c) {
      std::string text;
      if (column > 0 && !headed.contains(column) && !unheaded.contains(column) &&
          cell_value(c, strings, text) != cell_read_t::empty) {
        unheaded.insert(column);
      }
      return true;
    });
  }
  for (const auto& [column, text] : headed) layout.add(column, text);
  for (const std::uint64_t column : unheaded) layout.add(column, std::string());
  layout.order_by_column();
  return layout;
}

void ReaderXLSX::read_sheet(void* archive, const layout_t& layout, std::uint64_t column, rto_t& request) {
  pugi::xml_document doc;
  parse_part(doc, read_entry(archive), part_failure(archive));
  const pugi::xml_node header = doc.document_element().child("sheetData").first_child();
  if (!header) return;
  const std::vector<std::string>& strings = layout.shared_strings;
  const data_start_t start = find_data_start(header, strings);
  const pugi::xml_node first_data = start.first;
  std::uint64_t row_number = start.before_first;
  // The sheet's rows decide how many samples there are: its size element may
  // be missing or smaller than they are.
  std::uint64_t rows = 0;
  for (pugi::xml_node row = first_data; row; row = row.next_sibling()) ++rows;

  // The column's kind, as a delimited column's: from its first cell that says
  // something about it. Cells that fail the checks below say nothing here.
  cell_kind_t kind = cell_number;
  for (pugi::xml_node row = first_data; row; row = row.next_sibling()) {
    const pugi::xml_node yc = cell_in(row, column);
    std::string text;
    if (!yc || cell_value(yc, strings, text) != cell_read_t::value || says_nothing(text)) continue;
    kind = kind_of(text);
    break;
  }
  const trenka::tag::column_t numbering(kind == cell_text);
  request.x.reserve(rows);
  request.y.reserve(rows);
  odd_cells_t unread;
  odd_cells_t trailing;
  odd_cells_t time_trailing;
  // Time texts read as in a delimited file's first column, their kind guessed
  // from the first of them.
  trenka::utc::type_t time_type = trenka::utc::unknown;
  bool time_text_met = false;
  for (pugi::xml_node row = first_data; row; row = row.next_sibling()) {
    row_number = row_number_of(row, row_number);
    const pugi::xml_node xc = cell_in(row, 0);
    std::string xt;
    bool text_time = false;
    const cell_read_t x_read = xc ? cell_value(xc, strings, xt, &text_time) : cell_read_t::empty;
    if (x_read != cell_read_t::value) {
      // A blank row that carries formatting (a height, a fill) holds no value.
      if (x_read == cell_read_t::empty && holds_no_value(row, strings)) continue;
      throw trenka::exc::error_t(kFormulaX);
    }
    if (text_time && !time_text_met) {
      time_text_met = true;
      time_type = time_kind(without_blanks(xt));
    }
    // The time cell is read on every row, as on every line of a delimited file.
    const double x = text_time ? time_of(xt, time_type, row_number, time_trailing) : to_number(xt);
    const pugi::xml_node yc = cell_in(row, column);
    // Empty cells, left out of the row or holding no value, give no sample, as
    // in delimited files.
    std::string text;
    const cell_read_t read = yc ? cell_value(yc, strings, text) : cell_read_t::empty;
    if (read == cell_read_t::empty) continue;
    request.x.push_back(x);
    // Formulas, error values and string indexes out of the table are refused.
    if (read == cell_read_t::refused) throw trenka::exc::error_t(trenka::format(kFormulaY, column));
    // Every cell converts as the same cell of a delimited column of this kind.
    switch (kind) {
      case cell_text:
        request.y.push_back(tag_number(request.main_name, text));
        break;
      case cell_hexadecimal:
        request.y.push_back(to_hexadecimal(text));
        break;
      default: {
        bool ok = true;
        bool whole = true;
        request.y.push_back(to_number(text, &ok, &whole));
        if (!ok) {
          unread.add(text, row_number);
        } else if (!whole) {
          trailing.add(text, row_number);
        }
      }
    }
  }
  const std::string name = column_named(request.full_name);
  notice_odd_cells(unread, name, path, cells_unread);
  notice_odd_cells(trailing, name, path, cells_trailing);
  if (time_trailing.count > 0 && !time_text_noticed_.exchange(true)) {
    notice_odd_cells(time_trailing, time_column_named(layout.time_name), path, cells_trailing);
  }
  check_time(request.x);
  if (kind == cell_text) trenka::tag::save();
}

// Header rows that hold numbers may be data whose time cell is empty: they
// are named once, when the file is opened.
void ReaderXLSX::notice_header_rows(const layout_t& layout) const {
  if (layout.header_rows_from == 0) return;
  if (layout.header_rows_from == layout.header_rows_to) {
    notice("Row {:d} of file '{:s}' is read as a header row: its first cell is not a number or a time",
           layout.header_rows_from, path.string());
    return;
  }
  notice("Rows {:d}–{:d} of file '{:s}' are read as header rows: their first cell is not a number or a time",
         layout.header_rows_from, layout.header_rows_to, path.string());
}

void ReaderXLSX::scan() {
  watch_.scanned(path);
  archive_ptr a = open_workbook(path);
  auto layout = std::make_shared<const layout_t>(read_layout(a.get()));
  list_columns(*this, *layout);
  notice_header_rows(*layout);
  layout_ = std::move(layout);
}

void ReaderXLSX::load(rto_t& request) {
  if (const auto again = watch_.reader_for(request, path, same_reader(&ReaderXLSX::watch_, path))) {
    return again->load(request);
  }
  const std::shared_ptr<const layout_t> layout = layout_;
  const std::string name(request.full_name);
  if (!layout || !layout->column.contains(name)) {
    if (request.quiet) return;
    throw trenka::exc::error_t(trenka::format("Variable '{:s}' not found in file '{:s}'", name, path.string()));
  }
  archive_ptr a = open_workbook(path);
  go_to_first_sheet(a.get());
  read_sheet(a.get(), *layout, layout->column.at(name), request);
}

}  // namespace morvit::rd

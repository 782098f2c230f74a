#include "module/data/readers/reader_clipboard.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/tag.h"
#include "base/services/utc.h"
#include "module/data/buffers/source_buffers.h"
#include "module/data/readers/column_names.h"
#include "module/data/readers/header_rows.h"
#include "module/data/readers/text_tags.h"

namespace morvit::rd {

namespace {

constexpr std::uint64_t kProbeLines = 3;
constexpr std::uint64_t kReserveSlack = 10;
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// Cuts a line into cells; the line ends at a CR as well (CRLF text).
class Cells {
 public:
  Cells(std::string_view line, char delimiter) : rest_(line), delimiter_(delimiter) {
    if (!rest_.empty() && rest_.back() == '\r') rest_.remove_suffix(1);
  }
  // The next cell; false when the line has no more.
  bool next(std::string_view& cell) {
    if (done_) return false;
    const std::size_t at = rest_.find(delimiter_);
    if (at == std::string_view::npos) {
      cell = rest_;
      done_ = true;
    } else {
      cell = rest_.substr(0, at);
      rest_.remove_prefix(at + 1);
    }
    return true;
  }

 private:
  std::string_view rest_;
  char delimiter_;
  bool done_ = false;
};

// Cells up to the last one that holds more than blanks, cut as the data are
// (no quotes).
std::uint64_t filled_width(std::string_view line, char delimiter) {
  Cells cells(line, delimiter);
  std::string_view cell;
  std::uint64_t count = 0;
  std::uint64_t filled = 0;
  while (cells.next(cell)) {
    ++count;
    if (!without_blanks(cell).empty()) filled = count;
  }
  return filled;
}

// The cells after the first of a line under line 0, as the header rule reads them.
head_cells_t head_cells(std::string_view line, char delimiter) {
  Cells cells(line, delimiter);
  std::string_view cell;
  cells.next(cell);
  head_cells_t h;
  for (std::uint64_t column = 1; cells.next(cell); ++column) h.add(column, cell);
  return h;
}

// A cell's value in a column of the kind.
double value_of(cell_kind_t kind, std::string_view cell) {
  switch (kind) {
    case cell_hexadecimal:
      return to_hexadecimal(cell);
    case cell_text:
      return tag_number("", cell);
    default:
      return to_number(cell);
  }
}

}  // namespace

ReaderClipboard::ReaderClipboard(std::string_view t, char d) : Reader(std::filesystem::path()), text(t), delimiter(d) {}

ReaderClipboard::~ReaderClipboard() {
  for (const auto& record : records) {
    drop_reader_hold(record.x);
    drop_reader_hold(record.y);
  }
  records.clear();
}

bool ReaderClipboard::probe(std::string_view text, char delimiter) {
  std::uint64_t counts[kProbeLines] = {};
  std::size_t start = 0;
  for (std::uint64_t i = 0; i < kProbeLines; ++i) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(start, end - start);
    counts[i] = static_cast<std::uint64_t>(std::count(line.begin(), line.end(), delimiter));
    start = end + 1;
  }
  return counts[0] >= 1 && counts[0] == counts[1] && counts[1] == counts[2];
}

void ReaderClipboard::push_cell(rto_t& record, cell_kind_t kind, std::string_view cell) {
  record.y.push_back(value_of(kind, cell));
}

void ReaderClipboard::scan() {
  const std::uint64_t feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  trenka::shared_vector<double> time;
  time.reserve(feeds + kReserveSlack);

  // The head of the table, found among the lines ended by a line feed as in
  // a delimited file: lines above the header are left out, unit rows under
  // it skipped.
  text_head_t head;
  std::vector<std::string_view> lines;
  std::size_t after_head = 0;
  while (head.wants_more()) {
    const std::size_t end = text.find('\n', after_head);
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(after_head, end - after_head);
    lines.push_back(line);
    after_head = end + 1;
    std::string_view first;
    Cells(line, delimiter).next(first);
    const bool data = looks_like_data(without_blanks(first));
    head.add(data, filled_width(line, delimiter),
             !data && head.wants_cells() ? head_cells(line, delimiter) : head_cells_t{});
  }
  if (lines.empty()) return;
  const table_start_t table = head.start();
  const bool data_seen = table.data < lines.size();
  const std::uint64_t data_cells = data_seen ? filled_width(lines[table.data], delimiter) : 0;
  column_names_t columns;
  columns.lines_left_out = table.header;
  {
    Cells header(lines[table.header], delimiter);
    std::string_view cell;
    header.next(cell);  // the time column's name is not used
    std::uint64_t column = 1;
    for (; header.next(cell); ++column) columns.add(column, std::string(cell));
    // The first data line's cells past the header's are variables too.
    for (; column < data_cells; ++column) columns.add_unheaded(column);
  }
  list_columns(*this, columns, "the clipboard data");
  // Record v holds column v + 1.
  const std::size_t variables = columns.names.size();
  // Texts take the numbers of the user's tag table as it stands now.
  const trenka::tag::column_t numbering;
  records.resize(variables);
  for (auto& record : records) record.y.reserve(feeds + kReserveSlack);
  // A column's kind is set by its first cell that says something about it;
  // cells before it read as numbers until then, and again by the kind once
  // it is known (a missing-value spelling in a text column is a text).
  std::vector<int> kinds(variables, -1);
  struct pending_t {
    std::size_t row;
    std::string_view cell;
  };
  std::vector<std::vector<pending_t>> pending(variables);
  trenka::utc::type_t time_type = trenka::utc::unknown;

  std::size_t start = data_seen ? static_cast<std::size_t>(lines[table.data].data() - text.data()) : after_head;
  bool first = true;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;  // an unterminated last line is not read
    Cells cells(text.substr(start, end - start), delimiter);
    start = end + 1;
    std::string_view cell;
    cells.next(cell);
    // Blanks around a time are no part of it, as around a value.
    cell = without_blanks(cell);
    if (first) {
      time_type = time_kind(cell);
      first = false;
    }
    const std::size_t row = time.size();
    time.push_back(trenka::utc::to_double(cell, time_type));
    for (std::size_t v = 0; v < variables; ++v) {
      // A row short of cells gives nan for the variables it lacks.
      if (!cells.next(cell)) {
        records[v].y.push_back(kMissing);
        continue;
      }
      if (kinds[v] < 0) {
        if (says_nothing(cell)) {
          if (!without_blanks(cell).empty()) pending[v].push_back(pending_t{row, cell});
          records[v].y.push_back(to_number(cell));
          continue;
        }
        kinds[v] = kind_of(cell);
        const auto kind = static_cast<cell_kind_t>(kinds[v]);
        for (const pending_t& p : pending[v]) records[v].y[p.row] = value_of(kind, p.cell);
        pending[v] = {};
      }
      push_cell(records[v], static_cast<cell_kind_t>(kinds[v]), cell);
    }
  }
  check_time(time);
  if (time.empty()) return;
  // Every record shares the one time vector; what the reader keeps for its
  // loads is never written by the series it hands it to.
  for (auto& record : records) {
    record.x = time;
    add_reader_hold(record.x);
    add_reader_hold(record.y);
  }
}

void ReaderClipboard::load(rto_t& request) {
  auto found = index.find(std::string(request.full_name));
  if (found == index.end() || found->second == 0 || found->second > records.size()) {
    if (request.quiet) return;
    throw trenka::exc::error_t(trenka::format("Variable '{:s}' not found in the clipboard data", request.full_name));
  }
  const rto_t& record = records[found->second - 1];
  request.x = record.x;
  request.y = record.y;
}

}  // namespace morvit::rd

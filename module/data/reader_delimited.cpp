#include "module/data/reader_delimited.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/tag.h"
#include "module/data/line_source.h"
#include "module/data/report.h"

namespace morvit::rd {

namespace {

constexpr std::uint64_t kProbeLines = 3;
constexpr std::uint64_t kHeaderScanLines = 20;
constexpr std::uint64_t kFewLines = 4;
constexpr std::uint64_t kReserveSlack = 100;
// A data line is at least this long; a shorter one ends the data.
constexpr std::size_t kShortestDataLine = 2;

// A first cell made only of these characters (and not empty) starts the data.
bool looks_like_data(std::string_view cell) {
  if (cell.empty()) return false;
  for (char c : cell) {
    const bool digit = c >= '0' && c <= '9';
    const bool space = c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
    if (!digit && !space && std::string_view("+,-.:EXex").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// The first cell and the cell at a column (> 0) of a line, found in one walk
// over the line; false when the line has no such cell.
bool time_and_cell(std::string_view line, char delimiter, std::uint64_t column, std::string_view& time,
                   std::string_view& cell) {
  const char* p = line.data();
  const char* end = p + line.size();
  const char* q = p;
  while (q < end && *q != delimiter) ++q;
  time = std::string_view(p, static_cast<std::size_t>(q - p));
  for (std::uint64_t k = 0; k < column; ++k) {
    if (q == end) return false;
    p = ++q;
    while (q < end && *q != delimiter) ++q;
  }
  cell = std::string_view(p, static_cast<std::size_t>(q - p));
  return true;
}

std::uint64_t count_of(std::string_view line, char delimiter) {
  return static_cast<std::uint64_t>(std::count(line.begin(), line.end(), delimiter));
}

}  // namespace

ReaderDelimited::ReaderDelimited(std::filesystem::path p, char d) : Reader(std::move(p)), delimiter(d) {}

ReaderDelimited::~ReaderDelimited() = default;

bool ReaderDelimited::probe(const std::filesystem::path& path, char delimiter) {
  LineSource source(path);
  std::uint64_t counts[kProbeLines] = {0, 0, 0};
  std::string_view line;
  for (std::uint64_t i = 0; i < kProbeLines; ++i) {
    if (!source.next(line)) break;
    counts[i] = count_of(line, delimiter);
  }
  return counts[0] >= 1 && counts[0] == counts[1] && counts[1] == counts[2];
}

std::uint64_t ReaderDelimited::count_header_lines() const {
  LineSource source(path);
  std::string_view line;
  bool data[kHeaderScanLines] = {};
  std::uint64_t read = 0;
  while (read < kHeaderScanLines && source.next(line)) {
    data[read] = looks_like_data(first_cell(line, delimiter));
    ++read;
  }
  if (read < kFewLines) return 1;
  for (std::uint64_t i = 1; i < read; ++i) {
    if (data[i]) return i;
  }
  return read;
}

cell_kind_t ReaderDelimited::column_kind(std::uint64_t column) const {
  LineSource source(path);
  if (!source.skip(header_lines)) return cell_number;
  std::string_view line;
  while (source.next(line) && line.size() >= kShortestDataLine) {
    std::string_view cell;
    if (!cell_at(line, delimiter, column, cell)) continue;
    if (!says_nothing(cell)) return kind_of(cell);
  }
  return cell_number;
}

void ReaderDelimited::scan() {
  trace_scope traced("ReaderDelimited::scan");
  header_lines = count_header_lines();
  reserve_size = count_lines(path) + kReserveSlack;

  LineSource source(path);
  std::string_view line;
  std::string header;
  if (source.next(line)) header.assign(line);
  source.skip(header_lines - 1);
  time_type = trenka::utc::unknown;
  if (source.next(line)) time_type = trenka::utc::guess_type(first_cell(line, delimiter));

  // Header texts are taken as they stand: no trimming, no quote handling.
  std::uint64_t column = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = header.find(delimiter, start);
    const std::string_view cell =
        std::string_view(header).substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    if (column > 0) {
      root.children.push_back(entry_t{std::string(cell), std::string(cell), {}});
      index[std::string(cell)] = column;
    }
    if (stop == std::string::npos) break;
    start = stop + 1;
    ++column;
  }
}

void ReaderDelimited::load(rto_t& request) {
  auto found = index.find(std::string(request.full_name));
  if (found == index.end()) {
    if (request.quiet) return;
    throw trenka::exc::error_t(
        trenka::format("Variable '{:s}' not found in file '{:s}'", request.full_name, path.string()));
  }
  const std::uint64_t column = found->second;
  request.x.reserve(reserve_size);
  request.y.reserve(reserve_size);
  const cell_kind_t kind = column_kind(column);

  LineSource source(path);
  source.skip(header_lines);
  std::string_view line;
  std::uint64_t unread = 0;
  std::uint64_t first_unread_line = 0;
  std::string first_unread;
  while (source.next(line) && line.size() >= kShortestDataLine) {
    std::string_view time;
    std::string_view cell;
    if (!time_and_cell(line, delimiter, column, time, cell) || cell.empty()) continue;
    double value = 0;
    switch (kind) {
      case cell_hexadecimal:
        value = to_hexadecimal(cell);
        break;
      case cell_text:
        value = trenka::tag::fetch_or_create(request.main_name, cell);
        break;
      default: {
        bool ok = true;
        value = to_number(cell, &ok);
        if (!ok && unread++ == 0) {
          first_unread_line = source.number();
          first_unread.assign(cell);
        }
      }
    }
    // push_back grows past the reserve: the file may have grown since scan.
    request.x.push_back(trenka::utc::to_double(time, time_type));
    request.y.push_back(value);
  }
  if (unread > 0) {
    notice("{:s}", trenka::format("Column '{:s}' of file '{:s}': {:d} cells are not numbers and read as nan "
                                  "(the first, line {:d}: '{:s}')",
                                  request.full_name, path.string(), unread, first_unread_line, first_unread));
  }
  check_time(request.x);
  if (kind == cell_text) trenka::tag::save();
}

}  // namespace morvit::rd

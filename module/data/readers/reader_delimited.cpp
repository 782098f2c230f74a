#include "module/data/readers/reader_delimited.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/str.h"
#include "base/services/tag.h"
#include "module/data/buffers/source_buffers.h"
#include "module/data/readers/file_watch.h"
#include "module/data/readers/header_rows.h"
#include "module/data/readers/line_source.h"
#include "module/data/readers/text_tags.h"
#include "module/data/readers/text_chunks.h"
#include "module/data/report.h"

namespace morvit::rd {

// What a load pass reads, and how.
struct delimited_pass_t {
  std::uint64_t column = 0;
  cell_kind_t kind = cell_number;
  char delimiter = ',';
  trenka::utc::type_t time_type = trenka::utc::unknown;
  std::string_view tag_source;
};

// What one chunk of a load pass found.
struct delimited_chunk_t {
  std::uint64_t start = 0;  // file offset of its first line
  std::uint64_t end = 0;    // file offset after its last line
  std::uint64_t lines = 0;  // lines read: every line of the chunk when counting
  std::uint64_t written = 0;
  std::uint64_t gaps = 0;  // data lines without the column's cell
  bool skipped = false;    // read past the end of the data: lines counted only
  bool stopped = false;    // met a short line: the data ends in this chunk
  bool stop_empty = false;
  std::uint64_t stop_line = 0;  // counted from the chunk's first line
  std::uint64_t filled = 0;     // lines holding more than white space (after the stop, when stopped)
  bool too_long = false;        // a data line longer than the longest line read ...
  bool unclosed = false;        // ... or opening a quote the file never closes
  std::uint64_t bad_line = 0;   // ... this one, counted from the chunk's first line
  // Lines counted from the chunk's first line:
  odd_cells_t unread;         // no number
  odd_cells_t trailing;       // a number and then text
  odd_cells_t time_trailing;  // time cells read as a number and then text
};

namespace {

constexpr std::uint64_t kProbeLines = 3;
// Chunks per thread: more, smaller chunks even out threads that fall behind.
constexpr std::size_t kChunksPerThread = 4;
// A data line is at least this long; a shorter one ends the data.
constexpr std::size_t kShortestDataLine = 2;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Text of 16 or 32 bits a character (its byte order mark, or the NUL bytes
// its ASCII characters carry) is no table of 8-bit text.
void refuse_wide_text(std::string_view header, const std::filesystem::path& path) {
  const auto starts = [&](std::string_view mark) { return header.substr(0, mark.size()) == mark; };
  std::string_view encoding;
  if (starts(std::string_view("\xFF\xFE\0\0", 4)) || starts(std::string_view("\0\0\xFE\xFF", 4))) {
    encoding = "UTF-32";
  } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    encoding = "UTF-16";
  } else if (header.find('\0') != std::string_view::npos) {
    encoding = "UTF-16 or UTF-32 (its header holds NUL bytes)";
  } else {
    return;
  }
  throw trenka::exc::error_t(
      trenka::format("File '{:s}' is {:s} text, which is not read: save it as UTF-8 (or another 8-bit text)",
                     path.string(), encoding));
}

// The cells after the first of a line under line 0, as the header rule reads them.
head_cells_t head_cells(std::string_view line, char delimiter) {
  head_cells_t h;
  std::string scratch;
  std::uint64_t column = 0;
  for (std::size_t e = cell_end(line, 0, delimiter); e < line.size();) {
    const std::size_t from = e + 1;
    e = cell_end(line, from, delimiter);
    h.add(++column, unquoted(line.substr(from, e - from), scratch));
  }
  return h;
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

[[noreturn]] void throw_too_long(const std::filesystem::path& path, std::uint64_t line) {
  throw trenka::exc::error_t(trenka::format("Line {:d} of file '{:s}' is longer than {:d} MiB, the longest line read",
                                            line, path.string(), longest_line / kMiB));
}

// The next line of a source read whole; a line too long to read throws.
bool next_line(LineSource& source, const std::filesystem::path& path, std::string_view& line) {
  if (source.next(line)) return true;
  if (source.too_long()) throw_too_long(path, source.number() + 1);
  return false;
}

// A cell's value; the bytes from `floor` up to the cell's end may be read.
double convert(cell_kind_t kind, std::string_view tag_source, std::string_view cell, const char* floor,
               std::uint64_t line, odd_cells_t& unread, odd_cells_t& trailing) {
  switch (kind) {
    case cell_hexadecimal:
      return to_hexadecimal(cell);
    case cell_text:
      return tag_number(tag_source, cell);
    default: {
      // Most cells are plain decimals.
      double value = 0;
      if (long_decimal(cell, floor, value)) return value;
      bool ok = true;
      bool whole = true;
      value = to_number_within(cell, floor, &ok, &whole);
      if (!ok) {
        unread.add(cell, line);
      } else if (!whole) {
        trailing.add(cell, line);
      }
      return value;
    }
  }
}

// A line too short for data ends the data at line n of the chunk.
bool ends_data(std::string_view line, std::uint64_t n, delimited_chunk_t& r) {
  if (line.size() >= kShortestDataLine) return false;
  r.stopped = true;
  r.stop_empty = line.empty();
  r.stop_line = n;
  return true;
}

// After a chunk's data: a line too long to read, and with `count_rest` the
// lines past the data counted (those holding anything are reported). A chunk
// read whole as data lies past the data when another chunk stopped before it:
// all of its lines count.
void finish_chunk(ChunkLines& source, bool count_rest, delimited_chunk_t& r) {
  if (!r.stopped && source.too_long()) {
    r.too_long = true;
    r.bad_line = r.lines;
  }
  if (!count_rest) return;
  source.find_delimiters(0);
  if (!r.stopped) r.filled = r.lines;
  std::string_view line;
  while (source.next(line)) {
    ++r.lines;
    if (!blank(line)) ++r.filled;
  }
}

// Time and cell of at most `most` lines of a chunk, up to a short line, into
// x and y (room for `most` samples). With x null the time is known already:
// cells only.
void read_chunk(ChunkLines& source, const delimited_pass_t& c, std::uint64_t most, double* x, double* y,
                delimited_chunk_t& r) {
  std::string_view line;
  std::string time_scratch;
  std::string cell_scratch;
  source.find_delimiters(c.column + 1);
  while (r.lines < most && source.next(line)) {
    const std::uint64_t n = r.lines++;
    if (ends_data(line, n, r)) break;
    std::string_view time;
    std::string_view cell;
    const bool found = source.quoted()
                           ? quoted_time_and_cell(line, c.delimiter, c.column, time, cell, time_scratch, cell_scratch)
                           : time_and_cell_at(line, source.delimiters(), c.column, time, cell);
    if (source.unclosed()) {
      r.unclosed = true;
      r.bad_line = n;
    }
    if (!found || cell.empty()) {
      ++r.gaps;
      // The time column's cells are checked on every line.
      if (x != nullptr) time_of(time, c.time_type, n, r.time_trailing);
      continue;
    }
    const char* floor = source.quoted() ? cell.data() : line.data();
    y[r.written] = convert(c.kind, c.tag_source, cell, floor, n, r.unread, r.trailing);
    if (x != nullptr) x[r.written] = time_of(time, c.time_type, n, r.time_trailing);
    ++r.written;
  }
  finish_chunk(source, false, r);
}

// One request of a batch pass: its column, how its cells read and where its
// samples go.
struct batch_column_t {
  std::uint64_t column = 0;
  cell_kind_t kind = cell_number;
  std::string_view tag_source;
  double* y = nullptr;
};

// What one chunk of a batch pass found in one column.
struct batch_cells_t {
  odd_cells_t unread;
  odd_cells_t trailing;
  std::vector<std::uint64_t> skipped;  // lines without this cell, counted from the chunk's first line
};

// Time and the cells of every column of at most `most` lines of a chunk, up
// to a short line: line n of the chunk goes to x[at + n] and each column's
// y[at + n] (x and y hold the lines, not the samples: cells[j].skipped names
// the lines column j has no sample on). Without columns the lines are only
// counted; with `count_rest` the lines after a short line are counted too.
void read_rows(ChunkLines& source, char delimiter, trenka::utc::type_t time_type,
               const std::vector<batch_column_t>& columns, const std::vector<std::size_t>& by_column,
               std::uint64_t most, double* x, std::uint64_t at, bool count_rest, delimited_chunk_t& r,
               std::vector<batch_cells_t>& cells) {
  std::string_view line;
  std::string time_scratch;
  std::string cell_scratch;
  source.find_delimiters(by_column.empty() ? 0 : columns[by_column.back()].column + 1);
  // Column j's cell on line n: its sample, or a gap.
  auto take = [&](std::size_t j, bool found, std::string_view cell, const char* floor, std::uint64_t n) {
    if (!found || cell.empty()) {
      cells[j].skipped.push_back(n);
      columns[j].y[at + n] = 0;
      return false;
    }
    columns[j].y[at + n] =
        convert(columns[j].kind, columns[j].tag_source, cell, floor, n, cells[j].unread, cells[j].trailing);
    return true;
  };
  for (;;) {
    if (columns.empty()) {
      // Counting only: plain lines are passed over a block at a time.
      const std::uint64_t plain = source.skip_plain_lines(most - std::min(most, r.lines));
      r.lines += plain;
      r.written += plain;
    }
    if (r.lines >= most || !source.next(line)) break;
    const std::uint64_t n = r.lines++;
    if (ends_data(line, n, r)) break;
    if (source.unclosed()) {
      r.unclosed = true;
      r.bad_line = n;
    }
    ++r.written;
    if (columns.empty()) continue;
    std::string_view time;
    bool any = false;
    std::size_t o = 0;
    if (source.quoted()) {
      std::size_t begin = 0;
      std::size_t end = cell_end(line, 0, delimiter);
      time = unquoted(line.substr(0, end), time_scratch);
      for (std::uint64_t column = 0; o < by_column.size(); ++column) {
        for (; o < by_column.size() && columns[by_column[o]].column == column; ++o) {
          const std::string_view cell = unquoted(line.substr(begin, end - begin), cell_scratch);
          any = take(by_column[o], true, cell, cell.data(), n) || any;
        }
        if (end >= line.size()) break;
        begin = end + 1;
        end = cell_end(line, begin, delimiter);
      }
      for (; o < by_column.size(); ++o) take(by_column[o], false, {}, nullptr, n);
    } else {
      const std::span<const std::size_t> ends = source.delimiters();
      const std::size_t count = ends.size();
      time = line.substr(0, count > 0 ? ends[0] : line.size());
      for (; o < by_column.size(); ++o) {
        const std::size_t j = by_column[o];
        const std::uint64_t c = columns[j].column;
        if (c > count) {
          take(j, false, {}, nullptr, n);
          continue;
        }
        const std::size_t begin = c == 0 ? 0 : ends[c - 1] + 1;
        const std::size_t end = c < count ? ends[c] : line.size();
        any = take(j, true, line.substr(begin, end - begin), line.data(), n) || any;
      }
    }
    // A line no column has a cell on is a gap in every column.
    const double t = time_of(time, time_type, n, r.time_trailing);
    x[at + n] = any ? t : 0;
  }
  finish_chunk(source, count_rest, r);
}

}  // namespace

ReaderDelimited::ReaderDelimited(std::filesystem::path p, char d) : Reader(std::move(p)), delimiter(d) {}

ReaderDelimited::~ReaderDelimited() = default;

bool ReaderDelimited::probe(const std::filesystem::path& path, char delimiter) {
  LineSource source(path, delimiter);
  std::uint64_t counts[kProbeLines] = {0, 0, 0};
  std::string_view line;
  for (std::uint64_t i = 0; i < kProbeLines; ++i) {
    if (!source.next(line)) break;
    counts[i] = count_delimiters(line, delimiter);
  }
  return counts[0] >= 1 && counts[0] == counts[1] && counts[1] == counts[2];
}

table_start_t ReaderDelimited::table_start() const {
  LineSource source(path, delimiter);
  std::string_view line;
  std::string scratch;
  text_head_t head;
  while (head.wants_more() && next_line(source, path, line)) {
    const bool data = looks_like_data(without_blanks(first_cell(line, delimiter, scratch)));
    head.add(data, filled_cells(line, delimiter),
             !data && head.wants_cells() ? head_cells(line, delimiter) : head_cells_t{});
  }
  return head.start();
}

std::uint64_t ReaderDelimited::count_header_lines() const { return table_start().data; }

cell_kind_t ReaderDelimited::column_kind(std::uint64_t lines_before, std::uint64_t column) const {
  LineSource source(path, delimiter);
  if (!source.skip(lines_before)) return cell_number;
  std::string_view line;
  std::string scratch;
  while (next_line(source, path, line) && line.size() >= kShortestDataLine) {
    std::string_view cell;
    if (!cell_at(line, delimiter, column, cell, scratch)) continue;
    if (!says_nothing(cell)) return kind_of(cell);
  }
  return cell_number;
}

ReaderDelimited::header_t ReaderDelimited::read_header(const stamp_t& stamp) const {
  header_t h;
  h.stamp = stamp;
  const table_start_t start = table_start();
  h.header_lines = start.data;
  h.lines_left_out = start.header;

  LineSource source(path, delimiter);
  std::string_view line;
  std::string header;
  for (std::uint64_t i = 0; i <= start.header && next_line(source, path, line); ++i) {
    if (i == 0) refuse_wide_text(line, path);
    if (i == start.header) header.assign(line);
  }
  for (std::uint64_t i = start.header + 1; i < h.header_lines && next_line(source, path, line); ++i) {
  }
  std::string scratch;
  std::uint64_t data_cells = 0;
  if (next_line(source, path, line)) {
    h.time_type = time_kind(without_blanks(first_cell(line, delimiter, scratch)));
    data_cells = filled_cells(line, delimiter);
  }

  // Header texts are taken as they stand (no trimming), quotes removed; the
  // first cell names the time column and is no variable. Names are UTF-8:
  // a header of an 8-bit Windows tool is read as Windows-1252. The first
  // data line's cells past the header's are variables too.
  std::vector<std::string> cells = cells_of(trenka::str::utf8_or_windows1252(header), delimiter);
  h.time_name = cells[0];
  for (std::uint64_t column = 1; column < cells.size(); ++column) h.add(column, cells[column]);
  for (std::uint64_t column = cells.size(); column < data_cells; ++column) h.add_unheaded(column);
  return h;
}

void ReaderDelimited::scan() {
  trace_scope traced("ReaderDelimited::scan");
  auto h = std::make_shared<header_t>(read_header(stamp_now(path)));
  header_lines = h->header_lines;
  time_type = h->time_type;
  list_columns(*this, *h);
  {
    const std::lock_guard lock(layout_mutex_);
    header_ = h;
  }
}

std::shared_ptr<const ReaderDelimited::header_t> ReaderDelimited::header_at(const stamp_t& stamp) {
  {
    const std::lock_guard lock(layout_mutex_);
    if (header_ && header_->stamp == stamp) return header_;
  }
  auto h = std::make_shared<const header_t>(read_header(stamp));
  const std::lock_guard lock(layout_mutex_);
  header_ = h;
  return h;
}

std::shared_ptr<ReaderDelimited::layout_t> ReaderDelimited::head_layout(const stamp_t& stamp,
                                                                        std::uint64_t header_lines_now) const {
  auto made = std::make_shared<layout_t>();
  layout_t& l = *made;
  l.stamp = stamp;
  ChunkLines head(path, delimiter, 0, l.stamp.size, l.stamp.size, true);
  std::string_view line;
  while (l.lines_before < header_lines_now && head.next(line)) ++l.lines_before;
  if (head.too_long()) throw_too_long(path, l.lines_before + 1);
  l.bounds = chunk_bounds(head.offset(), l.stamp.size, least_chunk_bytes, kChunksPerThread * hardware_threads());
  return made;
}

std::vector<delimited_chunk_t> ReaderDelimited::read_chunks(const layout_t& l, bool counting, bool in_order,
                                                            const chunk_reader_t& read_lines) const {
  const std::size_t chunks = l.bounds.size() - 1;
  std::vector<delimited_chunk_t> results(chunks);
  std::atomic<std::size_t> stop_chunk{std::numeric_limits<std::size_t>::max()};
  // Reads chunk k from `begin`; past the end of the data only the count of
  // lines is still of use.
  auto read = [&](std::size_t k, std::uint64_t begin, bool at_line_start, bool after_stop) {
    delimited_chunk_t& r = results[k];
    r = delimited_chunk_t{};
    if (after_stop && !counting) return;
    ChunkLines source(path, delimiter, begin, l.bounds[k + 1], l.stamp.size, at_line_start);
    r.start = source.offset();
    r.skipped = after_stop;
    // The file may have changed since it was measured: never more lines than counted.
    const std::uint64_t most = counting ? std::numeric_limits<std::uint64_t>::max() : l.first[k + 1] - l.first[k];
    read_lines(source, k, after_stop ? 0 : most, counting, r);
    r.end = source.offset();
    if (r.stopped) {
      std::size_t seen = stop_chunk.load(std::memory_order_relaxed);
      while (k < seen && !stop_chunk.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
      }
    }
  };
  if (in_order) {
    // Texts take tag numbers in the order they appear: one thread, chunks in
    // order, each (when counting) from where the one before ended.
    bool data_ended = false;
    for (std::size_t k = 0; k < chunks; ++k) {
      const bool chained = counting && k > 0;
      read(k, chained ? results[k - 1].end : l.bounds[k], true, data_ended);
      data_ended = data_ended || results[k].stopped;
    }
    return results;
  }
  run_chunks(chunks, hardware_threads(), [&](std::size_t k) {
    read(k, l.bounds[k], l.starts_known || k == 0, k > stop_chunk.load(std::memory_order_relaxed));
  });
  if (!l.starts_known) {
    // A chunk that starts elsewhere than the one before it ended began inside
    // a quoted cell (or skipped its data after a false end in such a chunk):
    // read it again from where that one ended.
    bool data_ended = false;
    for (std::size_t k = 1; k < chunks; ++k) {
      data_ended = data_ended || results[k - 1].stopped;
      if (results[k].start != results[k - 1].end || (results[k].skipped && !data_ended)) {
        read(k, results[k - 1].end, true, data_ended);
      }
    }
  }
  return results;
}

void ReaderDelimited::keep_layout(const std::shared_ptr<layout_t>& fresh,
                                  const std::vector<delimited_chunk_t>& results) {
  fresh->first.assign(results.size() + 1, 0);
  for (std::size_t k = 0; k < results.size(); ++k) {
    fresh->first[k + 1] = fresh->first[k] + results[k].lines;
    fresh->bounds[k] = results[k].start;
  }
  fresh->starts_known = true;
  check_counted(*fresh, results);
  const std::lock_guard lock(layout_mutex_);
  layout_ = fresh;
  reserve_size = fresh->reserve_size();
}

std::shared_ptr<const ReaderDelimited::layout_t> ReaderDelimited::counted_layout(const stamp_t& stamp,
                                                                                 std::uint64_t header_lines_now) {
  std::shared_ptr<layout_t> fresh = head_layout(stamp, header_lines_now);
  const std::vector<batch_column_t> none;
  const std::vector<std::size_t> no_order;
  keep_layout(fresh, read_chunks(*fresh, true, false,
                                 [&](ChunkLines& source, std::size_t, std::uint64_t most, bool, delimited_chunk_t& r) {
                                   std::vector<batch_cells_t> cells;
                                   read_rows(source, delimiter, trenka::utc::unknown, none, no_order, most, nullptr, 0,
                                             true, r, cells);
                                 }));
  return fresh;
}

void ReaderDelimited::check_counted(const layout_t& l, const std::vector<delimited_chunk_t>& results) const {
  for (std::size_t k = 0; k < results.size(); ++k) {
    const delimited_chunk_t& r = results[k];
    const std::uint64_t line = l.lines_before + l.first[k] + r.bad_line + 1;
    if (r.too_long) throw_too_long(path, line);
    if (r.unclosed) {
      throw trenka::exc::error_t(
          trenka::format("File '{:s}': the quoted cell opened on line {:d} is not closed before the end of the file",
                         path.string(), line));
    }
    if (!r.stopped) continue;
    std::uint64_t not_read = r.filled;
    for (std::size_t j = k + 1; j < results.size(); ++j) not_read += results[j].filled;
    if (not_read > 0) {
      notice("{:s}", trenka::format("File '{:s}': the data end at line {:d}, {:s}; {:d} lines after it are not read",
                                    path.string(), l.lines_before + l.first[k] + r.stop_line + 1,
                                    r.stop_empty ? "an empty line" : "a line of one character", not_read));
    }
    return;
  }
}

std::uint64_t ReaderDelimited::gather(const layout_t& l, std::vector<delimited_chunk_t>& results, const rto_t& request,
                                      double* x, double* y) const {
  // Where each chunk's samples go, up to the chunk where the data ends.
  std::vector<std::uint64_t> to(results.size(), 0);
  std::size_t used = 0;
  std::uint64_t out = 0;
  odd_cells_t unread;
  odd_cells_t trailing;
  while (used < results.size()) {
    const delimited_chunk_t& r = results[used];
    const std::uint64_t chunk_line = l.lines_before + l.first[used] + 1;
    to[used++] = out;
    out += r.written;
    add_odd_cells(unread, r.unread, chunk_line);
    add_odd_cells(trailing, r.trailing, chunk_line);
    if (r.stopped) break;
  }
  // Down only, in order: a chunk never moves over one not yet moved.
  for (std::size_t k = 0; k < used; ++k) {
    const std::uint64_t n = results[k].written;
    if (n == 0 || to[k] == l.first[k]) continue;
    if (x != nullptr) std::memmove(x + to[k], x + l.first[k], n * sizeof(double));
    std::memmove(y + to[k], y + l.first[k], n * sizeof(double));
  }
  const std::string column = column_named(request.full_name);
  notice_odd_cells(unread, column, path, cells_unread);
  notice_odd_cells(trailing, column, path, cells_trailing);
  return out;
}

void ReaderDelimited::load(rto_t& request) {
  auto found = index.find(std::string(request.full_name));
  if (found == index.end()) {
    if (request.quiet) return;
    throw trenka::exc::error_t(
        trenka::format("Variable '{:s}' not found in file '{:s}'", request.full_name, path.string()));
  }
  const stamp_t stamp = stamp_now(path);
  // A file written anew may hold other columns: names are found again.
  const std::shared_ptr<const header_t> header = header_at(stamp);
  const auto column = header->column.find(found->first);
  if (column == header->column.end()) {
    throw_no_longer_in_file(request.full_name, path);
  }
  delimited_pass_t pass;
  pass.column = column->second;
  pass.kind = column_kind(header->header_lines, pass.column);
  pass.delimiter = delimiter;
  pass.time_type = header->time_type;
  pass.tag_source = request.main_name;

  std::shared_ptr<const layout_t> known;
  {
    const std::lock_guard lock(layout_mutex_);
    if (layout_ && layout_->stamp == stamp && layout_->lines_before == header->header_lines) known = layout_;
  }
  // An empty request (the rule) is reserved once and written in place; samples
  // a request holds already stay, the new ones appended after them.
  const bool fill_request = request.x.empty() && request.y.empty();
  trenka::shared_vector<double> x;
  trenka::shared_vector<double> y;
  auto make_room = [&](std::uint64_t reserve) {
    if (fill_request) {
      request.x.reserve(reserve);
      request.y.reserve(reserve);
      x = request.x;
      y = request.y;
    } else {
      x.reserve(reserve);
      y.reserve(reserve);
    }
  };
  const bool in_order = pass.kind == cell_text;
  // Texts take the numbers of the user's tag table as it stands now.
  const trenka::tag::column_t numbering(in_order);
  if (known && fill_request && load_on_kept_time(*known, pass, in_order, request)) return;
  std::uint64_t samples = 0;
  std::vector<delimited_chunk_t> results;
  // The first load of this file as it is counts the lines first: chunks
  // then write in place, and the gaps that skipped lines left are closed.
  if (!known) known = counted_layout(stamp, header->header_lines);
  make_room(known->reserve_size());
  double* px = x.data();
  double* py = y.data();
  results = read_chunks(*known, false, in_order,
                        [&](ChunkLines& source, std::size_t k, std::uint64_t most, bool, delimited_chunk_t& r) {
                          read_chunk(source, pass, most, px + known->first[k], py + known->first[k], r);
                        });
  samples = gather(*known, results, request, x.data(), y.data());
  notice_time_text(*header, *known, results);
  x.take_written(samples);
  y.take_written(samples);
  if (fill_request) {
    request.x = std::move(x);
    request.y = std::move(y);
  } else {
    for (std::uint64_t i = 0; i < samples; ++i) {
      request.x.push_back(x[i]);
      request.y.push_back(y[i]);
    }
  }
  const bool replaced = check_time(request.x);
  // A cell on every data line: this x is the file's time column, kept for
  // the next loads.
  if (fill_request && data_gaps(results) == 0) keep_time(*known, request.x, replaced);
  if (pass.kind == cell_text) trenka::tag::save();
}

void ReaderDelimited::notice_time_text(const header_t& h, const layout_t& l,
                                       const std::vector<delimited_chunk_t>& results) {
  odd_cells_t cells;
  for (std::size_t k = 0; k < results.size(); ++k) {
    add_odd_cells(cells, results[k].time_trailing, l.lines_before + l.first[k] + 1);
    if (results[k].stopped) break;
  }
  if (cells.count == 0) return;
  {
    const std::lock_guard lock(layout_mutex_);
    if (time_text_noticed_ == l.stamp) return;
    time_text_noticed_ = l.stamp;
  }
  notice_odd_cells(cells, time_column_named(h.time_name), path, cells_trailing);
}

std::uint64_t ReaderDelimited::data_gaps(const std::vector<delimited_chunk_t>& results) {
  std::uint64_t gaps = 0;
  for (const delimited_chunk_t& r : results) {
    gaps += r.gaps;
    if (r.stopped) break;
  }
  return gaps;
}

void ReaderDelimited::keep_time(const layout_t& l, const trenka::shared_vector<double>& x, bool replaced) {
  if (x.empty()) return;
  keep_source(x);
  const std::lock_guard lock(layout_mutex_);
  kept_time_ = kept_time_t{l.stamp, l.lines_before, trenka::weak_shared_vector<double>(x), replaced};
}

bool ReaderDelimited::load_on_kept_time(const layout_t& l, const delimited_pass_t& pass, bool in_order,
                                        rto_t& request) {
  auto kept = [&] {
    const std::lock_guard lock(layout_mutex_);
    return kept_time_.stamp == l.stamp && kept_time_.lines_before == l.lines_before && !kept_time_.x.expired();
  };
  if (!kept()) return false;
  // Room first: the reservation may unload series whose time this is, which
  // the time taken after it no longer holds back.
  trenka::shared_vector<double> y;
  y.reserve(l.reserve_size());
  trenka::shared_vector<double> time;
  bool replaced = false;
  {
    const std::lock_guard lock(layout_mutex_);
    if (kept_time_.stamp != l.stamp || kept_time_.lines_before != l.lines_before) return false;
    time = kept_time_.x.lock();
    replaced = kept_time_.replaced;
  }
  // A holder that wrote into it made it forget its source.
  if (time.empty() || !is_source(time)) return false;
  double* py = y.data();
  std::vector<delimited_chunk_t> results = read_chunks(
      l, false, in_order, [&](ChunkLines& source, std::size_t k, std::uint64_t most, bool, delimited_chunk_t& r) {
        read_chunk(source, pass, most, nullptr, py + l.first[k], r);
      });
  std::uint64_t lines = 0;
  for (const delimited_chunk_t& r : results) {
    lines += r.written;
    if (r.stopped) break;
  }
  // A line without this column's cell: its x differs from the time column.
  if (data_gaps(results) != 0 || lines != time.size()) return false;
  y.take_written(gather(l, results, request, nullptr, py));
  request.x = std::move(time);
  request.y = std::move(y);
  if (replaced) notice_time_replaced();
  if (pass.kind == cell_text) trenka::tag::save();
  return true;
}

void ReaderDelimited::load_batch(std::vector<rto_t>& requests) {
  // One request alone, or one that holds samples already, loads as ever.
  const bool all_empty =
      std::all_of(requests.begin(), requests.end(), [](const rto_t& r) { return r.x.empty() && r.y.empty(); });
  if (requests.size() < 2 || !all_empty) {
    Reader::load_batch(requests);
    return;
  }
  const stamp_t stamp = stamp_now(path);
  const std::shared_ptr<const header_t> header = header_at(stamp);
  std::vector<std::size_t> read;  // the requests read, in order
  std::vector<batch_column_t> columns;
  for (std::size_t j = 0; j < requests.size(); ++j) {
    const rto_t& request = requests[j];
    auto found = index.find(std::string(request.full_name));
    if (found == index.end()) {
      if (request.quiet) continue;
      throw trenka::exc::error_t(
          trenka::format("Variable '{:s}' not found in file '{:s}'", request.full_name, path.string()));
    }
    const auto column = header->column.find(found->first);
    if (column == header->column.end()) {
      throw_no_longer_in_file(request.full_name, path);
    }
    read.push_back(j);
    columns.push_back(
        batch_column_t{column->second, column_kind(header->header_lines, column->second), request.main_name, nullptr});
  }
  if (read.empty()) return;

  std::shared_ptr<const layout_t> l;
  {
    const std::lock_guard lock(layout_mutex_);
    if (layout_ && layout_->stamp == stamp && layout_->lines_before == header->header_lines) l = layout_;
  }
  // Lines are counted first, so that every chunk then writes in place.
  if (!l) l = counted_layout(stamp, header->header_lines);

  // Every buffer is reserved before the pass.
  trenka::shared_vector<double> x;
  x.reserve(l->reserve_size());
  std::vector<trenka::shared_vector<double>> ys(columns.size());
  for (std::size_t j = 0; j < columns.size(); ++j) {
    ys[j].reserve(l->reserve_size());
    columns[j].y = ys[j].data();
  }
  std::vector<std::size_t> by_column(columns.size());
  for (std::size_t j = 0; j < by_column.size(); ++j) by_column[j] = j;
  std::stable_sort(by_column.begin(), by_column.end(),
                   [&](std::size_t a, std::size_t b) { return columns[a].column < columns[b].column; });
  const bool texts =
      std::any_of(columns.begin(), columns.end(), [](const batch_column_t& c) { return c.kind == cell_text; });
  const trenka::tag::column_t numbering(texts);
  std::vector<std::vector<batch_cells_t>> cells(l->bounds.size() - 1);
  std::vector<delimited_chunk_t> results = read_chunks(
      *l, false, texts, [&](ChunkLines& source, std::size_t k, std::uint64_t most, bool, delimited_chunk_t& r) {
        cells[k].assign(columns.size(), batch_cells_t{});
        read_rows(source, delimiter, header->time_type, columns, by_column, most, x.data(), l->first[k], false, r,
                  cells[k]);
      });

  // The chunks' lines one after another, up to the chunk where the data end.
  std::vector<std::uint64_t> to(results.size(), 0);
  std::size_t used = 0;
  std::uint64_t lines = 0;
  while (used < results.size()) {
    to[used] = lines;
    lines += results[used].written;
    if (results[used++].stopped) break;
  }
  for (std::size_t k = 0; k < used; ++k) {
    const std::uint64_t n = results[k].written;
    if (n == 0 || to[k] == l->first[k]) continue;
    std::memmove(x.data() + to[k], x.data() + l->first[k], n * sizeof(double));
    for (auto& y : ys) std::memmove(y.data() + to[k], y.data() + l->first[k], n * sizeof(double));
  }
  x.take_written(lines);

  // A column with a cell on every line shares x; one with gaps gets an x of
  // its own, both closed over the gaps.
  std::vector<bool> own_x(columns.size(), false);
  for (std::size_t j = 0; j < columns.size(); ++j) {
    rto_t& request = requests[read[j]];
    std::vector<std::uint64_t> gaps;
    for (std::size_t k = 0; k < used; ++k) {
      for (std::uint64_t n : cells[k][j].skipped) gaps.push_back(to[k] + n);
    }
    if (gaps.empty()) {
      ys[j].take_written(lines);
      request.x = x;
      request.y = std::move(ys[j]);
      continue;
    }
    own_x[j] = true;
    trenka::shared_vector<double> own;
    own.reserve(lines - gaps.size());
    double* y = ys[j].data();
    std::uint64_t out = 0;
    std::size_t g = 0;
    for (std::uint64_t i = 0; i < lines; ++i) {
      if (g < gaps.size() && gaps[g] == i) {
        ++g;
        continue;
      }
      own[out] = x[i];
      y[out++] = y[i];
    }
    own.take_written(out);
    ys[j].take_written(out);
    request.x = std::move(own);
    request.y = std::move(ys[j]);
  }

  // The notices of single loads, request after request.
  bool shared_checked = false;
  bool shared_replaced = false;
  for (std::size_t j = 0; j < columns.size(); ++j) {
    const rto_t& request = requests[read[j]];
    odd_cells_t unread;
    odd_cells_t trailing;
    for (std::size_t k = 0; k < used; ++k) {
      const std::uint64_t chunk_line = l->lines_before + l->first[k] + 1;
      add_odd_cells(unread, cells[k][j].unread, chunk_line);
      add_odd_cells(trailing, cells[k][j].trailing, chunk_line);
    }
    const std::string column = column_named(request.full_name);
    notice_odd_cells(unread, column, path, cells_unread);
    notice_odd_cells(trailing, column, path, cells_trailing);
    // The time column's, where the first single load reads it.
    if (j == 0) notice_time_text(*header, *l, results);
    if (own_x[j]) {
      check_time(request.x);
    } else if (!shared_checked) {
      shared_checked = true;
      shared_replaced = check_time(request.x);
    } else if (shared_replaced) {
      notice_time_replaced();
    }
  }
  if (shared_checked) keep_time(*l, x, shared_replaced);
  if (texts) trenka::tag::save();
}

}  // namespace morvit::rd

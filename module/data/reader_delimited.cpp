#include "module/data/reader_delimited.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/tag.h"
#include "module/data/line_source.h"
#include "module/data/report.h"
#include "module/data/text_chunks.h"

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
  std::uint64_t lines = 0;  // lines read: every line of the chunk when counting
  std::uint64_t written = 0;
  bool stopped = false;  // met a short line: the data ends in this chunk
  std::uint64_t unread = 0;
  std::uint64_t first_unread_line = 0;  // counted from the chunk's first line
  std::string first_unread;
  std::vector<double> x;  // the samples, when the chunk has no place in the request yet
  std::vector<double> y;
};

namespace {

constexpr std::uint64_t kProbeLines = 3;
constexpr std::uint64_t kHeaderScanLines = 20;
constexpr std::uint64_t kFewLines = 4;
// Chunks per thread: more, smaller chunks even out threads that fall behind.
constexpr std::size_t kChunksPerThread = 4;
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

std::uint64_t count_of(std::string_view line, char delimiter) {
  return static_cast<std::uint64_t>(std::count(line.begin(), line.end(), delimiter));
}

double convert(const delimited_pass_t& c, std::string_view cell, std::uint64_t line, delimited_chunk_t& r) {
  switch (c.kind) {
    case cell_hexadecimal:
      return to_hexadecimal(cell);
    case cell_text:
      return trenka::tag::fetch_or_create(c.tag_source, cell);
    default: {
      bool ok = true;
      const double value = to_number(cell, &ok);
      if (!ok && r.unread++ == 0) {
        r.first_unread_line = line;
        r.first_unread.assign(cell);
      }
      return value;
    }
  }
}

// Time and cell of at most `most` lines of a chunk, up to a short line, into
// x and y (room for `most` samples) or, when they are null, into the result's
// own vectors. With `count_rest` the lines after a short line are counted too.
void read_chunk(ChunkLines& source, const delimited_pass_t& c, std::uint64_t most, double* x, double* y,
                bool count_rest, delimited_chunk_t& r) {
  std::string_view line;
  while (r.lines < most && source.next(line)) {
    const std::uint64_t n = r.lines++;
    if (line.size() < kShortestDataLine) {
      r.stopped = true;
      break;
    }
    std::string_view time;
    std::string_view cell;
    if (!time_and_cell(line, c.delimiter, c.column, time, cell) || cell.empty()) continue;
    const double value = convert(c, cell, n, r);
    double t = 0;
    // Plain numbers, the usual time column, skip the general time reader.
    if (c.time_type != trenka::utc::unknown || time.size() > plain_decimal_longest || !plain_decimal(time, true, t)) {
      t = trenka::utc::to_double(time, c.time_type);
    }
    if (x != nullptr) {
      x[r.written] = t;
      y[r.written] = value;
    } else {
      r.x.push_back(t);
      r.y.push_back(value);
    }
    ++r.written;
  }
  if (count_rest) {
    while (source.next(line)) ++r.lines;
  }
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

std::shared_ptr<ReaderDelimited::layout_t> ReaderDelimited::head_layout() const {
  auto made = std::make_shared<layout_t>();
  layout_t& l = *made;
  std::error_code ec;
  l.size = std::filesystem::file_size(path, ec);
  if (!ec) l.stamp = std::filesystem::last_write_time(path, ec);
  if (ec) throw std::runtime_error(ec.message());
  l.terminator = line_terminator(path);
  ChunkLines head(path, l.terminator, 0, l.size, l.size, true);
  std::string_view line;
  while (l.lines_before < header_lines && head.next(line)) ++l.lines_before;
  l.bounds = chunk_bounds(head.offset(), l.size, least_chunk_bytes, kChunksPerThread * hardware_threads());
  return made;
}

std::vector<delimited_chunk_t> ReaderDelimited::read_chunks(const layout_t& l, const delimited_pass_t& c, double* x,
                                                            double* y) const {
  const std::size_t chunks = l.bounds.size() - 1;
  const bool counting = x == nullptr;
  std::vector<delimited_chunk_t> results(chunks);
  std::atomic<std::size_t> stop_chunk{std::numeric_limits<std::size_t>::max()};
  auto work = [&](std::size_t k) {
    const bool after_stop = k > stop_chunk.load(std::memory_order_relaxed);
    // Past the end of the data only the count of lines is still of use.
    if (after_stop && !counting) return;
    delimited_chunk_t& r = results[k];
    ChunkLines source(path, l.terminator, l.bounds[k], l.bounds[k + 1], l.size, k == 0);
    // The file may have changed since it was measured: never more lines than counted.
    const std::uint64_t most = counting ? std::numeric_limits<std::uint64_t>::max() : l.first[k + 1] - l.first[k];
    read_chunk(source, c, after_stop ? 0 : most, counting ? nullptr : x + l.first[k],
               counting ? nullptr : y + l.first[k], counting, r);
    if (r.stopped) {
      std::size_t seen = stop_chunk.load(std::memory_order_relaxed);
      while (k < seen && !stop_chunk.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
      }
    }
  };
  // Texts take tag numbers in the order they appear: one thread, chunks in order.
  run_chunks(chunks, c.kind == cell_text ? 1 : hardware_threads(), work);
  return results;
}

std::uint64_t ReaderDelimited::gather(const layout_t& l, std::vector<delimited_chunk_t>& results, const rto_t& request,
                                      double* x, double* y, bool in_place) const {
  // Where each chunk's samples go, up to the chunk where the data ends.
  std::vector<std::uint64_t> to(results.size(), 0);
  std::size_t used = 0;
  std::uint64_t out = 0;
  std::uint64_t unread = 0;
  std::uint64_t first_unread_line = 0;
  const std::string* first_unread = nullptr;
  while (used < results.size()) {
    const delimited_chunk_t& r = results[used];
    to[used++] = out;
    out += r.written;
    if (r.unread > 0 && unread == 0) {
      first_unread_line = l.lines_before + l.first[used - 1] + r.first_unread_line + 1;
      first_unread = &r.first_unread;
    }
    unread += r.unread;
    if (r.stopped) break;
  }
  if (in_place) {
    // Down only, in order: a chunk never moves over one not yet moved.
    for (std::size_t k = 0; k < used; ++k) {
      const std::uint64_t n = results[k].written;
      if (n == 0 || to[k] == l.first[k]) continue;
      std::memmove(x + to[k], x + l.first[k], n * sizeof(double));
      std::memmove(y + to[k], y + l.first[k], n * sizeof(double));
    }
  } else {
    run_chunks(used, hardware_threads(), [&](std::size_t k) {
      const delimited_chunk_t& r = results[k];
      if (r.written == 0) return;
      std::memcpy(x + to[k], r.x.data(), r.written * sizeof(double));
      std::memcpy(y + to[k], r.y.data(), r.written * sizeof(double));
    });
  }
  if (unread > 0) {
    notice("{:s}", trenka::format("Column '{:s}' of file '{:s}': {:d} cells are not numbers and read as nan "
                                  "(the first, line {:d}: '{:s}')",
                                  request.full_name, path.string(), unread, first_unread_line, *first_unread));
  }
  return out;
}

void ReaderDelimited::load(rto_t& request) {
  auto found = index.find(std::string(request.full_name));
  if (found == index.end()) {
    if (request.quiet) return;
    throw trenka::exc::error_t(
        trenka::format("Variable '{:s}' not found in file '{:s}'", request.full_name, path.string()));
  }
  delimited_pass_t pass;
  pass.column = found->second;
  pass.kind = column_kind(pass.column);
  pass.delimiter = delimiter;
  pass.time_type = time_type;
  pass.tag_source = request.main_name;

  std::shared_ptr<layout_t> fresh = head_layout();
  std::shared_ptr<const layout_t> known;
  {
    const std::lock_guard lock(layout_mutex_);
    if (layout_ && layout_->size == fresh->size && layout_->stamp == fresh->stamp) known = layout_;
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
  std::uint64_t samples = 0;
  if (known) {
    // The lines of each chunk are known: chunks write in place, then the gaps
    // that skipped lines left are closed.
    make_room(known->reserve_size());
    std::vector<delimited_chunk_t> results = read_chunks(*known, pass, x.data(), y.data());
    samples = gather(*known, results, request, x.data(), y.data(), true);
  } else {
    // First load of this file as it is: each chunk fills vectors of its own and
    // counts its lines, which gives the layout for the next loads.
    std::vector<delimited_chunk_t> results = read_chunks(*fresh, pass, nullptr, nullptr);
    fresh->first.assign(results.size() + 1, 0);
    for (std::size_t k = 0; k < results.size(); ++k) fresh->first[k + 1] = fresh->first[k] + results[k].lines;
    {
      const std::lock_guard lock(layout_mutex_);
      layout_ = fresh;
      reserve_size = fresh->reserve_size();
    }
    make_room(fresh->reserve_size());
    samples = gather(*fresh, results, request, x.data(), y.data(), false);
  }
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
  check_time(request.x);
  if (pass.kind == cell_text) trenka::tag::save();
}

}  // namespace morvit::rd

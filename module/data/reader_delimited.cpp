#include "module/data/reader_delimited.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/tag.h"
#include "module/data/line_source.h"
#include "module/data/report.h"
#include "module/data/text_chunks.h"

namespace morvit::rd {

namespace {

constexpr std::uint64_t kProbeLines = 3;
constexpr std::uint64_t kHeaderScanLines = 20;
constexpr std::uint64_t kFewLines = 4;
constexpr std::uint64_t kReserveSlack = 100;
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

// What one chunk of a load found.
struct chunk_result_t {
  std::uint64_t written = 0;
  bool stopped = false;  // met a short line: the data ends in this chunk
  std::uint64_t unread = 0;
  std::uint64_t first_unread_line = 0;  // counted from the chunk's first line
  std::string first_unread;
};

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

std::shared_ptr<const ReaderDelimited::layout_t> ReaderDelimited::layout() {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  const auto stamp = ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, ec);
  if (ec) throw std::runtime_error(ec.message());
  {
    const std::lock_guard lock(layout_mutex_);
    if (layout_ && layout_->size == size && layout_->stamp == stamp) return layout_;
  }
  auto measured = std::make_shared<layout_t>();
  layout_t& l = *measured;
  l.size = size;
  l.stamp = stamp;
  l.terminator = line_terminator(path);
  std::uint64_t data_start = 0;
  {
    ChunkLines head(path, l.terminator, 0, size, size, true);
    std::string_view line;
    while (l.lines_before < header_lines && head.next(line)) ++l.lines_before;
    data_start = head.offset();
  }
  l.bounds = chunk_bounds(data_start, size, least_chunk_bytes, kChunksPerThread * hardware_threads());
  const std::size_t chunks = l.bounds.size() - 1;
  std::vector<std::uint64_t> lines(chunks, 0);
  run_chunks(chunks, hardware_threads(), [&](std::size_t k) {
    ChunkLines source(path, l.terminator, l.bounds[k], l.bounds[k + 1], size, k == 0);
    std::string_view line;
    while (source.next(line)) ++lines[k];
  });
  l.first.assign(chunks + 1, 0);
  for (std::size_t k = 0; k < chunks; ++k) l.first[k + 1] = l.first[k] + lines[k];
  reserve_size = l.lines_before + l.first.back() + kReserveSlack;
  const std::lock_guard lock(layout_mutex_);
  layout_ = measured;
  return layout_;
}

std::uint64_t ReaderDelimited::read_column(const layout_t& l, std::uint64_t column, cell_kind_t kind,
                                           rto_t& request, double* x, double* y) {
  const std::size_t chunks = l.bounds.size() - 1;
  std::vector<chunk_result_t> results(chunks);
  std::atomic<std::size_t> stop_chunk{std::numeric_limits<std::size_t>::max()};
  const char d = delimiter;
  const trenka::utc::type_t tt = time_type;
  auto work = [&](std::size_t k) {
    // Chunks after the one where the data ends are not read.
    if (k > stop_chunk.load(std::memory_order_relaxed)) return;
    chunk_result_t& r = results[k];
    ChunkLines source(path, l.terminator, l.bounds[k], l.bounds[k + 1], l.size, k == 0);
    double* xo = x + l.first[k];
    double* yo = y + l.first[k];
    // The file may have changed since the layout: never more lines than it counted.
    const std::uint64_t most = l.first[k + 1] - l.first[k];
    std::string_view line;
    for (std::uint64_t n = 0; n < most && source.next(line); ++n) {
      if (line.size() < kShortestDataLine) {
        r.stopped = true;
        std::size_t seen = stop_chunk.load(std::memory_order_relaxed);
        while (k < seen && !stop_chunk.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
        }
        break;
      }
      std::string_view time;
      std::string_view cell;
      if (!time_and_cell(line, d, column, time, cell) || cell.empty()) continue;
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
          if (!ok && r.unread++ == 0) {
            r.first_unread_line = n;
            r.first_unread.assign(cell);
          }
        }
      }
      xo[r.written] = trenka::utc::to_double(time, tt);
      yo[r.written] = value;
      ++r.written;
    }
  };
  // Texts take tag numbers in the order they appear: one thread, chunks in order.
  run_chunks(chunks, kind == cell_text ? 1 : hardware_threads(), work);

  std::uint64_t out = 0;
  std::uint64_t unread = 0;
  std::uint64_t first_unread_line = 0;
  const std::string* first_unread = nullptr;
  for (std::size_t k = 0; k < chunks; ++k) {
    const chunk_result_t& r = results[k];
    if (out != l.first[k] && r.written > 0) {
      std::memmove(x + out, x + l.first[k], r.written * sizeof(double));
      std::memmove(y + out, y + l.first[k], r.written * sizeof(double));
    }
    out += r.written;
    if (r.unread > 0 && unread == 0) {
      first_unread_line = l.lines_before + l.first[k] + r.first_unread_line + 1;
      first_unread = &r.first_unread;
    }
    unread += r.unread;
    if (r.stopped) break;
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
  const std::uint64_t column = found->second;
  const std::shared_ptr<const layout_t> l = layout();
  const std::uint64_t lines = l->first.back();
  request.x.reserve(reserve_size);
  request.y.reserve(reserve_size);
  const cell_kind_t kind = column_kind(column);

  if (request.x.empty() && request.y.empty() && request.x.capacity() >= lines && request.y.capacity() >= lines) {
    // Chunks write in place; the vectors are then cut to what was written.
    request.x.resize(lines);
    request.y.resize(lines);
    const std::uint64_t n = read_column(*l, column, kind, request, request.x.data(), request.y.data());
    request.x.resize(n);
    request.y.resize(n);
  } else {
    // A request holding samples already: read aside, then append.
    trenka::shared_vector<double> x;
    trenka::shared_vector<double> y;
    x.resize(lines);
    y.resize(lines);
    const std::uint64_t n = read_column(*l, column, kind, request, x.data(), y.data());
    for (std::uint64_t i = 0; i < n; ++i) {
      request.x.push_back(x[i]);
      request.y.push_back(y[i]);
    }
  }
  check_time(request.x);
  if (kind == cell_text) trenka::tag::save();
}

}  // namespace morvit::rd

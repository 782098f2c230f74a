#pragma once
// Delimited text files: the first column is time, every other column one
// variable named by its header cell. The reader keeps only the layout and reads
// the file again at every load.
//
//   probe (same delimiter count on the first three lines)
//   scan  -> table_start (the header line, under any lines above it, and
//            the first data line) -> header cells (repeated names numbered;
//            the first data line's cells past them named as empty header
//            cells) -> time kind of the first data cell (the head of the file
//            only: opening costs the same for any size)
//   load  -> header read again when the file's size or time stamp changed ->
//            column_kind -> the data cut into byte ranges (chunks), read side
//            by side: time and cell of each line -> the chunks' samples one
//            after another -> time check
//            The first load counts each chunk's lines first (no cell read)
//            and finds where each chunk's first line starts (a range may
//            begin inside a quoted cell): the layout, kept while the file
//            keeps its size and time stamp; every load writes in place,
//            reserved once.
//            A load whose column has a cell on every data line keeps its x
//            (weakly: while some series holds it); the loads after it read
//            only their column's cells and share that x.
//   load_batch -> several columns in one pass: without a kept layout the
//            lines are counted first (no cell read); then each chunk writes
//            the time and the cells of every column of its lines in place.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/utc.h"
#include "module/data/readers/column_names.h"
#include "module/data/readers/file_stamp.h"
#include "module/data/readers/header_rows.h"
#include "module/data/readers/reader.h"
#include "module/data/readers/table_cells.h"

namespace morvit::rd {

class ChunkLines;
struct delimited_chunk_t;
struct delimited_pass_t;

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
  // Every column asked for in one pass over the file: the time column is
  // read once, and requests whose column has a cell on every data line share
  // one x.
  void load_batch(std::vector<rto_t>& requests) override;

  // Lines before the first data line.
  std::uint64_t count_header_lines() const;
  // The header line and the first data line.
  table_start_t table_start() const;
  // The kind of a column, from its first cell that is neither empty nor nan.
  cell_kind_t column_kind(std::uint64_t column) const { return column_kind(header_lines, column); }

  char delimiter;
  trenka::utc::type_t time_type = trenka::utc::unknown;
  std::uint64_t header_lines = 1;
  // The file's line count plus a margin, set by the load that measures the layout.
  std::uint64_t reserve_size = 0;
  // The smallest byte range one thread reads during a load.
  std::uint64_t least_chunk_bytes = std::uint64_t{1} << 20;

 private:
  using stamp_t = file_stamp_t;
  // The columns of the file as it was at a stamp.
  struct header_t : column_names_t {
    stamp_t stamp;
    std::uint64_t header_lines = 1;
    trenka::utc::type_t time_type = trenka::utc::unknown;
  };
  // Where the data lines lie, for a file of a given stamp.
  struct layout_t {
    stamp_t stamp;
    std::uint64_t lines_before = 0;     // header lines read
    std::vector<std::uint64_t> bounds;  // chunk k holds the lines starting in [bounds[k], bounds[k + 1])
    std::vector<std::uint64_t> first;   // chunk k's first line, counted from the first data line; then the total
    bool starts_known = false;          // bounds[k] is where a line starts (else only near one)

    // The file's line count and a margin.
    std::uint64_t reserve_size() const { return lines_before + first.back() + reserve_slack; }
  };
  static constexpr std::uint64_t reserve_slack = 100;

  // The header of the file as it is, read at `stamp`.
  header_t read_header(const stamp_t& stamp) const;
  // The header of the file at `stamp`: the kept one, or read again.
  std::shared_ptr<const header_t> header_at(const stamp_t& stamp);
  cell_kind_t column_kind(std::uint64_t lines_before, std::uint64_t column) const;
  // The file at `stamp`: start of the data and chunk bounds (near line
  // starts); the line counts are left empty.
  std::shared_ptr<layout_t> head_layout(const stamp_t& stamp, std::uint64_t header_lines) const;
  // Reads at most `most` lines of chunk k from the source into r; when
  // counting, then every further line of the chunk too.
  using chunk_reader_t =
      std::function<void(ChunkLines& source, std::size_t k, std::uint64_t most, bool counting, delimited_chunk_t& r)>;
  // One pass over every chunk (in order on one thread with `in_order`).
  // Counting, each chunk counts every line it holds and finds where its first
  // line starts; else it reads no more lines than the layout counted.
  std::vector<delimited_chunk_t> read_chunks(const layout_t& layout, bool counting, bool in_order,
                                             const chunk_reader_t& read_lines) const;
  // The layout of the file at `stamp` measured by a pass that counts lines
  // only, kept for the next loads.
  std::shared_ptr<const layout_t> counted_layout(const stamp_t& stamp, std::uint64_t header_lines);
  // Takes what a counting pass found as the layout for the next loads.
  void keep_layout(const std::shared_ptr<layout_t>& fresh, const std::vector<delimited_chunk_t>& results);
  // The samples of the chunks, written in place, closed up to the end of the
  // data at x and y; their count. Names the cells that are no numbers in one
  // notice.
  std::uint64_t gather(const layout_t& layout, std::vector<delimited_chunk_t>& results, const rto_t& request, double* x,
                       double* y) const;

  // Names the time cells that hold text after their number in one notice,
  // once for the file as it is.
  void notice_time_text(const header_t& h, const layout_t& l, const std::vector<delimited_chunk_t>& results);

  // Reports what a counting pass found past the data, and its failures.
  void check_counted(const layout_t& layout, const std::vector<delimited_chunk_t>& results) const;

  // The data lines' gaps (lines without the column's cell) up to the end of the data.
  static std::uint64_t data_gaps(const std::vector<delimited_chunk_t>& results);
  // Keeps x, one time per data line of the file at the layout's stamp, for
  // the loads after it (replaced: check_time put the index in its place).
  void keep_time(const layout_t& l, const trenka::shared_vector<double>& x, bool replaced);
  // With the file's time column still held by some series, reads the column's
  // cells alone into the empty request and shares that time as x; false (the
  // request left empty, nothing reported) when there is none or the column
  // misses a cell on some line.
  bool load_on_kept_time(const layout_t& l, const delimited_pass_t& pass, bool in_order, rto_t& request);

  // The time column a load read, while any holder keeps it.
  struct kept_time_t {
    stamp_t stamp;
    std::uint64_t lines_before = 0;
    trenka::weak_shared_vector<double> x;
    bool replaced = false;
  };

  std::mutex layout_mutex_;
  std::shared_ptr<const header_t> header_;
  std::shared_ptr<const layout_t> layout_;
  kept_time_t kept_time_;
  std::optional<stamp_t> time_text_noticed_;
};

}  // namespace morvit::rd

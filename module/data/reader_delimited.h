#pragma once
// Delimited text files: the first column is time, every other column one
// variable named by its header cell. The reader keeps only the layout and reads
// the file again at every load.
//
//   probe (same delimiter count on the first three lines)
//   scan  -> count_header_lines -> header cells -> time kind of the first data cell
//            (the head of the file only: opening costs the same for any size)
//   load  -> column_kind -> the data cut into byte ranges (chunks), read side
//            by side: time and cell of each line -> the chunks' samples one
//            after another -> time check
//            The first load also counts each chunk's lines (the layout, kept
//            while the file keeps its size and time stamp); later loads then
//            write in place, reserved once.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/services/utc.h"
#include "module/data/reader.h"
#include "module/data/table_cells.h"

namespace morvit::rd {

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

  // Lines before the first data line.
  std::uint64_t count_header_lines() const;
  // The kind of a column, from its first cell that is neither empty nor nan.
  cell_kind_t column_kind(std::uint64_t column) const;

  char delimiter;
  trenka::utc::type_t time_type = trenka::utc::unknown;
  std::uint64_t header_lines = 1;
  // The file's line count plus a margin, set by the load that measures the layout.
  std::uint64_t reserve_size = 0;
  // The smallest byte range one thread reads during a load.
  std::uint64_t least_chunk_bytes = std::uint64_t{1} << 20;

 private:
  // Where the data lines lie, for a file of a given size and time stamp.
  struct layout_t {
    std::uint64_t size = 0;
    std::filesystem::file_time_type stamp;
    char terminator = '\n';
    std::uint64_t lines_before = 0;     // header lines read
    std::vector<std::uint64_t> bounds;  // chunk k holds the lines starting in [bounds[k], bounds[k + 1])
    std::vector<std::uint64_t> first;   // chunk k's first line, counted from the first data line; then the total

    // The file's line count and a margin.
    std::uint64_t reserve_size() const { return lines_before + first.back() + reserve_slack; }
  };
  static constexpr std::uint64_t reserve_slack = 100;

  // The file as it is now: size, time stamp, line end, start of the data and
  // chunk bounds; the line counts are left empty.
  std::shared_ptr<layout_t> head_layout() const;
  // One pass over every chunk. With x and y, chunk k writes in place at
  // first[k]; without, into its own vectors, counting every line it holds.
  std::vector<delimited_chunk_t> read_chunks(const layout_t& layout, const delimited_pass_t& pass, double* x,
                                             double* y) const;
  // The samples of the chunks up to the end of the data, one after another at
  // x and y; their count. Names the cells that are no numbers in one notice.
  std::uint64_t gather(const layout_t& layout, std::vector<delimited_chunk_t>& results, const rto_t& request, double* x,
                       double* y, bool in_place) const;

  std::mutex layout_mutex_;
  std::shared_ptr<const layout_t> layout_;
};

}  // namespace morvit::rd

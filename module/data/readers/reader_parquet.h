#pragma once
// Parquet tables: the boolean, numeric and temporal columns are the variables,
// one flat list, taken at scan from the file's metadata alone. One time vector
// for the whole file, built by the first load from the first ordered date,
// timestamp or time-of-day column (else the row index) and shared by every
// load after it. Each load opens the file again and reads only the requested
// column; a row is left out when its time or its value is null. A batch opens
// the file once and reads its columns row group by row group. A file written
// anew since scan is listed again, with a time vector of its own, and the
// column found by its name (file_watch.h).
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/services/shared_vector.h"
#include "module/data/readers/file_watch.h"
#include "module/data/readers/reader.h"

namespace parquet::arrow {
class FileReader;
}

namespace morvit::rd {

class column_rows_t;
struct row_group_t;

class ReaderParquet : public Reader {
 public:
  static constexpr std::uint8_t time_taken = 0;
  static constexpr std::uint8_t time_refused = 255;

  explicit ReaderParquet(std::filesystem::path path);
  ~ReaderParquet() override;

  void scan() override;
  void load(rto_t& request) override;
  // One open of the file for every request; the row groups are read side by
  // side, each with every column asked for.
  void load_batch(std::vector<rto_t>& requests) override;

  // Seconds per row (NaN where the time column is null), or the row index;
  // empty until the first load. Series share it as x: it is a source buffer.
  trenka::shared_vector<double> time_vector;

 private:
  // Chooses the time column and fills time_vector, or the row index with two
  // notices when no column can be used. True when the column asked for by
  // the load was the time column, whose values then came with the same read.
  bool build_time(parquet::arrow::FileReader& file, int column, column_rows_t& values);
  // The first load builds the time vector, reading `column` with it: true
  // when that column became the time and the request took its samples.
  bool first_time(parquet::arrow::FileReader& file, const std::vector<row_group_t>& groups, int column, rto_t& request);
  // The columns asked for (schema index, request), row group by row group.
  void read_columns(parquet::arrow::FileReader& file, const std::vector<row_group_t>& groups,
                    const std::vector<std::pair<int, rto_t*>>& wanted);
  std::uint8_t try_time_column(parquet::arrow::FileReader& file, const std::string& name, int index,
                               column_rows_t* values, bool& filled);

  // Takes v as the time vector, the reader's hold on it noted.
  void set_time_vector(trenka::shared_vector<double> v);

  std::uint64_t rows_ = 0;                               // rows of all row groups
  std::vector<std::pair<std::string, int>> candidates_;  // time columns to try, in schema order
  std::mutex time_mutex_;                                // the first loads wait for one build
  bool time_built_ = false;
  bool time_gaps_ = false;  // whether time_vector holds NaN (rows every load leaves out)
  file_watch_t watch_;
};

}  // namespace morvit::rd

#pragma once
// Parquet tables: the boolean, numeric and temporal columns are the variables,
// one flat list, taken at scan from the file's metadata alone. One time vector
// for the whole file, built by the first load from the first ordered date,
// timestamp or time-of-day column (else the row index) and shared by every
// load after it. Each load opens the file again and reads only the requested
// column; a row is left out when its time or its value is null.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/services/shared_vector.h"
#include "module/data/reader.h"

namespace parquet::arrow {
class FileReader;
}

namespace morvit::rd {

class column_rows_t;

class ReaderParquet : public Reader {
 public:
  static constexpr std::uint8_t time_taken = 0;
  static constexpr std::uint8_t time_refused = 255;

  explicit ReaderParquet(std::filesystem::path path);
  ~ReaderParquet() override;

  void scan() override;
  void load(rto_t& request) override;

  // Seconds per row (NaN where the time column is null), or the row index;
  // empty until the first load.
  trenka::shared_vector<double> time_vector;

 private:
  // Chooses the time column and fills time_vector, or the row index with two
  // notices when no column can be used. True when the column asked for by
  // the load was the time column, whose values then came with the same read.
  bool build_time(parquet::arrow::FileReader& file, int column, column_rows_t& values);
  std::uint8_t try_time_column(parquet::arrow::FileReader& file, const std::string& name, int index,
                               column_rows_t* values, bool& filled);

  std::uint64_t rows_ = 0;                               // rows of all row groups
  std::vector<std::pair<std::string, int>> candidates_;  // time columns to try, in schema order
  std::mutex time_mutex_;                                // the first loads wait for one build
  bool time_built_ = false;
  bool time_gaps_ = false;  // whether time_vector holds NaN (rows every load leaves out)
};

}  // namespace morvit::rd

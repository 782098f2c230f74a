#pragma once
// Parquet tables: the boolean, numeric and temporal columns are the variables,
// one flat list; one time vector for the whole file, taken at scan from the
// first ordered date, timestamp or time-of-day column (else the row index).
// Each load opens the file again and reads only the requested column; a row is
// left out when its time or its value is null.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/services/shared_vector.h"
#include "module/data/reader.h"

namespace parquet::arrow {
class FileReader;
}

namespace morvit::rd {

class ReaderParquet : public Reader {
 public:
  static constexpr std::uint8_t time_taken = 0;
  static constexpr std::uint8_t time_refused = 255;

  explicit ReaderParquet(std::filesystem::path path);
  ~ReaderParquet() override;

  void scan() override;
  void load(rto_t& request) override;

  // Seconds per row (NaN where the time column is null), or the row index.
  trenka::shared_vector<double> time_vector;

 private:
  std::uint8_t try_time_column(parquet::arrow::FileReader& file, const std::string& name, int index);

  bool time_gaps_ = false;  // whether time_vector holds NaN (rows every load leaves out)
};

}  // namespace morvit::rd

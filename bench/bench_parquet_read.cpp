// Reading every column of a Parquet file through the Arrow C++ route.
#include <arrow/api.h>
#include <arrow/io/file.h>
#include <parquet/arrow/reader.h>

#include "bench/figure.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string path = std::string(argv[1]) + "/wide.parquet";
  int64_t rows = 0;
  ombrix::bench::figure("parquet_read_all_columns", 5, [&] {
    auto file = arrow::io::ReadableFile::Open(path).ValueOrDie();
    auto reader = parquet::arrow::OpenFile(file, arrow::default_memory_pool()).ValueOrDie();
    rows = reader->ReadTable().ValueOrDie()->num_rows();
  });
  return rows > 0 ? 0 : 1;
}

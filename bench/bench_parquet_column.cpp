// One 10^7-row column of a Parquet file through the Parquet reader: the scan
// (which builds the time vector from the timestamp column) plus one load, and
// a load alone.
#include <cstdio>
#include <string>

#include "bench/figure.h"
#include "module/data/reader_parquet.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = std::string(argv[1]) + "/column.parquet";
  std::uint64_t rows = 0;
  ombrix::bench::figure("parquet_column_scan_and_load", 5, [&] {
    morvit::rd::ReaderParquet reader(path);
    reader.scan();
    morvit::rd::rto_t request;
    request.full_name = "v";
    reader.load(request);
    rows = request.y.size();
  });
  morvit::rd::ReaderParquet reader(path);
  reader.scan();
  ombrix::bench::figure("parquet_column_load", 5, [&] {
    morvit::rd::rto_t request;
    request.full_name = "v";
    reader.load(request);
    rows = request.y.size();
  });
  return rows == 10'000'000 ? 0 : 1;
}

// A 1,000,000-row by 10-column CSV file through the delimited reader, which
// reads the file again for every column it loads:
//   csv_load_all_columns  the scan, then one load per column
//   csv_load_one_column   the scan, then the load of the last column
#include <cstdio>
#include <string>

#include "bench/figure.h"
#include "module/data/reader_delimited.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = std::string(argv[1]) + "/wide.csv";
  std::uint64_t samples = 0;
  ombrix::bench::figure("csv_load_all_columns", 3, [&] {
    morvit::rd::ReaderDelimited reader(path, ',');
    reader.scan();
    samples = 0;
    for (const auto& e : reader.root.children) {
      morvit::rd::rto_t request;
      request.main_name = e.name;
      request.full_name = e.full_name;
      reader.load(request);
      samples += request.y.size();
    }
  });
  std::uint64_t one = 0;
  ombrix::bench::figure("csv_load_one_column", 3, [&] {
    morvit::rd::ReaderDelimited reader(path, ',');
    reader.scan();
    const auto& e = reader.root.children.back();
    morvit::rd::rto_t request;
    request.main_name = e.name;
    request.full_name = e.full_name;
    reader.load(request);
    one = request.y.size();
  });
  return samples > 0 && one > 0 ? 0 : 1;
}

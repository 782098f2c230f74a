// Loading every column of a 1,000,000-row by 10-column CSV file through the
// delimited reader: the scan, then one load per column.
#include <cstdio>
#include <string>

#include "base/services/app.h"
#include "bench/figure.h"
#include "module/data/reader_delimited.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  trenka::init_pyd();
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
  trenka::shut();
  return samples > 0 ? 0 : 1;
}

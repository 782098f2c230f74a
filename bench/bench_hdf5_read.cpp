// Loading one dataset of 10^7 doubles through the HDF5 reader: open, scan, load.
#include <string>

#include "bench/figure.h"
#include "module/data/reader_hdf5.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = std::string(argv[1]) + "/series.h5";
  std::uint64_t samples = 0;
  ombrix::bench::figure("hdf5_read_10m_doubles", 5, [&] {
    morvit::rd::ReaderHDF5 reader(path);
    reader.scan();
    morvit::rd::rto_t request;
    request.main_name = "value";
    request.full_name = "/value/";
    reader.load(request);
    samples = request.y.size();
  });
  return samples == 10'000'000 ? 0 : 1;
}

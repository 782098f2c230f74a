// A 100 MB DataFlash log through the binary log reader: the scan (one pass
// collecting every FMT record), one variable's load (a second pass), and both.
#include <string>

#include "bench/figure.h"
#include "module/data/reader_ardupilot.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = std::string(argv[1]) + "/flight100.bin";
  std::uint64_t samples = 0;
  ombrix::bench::figure("ardupilot_bin_scan_and_load", 3, [&] {
    morvit::rd::ReaderArduPilotBIN reader(path);
    reader.scan();
    morvit::rd::rto_t request;
    request.full_name = "ATT.Roll";
    request.main_name = "Roll";
    reader.load(request);
    samples = request.y.size();
  });
  morvit::rd::ReaderArduPilotBIN reader(path);
  ombrix::bench::figure("ardupilot_bin_scan", 3, [&] {
    morvit::rd::ReaderArduPilotBIN fresh(path);
    fresh.scan();
  });
  reader.scan();
  ombrix::bench::figure("ardupilot_bin_load", 3, [&] {
    morvit::rd::rto_t request;
    request.full_name = "ATT.Roll";
    request.main_name = "Roll";
    reader.load(request);
    samples = request.y.size();
  });
  return samples > 0 ? 0 : 1;
}

// A 100 MB DataFlash log through the binary log reader: open (one pass
// collecting every FMT record) and one variable's load (a second pass).
#include <string>

#include "bench/figure.h"
#include "bench/tree.h"
#include "module/data/readers/reader_ardupilot.h"

int main(int argc, char** argv) {
  using morvit::rd::ReaderArduPilotBIN;
  return ombrix::bench::run(argc, argv,
                            {
                                {"ardupilot_bin.open", 3,
                                 [](const std::string& data) {
                                   ReaderArduPilotBIN reader(data + "/flight100.bin");
                                   reader.scan();
                                   return !reader.root.children.empty();
                                 }},
                                {"ardupilot_bin.load_one", 3,
                                 [](const std::string& data) {
                                   ReaderArduPilotBIN reader(data + "/flight100.bin");
                                   reader.scan();
                                   return ombrix::bench::load(reader, "ATT.Roll") > 0;
                                 }},
                            });
}

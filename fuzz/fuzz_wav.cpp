// libFuzzer target: ReaderWAV scans and loads every variable of an arbitrary
// file.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "module/data/readers/reader_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return ombrix::fuzz::read_all<morvit::rd::ReaderWAV>(data, size, ".wav");
}

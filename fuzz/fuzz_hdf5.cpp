// libFuzzer target: ReaderHDF5 scans and loads every variable of an arbitrary
// file.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "module/data/readers/reader_hdf5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return ombrix::fuzz::read_all<morvit::rd::ReaderHDF5>(data, size, ".h5");
}

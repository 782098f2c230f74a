// libFuzzer target: ReaderHDF5 scans and loads every variable of an arbitrary
// file; variable-length texts are read by the check program and handed back.
// The same bytes are also parsed as such a hand-back, the part of a load that
// runs in this process over what the program sent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "module/data/readers/hdf5_texts.h"
#include "module/data/readers/reader_hdf5.h"

namespace {

void parse_as_texts(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  // The row count the payload claims, so that its texts are reached.
  std::uint64_t rows = 0;
  if (size >= sizeof rows) std::memcpy(&rows, data, sizeof rows);
  try {
    (void)morvit::rd::hdf5::parse_texts(payload, rows, size);
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  parse_as_texts(data, size);
  return ombrix::fuzz::read_all<morvit::rd::ReaderHDF5>(data, size, ".h5");
}

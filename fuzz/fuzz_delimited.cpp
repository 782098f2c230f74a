// libFuzzer target: ReaderDelimited scans and loads every variable of an
// arbitrary text; the first byte picks the delimiter.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "module/data/readers/reader_delimited.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr char delimiters[] = {',', ';', '\t', ' '};
  if (size == 0) return 0;
  const char delimiter = delimiters[data[0] % sizeof delimiters];
  return ombrix::fuzz::read_all<morvit::rd::ReaderDelimited>(data + 1, size - 1, ".csv", delimiter);
}

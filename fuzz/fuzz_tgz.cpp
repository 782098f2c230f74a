// libFuzzer target: extract_tgz on an arbitrary archive. Nothing may land
// outside the extraction folder; a file that does is a finding.
#include <cstddef>
#include <cstdint>

#include "base/services/zip.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return ombrix::fuzz::extract_fenced(data, size, ".tar.gz", trenka::zip::extract_tgz);
}

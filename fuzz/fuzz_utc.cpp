// libFuzzer target: the time-text parser on arbitrary text, as every kind.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/services/utc.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ombrix::fuzz::work_dir();  // private HOME: a bad text may log a warning
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace trenka::utc;
  (void)to_double(text, guess_type(text));
  for (int kind = datetime; kind <= mm_ss_xxx; ++kind) (void)to_double(text, static_cast<type_t>(kind));
  bool ok = false;
  (void)to_double_as_hh_mm_ss_xxx(text, &ok);
  (void)to_double_as_unixtime(text, &ok);
  return 0;
}

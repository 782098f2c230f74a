// libFuzzer target: extract_tgz on an arbitrary archive. Nothing may land
// outside the extraction folder; a file that does is a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "base/services/zip.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const fs::path archive = ombrix::fuzz::input_file(data, size, ".tar.gz");
  const fs::path fence = ombrix::fuzz::work_dir() / "fence";
  const fs::path folder = fence / "out";
  std::error_code ec;
  fs::remove_all(fence, ec);
  fs::create_directories(folder);
  try {
    trenka::zip::extract_tgz(archive.native(), folder.native());
  } catch (const std::exception&) {
  }
  for (const auto& item : fs::directory_iterator(fence))
    if (item.path() != folder) __builtin_trap();
  fs::remove_all(fence, ec);
  return 0;
}

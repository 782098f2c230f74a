// libFuzzer target: the block library's model-file loader. The input is up to
// three files, a.txt, b.txt and c.txt, split at NUL bytes; a.txt is loaded,
// and its refsys blocks may reference the others (or themselves) by name.
// A model that loads is then checked and its nesting counted. Errors are
// result codes; anything else (a crash, a hang, a leak) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "blocks/blocks.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* names[] = {"a.txt", "b.txt", "c.txt"};
  const std::filesystem::path& folder = ombrix::fuzz::work_dir();
  std::size_t start = 0;
  for (const char* name : names) {
    const void* nul = start < size ? std::memchr(data + start, 0, size - start) : nullptr;
    const std::size_t end = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size;
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    if (start < end) out.write(reinterpret_cast<const char*>(data + start), static_cast<std::streamsize>(end - start));
    start = end < size ? end + 1 : size;
  }
  auto meta = trenka::create_empty_meta_model();
  auto properties = std::make_shared<trenka::PropertiesModel>();
  meta->set_properties(properties);
  if (trenka::json::load(meta.get(), (folder / "a.txt").string()) == 0) {
    meta->tier_count();
    meta->zone_count();
    meta->process();
  }
  return 0;
}

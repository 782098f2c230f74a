#pragma once
// Test support: a shared library's bytes with its DYNAMIC segment overwritten
// by seeded random bytes (at most 256). Every segment stays inside the file, so
// a structural check of the headers passes it; the dynamic loader does not.
#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>

namespace ombrix::test {

inline std::string with_damaged_dynamic_section(std::string bytes, unsigned seed) {
  constexpr std::size_t damaged_bytes = 256;
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header) return bytes;
  std::memcpy(&header, bytes.data(), sizeof header);
  std::mt19937 random(seed);
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    const std::size_t at = header.e_phoff + std::size_t{i} * header.e_phentsize;
    Elf64_Phdr segment{};
    if (at + sizeof segment > bytes.size()) break;
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    if (segment.p_type != PT_DYNAMIC) continue;
    const std::size_t n = std::min<std::size_t>({segment.p_filesz, damaged_bytes, bytes.size() - segment.p_offset});
    for (std::size_t k = 0; k < n; ++k) bytes[segment.p_offset + k] = static_cast<char>(random() & 0xff);
  }
  return bytes;
}

}  // namespace ombrix::test

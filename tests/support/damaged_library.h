#pragma once
// Test support: a shared library's bytes with one fixed damage each. Every
// segment stays inside the file, so a structural check of the headers passes
// them; the dynamic loader, or the code it runs, does not.
//   with_damaged_dynamic_section: the DYNAMIC segment's first bytes (at most
//     256) overwritten by seeded random bytes.
//   with_dynamic_section_filled: the DYNAMIC segment's first bytes (at most
//     256) all set to `fill`.
//   with_dynamic_entry_moved: the value of the dynamic entry `tag` moved by
//     `delta` bytes (an address of a table the loader reads).
//   with_function_start: the first bytes of the exported function `name`
//     replaced by `code`.
// Each returns the bytes unchanged when the part to damage is not found.
#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace ombrix::test {

namespace damaged_detail {

template <typename T>
bool read_at(const std::string& bytes, std::size_t at, T& out) {
  if (at > bytes.size() || sizeof out > bytes.size() - at) return false;
  std::memcpy(&out, bytes.data() + at, sizeof out);
  return true;
}

// The DYNAMIC segment's file offset and size; false when there is none.
inline bool dynamic_segment(const std::string& bytes, std::size_t& offset, std::size_t& size) {
  Elf64_Ehdr header{};
  if (!read_at(bytes, 0, header)) return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    if (!read_at(bytes, header.e_phoff + std::size_t{i} * header.e_phentsize, segment)) return false;
    if (segment.p_type != PT_DYNAMIC) continue;
    offset = segment.p_offset;
    size = std::min<std::size_t>(segment.p_filesz, bytes.size() - std::min<std::size_t>(offset, bytes.size()));
    return true;
  }
  return false;
}

// The file offset of a virtual address inside a loaded segment; 0 when none holds it.
inline std::size_t file_offset(const std::string& bytes, std::uint64_t address) {
  Elf64_Ehdr header{};
  if (!read_at(bytes, 0, header)) return 0;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    if (!read_at(bytes, header.e_phoff + std::size_t{i} * header.e_phentsize, segment)) return 0;
    if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address < segment.p_vaddr + segment.p_filesz) {
      return segment.p_offset + (address - segment.p_vaddr);
    }
  }
  return 0;
}

}  // namespace damaged_detail

inline std::string with_damaged_dynamic_section(std::string bytes, unsigned seed) {
  constexpr std::size_t damaged_bytes = 256;
  std::size_t offset = 0, size = 0;
  if (!damaged_detail::dynamic_segment(bytes, offset, size)) return bytes;
  std::mt19937 random(seed);
  for (std::size_t k = 0; k < std::min(size, damaged_bytes); ++k) {
    bytes[offset + k] = static_cast<char>(random() & 0xff);
  }
  return bytes;
}

inline std::string with_dynamic_section_filled(std::string bytes, unsigned char fill) {
  constexpr std::size_t damaged_bytes = 256;
  std::size_t offset = 0, size = 0;
  if (!damaged_detail::dynamic_segment(bytes, offset, size)) return bytes;
  std::memset(bytes.data() + offset, fill, std::min(size, damaged_bytes));
  return bytes;
}

inline std::string with_dynamic_entry_moved(std::string bytes, std::int64_t tag, std::int64_t delta) {
  std::size_t offset = 0, size = 0;
  if (!damaged_detail::dynamic_segment(bytes, offset, size)) return bytes;
  for (std::size_t at = offset; at + sizeof(Elf64_Dyn) <= offset + size; at += sizeof(Elf64_Dyn)) {
    Elf64_Dyn entry{};
    damaged_detail::read_at(bytes, at, entry);
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag != tag) continue;
    entry.d_un.d_ptr += static_cast<std::uint64_t>(delta);
    std::memcpy(bytes.data() + at, &entry, sizeof entry);
    break;
  }
  return bytes;
}

inline std::string with_function_start(std::string bytes, std::string_view name, std::string_view code) {
  using damaged_detail::read_at;
  Elf64_Ehdr header{};
  if (!read_at(bytes, 0, header) || header.e_shentsize != sizeof(Elf64_Shdr)) return bytes;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr symbols{};
    if (!read_at(bytes, header.e_shoff + std::size_t{i} * sizeof symbols, symbols)) return bytes;
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym)) continue;
    Elf64_Shdr names{};
    if (!read_at(bytes, header.e_shoff + std::size_t{symbols.sh_link} * sizeof names, names)) return bytes;
    for (std::size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size;
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol{};
      if (!read_at(bytes, at, symbol)) return bytes;
      const std::size_t name_at = names.sh_offset + symbol.st_name;
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 || name_at >= bytes.size()) continue;
      if (std::string_view(bytes.c_str() + name_at) != name) continue;
      const std::size_t start = damaged_detail::file_offset(bytes, symbol.st_value);
      if (start == 0 || start + code.size() > bytes.size()) return bytes;
      std::memcpy(bytes.data() + start, code.data(), code.size());
      return bytes;
    }
  }
  return bytes;
}

}  // namespace ombrix::test

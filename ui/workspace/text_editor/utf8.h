#pragma once
// UTF-8 bytes as the script editor counts them: a character's length comes
// from its lead byte.
#include <cstdint>

namespace selkar::widgets::utf8 {

// Bytes a character takes, read from its lead byte (any other byte takes one).
constexpr int length(std::uint8_t lead) {
  if (lead >= 0xFC && lead <= 0xFD) return 6;
  if (lead >= 0xF8 && lead <= 0xFB) return 5;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  return 1;
}

// A continuation byte: binary 10xxxxxx.
constexpr bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Writes code point c as UTF-8 into out (room for 4); returns the byte count,
// 0 for a surrogate code unit or a value past U+10FFFF.
constexpr int encode(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c >= 0xD800 && c <= 0xDFFF) return 0;
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  if (c <= 0x10FFFF) {
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
  }
  return 0;
}

}  // namespace selkar::widgets::utf8

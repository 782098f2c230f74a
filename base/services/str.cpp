/*
 * Implements the text helpers. Numbers are formatted through a measuring snprintf pass, and random
 * identifiers are drawn without modulo bias from one mutex-guarded Mersenne Twister. valid_utf8
 * and is_utf8 decode by the same lead-byte rules: the first replaces each bad byte with '?' and
 * goes on, the second stops at the first bad byte. utf8_or_windows1252 re-encodes only text that
 * is_utf8 rejects.
 */
#include "base/services/str.h"
#include "base/services/lasting.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

namespace trenka::str {
namespace {

constexpr std::string_view kSymbols =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";
constexpr std::string_view kEllipsis = "...";
// elide needs n of at least 6 so that n / 2 - 3 cannot underflow: n = 6 keeps 0 leading
// characters, "..." and 3 trailing ones.
constexpr std::size_t kEllipsisRoom = 6;  // "..." plus three characters

// Process-wide engine, seeded once from the system's nondeterministic source.
class Engine {
 public:
  Engine() : engine_(std::random_device{}()) {}

  std::uint32_t draw() {
    // The lock lets several threads draw from the one engine, since mt19937 has no synchronisation
    // of its own.
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(engine_());
  }

 private:
  std::mutex mutex_;
  std::mt19937 engine_;
};

Engine& engine() {
  static auto& instance = lasting<Engine>();
  return instance;
}

// An index below `count` without bias: multiply-shift, redrawing the few
// outputs that would favour the low indexes.
std::size_t uniform_index(std::uint32_t count) {
  // 2^32 % count is how many low products would favour small indexes: for count 62 it is 4, so a
  // product whose low 32 bits are below 4 is redrawn and every index keeps the same number of
  // accepted draws.
  const std::uint32_t threshold = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % count);
  for (;;) {
    // The high 32 bits of draw × count lie in [0, count), since each draw is below 2^32.
    const std::uint64_t product = std::uint64_t{engine().draw()} * count;
    if (static_cast<std::uint32_t>(product) >= threshold)
      return static_cast<std::size_t>(product >> 32);
  }
}

std::string printf_double(const char* format, double value) {
  // A first pass with no buffer measures the text; a zero or negative length, as from a bad
  // format, gives an empty string.
  const int size = std::snprintf(nullptr, 0, format, value);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, value);
  out.resize(static_cast<std::size_t>(size));
  return out;
}

}  // namespace

std::string from_flt(double value, double resolution) {
  const double magnitude = std::fabs(value);
  // Checks run in this order: value 3e12 at resolution 5000 passes the first three and gets "%.1e"
  // ("3.0e+12"), while any resolution below 1e-8 gets "%.2e".
  if (resolution < 1e-8) return printf_double("%.2e", value);
  if (magnitude > 1e14 && resolution > 1000) return printf_double("%.2e", value);
  if (resolution < 1e-6) return printf_double("%.1e", value);
  if (magnitude > 1e10 && resolution > 1000) return printf_double("%.1e", value);
  // Example: resolution 0.05 gives log10 ≈ -1.30, floor -2, hence "%.2f"; resolution 0.5 gives
  // floor -1, hence one decimal.
  if (resolution < 1) {
    // Here 1e-6 <= resolution < 1, so 1 to 6 decimals.
    const int decimals = static_cast<int>(
        std::fabs(std::floor(std::log10(std::fabs(resolution - std::trunc(resolution))))));
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    return printf_double(format, value);
  }
  return printf_double("%.0f", value);
}

std::string random(std::size_t n) {
  std::string out(n, '\0');
  for (char& c : out) c = kSymbols[uniform_index(static_cast<std::uint32_t>(kSymbols.size()))];
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  // The views may point into text, which the replacing changes.
  const std::string needle(from);
  const std::string replacement(to);
  // Searching resumes after the inserted text: "aa" with from "a" and to "ba" becomes "baa",
  // resumes at 2 and ends as "baba", never finding the a inside "ba" again.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
    text.replace(at, needle.size(), replacement);
    at += replacement.size();
  }
}

void replace_all(std::string& text, char a, char b) {
  for (char& c : text) {
    // A zero character ends the work, so text after an embedded zero stays unchanged.
    if (c == '\0') break;
    if (c == a) c = b;
  }
}

void replace_all(char* text, char a, char b) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) {
    if (*text == a) *text = b;
  }
}

std::string elide(std::string_view text, std::size_t n) {
  if (text.size() <= n) return std::string(text);
  if (n < kEllipsisRoom) return std::string(text.substr(0, n));
  // Example: n = 10 on a 20-character text keeps 2 leading characters, "..." and the last 5, 10 in
  // all; n = 11 gives the same 10.
  const std::size_t half = n / 2;
  std::string out(text.substr(0, half - kEllipsis.size()));
  out += kEllipsis;
  out += text.substr(text.size() - half);
  return out;
}

std::string ltrim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string rtrim(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kWhiteSpace);
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string trim(std::string_view text) { return ltrim(rtrim(text)); }

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += text[i++];
      continue;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, smallest = 0x10000;
    }
    // A lead byte matching none of the three patterns (a continuation byte, or 0xF8 and up) leaves
    // length 0 and fails here, as does a sequence running past the end.
    bool ok = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Beyond the checks of is_utf8, this also rejects U+FDD0 to U+FDEF and every code point ending
    // in FFFE or FFFF.
    ok = ok && c >= smallest && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && (c < 0xFDD0 || c > 0xFDEF) &&
         (c & 0xFFFE) != 0xFFFE;
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += '?';
      // Only the lead byte is replaced and the next byte is decoded afresh, so 0xE2 followed by
      // 'A' gives "?A".
      ++i;
    }
  }
  return out;
}

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, smallest = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string utf8_or_windows1252(std::string_view text) {
  if (is_utf8(text)) return std::string(text);
  // The characters of 0x80 to 0x9F; the unset ones keep their own number.
  static constexpr char16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  constexpr unsigned first_high = 0x80;
  constexpr unsigned past_high = 0xA0;
  std::string out;
  out.reserve(text.size() * 2);
  for (const char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    // Only bytes 0x80 to 0x9F are looked up; every other byte keeps its own number as the code
    // point.
    const char32_t c = b >= first_high && b < past_high ? high[b - first_high] : b;
    // Every code point here comes from a char16_t table or a single byte, so it is below 0x10000
    // and three bytes suffice: byte 0xE9 becomes 0xC3 0xA9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace trenka::str

#pragma once
// Small text helpers: numbers at a resolution, random identifiers, replacing,
// shortening and trimming.
#include <cstddef>
#include <string>
#include <string_view>

namespace trenka::str {

// The value written with a precision chosen from the resolution: "%.2e" or
// "%.1e" for very fine resolutions and for huge values at coarse ones, as many
// decimals as a resolution below 1 needs (0.05 → 2), otherwise none.
std::string from_flt(double value, double resolution);

// n characters drawn uniformly from a-z, A-Z, 0-9. Safe from any thread.
std::string random(std::size_t n);

// Every occurrence of `from` replaced by `to`; text brought in by `to` is not
// searched again. An empty `from` changes nothing.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// Every character a replaced by b, up to the first zero character.
void replace_all(std::string& text, char a, char b);
void replace_all(char* text, char a, char b);

// The text with every byte that does not start a valid UTF-8 character (an
// overlong form, a surrogate, a non-character, past U+10FFFF) replaced by '?'.
std::string valid_utf8(std::string_view text);

// True when the text is well-formed UTF-8 (no overlong form, no surrogate,
// nothing past U+10FFFF, no cut character).
bool is_utf8(std::string_view text);

// Text of an 8-bit Windows tool as UTF-8: text that is well-formed UTF-8 stays
// as it is; other text is read as Windows-1252 (Latin-1 with the printable
// characters in 0x80 to 0x9F; the five bytes it leaves unset stand for the
// control characters of the same numbers).
std::string utf8_or_windows1252(std::string_view text);

// The text shortened to n (or n − 1) characters around "..." when it is longer
// than n; below n = 6, where no "..." fits, the text cut to n characters.
std::string elide(std::string_view text, std::size_t n);

// The text without leading, trailing or both kinds of white space
// (space, tab, line feed, carriage return, form feed, vertical tab).
std::string ltrim(std::string_view text);
std::string rtrim(std::string_view text);
std::string trim(std::string_view text);

}  // namespace trenka::str

#include "ui/workspace/text_editor/python_tokenizer.h"

#include "ui/workspace/text_editor/text_editor.h"

namespace selkar::widgets {
namespace {

using colour_t = TextEditor::palette_index_t;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_word(char c) { return is_letter(c) || is_digit(c); }
bool is_long(char c) { return c == 'l' || c == 'L'; }
// Any character but a line break continues a quoted text.
bool is_line_break(char c) { return c == '\n' || c == '\r'; }

const char* skip_digits(const char* p, const char* end) {
  while (p < end && is_digit(*p)) ++p;
  return p;
}

// A word boundary after a word character: the text ends or a non-word follows.
bool ends_word(const char* p, const char* end) { return p == end || !is_word(*p); }

// A quote, then any characters (a backslash takes the next one with it) up
// to the same quote; nullptr when the line ends first.
const char* quoted_end(const char* p, const char* end) {
  const char quote = *p++;
  while (p < end) {
    if (*p == quote) return p + 1;
    if (*p == '\\') ++p;
    if (p == end || is_line_break(*p)) return nullptr;
    ++p;
  }
  return nullptr;
}

// Digits with an optional L, ending a word.
const char* integer_end(const char* p, const char* end) {
  const char* q = skip_digits(p, end);
  if (q < end && is_long(*q)) ++q;
  return ends_word(q, end) ? q : nullptr;
}

// 0x, hexadecimal digits, an optional L, ending a word.
const char* hex_end(const char* p, const char* end) {
  if (end - p < 3 || p[0] != '0' || (p[1] != 'x' && p[1] != 'X') || !is_hex(p[2])) return nullptr;
  const char* q = p + 2;
  while (q < end && is_hex(*q)) ++q;
  if (q < end && is_long(*q)) ++q;
  return ends_word(q, end) ? q : nullptr;
}

// Digits, an optional fraction, an optional exponent, ending a word; the
// longest choice is taken first, as a greedy pattern would.
const char* real_end(const char* p, const char* end) {
  const char* whole = skip_digits(p, end);
  const char* fraction = nullptr;
  if (end - whole >= 2 && whole[0] == '.' && is_digit(whole[1])) fraction = skip_digits(whole + 1, end);
  const auto exponent = [end](const char* q) -> const char* {
    if (q == end || (*q != 'e' && *q != 'E')) return nullptr;
    ++q;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q == end || !is_digit(*q)) return nullptr;
    return skip_digits(q, end);
  };
  for (const char* base : {fraction, whole}) {
    if (base == nullptr) continue;
    if (const char* e = exponent(base); e != nullptr && ends_word(e, end)) return e;
    if (ends_word(base, end)) return base;
  }
  return nullptr;
}

}  // namespace

bool python_token(const char* begin, const char* end, const char*& token_begin, const char*& token_end, int& colour) {
  if (begin >= end) return false;
  const char c = *begin;
  const char* stop = nullptr;
  if (c == '"' || c == '\'') {
    stop = quoted_end(begin, end);
    colour = colour_t::colour_string;
  } else if (is_digit(c)) {
    stop = integer_end(begin, end);
    if (stop == nullptr) stop = hex_end(begin, end);
    if (stop == nullptr) stop = real_end(begin, end);
    colour = colour_t::colour_number;
  } else if (is_letter(c)) {
    stop = begin + 1;
    while (stop < end && is_word(*stop)) ++stop;
    colour = colour_t::colour_identifier;
  }
  if (stop == nullptr) return false;
  token_begin = begin;
  token_end = stop;
  return true;
}

}  // namespace selkar::widgets

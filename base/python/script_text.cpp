#include "base/python/script_text.h"

#include <cmath>

#include "base/services/format.h"

namespace python {
namespace {

bool continuation(std::string_view text, std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
  // Past the end counts as no continuation, so a sequence cut short by the end of the text gets
  // length 0 and its lead byte is treated as stray.
  if (i >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[i]);
  return byte >= low && byte <= high;
}

// Length of the UTF-8 character that starts at `i`, or 0 when the byte there
// starts none (overlong forms, surrogates and values past U+10FFFF start none,
// as for Python's decoder).
std::size_t character_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(text, i + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // After E0 the second byte must be A0 or above, which rejects overlong forms; after ED it must
    // be 9F or below, which keeps out surrogates. For example ED A0 80 would be U+D800 and gets
    // length 0.
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return continuation(text, i + 1, low, high) && continuation(text, i + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // After F0 the second byte must be at least 90, which rejects overlong forms; after F4 it must
    // be at most 8F, which keeps the value at or below U+10FFFF.
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return continuation(text, i + 1, low, high) && continuation(text, i + 2) && continuation(text, i + 3) ? 4 : 0;
  }
  return 0;
}

std::string surrogate_escape(unsigned char byte) { return trenka::format("\\udc{:02x}", byte); }

bool control(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// The code point of a UTF-8 character of two or more bytes.
char32_t code_point(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  // Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t c = character.size() == 2 ? (lead & 0x1F) : character.size() == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t k = 1; k < character.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(character[k]) & 0x3F);
  return c;
}

// C1 controls and the Unicode line and paragraph separators: text tools split
// lines there, so they are escaped as repr() does.
bool line_like(char32_t c) { return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// Walks the text by characters: `ascii` gets each ASCII byte, `other` each
// longer UTF-8 character, `stray` each byte that starts no character.
template <typename Ascii, typename Other, typename Stray>
void walk(std::string_view text, Ascii ascii, Other other, Stray stray) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = character_length(text, i);
    if (length == 1) {
      ascii(text[i]);
    } else if (length == 0) {
      stray(static_cast<unsigned char>(text[i]));
    } else {
      other(text.substr(i, length));
    }
    // A stray byte advances by one, so the next byte is tried as a lead and each stray byte gets
    // its own escape.
    i += length == 0 ? 1 : length;
  }
}

}  // namespace

std::string python_literal(std::string_view text) {
  std::string out;
  // Room for the text and both quotes; escapes may still make the string grow.
  out.reserve(text.size() + 2);
  out += '\'';
  walk(
      text,
      [&](char c) {
        switch (c) {
          case '\\':
            out += "\\\\";
            break;
          case '\'':
            out += "\\'";
            break;
          case '\n':
            out += "\\n";
            break;
          case '\r':
            out += "\\r";
            break;
          case '\t':
            out += "\\t";
            break;
          default:
            // The remaining C0 controls and DEL use the two-digit form, for example 0x01 becomes
            // \x01 and 0x7f becomes \x7f.
            if (control(static_cast<unsigned char>(c))) {
              out += trenka::format("\\x{:02x}", static_cast<unsigned char>(c));
            } else {
              out += c;
            }
        }
      },
      [&](std::string_view character) {
        const char32_t c = code_point(character);
        if (!line_like(c)) {
          out += character;
        } else if (c <= 0xFF) {
          out += trenka::format("\\x{:02x}", static_cast<unsigned>(c));
        } else {
          out += trenka::format("\\u{:04x}", static_cast<unsigned>(c));
        }
      },
      [&](unsigned char byte) { out += surrogate_escape(byte); });
  out += '\'';
  return out;
}

std::string python_number(double value) {
  // Checked first because inf and nan have no float literal in Python, so they are written as
  // float() calls.
  if (std::isnan(value)) return "float('nan')";
  if (std::isinf(value)) return value > 0 ? "float('inf')" : "float('-inf')";
  // The shortest text that reads back as the same double.
  return trenka::format("{}", value);
}

std::string python_comment(std::string_view text) {
  std::string out = "# ";
  out.reserve(text.size() + 2);
  walk(
      text, [&](char c) { out += control(static_cast<unsigned char>(c)) ? ' ' : c; },
      [&](std::string_view character) {
        if (line_like(code_point(character))) {
          out += ' ';
        } else {
          out += character;
        }
      },
      [&](unsigned char byte) { out += surrogate_escape(byte); });
  return out;
}

std::vector<std::string> python_guard(const std::vector<std::string>& statements, const guard_report_t& report) {
  std::vector<std::string> lines{"try:"};
  // An empty statement gets no indent, so the line carries no trailing blanks; only the first line
  // of a multi-line element is indented.
  for (const std::string& statement : statements) lines.push_back(statement.empty() ? statement : "    " + statement);
  lines.emplace_back("except Exception as error:");
  // `error` is the name the except clause binds just above.
  lines.push_back("    " + python_report(report, "error"));
  if (report.unbind) lines.push_back("    " + python_unbind(report.name));
  return lines;
}

std::vector<std::string> python_guard(const std::vector<std::string>& statements, std::string_view subject,
                                      std::string_view name, std::string_view outcome) {
  return python_guard(statements, guard_report_t{subject, name, outcome, {}, false});
}

std::string python_report(const guard_report_t& report, std::string_view error) {
  // `subject` and `outcome` go into the format string as they are, while `name` and `shown` pass
  // through python_literal. Example: subject "File", name "air", outcome "not opened again" gives
  // print('File %r not opened again: %s' % ('air', error)).
  if (report.shown.empty())
    return trenka::format("print('{:s} %r {:s}: %s' % ({:s}, {:s}))", report.subject, report.outcome,
                          python_literal(report.name), error);
  return trenka::format("print('{:s} %r (%r) {:s}: %s' % ({:s}, {:s}, {:s}))", report.subject, report.outcome,
                        python_literal(report.name), python_literal(report.shown), error);
}

std::string python_report(std::string_view subject, std::string_view name, std::string_view outcome,
                          std::string_view error) {
  return python_report(guard_report_t{subject, name, outcome, {}, false}, error);
}

std::string python_unbind(std::string_view name) {
  // The None default means pop does not raise when the name is unbound.
  return "globals().pop(" + python_literal(name) + ", None)";
}

}  // namespace python

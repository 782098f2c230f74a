#include "base/python/script_text.h"

#include <cmath>

#include "base/services/format.h"

namespace python {

std::string python_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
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
        // Bytes of multi-byte characters pass unchanged: the script is UTF-8.
        if (byte < 0x20 || byte == 0x7f) {
          out += trenka::format("\\x{:02x}", byte);
        } else {
          out += c;
        }
    }
  }
  out += '\'';
  return out;
}

std::string python_number(double value) {
  if (std::isnan(value)) return "float('nan')";
  if (std::isinf(value)) return value > 0 ? "float('inf')" : "float('-inf')";
  // The shortest text that reads back as the same double.
  return trenka::format("{}", value);
}

}  // namespace python

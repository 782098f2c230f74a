/*
 * Finds the deepest bracket nesting in one pass, tracking whether it is inside a quoted string so
 * that brackets in strings do not count. check turns that depth into a limit.
 */
#include "base/services/json_depth.h"

#include <stdexcept>

#include "base/services/format.h"

namespace trenka::json_depth {

std::size_t deepest(std::string_view text) {
  std::size_t depth = 0;
  std::size_t most = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // In "a\"[" the quote and bracket stay inside the string. A backslash at the end steps i
        // past the text, which ends the loop.
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > most) most = depth;
        break;
      case ']':
      case '}':
        // A stray closer never takes the depth below zero, so "]][" gives 1.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return most;
}

void check(std::string_view text, std::size_t limit) {
  if (deepest(text) > limit) {
    throw std::runtime_error(fmt_ns::format("JSON text nested deeper than {:d} levels", limit));
  }
}

}  // namespace trenka::json_depth

/*
 * Turns arbitrary text into a Python variable name and checks whether a name can be used
 * unchanged. Both functions test keywords through the host's keyword list, and python_identifier
 * never returns an empty name.
 */
#include "ui/shell/python_identifier.h"

#include <algorithm>

#include "base/python/host.h"

namespace selkar {
namespace {

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// "__debug__" is not a keyword but cannot be assigned either; "ombrix" is the
// module every statement uses.
bool needs_suffix(const std::string& name) {
  return python::is_python_keyword(name) || name == "__debug__" || name == "ombrix";
}

}  // namespace

std::string python_identifier(std::string_view text) {
  std::string name;
  name.reserve(text.size() + 2);
  for (const char c : text) {
    // Worked example: for the text `2 a"b`, the '2' is a leading digit, so "_" goes in front,
    // giving "_2". The space becomes "_", 'a' is kept, the quote is dropped and 'b' is kept, which
    // gives "_2_ab".
    if (c == '\r' || c == '\n' || c == '"') continue;
    if (name.empty() && digit(c)) name += '_';
    name += letter(c) || digit(c) ? c : '_';
  }
  if (name.empty()) return "_";
  // The suffix test runs on the finished name, so "class" becomes "class_" while "class1" stays as
  // it is.
  if (needs_suffix(name)) name += '_';
  return name;
}

bool is_plain_name(std::string_view name) {
  if (name.empty() || digit(name[0]) || python::is_python_keyword(name) || name == "__debug__") return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return letter(c) || digit(c); });
}

}  // namespace selkar

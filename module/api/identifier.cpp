/*
 * Builds a valid Python identifier from arbitrary text in one pass. It drops CR, LF and '"', fixes
 * the first byte, then replaces every later byte that is not allowed with '_'.
 */
#include "module/api/identifier.h"

namespace morvit::fn {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string python_identifier(std::string_view text) {
  std::string name;
  // The extra byte leaves room for the '_' that may be inserted in front of a leading digit.
  name.reserve(text.size() + 1);
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != '"') name.push_back(c);
  }
  if (name.empty()) return "_";
  // Examples: "3d" becomes "_3d", "-x" becomes "_x", and "a b" becomes "a_b". Text made only of
  // CR, LF and '"' bytes becomes "_".
  if (is_digit(name.front())) {
    name.insert(name.begin(), '_');
  } else if (name.front() != '_' && !is_letter(name.front())) {
    name.front() = '_';
  }
  for (std::size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    if (c != '_' && !is_letter(c) && !is_digit(c)) name[i] = '_';
  }
  return name;
}

}  // namespace morvit::fn

#pragma once
#include <string>
#include <string_view>

namespace morvit::fn {

// A valid Python identifier made from a series or file name, byte by byte:
// CR, LF and '"' removed; a leading digit gets "_" in front, any other
// leading byte that is not a letter or "_" becomes "_", and every later byte
// that is not a letter, digit or "_" becomes "_". An empty result is "_".
std::string python_identifier(std::string_view text);

}  // namespace morvit::fn

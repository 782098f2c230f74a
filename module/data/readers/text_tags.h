#pragma once
// Text values of data files numbered through the user's tag table. The table
// holds UTF-8: a text that is not UTF-8 is read as Windows-1252, as headers
// are, so the same word written by an 8-bit Windows tool gets the same number.
#include <string_view>

namespace morvit::rd {

// The tag number of (source, text), created when missing.
double tag_number(std::string_view source, std::string_view text);

}  // namespace morvit::rd

#pragma once
// The nesting of a JSON text, found before it is parsed. The JSON library
// parses without recursion, but copying, comparing and printing a value
// recurse once per level, so a text nested deeper than the stack holds must
// be refused before it becomes a value.
#include <cstddef>
#include <string_view>

namespace trenka::json_depth {

// Far below what the stack holds, far above what any file of ours needs.
inline constexpr std::size_t max_levels = 512;

// The deepest nesting of arrays and objects in the text (0 for a scalar),
// brackets inside strings skipped. Exact for valid JSON; for other text an
// upper bound of what a parser would reach before it fails.
std::size_t deepest(std::string_view text);

// Throws std::runtime_error when the text nests deeper than `limit` levels.
void check(std::string_view text, std::size_t limit = max_levels);

}  // namespace trenka::json_depth

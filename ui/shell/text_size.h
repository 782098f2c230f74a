#pragma once
// A cached measure of texts drawn every frame (list rows, right-aligned
// labels): the size of a text in the current font, width rounded up to a
// whole pixel. Entries are keyed by DPI, font, font size and text; a hit
// compares the text, so two texts never share a size. The cache is cleared
// when it holds `text_size_capacity` entries.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace selkar::widgets {

inline constexpr std::size_t text_size_capacity = 4096;

// The size of `text` in the current font at its size; (0, font size) for an
// empty text.
ImVec2 text_size(std::string_view text);

// The 32-bit name hash: h = 5381, then h = h * 33 ^ byte (signed bytes).
std::uint32_t name_hash(std::string_view text);

// Entries held now (tests).
std::size_t text_size_entries();
void text_size_clear();

}  // namespace selkar::widgets

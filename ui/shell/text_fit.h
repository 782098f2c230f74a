#pragma once
// Texts drawn in a column of a given width: a text that does not fit is cut
// at a whole character and ends in "..." (the fonts carry no ellipsis glyph).
#include <imgui.h>

#include <cstddef>
#include <string_view>

namespace selkar::widgets {

inline constexpr std::string_view text_ellipsis = "...";

// How a text is shown in `max_width` pixels of the current font: the bytes of
// its start that are drawn, and whether "..." follows them. A text that fits
// is whole; a width too small for any character shows only what fits of
// the dots.
struct text_fit_t {
  std::size_t bytes = 0;
  bool ellipsis = false;
};
text_fit_t fit_text(std::string_view text, float max_width);

// TextUnformatted within `max_width` pixels, cut as fit_text says.
void text_fitted(std::string_view text, float max_width);

}  // namespace selkar::widgets

/*
 * Fits a text into a width measured in the current ImGui font. fit_text keeps the whole text when
 * it fits; otherwise it keeps the prefix that fits in the width left after "...". text_fitted
 * draws that prefix with the dots right after it.
 */
#include "ui/shell/text_fit.h"

namespace selkar::widgets {
namespace {

float width_of(std::string_view text) {
  const ImFont* font = ImGui::GetFont();
  // A wrap width of -1 disables wrapping, so this is the text's single-line width.
  return font->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, -1.0f, text.data(), text.data() + text.size()).x;
}

// The bytes of `text`'s start that fit in `width` pixels, ending at a whole
// character.
std::size_t prefix_within(std::string_view text, float width) {
  // A zero or negative width keeps no bytes, so only the dots are drawn.
  if (width <= 0.0f) return 0;
  const char* remaining = nullptr;
  ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), width, -1.0f, text.data(), text.data() + text.size(),
                                  &remaining);
  return remaining == nullptr ? text.size() : static_cast<std::size_t>(remaining - text.data());
}

}  // namespace

text_fit_t fit_text(std::string_view text, float max_width) {
  if (width_of(text) <= max_width) return {text.size(), false};
  const float dots = width_of(text_ellipsis);
  // Example: with max 100 and dots 12, the prefix must fit in 88 pixels.
  return {prefix_within(text, max_width - dots), true};
}

void text_fitted(std::string_view text, float max_width) {
  const text_fit_t fit = fit_text(text, max_width);
  const std::string_view head = text.substr(0, fit.bytes);
  ImGui::TextUnformatted(head.data(), head.data() + head.size());
  if (!fit.ellipsis) return;
  // Zero spacing makes the dots touch the cut text.
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::TextUnformatted(text_ellipsis.data(), text_ellipsis.data() + text_ellipsis.size());
}

}  // namespace selkar::widgets

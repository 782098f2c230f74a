/*
 * Caches text sizes keyed on the painter's dynamic type, the font size and the exact list of
 * texts. measure returns the cached sizes when holds matches all three; otherwise it measures
 * every text again.
 */
#include "ui/charts/text_sizes.h"

#include <algorithm>

namespace selkar::tb4::ch {

bool TextSizes::holds(const gfx::Painter& painter, double font, std::span<const std::string> texts) const {
  // Painters are compared by type only, so two painters of one kind share the cache.
  return painter_ != nullptr && *painter_ == typeid(painter) && font_ == font &&
         std::equal(texts.begin(), texts.end(), texts_.begin(), texts_.end());
}

const std::vector<gfx::extent_t>& TextSizes::measure(gfx::Painter& painter, double font,
                                                     std::span<const std::string> texts) {
  if (holds(painter, font, texts)) return sizes_;
  painter_ = &typeid(painter);
  font_ = font;
  texts_.assign(texts.begin(), texts.end());
  sizes_.clear();
  for (const std::string& text : texts_) sizes_.push_back(painter.measure_text(text));
  return sizes_;
}

gfx::extent_t TextSizes::measure(gfx::Painter& painter, double font, const std::string& text) {
  // This call replaces the cached list, so alternating it with list calls measures again each
  // time.
  return measure(painter, font, std::span<const std::string>(&text, 1)).front();
}

}  // namespace selkar::tb4::ch

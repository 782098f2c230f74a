#pragma once
// Text sizes kept between frames: a panel's texts are measured again only when
// they change, or the font's size, or the kind of painter measuring them.
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "ui/charts/painter.h"

namespace selkar::tb4::ch {

class TextSizes {
 public:
  // Each text's size in the painter's current font, whose size is `font`.
  const std::vector<gfx::extent_t>& measure(gfx::Painter& painter, double font, std::span<const std::string> texts);
  gfx::extent_t measure(gfx::Painter& painter, double font, const std::string& text);

 private:
  bool holds(const gfx::Painter& painter, double font, std::span<const std::string> texts) const;

  const std::type_info* painter_ = nullptr;
  double font_ = 0.0;
  std::vector<std::string> texts_;
  std::vector<gfx::extent_t> sizes_;
};

}  // namespace selkar::tb4::ch

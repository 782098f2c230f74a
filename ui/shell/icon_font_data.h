#pragma once
// The icon font (ui/shell/icon_font/selkar_icons.ttf), compiled into the
// library as bytes by the build.
#include <cstddef>

namespace selkar::resources {

extern const unsigned char icon_font_data[];
extern const std::size_t icon_font_size;

}  // namespace selkar::resources

#pragma once
#include <cstdint>

namespace selkar::gfx {

// A colour of four floats, each 0..1, not premultiplied.
struct rgba_t {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// Placement of one panel region, filled each frame by a tab's layout and
// handed to the panel's refresh function. Zero-filled before first use.
struct gto_t {
  float x = 0.0f;         // top-left relative to the parent region
  float y = 0.0f;
  float screen_x = 0.0f;  // top-left in screen coordinates, for hit tests
  float screen_y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  std::uint8_t shown = 0;  // inherited by child regions
};

}  // namespace selkar::gfx

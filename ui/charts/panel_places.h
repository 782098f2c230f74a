#pragma once
// Where a chart's panels (legend, statistics, fit equations, flag labels) sit
// so that none covers another. They are placed one after the other; a panel
// that would meet one placed before it moves to the nearest free place inside
// the drawing area, along the directions it may slide.
#include <span>
#include <vector>

#include "ui/charts/axes_2d.h"

namespace selkar::tb4::ch {

// The directions a panel may leave its place in: a vertical flag's label
// stays on its line and slides down it, a horizontal flag's slides right.
enum class slide_t { both, down, right };

struct panel_t {
  area_box_t box;  // where it asks to be, in pixels of the drawing area
  slide_t slide = slide_t::both;
};

// Space left between a moved panel and the one it keeps clear of.
inline constexpr double panel_gap = 1.0;

// The drawn boxes, in order. A panel that meets none placed before it stays
// where it asks to be. Otherwise its candidates are its own place, 0 and each
// placed panel's far edge plus the gap, per sliding axis; the free one nearest
// its place (fewest pixels moved, then the higher, then the further left)
// that lies inside `area` along its sliding axes wins. With none free it
// stays where it asks to be.
std::vector<area_box_t> place_panels(std::span<const panel_t> panels, const area_box_t& area);

}  // namespace selkar::tb4::ch

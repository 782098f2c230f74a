#pragma once
// Where a chart's panels (legend, statistics, fit equations, flag labels) sit
// so that none covers another. They are placed one after the other; a panel
// that would meet one placed before it moves to the nearest free place inside
// the drawing area, along the directions it may slide. Where no place is free
// it takes the one that covers the fewest pixels of the others, the guarded
// panels (legend, statistics, fit) only where every place covers one.
//
// Placed boxes sit in a grid of cells of about a panel's size, so a panel's
// search tests only the boxes near the places it tries; a label sliding
// along its line skips whole runs of boxes that leave it no room.
#include <cstdint>
#include <span>
#include <vector>

#include "ui/charts/axes_2d.h"

namespace selkar::tb4::ch {

// The directions a panel may leave its place in: a vertical flag's label
// stays on its line and slides up or down it, a horizontal flag's slides
// left or right.
enum class slide_t { both, along_y, along_x };

struct panel_t {
  area_box_t box;  // where it asks to be, in pixels of the drawing area
  slide_t slide = slide_t::both;
  bool guarded = false;  // covered by others only where no other place is left
  bool operator==(const panel_t&) const = default;
};

// Space left between a moved panel and the one it keeps clear of.
inline constexpr double panel_gap = 1.0;

// The work one placement did: each test of a box against a placed one, and
// each look into the runs of boxes across a few bands.
struct place_counts_t {
  std::uint64_t box_tests = 0;
  std::uint64_t run_looks = 0;
};

// The drawn boxes, in order. A panel that meets none placed before it stays
// where it asks to be. Otherwise it goes to the free place nearest its own
// (fewest pixels moved, then the higher, then the further left) along its
// sliding axes, inside `area` on those axes (at the area's start on an axis
// where it is longer than the area); its candidates are its own place, the
// area's ends and the edges of the placed boxes near it, plus the gap. With
// none free it goes to the candidate covering the fewest pixels of guarded
// panels, then of all panels, then the nearest.
std::vector<area_box_t> place_panels(std::span<const panel_t> panels, const area_box_t& area,
                                     place_counts_t* counts = nullptr);

}  // namespace selkar::tb4::ch

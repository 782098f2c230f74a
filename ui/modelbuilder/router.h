#pragma once
// The grid router of block-diagram links: a greedy walk over whole canvas
// units from a port's free point towards the other port's free point, around
// the blocks grown by 20 units on every side. The work lists are process-wide
// and keep their storage between calls: main thread only.
#include <cstdint>
#include <vector>

#include "ui/modelbuilder/link.h"

namespace selkar::tb3 {

class ViewBlockSubSys;

// One step of the walk. Coordinates are held in 32 bits so that blocks far
// out on the canvas never wrap; f is compared as an unsigned 16-bit number.
struct route_node_t {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t parent_x = 0;
  std::int32_t parent_y = 0;
  std::int32_t f = 0; // g + h
  std::int32_t g = 0; // cost so far
  std::int32_t h = 0; // Manhattan distance to the goal
  bool operator==(const route_node_t &) const = default;
};

// A block's rectangle in canvas units.
struct route_rect_t {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

inline constexpr std::size_t route_cap = 5000;

// The rectangles of the direct children of `subsystem`.
std::vector<route_rect_t> child_rects(const ViewBlockSubSys &subsystem);

// Where a route leaves or reaches the port at (x, y): one unit beyond the
// grown rectangles, above the port or else beside it; the port itself when
// nothing is free within 99 units sideways.
route_node_t free_point(const std::vector<route_rect_t> &blocks, int x, int y);
route_node_t free_point(const ViewBlockSubSys &subsystem, int x, int y);

// The path from (x0, y0) to (x1, y1) around `blocks`. Axis-parallel unless
// the walk reached its cap, when the last segment runs straight to the end.
std::vector<point_t> route_link(const std::vector<route_rect_t> &blocks, int x0,
                                int y0, int x1, int y1);

// The corners of the last walk, from its first node to its last.
std::vector<point_t> path_points();
// The corners of `walk`.
std::vector<point_t> path_points(const std::vector<route_node_t> &walk);
// The last walk (for tests and the bench).
const std::vector<route_node_t> &route_walk();

} // namespace selkar::tb3

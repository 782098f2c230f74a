#pragma once
// The links of one subsystem view: the finished links in creation order, the
// link being drawn from a port (the pending link) and the centre of the port
// where that drag began. Links keep raw pointers to the views of their ends;
// the subsystem removes a block's links (and clears the pending ends) before
// it lets the block go, so every pointer held here names a live child.
#include <cstdint>
#include <vector>

#include "ui/modelbuilder/link.h"

namespace selkar::gfx {
class Painter;
}  // namespace selkar::gfx

namespace selkar::tb3 {

class ViewBlock;
class ViewBlockSubSys;

// A path from (x0, y0) to (x1, y1) among the children of `subsystem`. Lays
// the straight segment between the two ports until the grid router replaces
// it.
std::vector<point_t> route_link(const ViewBlockSubSys& subsystem, int x0, int y0, int x1, int y1);

class ViewLinks {
 public:
  // Appends `link`, moving its path out (the pending link's path is left empty).
  void insert(link_t& link);
  // New paths for every link that starts or ends at `block`, from its source
  // port to its destination port, laid among the children of `subsystem`.
  void route_block(const ViewBlock& block, const ViewBlockSubSys& subsystem);
  // Removes every link into input `port` (-1: the enable port) of `block`,
  // keeping the order of the others.
  void remove_input(const ViewBlock* block, std::int16_t port);
  // Removes every link from output `port` of `block`, keeping the order.
  void remove_output(const ViewBlock* block, std::int16_t port);
  // Moves the links into inputs above `port` of `block` one input down.
  void close_input_gap(const ViewBlock* block, std::int16_t port);
  // The same for the links from outputs above `port` of `block`.
  void close_output_gap(const ViewBlock* block, std::int16_t port);
  // Removes every link that starts or ends at `block` and forgets it as an
  // end of the pending link.
  void remove_block(const ViewBlock* block);
  // Removes every link and the pending link.
  void clear();
  // The pending path, then every link: a line of width 2 between consecutive
  // points and a square handle on every interior point.
  void draw(gfx::Painter& painter) const;

  std::vector<link_t> links;
  link_t pending;
  point_t anchor;
};

}  // namespace selkar::tb3

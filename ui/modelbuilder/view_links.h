#pragma once
// The links of one subsystem view: the finished links in creation order, the
// link being drawn from a port (the pending link) and the centre of the port
// where that drag began. Links keep raw pointers to the views of their ends;
// the subsystem removes a block's links (and clears the pending ends) before
// it lets the block go, so every pointer held here names a live child.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/modelbuilder/link.h"

namespace selkar::gfx {
class Painter;
} // namespace selkar::gfx

namespace selkar::tb3 {

class ViewBlock;
class ViewBlockSubSys;
class ViewLinks;

// The corner being dragged: which links, which link, which point, and what
// that link and point looked like when last moved. The drag ends when any of
// it changed (the link re-routed, removed or renumbered).
struct corner_drag_t {
  const ViewLinks *owner = nullptr; // compared only, never followed
  std::size_t link = 0;
  std::size_t point = 0;
  const ViewBlock *source = nullptr;
  const ViewBlock *destination = nullptr;
  std::int16_t source_port = 0;
  std::int16_t destination_port = 0;
  std::size_t points = 0;
  point_t at;
};
extern corner_drag_t corner_drag;

// A path from (x0, y0) to (x1, y1) around the children of `subsystem`.
std::vector<point_t> route_link(const ViewBlockSubSys &subsystem, int x0,
                                int y0, int x1, int y1);

class ViewLinks {
public:
  // Appends `link`, moving its path out (the pending link's path is left
  // empty).
  void insert(link_t &link);
  // New paths for every link that starts or ends at `block`, from its source
  // port to its destination port, laid among the children of `subsystem`.
  void route_block(const ViewBlock &block, const ViewBlockSubSys &subsystem);
  // Removes every link into input `port` (-1: the enable port) of `block`,
  // keeping the order of the others.
  void remove_input(const ViewBlock *block, std::int16_t port);
  // Removes every link from output `port` of `block`, keeping the order.
  void remove_output(const ViewBlock *block, std::int16_t port);
  // Moves the links into inputs above `port` of `block` one input down.
  void close_input_gap(const ViewBlock *block, std::int16_t port);
  // The same for the links from outputs above `port` of `block`.
  void close_output_gap(const ViewBlock *block, std::int16_t port);
  // Removes every link that starts or ends at `block` and forgets it as an
  // end of the pending link.
  void remove_block(const ViewBlock *block);
  // Removes every link and the pending link.
  void clear();
  // The pending path, then every link: a line of width 2 between consecutive
  // points and a square handle on every interior point.
  void draw(gfx::Painter &painter) const;
  // Per-frame mouse handling of the corners: a left drag moves a corner, a
  // right click opens its menu ("Duplicate", "Delete", "Delete Line"). The
  // painter gives the canvas origin.
  void handle_input(gfx::Painter &painter);

  // The corner menu's actions on point `point` of link `link`.
  void on_menu_duplicate(std::size_t link, std::size_t point);
  void on_menu_delete(std::size_t link, std::size_t point);
  // Throws trenka::exc::control_t "Remove link".
  [[noreturn]] void on_menu_delete_line(std::size_t link, std::size_t point);

  std::vector<link_t> links;
  link_t pending;
  point_t anchor;
};

} // namespace selkar::tb3

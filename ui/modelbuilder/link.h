#pragma once
// One link of a block diagram: an output port of one block to an input port
// (or the enable port, -1) of another, with its path on the canvas.
#include <cstdint>
#include <vector>

namespace selkar::tb3 {

class ViewBlock;

// A point of a link's path, in canvas units.
struct point_t {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const point_t&) const = default;
};

struct link_t {
  ViewBlock* source = nullptr;        // not owned
  ViewBlock* destination = nullptr;   // not owned
  std::int16_t source_port = 0;       // output index
  std::int16_t destination_port = 0;  // input index; -1: the enable port
  // From the source port to the destination port, except for a link drawn
  // from an input to an output until it is next re-routed.
  std::vector<point_t> path;
};

}  // namespace selkar::tb3

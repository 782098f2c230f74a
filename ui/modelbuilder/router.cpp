/*
 * Routes a link as a greedy grid walk. Starting from the source port's free point, it repeatedly
 * steps to the cheapest of the four neighbours by estimated cost. It skips neighbours inside a
 * grown block or among the last 800 positions walked, and stops at the goal's free point or after
 * route_cap nodes. A turn costs two instead of one, so straight runs are preferred. The walk, the
 * candidate list and the recent-position table are file-scope and shared between calls; route_link
 * clears them first, and path_points reduces the walk to its corners.
 */
#include "ui/modelbuilder/router.h"

#include <algorithm>
#include <cstdlib>

#include "ui/modelbuilder/view_block.h"
#include "ui/modelbuilder/view_block_subsys.h"

namespace selkar::tb3 {
namespace {

// The margin that blocked adds on every side of a block rectangle: a block at x 100 with width 50
// blocks x from 80 to 170 inclusive.
constexpr float grow = 20.0f;
constexpr std::size_t visited_window = 800;
// free_point tries the port and the 24 units above it before searching sideways up to 99 units
// each way, left before right.
constexpr int upward_tries = 25;
constexpr int sideways_reach = 99;

std::vector<route_node_t> walk;
std::vector<route_node_t> candidates;
// How often each position occurs among the last `visited_window` walk nodes:
// an open-addressed table (linear probing, deletion by backward shift) that
// never allocates during a search.
class recent_t {
public:
  void clear() { std::fill(slots_.begin(), slots_.end(), slot_t{}); }
  bool contains(std::int32_t x, std::int32_t y) const {
    return slots_[find(key(x, y))].count != 0;
  }
  void add(std::int32_t x, std::int32_t y) {
    const std::uint64_t k = key(x, y);
    slot_t &s = slots_[find(k)];
    s.key = k;
    ++s.count;
  }
  void remove(std::int32_t x, std::int32_t y) {
    std::size_t i = find(key(x, y));
    if (slots_[i].count == 0 || --slots_[i].count != 0)
      return;
    // Shift the following entries of the cluster back over the hole.
    for (std::size_t j = next(i); slots_[j].count != 0; j = next(j)) {
      const std::size_t home = hash(slots_[j].key);
      // An entry may move back into the hole at i only if its home slot is not in (i, j]. With the
      // hole at 10, an entry at 11 whose home is 10 moves (1 >= 1), and an entry at 12 whose home
      // is 12 stays (0 >= 2 fails).
      if (((j - home) & mask) >= ((j - i) & mask)) {
        slots_[i] = slots_[j];
        slots_[j] = {};
        i = j;
      }
    }
  }

private:
  struct slot_t {
    std::uint64_t key = 0;
    std::uint32_t count = 0;
  };
  static constexpr std::size_t size = 4096; // over four times the window
  static constexpr std::size_t mask = size - 1;
  // Packs x into the high 32 bits and y into the low 32 bits; negative coordinates are
  // reinterpreted as unsigned, so each pair gives a distinct key.
  static std::uint64_t key(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
           static_cast<std::uint32_t>(y);
  }
  // The top 12 bits of the 64-bit product, which index the 4096 slots.
  static std::size_t hash(std::uint64_t k) {
    return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> 52) & mask;
  }
  static std::size_t next(std::size_t i) { return (i + 1) & mask; }
  std::size_t find(std::uint64_t k) const {
    std::size_t i = hash(k);
    while (slots_[i].count != 0 && slots_[i].key != k)
      i = next(i);
    return i;
  }
  std::vector<slot_t> slots_ = std::vector<slot_t>(size);
};

recent_t recent;

void push(const route_node_t &n) {
  walk.push_back(n);
  recent.add(n.x, n.y);
  // Once the walk is longer than the window, the node that just left it leaves the counts: index 0
  // when the walk reaches 801 nodes.
  if (walk.size() > visited_window) {
    const route_node_t &gone = walk[walk.size() - visited_window - 1];
    recent.remove(gone.x, gone.y);
  }
}

bool blocked(const std::vector<route_rect_t> &blocks, int x, int y) {
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  for (const route_rect_t &r : blocks) {
    if (fx >= r.x - grow && fx <= r.x + r.w + grow && fy >= r.y - grow &&
        fy <= r.y + r.h + grow)
      return true;
  }
  return false;
}

bool visited(int x, int y) {
  const std::size_t first =
      walk.size() > visited_window ? walk.size() - visited_window : 0;
  for (std::size_t i = first; i < walk.size(); ++i) {
    if (walk[i].x == x && walk[i].y == y)
      return true;
  }
  return false;
}

route_node_t at(int x, int y) {
  route_node_t n;
  n.x = x;
  n.y = y;
  return n;
}

// The candidate with the smallest f (as an unsigned 16-bit number), the
// earliest on a tie, taken out of the list.
route_node_t take_best() {
  std::size_t best = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    if (static_cast<std::uint16_t>(candidates[i].f) <
        static_cast<std::uint16_t>(candidates[best].f))
      best = i;
  }
  const route_node_t n = candidates[best];
  candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
  return n;
}

} // namespace

std::vector<route_rect_t> child_rects(const ViewBlockSubSys &subsystem) {
  std::vector<route_rect_t> out;
  out.reserve(subsystem.children.size());
  for (const auto &child : subsystem.children) {
    const auto &p = *child->properties;
    out.push_back({p.x, p.y, p.w, p.h});
  }
  return out;
}

route_node_t free_point(const std::vector<route_rect_t> &blocks, int x, int y) {
  for (int i = 0; i < upward_tries; ++i) {
    // The first unblocked position going up gives a point one unit beyond it: a free port at (5,
    // 10) gives (5, 9).
    if (!blocked(blocks, x, y - i))
      return at(x, y - i - 1);
  }
  for (int i = 0; i <= sideways_reach; ++i) {
    if (!blocked(blocks, x - i, y))
      return at(x - i - 1, y);
    if (!blocked(blocks, x + i, y))
      return at(x + i + 1, y);
  }
  return at(x, y);
}

route_node_t free_point(const ViewBlockSubSys &subsystem, int x, int y) {
  return free_point(child_rects(subsystem), x, y);
}

std::vector<point_t> route_link(const std::vector<route_rect_t> &blocks, int x0,
                                int y0, int x1, int y1) {
  const route_node_t start = free_point(blocks, x0, y0);
  const route_node_t goal = free_point(blocks, x1, y1);
  walk.clear();
  walk.reserve(route_cap + 1);
  recent.clear();
  // The walk begins with the port itself and then its free point, whose parent is the port, so
  // path_points sees the rise off the port as the first segment.
  push({x0, y0, 0, y0, 0, 0, 0});
  push({start.x, start.y, x0, y0, 0, 0, 0});
  route_node_t current = walk.back();
  while (walk.size() < route_cap) {
    candidates.clear();
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto &s : steps) {
      route_node_t n;
      n.x = current.x + s[0];
      n.y = current.y + s[1];
      n.parent_x = current.x;
      n.parent_y = current.y;
      n.h = std::abs(goal.x - n.x) + std::abs(goal.y - n.y);
      // A step turns when it changes axis from the step that reached current. After a vertical
      // step from (5, 4) to (5, 5), stepping to (6, 5) costs 2 and stepping to (5, 6) costs 1.
      const bool turns = s[0] != 0 ? current.x == current.parent_x
                                   : current.y == current.parent_y;
      n.g = current.g + (turns ? 2 : 1);
      n.f = n.g + n.h;
      candidates.push_back(n);
    }
    bool reached = false;
    route_node_t taken;
    while (!candidates.empty()) {
      taken = take_best();
      // The goal is accepted even when it lies inside a grown block or was already visited.
      if (taken.x == goal.x && taken.y == goal.y) {
        reached = true;
        break;
      }
      if (!blocked(blocks, taken.x, taken.y) && !visited(taken.x, taken.y))
        break;
      // When every neighbour is rejected, the last one is taken anyway.
    }
    push(taken);
    current = taken;
    if (reached)
      break;
  }
  // The end port is appended after the loop without entering recent; when the cap stopped the
  // walk, its parent is wherever the walk ended.
  walk.push_back({x1, y1, current.x, current.y, 0, 0, 0});
  return path_points();
}

std::vector<point_t> path_points(const std::vector<route_node_t> &nodes) {
  std::vector<point_t> out;
  if (nodes.empty())
    return out;
  const auto add = [&](std::int32_t x, std::int32_t y) {
    const point_t p{static_cast<float>(x), static_cast<float>(y)};
    // A corner on the point just added (a free point straight above its
    // port) would be a zero-length segment with a handle on the port.
    if (out.empty() || !(out.back() == p))
      out.push_back(p);
  };
  add(nodes.front().x, nodes.front().y);
  // A corner is emitted at a node's parent whenever the node leaves the current axis, so runs of
  // same-axis steps collapse into one segment.
  bool vertical = nodes.front().x == nodes.front().parent_x;
  for (const route_node_t &n : nodes) {
    if (vertical && n.x != n.parent_x) {
      add(n.parent_x, n.parent_y);
      vertical = false;
    } else if (!vertical && n.y != n.parent_y) {
      add(n.parent_x, n.parent_y);
      vertical = true;
    }
  }
  add(nodes.back().x, nodes.back().y);
  return out;
}

std::vector<point_t> path_points() { return path_points(walk); }

const std::vector<route_node_t> &route_walk() { return walk; }

} // namespace selkar::tb3

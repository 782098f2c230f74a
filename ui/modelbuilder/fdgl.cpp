/*
 * Lays out a subsystem's direct children by building one spring per linked pair, then relaxing all
 * springs step by step until their summed force is tiny or the step cap is reached. springs
 * records each port's offset from its block once, so the steps read and move only block positions.
 * run then rounds every position and re-routes each child's links.
 */
#include "ui/modelbuilder/fdgl.h"

#include <algorithm>
#include <limits>

#include "ui/modelbuilder/view_block.h"
#include "ui/modelbuilder/view_block_subsys.h"

namespace selkar::tb3::fdgl {
namespace {

constexpr double enable_lift = 35.0;
constexpr double settled = 1e-4;

// The first link in list order that goes from `from` to `to`; direction matters, so callers try
// both orders.
const link_t *find_link(const std::vector<link_t> &links, const ViewBlock *from,
                        const ViewBlock *to) {
  for (const link_t &l : links) {
    if (l.source == from && l.destination == to)
      return &l;
  }
  return nullptr;
}

// The area a block is weighted by; never zero, so empty or inverted blocks
// still share a move and end at finite positions.
double area(const ViewBlock &b) {
  return std::max(static_cast<double>(b.properties->w) *
                      static_cast<double>(b.properties->h),
                  1.0);
}

// A proportional pull whose gain steps down near the target: at d = 300 (beyond far_distance) the
// force is 300 * 0.85 = 255, and at d = 100 it is 100 * 0.05 = 5.
double force(double d, const spring_t &s) {
  return d * (std::abs(d) >= far_distance ? s.gain_far : s.gain_near);
}

} // namespace

std::vector<spring_t> springs(ViewBlockSubSys &subsystem) {
  std::vector<ViewBlock *> children;
  subsystem.for_each_child([&](ViewBlock *c) { children.push_back(c); });
  std::vector<spring_t> out;
  for (std::size_t i = 0; i < children.size(); ++i) {
    // j < i visits each unordered pair once, and only the first link found makes the pair's
    // spring, so several links between two blocks still give one spring.
    for (std::size_t j = 0; j < i; ++j) {
      const link_t *l =
          find_link(subsystem.links.links, children[i], children[j]);
      if (l == nullptr)
        l = find_link(subsystem.links.links, children[j], children[i]);
      if (l == nullptr)
        continue;
      spring_t s;
      s.source = l->source;
      s.destination = l->destination;
      const auto &sp = *s.source->properties;
      const auto &dp = *s.destination->properties;
      const ImVec2 from = s.source->outport_position(l->source_port);
      const ImVec2 to = s.destination->port_position(l->destination_port);
      s.source_dx = from.x - sp.x;
      s.source_dy = from.y - sp.y;
      s.destination_dx = to.x - dp.x;
      s.destination_dy =
          to.y - dp.y - (l->destination_port == -1 ? enable_lift : 0.0);
      out.push_back(s);
    }
  }
  return out;
}

double step(std::vector<spring_t> &springs) {
  double total = 0.0;
  for (spring_t &s : springs) {
    const auto &sp = *s.source->properties;
    const auto &dp = *s.destination->properties;
    const double dx = (sp.x + s.source_dx) - (dp.x + s.destination_dx);
    const double dy = (sp.y + s.source_dy) - (dp.y + s.destination_dy);
    // Once the ports are closer than dead_zone in x, there is no pull in x; y has no such zone.
    const double fx = std::abs(dx) < dead_zone ? 0.0 : force(dx, s);
    const double fy = force(dy, s);
    const double as = area(*s.source);
    const double ad = area(*s.destination);
    // The force is split by the other block's area. With as = 1000, ad = 3000 and fx = 40, the
    // source moves -30 and the destination +10, so the bigger block moves less and the gap still
    // closes by the whole 40.
    s.move_source_x = -fx * ad / (as + ad);
    s.move_source_y = -fy * ad / (as + ad);
    s.move_destination_x = fx * as / (as + ad);
    s.move_destination_y = fy * as / (as + ad);
    total += std::abs(fx) + std::abs(fy);
  }
  // Moves are applied only after all are computed, so every spring saw the same positions; a block
  // in several springs gets the sum of its moves.
  for (const spring_t &s : springs) {
    auto &sp = *s.source->properties;
    sp.x = static_cast<float>(sp.x + s.move_source_x);
    sp.y = static_cast<float>(sp.y + s.move_source_y);
    auto &dp = *s.destination->properties;
    dp.x = static_cast<float>(dp.x + s.move_destination_x);
    dp.y = static_cast<float>(dp.y + s.move_destination_y);
  }
  return total;
}

int run(ViewBlockSubSys &subsystem) {
  std::vector<spring_t> all = springs(subsystem);
  // Infinity makes the loop run at least once; count starting at 1 caps a run at max_count - 1 =
  // 4999 steps.
  double total = std::numeric_limits<double>::infinity();
  int count = 1;
  int iterations = 0;
  while (total > settled && count < max_count) {
    total = step(all);
    ++count;
    ++iterations;
  }
  subsystem.for_each_child([&](ViewBlock *c) {
    // Rounding comes before routing, so the link paths start from the final whole-number
    // positions.
    c->properties->x = std::round(c->properties->x);
    c->properties->y = std::round(c->properties->y);
    subsystem.links.route_block(*c, subsystem);
  });
  return iterations;
}

} // namespace selkar::tb3::fdgl

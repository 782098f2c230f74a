#include "ui/charts/panel_places.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace selkar::tb4::ch {
namespace {

bool meets_any(const area_box_t& box, std::span<const area_box_t> placed) {
  return std::any_of(placed.begin(), placed.end(), [&](const area_box_t& p) { return boxes_meet(box, p); });
}

bool inside(double start, double length, double area_start, double area_length) {
  return start >= area_start && start + length <= area_start + area_length;
}

// The positions a panel may take along one axis.
std::vector<double> candidates(double own, bool slides, std::span<const area_box_t> placed, bool along_x,
                               double area_start) {
  std::vector<double> out{own};
  if (!slides) return out;
  out.push_back(area_start);
  for (const area_box_t& p : placed) out.push_back((along_x ? p.x + p.width : p.y + p.height) + panel_gap);
  return out;
}

}  // namespace

std::vector<area_box_t> place_panels(std::span<const panel_t> panels, const area_box_t& area) {
  std::vector<area_box_t> placed;
  placed.reserve(panels.size());
  for (const panel_t& panel : panels) {
    const area_box_t& own = panel.box;
    if (!meets_any(own, placed)) {
      placed.push_back(own);
      continue;
    }
    const bool slides_x = panel.slide != slide_t::down;
    const bool slides_y = panel.slide != slide_t::right;
    std::optional<area_box_t> best;
    double best_cost = 0.0;
    for (const double x : candidates(own.x, slides_x, placed, true, area.x)) {
      if (slides_x && !inside(x, own.width, area.x, area.width)) continue;
      for (const double y : candidates(own.y, slides_y, placed, false, area.y)) {
        if (slides_y && !inside(y, own.height, area.y, area.height)) continue;
        const area_box_t box{x, y, own.width, own.height};
        if (meets_any(box, placed)) continue;
        const double cost = std::fabs(x - own.x) + std::fabs(y - own.y);
        const bool better = !best || cost < best_cost ||
                            (cost == best_cost && (y < best->y || (y == best->y && x < best->x)));
        if (better) {
          best = box;
          best_cost = cost;
        }
      }
    }
    placed.push_back(best.value_or(own));
  }
  return placed;
}

}  // namespace selkar::tb4::ch

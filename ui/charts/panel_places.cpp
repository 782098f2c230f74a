#include "ui/charts/panel_places.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

namespace selkar::tb4::ch {
namespace {

constexpr double min_cell = 16.0;
constexpr double max_cells_per_axis = 256.0;
// Pixel lines kept for the stacked-from-the-edge skip; a wider area skips
// only over its first ones.
constexpr std::size_t max_run_pixels = 65536;
// Places tried along a full line when none is free.
constexpr std::size_t max_fallback_steps = 64;

struct cover_t {
  double guarded = 0.0;
  double total = 0.0;
};

struct choice_t {
  area_box_t box;
  cover_t cover;
  double moved = 0.0;
};

bool nearer(double moved, const area_box_t& box, double best_moved, const area_box_t& best) {
  if (moved != best_moved) return moved < best_moved;
  if (box.y != best.y) return box.y < best.y;
  return box.x < best.x;
}

bool covers_less(const choice_t& a, const choice_t& b) {
  if (a.cover.guarded != b.cover.guarded) return a.cover.guarded < b.cover.guarded;
  if (a.cover.total != b.cover.total) return a.cover.total < b.cover.total;
  return nearer(a.moved, a.box, b.moved, b.box);
}

double overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// 0..n-1 for v, with what is below, above or not a number at the ends.
std::size_t index_in(double v, std::size_t n) {
  if (!(v >= 0.0)) return 0;
  if (v >= static_cast<double>(n)) return n - 1;
  return static_cast<std::size_t>(v);
}

// One axis of a box, so the two sliding directions share one walk.
double start_of(const area_box_t& b, bool x) { return x ? b.x : b.y; }
double length_of(const area_box_t& b, bool x) { return x ? b.width : b.height; }
area_box_t moved_to(area_box_t b, bool x, double v) {
  (x ? b.x : b.y) = v;
  return b;
}

// Where a panel may start along one axis: inside the area, or at its start
// when the panel is longer than the area.
struct range_t {
  double lo = 0.0;
  double hi = 0.0;
};

range_t range_along(const area_box_t& area, const area_box_t& own, bool x) {
  const double start = start_of(area, x);
  return {start, std::max(start, start + length_of(area, x) - length_of(own, x))};
}

class Placer {
 public:
  Placer(const area_box_t& area, std::size_t count, place_counts_t* counts);
  area_box_t place(const panel_t& panel);

 private:
  // Calls visit(i) for each placed box i that meets `box`, once each.
  template <class Visit>
  void meeting(const area_box_t& box, Visit&& visit);
  bool is_free(const area_box_t& box);
  cover_t cover_of(const area_box_t& box);
  choice_t choice(const area_box_t& box, const area_box_t& own);
  void add(const area_box_t& box, bool guarded);
  // How far from the area's start boxes stack without a gap a panel could
  // use, over the pixel lines `box` crosses.
  double stacked(const area_box_t& box, bool x) const;
  area_box_t slide(const panel_t& panel, bool x);
  area_box_t slide_both(const panel_t& panel);

  area_box_t area_;
  place_counts_t* counts_;
  std::size_t columns_ = 1;
  std::size_t rows_ = 1;
  double cell_w_ = 1.0;
  double cell_h_ = 1.0;
  std::vector<std::vector<std::size_t>> cells_;
  std::vector<area_box_t> placed_;
  std::vector<char> guarded_;
  std::vector<std::uint64_t> seen_;
  std::uint64_t query_ = 0;
  // Per pixel column: from the area's top down to here, stacked boxes (the
  // gaps between them too narrow for a panel) cover it. Per pixel row the
  // same from the area's left edge.
  std::vector<double> run_down_;
  std::vector<double> run_right_;
};

Placer::Placer(const area_box_t& area, std::size_t count, place_counts_t* counts) : area_(area), counts_(counts) {
  const double w = std::isfinite(area.width) ? std::max(area.width, 0.0) : 0.0;
  const double h = std::isfinite(area.height) ? std::max(area.height, 0.0) : 0.0;
  // About one panel per cell.
  const double cell = std::max(min_cell, std::sqrt(w * h / static_cast<double>(count + 1)));
  columns_ = static_cast<std::size_t>(std::clamp(std::ceil(w / cell), 1.0, max_cells_per_axis));
  rows_ = static_cast<std::size_t>(std::clamp(std::ceil(h / cell), 1.0, max_cells_per_axis));
  cell_w_ = w > 0.0 ? w / static_cast<double>(columns_) : 1.0;
  cell_h_ = h > 0.0 ? h / static_cast<double>(rows_) : 1.0;
  cells_.resize(columns_ * rows_);
  run_down_.assign(std::min(max_run_pixels, static_cast<std::size_t>(std::ceil(w))), area.y);
  run_right_.assign(std::min(max_run_pixels, static_cast<std::size_t>(std::ceil(h))), area.x);
  placed_.reserve(count);
}

template <class Visit>
void Placer::meeting(const area_box_t& box, Visit&& visit) {
  ++query_;
  const std::size_t c0 = index_in((box.x - area_.x) / cell_w_, columns_);
  const std::size_t c1 = index_in((box.x + box.width - area_.x) / cell_w_, columns_);
  const std::size_t r0 = index_in((box.y - area_.y) / cell_h_, rows_);
  const std::size_t r1 = index_in((box.y + box.height - area_.y) / cell_h_, rows_);
  for (std::size_t r = r0; r <= r1; ++r) {
    for (std::size_t c = c0; c <= c1; ++c) {
      for (const std::size_t i : cells_[r * columns_ + c]) {
        if (seen_[i] == query_) continue;
        seen_[i] = query_;
        if (counts_ != nullptr) ++counts_->box_tests;
        if (boxes_meet(box, placed_[i])) visit(i);
      }
    }
  }
}

bool Placer::is_free(const area_box_t& box) {
  bool free = true;
  meeting(box, [&](std::size_t) { free = false; });
  return free;
}

cover_t Placer::cover_of(const area_box_t& box) {
  cover_t cover;
  meeting(box, [&](std::size_t i) {
    const area_box_t& p = placed_[i];
    const double pixels =
        overlap(box.x, box.x + box.width, p.x, p.x + p.width) * overlap(box.y, box.y + box.height, p.y, p.y + p.height);
    cover.total += pixels;
    if (guarded_[i] != 0) cover.guarded += pixels;
  });
  return cover;
}

choice_t Placer::choice(const area_box_t& box, const area_box_t& own) {
  return {box, cover_of(box), std::fabs(box.x - own.x) + std::fabs(box.y - own.y)};
}

void Placer::add(const area_box_t& box, bool guarded) {
  const std::size_t index = placed_.size();
  placed_.push_back(box);
  guarded_.push_back(guarded ? 1 : 0);
  seen_.push_back(0);
  const std::size_t c0 = index_in((box.x - area_.x) / cell_w_, columns_);
  const std::size_t c1 = index_in((box.x + box.width - area_.x) / cell_w_, columns_);
  const std::size_t r0 = index_in((box.y - area_.y) / cell_h_, rows_);
  const std::size_t r1 = index_in((box.y + box.height - area_.y) / cell_h_, rows_);
  for (std::size_t r = r0; r <= r1; ++r)
    for (std::size_t c = c0; c <= c1; ++c) cells_[r * columns_ + c].push_back(index);
  // Only the pixel lines the box covers whole.
  const auto extend = [](std::vector<double>& run, double from, double to, double start, double end) {
    if (!(to > from) || run.empty()) return;
    const double first = std::max(0.0, std::ceil(from)), last = std::min(static_cast<double>(run.size()), std::floor(to));
    for (double line = first; line < last; line += 1.0) {
      double& reach = run[static_cast<std::size_t>(line)];
      if (start <= reach + panel_gap) reach = std::max(reach, end);
    }
  };
  extend(run_down_, box.x - area_.x, box.x + box.width - area_.x, box.y, box.y + box.height);
  extend(run_right_, box.y - area_.y, box.y + box.height - area_.y, box.x, box.x + box.width);
}

double Placer::stacked(const area_box_t& box, bool x) const {
  const std::vector<double>& run = x ? run_right_ : run_down_;
  const double from = x ? box.y - area_.y : box.x - area_.x;
  const double to = from + (x ? box.height : box.width);
  double reach = x ? area_.x : area_.y;
  if (run.empty() || !(to > from)) return reach;
  const double first = std::max(0.0, std::floor(from)), last = std::min(static_cast<double>(run.size()), std::ceil(to));
  for (double line = first; line < last; line += 1.0) reach = std::max(reach, run[static_cast<std::size_t>(line)]);
  return reach;
}

area_box_t Placer::slide(const panel_t& panel, bool x) {
  const area_box_t& own = panel.box;
  const range_t range = range_along(area_, own, x);
  const double length = length_of(own, x);
  const double start = std::clamp(start_of(own, x), range.lo, range.hi);
  std::vector<double> tried;
  std::optional<double> after, before;
  // Towards the far end: past every box in the way. A panel longer than a
  // gap between stacked boxes cannot start before the end of the stack.
  double at = start;
  if (length > panel_gap) {
    const double stack = stacked(own, x);
    if (stack > at) at = stack + panel_gap;
  }
  while (at <= range.hi) {
    double next = -std::numeric_limits<double>::infinity();
    meeting(moved_to(own, x, at), [&](std::size_t i) { next = std::max(next, start_of(placed_[i], x) + length_of(placed_[i], x)); });
    if (next == -std::numeric_limits<double>::infinity()) {
      after = at;
      break;
    }
    tried.push_back(at);
    at = next + panel_gap;
  }
  // Towards the near end.
  at = start;
  while (at >= range.lo) {
    double next = std::numeric_limits<double>::infinity();
    meeting(moved_to(own, x, at), [&](std::size_t i) { next = std::min(next, start_of(placed_[i], x)); });
    if (next == std::numeric_limits<double>::infinity()) {
      before = at;
      break;
    }
    tried.push_back(at);
    at = next - length - panel_gap;
  }
  const double wanted = start_of(own, x);
  if (after && before) return moved_to(own, x, std::fabs(*before - wanted) <= std::fabs(*after - wanted) ? *before : *after);
  if (after || before) return moved_to(own, x, after ? *after : *before);
  // Nowhere free: the places tried, the ends and evenly spaced places along
  // the line.
  tried.push_back(range.lo);
  tried.push_back(range.hi);
  const double span = range.hi - range.lo;
  if (span > 0.0) {
    double step = length + panel_gap;
    if (!(step > 0.0) || span / step > static_cast<double>(max_fallback_steps)) step = span / max_fallback_steps;
    for (double v = range.lo + step; v < range.hi; v += step) tried.push_back(v);
  }
  std::optional<choice_t> best;
  for (const double v : tried) {
    const choice_t c = choice(moved_to(own, x, v), own);
    if (!best || covers_less(c, *best)) best = c;
  }
  return best->box;
}

area_box_t Placer::slide_both(const panel_t& panel) {
  // Only the legend, statistics and fit slide both ways, and they come
  // before the flag labels: the placed boxes are few.
  const area_box_t& own = panel.box;
  const auto candidates = [&](bool x) {
    const range_t range = range_along(area_, own, x);
    std::vector<double> out{std::clamp(start_of(own, x), range.lo, range.hi), range.lo, range.hi};
    for (const area_box_t& p : placed_) {
      out.push_back(start_of(p, x) + length_of(p, x) + panel_gap);
      out.push_back(start_of(p, x) - length_of(own, x) - panel_gap);
    }
    std::erase_if(out, [&](double v) { return !(v >= range.lo && v <= range.hi); });
    return out;
  };
  const std::vector<double> xs = candidates(true), ys = candidates(false);
  std::optional<choice_t> free_place, least;
  for (const double x : xs) {
    for (const double y : ys) {
      const area_box_t box{x, y, own.width, own.height};
      const double moved = std::fabs(x - own.x) + std::fabs(y - own.y);
      if (free_place && !nearer(moved, box, free_place->moved, free_place->box)) continue;
      const choice_t c = choice(box, own);
      if (c.cover.total == 0.0) {
        free_place = c;
      } else if (!least || covers_less(c, *least)) {
        least = c;
      }
    }
  }
  if (free_place) return free_place->box;
  return least ? least->box : own;
}

area_box_t Placer::place(const panel_t& panel) {
  area_box_t box = panel.box;
  if (!is_free(box)) {
    switch (panel.slide) {
      case slide_t::along_y:
        box = slide(panel, false);
        break;
      case slide_t::along_x:
        box = slide(panel, true);
        break;
      case slide_t::both:
        box = slide_both(panel);
        break;
    }
  }
  add(box, panel.guarded);
  return box;
}

}  // namespace

std::vector<area_box_t> place_panels(std::span<const panel_t> panels, const area_box_t& area, place_counts_t* counts) {
  Placer placer(area, panels.size(), counts);
  std::vector<area_box_t> placed;
  placed.reserve(panels.size());
  for (const panel_t& panel : panels) placed.push_back(placer.place(panel));
  return placed;
}

}  // namespace selkar::tb4::ch

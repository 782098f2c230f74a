#include "ui/charts/panel_places.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

namespace selkar::tb4::ch {
namespace {

constexpr double min_cell = 4.0;
constexpr double max_cells_per_axis = 256.0;
// Bands across a sliding axis for skipping runs of boxes: a third of the
// narrowest sliding panel, so that each covers two whole; the wider, the
// fewer of the narrow gaps between boxes hold a whole band.
constexpr double min_band = 4.0;
constexpr double bands_per_panel = 3.0;
constexpr double max_bands = 4096.0;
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

// Per band across one axis, the runs along the other where the boxes meeting
// the band follow each other with no room between them for a sliding panel
// (shorter than the shortest). Such a panel that covers a band whole and
// starts within one of its runs meets a box of the run: its walk along its
// line skips the run whole instead of box by box.
class Runs {
 public:
  Runs(double across_start, double across_length, const area_box_t& smallest, bool x, place_counts_t* counts)
      : across_start_(across_start), room_(length_of(smallest, x)), counts_(counts) {
    const double length = std::isfinite(across_length) ? std::max(across_length, 0.0) : 0.0;
    const double wanted = std::max(min_band, length_of(smallest, !x) / bands_per_panel);
    const double bands = std::clamp(std::ceil(length / wanted), 1.0, max_bands);
    band_ = std::max(wanted, length / bands);
    runs_.resize(static_cast<std::size_t>(bands));
  }

  void add(double across0, double across1, double along0, double along1) {
    if (!(across1 > across0) || !(along1 > along0) || !(room_ > 0.0)) return;
    const std::size_t first = index_in((across0 - across_start_) / band_, runs_.size());
    const std::size_t last = index_in(std::ceil((across1 - across_start_) / band_) - 1.0, runs_.size());
    for (std::size_t b = first; b <= last; ++b) {
      std::map<double, double>& runs = runs_[b];
      double s = along0, e = along1;
      auto next = runs.upper_bound(s);
      if (next != runs.begin()) {
        const auto before = std::prev(next);
        if (before->second + room_ > s) {
          s = before->first;
          e = std::max(e, before->second);
          next = runs.erase(before);
        }
      }
      while (next != runs.end() && next->first < e + room_) {
        e = std::max(e, next->second);
        next = runs.erase(next);
      }
      runs.emplace(s, e);
    }
  }

  // For a panel covering across0..across1 and starting at `along`: the
  // furthest end (towards the far end) or the nearest start (towards the
  // near end) of the runs holding `along` in the bands it covers whole;
  // `along` itself when none holds it.
  double past(double across0, double across1, double along, bool far) const {
    double out = along;
    const double first = std::max(0.0, std::ceil((across0 - across_start_) / band_));
    const double end = std::min(static_cast<double>(runs_.size()), std::floor((across1 - across_start_) / band_));
    for (double b = first; b < end; b += 1.0) {
      if (counts_ != nullptr) ++counts_->run_looks;
      const std::map<double, double>& runs = runs_[static_cast<std::size_t>(b)];
      auto it = runs.upper_bound(along);
      if (it == runs.begin()) continue;
      --it;
      if (!(along < it->second)) continue;
      out = far ? std::max(out, it->second) : std::min(out, it->first);
    }
    return out;
  }

 private:
  double across_start_;
  double room_;
  place_counts_t* counts_;
  double band_ = min_band;
  std::vector<std::map<double, double>> runs_;  // start -> end, apart by room_ or more
};

class Placer {
 public:
  Placer(const area_box_t& area, std::span<const panel_t> panels, place_counts_t* counts);
  area_box_t place(const panel_t& panel);

 private:
  // Calls visit(i) for each placed box i that meets `box`, once each.
  template <class Visit>
  void meeting(const area_box_t& box, Visit&& visit);
  bool is_free(const area_box_t& box);
  cover_t cover_of(const area_box_t& box);
  choice_t choice(const area_box_t& box, const area_box_t& own);
  void add(const area_box_t& box, bool guarded);
  // Where a walk along x or y from `box` goes on past the runs holding it.
  double past_runs(const area_box_t& box, bool x, bool far) const;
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
  Runs along_y_;  // per band of x
  Runs along_x_;  // per band of y
};

// The shortest and the narrowest lengths of the panels sliding along x or y.
area_box_t smallest(std::span<const panel_t> panels, bool x) {
  area_box_t out{0.0, 0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (const panel_t& p : panels) {
    if (p.slide != (x ? slide_t::along_x : slide_t::along_y)) continue;
    out.width = std::min(out.width, p.box.width);
    out.height = std::min(out.height, p.box.height);
  }
  if (!std::isfinite(out.width)) out.width = 0.0;
  if (!std::isfinite(out.height)) out.height = 0.0;
  return out;
}

Placer::Placer(const area_box_t& area, std::span<const panel_t> panels, place_counts_t* counts)
    : area_(area),
      counts_(counts),
      along_y_(area.x, area.width, smallest(panels, false), false, counts),
      along_x_(area.y, area.height, smallest(panels, true), true, counts) {
  const std::size_t count = panels.size();
  const double w = std::isfinite(area.width) ? std::max(area.width, 0.0) : 0.0;
  const double h = std::isfinite(area.height) ? std::max(area.height, 0.0) : 0.0;
  // Cells of about a middling panel's size: a panel meets few cells, a
  // cell holds few panels.
  const auto middling = [&](bool x) {
    std::vector<double> lengths;
    for (const panel_t& p : panels)
      if (std::isfinite(length_of(p.box, x))) lengths.push_back(length_of(p.box, x));
    if (lengths.empty()) return min_cell;
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    return std::max(min_cell, lengths[lengths.size() / 2]);
  };
  columns_ = static_cast<std::size_t>(std::clamp(std::ceil(w / (1 * middling(true))), 1.0, max_cells_per_axis));
  rows_ = static_cast<std::size_t>(std::clamp(std::ceil(h / (1 * middling(false))), 1.0, max_cells_per_axis));
  cell_w_ = w > 0.0 ? w / static_cast<double>(columns_) : 1.0;
  cell_h_ = h > 0.0 ? h / static_cast<double>(rows_) : 1.0;
  cells_.resize(columns_ * rows_);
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
  along_y_.add(box.x, box.x + box.width, box.y, box.y + box.height);
  along_x_.add(box.y, box.y + box.height, box.x, box.x + box.width);
}

double Placer::past_runs(const area_box_t& box, bool x, bool far) const {
  return x ? along_x_.past(box.y, box.y + box.height, box.x, far) : along_y_.past(box.x, box.x + box.width, box.y, far);
}

area_box_t Placer::slide(const panel_t& panel, bool x) {
  const area_box_t& own = panel.box;
  const range_t range = range_along(area_, own, x);
  const double length = length_of(own, x);
  const double start = std::clamp(start_of(own, x), range.lo, range.hi);
  std::vector<double> tried;
  std::optional<double> after, before;
  // Towards the far end, past every run and box in the way.
  double at = start;
  while (at <= range.hi) {
    const double run_end = past_runs(moved_to(own, x, at), x, true);
    if (run_end > at) {
      at = run_end + panel_gap;
      continue;
    }
    double next = -std::numeric_limits<double>::infinity();
    meeting(moved_to(own, x, at), [&](std::size_t i) { next = std::max(next, start_of(placed_[i], x) + length_of(placed_[i], x)); });
    if (next == -std::numeric_limits<double>::infinity()) {
      after = at;
      break;
    }
    tried.push_back(at);
    at = next + panel_gap;
  }
  // Towards the near end; from the near end itself, where it asked, nothing.
  at = start;
  while (at >= range.lo && !(at == range.lo && at == start_of(own, x))) {
    const double run_start = past_runs(moved_to(own, x, at), x, false);
    if (run_start < at) {
      at = run_start - length - panel_gap;
      continue;
    }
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
  // Inside a run of boxes along its line it meets one: no need to test.
  const bool in_run = panel.slide != slide_t::both && past_runs(box, panel.slide == slide_t::along_x, true) >
                                                          start_of(box, panel.slide == slide_t::along_x);
  if (in_run || !is_free(box)) {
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
  Placer placer(area, panels, counts);
  std::vector<area_box_t> placed;
  placed.reserve(panels.size());
  for (const panel_t& panel : panels) placed.push_back(placer.place(panel));
  return placed;
}

}  // namespace selkar::tb4::ch

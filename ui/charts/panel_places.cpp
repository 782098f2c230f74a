#include "ui/charts/panel_places.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>

namespace selkar::tb4::ch {
namespace {

constexpr double min_cell = 4.0;
constexpr double max_cells_per_axis = 256.0;
// Bands across a sliding axis for skipping runs of boxes: a sixteenth of the
// narrowest sliding panel, so that few boxes end within the band a panel's
// edge is in, where the runs cannot tell whether they meet it.
constexpr double min_band = 2.0;
constexpr double bands_per_panel = 16.0;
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
// meets one of its runs meets a box of the run wherever it starts from there
// up to the run's end: its walk along its line skips the run whole instead of
// box by box. The runs are kept per window of as many bands as the narrowest
// sliding panel covers whole, one window from each band on, so a panel looks
// at two or three windows rather than at every band it covers.
class Runs {
 public:
  // No runs where no panel slides this way (`narrowest` 0).
  Runs(double across_start, double across_length, double narrowest, double room, place_counts_t* counts)
      : across_start_(across_start - narrowest), room_(room), counts_(counts) {
    if (!(room > 0.0) || !std::isfinite(narrowest) || !(narrowest > 0.0)) return;
    // The bands reach past the area by the narrowest panel, so that a panel
    // leaving the area covers as many whole bands as any.
    const double inside = std::isfinite(across_length) ? std::max(across_length, 0.0) : 0.0;
    const double length = inside + 2.0 * narrowest;
    const double wanted = std::max(min_band, narrowest / bands_per_panel);
    const double bands = std::clamp(std::ceil(length / wanted), 1.0, max_bands);
    band_ = std::max(wanted, length / bands);
    bands_ = static_cast<std::size_t>(bands);
    // A panel covers whole all but one of the bands its length holds.
    window_ = static_cast<std::size_t>(std::clamp(std::floor(narrowest / band_) - 1.0, 1.0, bands));
    windows_.resize(bands_ - window_ + 1);
  }

  void add(double across0, double across1, double along0, double along1) {
    if (windows_.empty() || !(across1 > across0) || !(along1 > along0)) return;
    const std::size_t first = index_in((across0 - across_start_) / band_, bands_);
    const std::size_t last = index_in(std::ceil((across1 - across_start_) / band_) - 1.0, bands_);
    const std::size_t from = first + 1 > window_ ? first + 1 - window_ : 0;
    for (std::size_t w = from; w <= std::min(last, windows_.size() - 1); ++w) merge(windows_[w], along0, along1);
  }

  // For a panel covering across0..across1 and along..along + length: the
  // furthest end (towards the far end) or the nearest start (towards the
  // near end) of the runs it meets in the windows it covers whole; nothing
  // where it meets none.
  std::optional<double> blocking(double across0, double across1, double along, double length, bool far) const {
    std::optional<double> out;
    if (windows_.empty()) return out;
    const double from = std::max(0.0, std::ceil((across0 - across_start_) / band_));
    const double to = std::min(static_cast<double>(bands_), std::floor((across1 - across_start_) / band_));
    if (!(from + static_cast<double>(window_) <= to)) return out;
    const auto first = static_cast<std::size_t>(from), end = static_cast<std::size_t>(to);
    // Windows side by side from the first band, the last ending at the end.
    for (std::size_t w = first; w + window_ < end; w += window_) look(windows_[w], along, length, far, out);
    look(windows_[end - window_], along, length, far, out);
    return out;
  }

 private:
  struct run_t {
    double start;
    double end;
  };
  using runs_t = std::vector<run_t>;  // by start, apart by room_ or more

  void merge(runs_t& runs, double s, double e) const {
    auto at = std::upper_bound(runs.begin(), runs.end(), s, [](double v, const run_t& r) { return v < r.start; });
    if (at != runs.begin() && std::prev(at)->end + room_ > s) {
      --at;
      at->end = std::max(at->end, e);
    } else {
      at = runs.insert(at, {s, e});
    }
    // The runs it reaches now join it.
    auto next = std::next(at);
    auto past = next;
    while (past != runs.end() && past->start < at->end + room_) at->end = std::max(at->end, (past++)->end);
    runs.erase(next, past);
  }

  void look(const runs_t& runs, double along, double length, bool far, std::optional<double>& out) const {
    if (counts_ != nullptr) ++counts_->run_looks;
    if (far) {
      // The last run starting before the panel ends.
      auto it = std::lower_bound(runs.begin(), runs.end(), along + length,
                                 [](const run_t& r, double v) { return r.start < v; });
      if (it == runs.begin()) return;
      --it;
      if (it->end > along) out = std::max(out.value_or(it->end), it->end);
    } else {
      // The first run ending after the panel starts.
      auto it =
          std::upper_bound(runs.begin(), runs.end(), along, [](double v, const run_t& r) { return v < r.start; });
      if (it != runs.begin() && std::prev(it)->end > along) --it;
      if (it == runs.end() || !(it->start < along + length)) return;
      out = std::min(out.value_or(it->start), it->start);
    }
  }

  double across_start_;
  double room_;
  place_counts_t* counts_;
  double band_ = min_band;
  std::size_t bands_ = 1;
  std::size_t window_ = 1;      // bands per window
  std::vector<runs_t> windows_;  // by the window's first band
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
  // What `box` meets along x or y: the furthest end (far) or the nearest
  // start of the runs or boxes in its way; nothing where it is free.
  std::optional<double> blocked(const area_box_t& box, bool x, bool far);
  // `first` is what blocks the panel at its own place, towards the far end.
  area_box_t slide(const panel_t& panel, bool x, double first);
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
      along_y_(area.x, area.width, smallest(panels, false).width, smallest(panels, false).height, counts),
      along_x_(area.y, area.height, smallest(panels, true).height, smallest(panels, true).width, counts) {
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

std::optional<double> Placer::blocked(const area_box_t& box, bool x, bool far) {
  const Runs& runs = x ? along_x_ : along_y_;
  const std::optional<double> run = runs.blocking(start_of(box, !x), start_of(box, !x) + length_of(box, !x),
                                                  start_of(box, x), length_of(box, x), far);
  if (run) return run;
  std::optional<double> out;
  meeting(box, [&](std::size_t i) {
    const area_box_t& p = placed_[i];
    const double v = far ? start_of(p, x) + length_of(p, x) : start_of(p, x);
    out = far ? std::max(out.value_or(v), v) : std::min(out.value_or(v), v);
  });
  return out;
}

area_box_t Placer::slide(const panel_t& panel, bool x, double first) {
  const area_box_t& own = panel.box;
  const range_t range = range_along(area_, own, x);
  const double length = length_of(own, x);
  const double start = std::clamp(start_of(own, x), range.lo, range.hi);
  const double wanted = start_of(own, x);
  std::vector<double> tried;
  std::optional<double> after, before;
  // Towards the far end, past every run and box in the way.
  double at = start;
  while (at <= range.hi) {
    // At its own place what is in its way is known.
    const std::optional<double> end =
        at == wanted ? std::optional<double>(first) : blocked(moved_to(own, x, at), x, true);
    if (!end) {
      after = at;
      break;
    }
    tried.push_back(at);
    at = *end + panel_gap;
  }
  // Towards the near end; from the near end itself, where it asked, nothing.
  at = start;
  while (at >= range.lo && !(at == range.lo && at == wanted)) {
    const std::optional<double> begin = blocked(moved_to(own, x, at), x, false);
    if (!begin) {
      before = at;
      break;
    }
    tried.push_back(at);
    at = *begin - length - panel_gap;
  }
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
  if (panel.slide == slide_t::both) {
    if (!is_free(box)) box = slide_both(panel);
  } else {
    const bool x = panel.slide == slide_t::along_x;
    if (const std::optional<double> end = blocked(box, x, true)) box = slide(panel, x, *end);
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

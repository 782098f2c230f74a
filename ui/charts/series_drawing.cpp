#include "ui/charts/series_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ui/charts/painter.h"
#include "ui/charts/scaler.h"
#include "ui/charts/series_summary.h"

namespace selkar::tb4::ch {

namespace {

constexpr double line_thinning = 2.0;
constexpr double stem_thinning = 1.0;
constexpr double lane_spacing = 2.0;

double marker_of(const series_draw_t& s) { return s.highlighted ? marker_size_highlighted : marker_size; }
double width_of(const series_draw_t& s) { return s.highlighted ? line_width_highlighted : line_width; }

// The visible window cut to the buffers; empty when there are none.
std::uint64_t visible_end(const series_draw_t& s) {
  if (s.x == nullptr || s.y == nullptr) return s.first;
  return std::min(s.end, s.size);
}

// Calls draw(last x, last y, x, y) for each visible point lying more than
// `distance` pixels from the last drawn one in x or in y; the first point
// only seeds the comparison.
template <class Draw>
void walk_thinned(const Scaler& sx, const Scaler& sy, const series_draw_t& s, double distance, Draw&& draw) {
  const std::uint64_t end = visible_end(s);
  bool seeded = false;
  double lx = 0.0, ly = 0.0;
  for (std::uint64_t i = s.first; i < end; ++i) {
    const double px = sx.to_screen(s.x[i]);
    const double py = sy.to_screen(s.y[i]);
    if (!std::isfinite(px) || !std::isfinite(py)) continue;
    if (!seeded) {
      seeded = true;
    } else if (std::fabs(px - lx) > distance || std::fabs(py - ly) > distance) {
      draw(lx, ly, px, py);
    } else {
      continue;
    }
    lx = px;
    ly = py;
  }
}

// Calls draw(x1, y1, x2, y2) for the segments of a polyline through the
// visible points, thinned as walk_thinned; a sample whose x or y is not
// finite ends the line (at the last finite sample before it) and the next
// finite sample starts a new one, so that a gap in the data stays a gap.
template <class Draw>
void walk_line(const Scaler& sx, const Scaler& sy, const series_draw_t& s, double distance, Draw&& draw) {
  const std::uint64_t end = visible_end(s);
  bool seeded = false, pending = false;
  double lx = 0.0, ly = 0.0, pending_x = 0.0, pending_y = 0.0;
  for (std::uint64_t i = s.first; i < end; ++i) {
    const double px = sx.to_screen(s.x[i]);
    const double py = sy.to_screen(s.y[i]);
    if (!std::isfinite(px) || !std::isfinite(py)) {
      if (seeded && pending) draw(lx, ly, pending_x, pending_y);
      seeded = pending = false;
      continue;
    }
    if (seeded && !(std::fabs(px - lx) > distance || std::fabs(py - ly) > distance)) {
      pending = true;
      pending_x = px;
      pending_y = py;
      continue;
    }
    if (seeded) draw(lx, ly, px, py);
    seeded = true;
    pending = false;
    lx = px;
    ly = py;
  }
}

// The finite samples of one pixel column, on screen.
struct column_t {
  double first_x, first_y;  // the column's first sample
  double last_x, last_y;    // and its last
  double top, bottom;       // rows of its extreme y values, top <= bottom
  bool gap_before;          // a sample that is not finite since the column before
};

// Whether the visible window is drawn per pixel column; makes the summary
// when it is.
bool by_columns(const gfx::Painter& painter, const series_draw_t& s) {
  if (s.summary == nullptr) return false;
  const std::uint64_t end = visible_end(s);
  if (end <= s.first) return false;
  const double samples = static_cast<double>(end - s.first);
  if (!(samples > columns_after_samples_per_pixel * painter.area_width())) return false;
  s.summary->update(s.y, s.size, s.version);
  return true;
}

// The first index in (lo, hi] whose x lies at or past `limit` (hi when none
// before it does), given that x[lo] lies before it: from a guess, galloping
// away from it, then bisecting.
template <class ScreenX>
std::uint64_t column_end(const ScreenX& screen_x, std::uint64_t lo, std::uint64_t hi, std::uint64_t guess,
                         double limit) {
  if (guess > lo && guess < hi) {
    if (screen_x(guess) < limit) {
      lo = guess;
      for (std::uint64_t step = 1; lo + step < hi; step *= 2) {
        if (!(screen_x(lo + step) < limit)) {
          hi = lo + step;
          break;
        }
        lo += step;
      }
    } else {
      hi = guess;
      for (std::uint64_t step = 1; hi - lo > step; step *= 2) {
        if (screen_x(hi - step) < limit) {
          lo = hi - step;
          break;
        }
        hi -= step;
      }
    }
  }
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    (screen_x(mid) < limit ? lo : hi) = mid;
  }
  return hi;
}

// The pixel columns holding a finite sample of the visible window, left to
// right, in data values. Each column's end is guessed from the window's mean
// sample spacing on screen and then found exactly, so evenly sampled series
// cost a few reads per column plus the summary's range query.
void scan_columns(const Scaler& sx, const series_draw_t& s, std::vector<MinMaxSummary::column_t>& out) {
  const std::uint64_t end = visible_end(s);
  const auto screen_x = [&](std::uint64_t i) { return sx.to_screen(s.x[i]); };
  const double last_px = screen_x(end - 1);
  std::uint64_t i = s.first;
  bool gap = false;
  while (i < end) {
    const double px = screen_x(i);
    if (!std::isfinite(px)) {
      gap = true;
      ++i;
      continue;
    }
    // j: the first index past i whose x lies at or past the next column.
    const double limit = std::floor(px) + 1.0;
    const double share = (limit - px) / (last_px - px);
    const double ahead = std::isfinite(share) && share > 0.0 ? share * static_cast<double>(end - 1 - i) : 1.0;
    const std::uint64_t guess = i + 1 + static_cast<std::uint64_t>(std::min(ahead, static_cast<double>(end - i)));
    const std::uint64_t j = column_end(screen_x, i, end, guess, limit);
    // The next column most likely ends as far past j as this one did: start
    // loading those samples while this column is summed.
    if (const std::uint64_t next = j + (j - i); next < end) {
      __builtin_prefetch(s.x + next);
      __builtin_prefetch(s.y + next);
    }
    std::uint64_t f = i;
    while (f < j && !std::isfinite(s.y[f])) ++f;
    double vlo = 0.0, vhi = 0.0;
    if (f < j && s.summary->range(i, j, vlo, vhi)) {
      std::uint64_t l = j - 1;
      while (!std::isfinite(s.y[l])) --l;
      out.push_back({s.x[f], s.y[f], s.x[l], s.y[l], vlo, vhi, gap || f > i});
      gap = l + 1 < j;
    } else {
      gap = true;
    }
    i = j;
  }
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The visible window's columns, scanned again only when the summary was
// made again or the window or its place on screen moved: two screen places
// fix a scaler's transform (a factor and an offset), and the columns follow
// from it.
const std::vector<MinMaxSummary::column_t>& columns_of(const Scaler& sx, const series_draw_t& s) {
  MinMaxSummary::drawn_t& drawn = s.summary->drawn;
  const std::uint64_t end = visible_end(s);
  const double left = sx.to_screen(s.x[s.first]);
  const double right = sx.to_screen(s.x[end - 1]);
  if (drawn.builds == s.summary->builds() && drawn.x == s.x && drawn.first == s.first && drawn.end == end &&
      same_bits(drawn.left, left) && same_bits(drawn.right, right))
    return drawn.columns;
  drawn.builds = s.summary->builds();
  drawn.x = s.x;
  drawn.first = s.first;
  drawn.end = end;
  drawn.left = left;
  drawn.right = right;
  drawn.columns.clear();
  scan_columns(sx, s, drawn.columns);
  return drawn.columns;
}

// Calls out(column) for each pixel column of the visible window, on screen.
template <class Out>
void for_each_column(const Scaler& sx, const Scaler& sy, const series_draw_t& s, Out&& out) {
  for (const MinMaxSummary::column_t& c : columns_of(sx, s)) {
    const double ya = sy.to_screen(c.lo), yb = sy.to_screen(c.hi);
    out(column_t{sx.to_screen(c.first_x), sy.to_screen(c.first_y), sx.to_screen(c.last_x), sy.to_screen(c.last_y),
                 std::min(ya, yb), std::max(ya, yb), c.gap_before});
  }
}

// Whether the line joining column a to the next column b covers no row that
// their own lines do not: the columns are neighbours, each has its line, and
// both ends of the join lie within both. Noisy data mostly joins that way.
bool join_covered(const column_t& a, const column_t& b) {
  const auto within = [](double y, const column_t& c) { return c.top <= y && y <= c.bottom; };
  return std::floor(b.first_x) == std::floor(a.last_x) + 1.0 && a.top < a.bottom && b.top < b.bottom &&
         within(a.last_y, b) && within(b.first_y, a);
}

}  // namespace

void draw_series_line(gfx::Painter& painter, const Scaler& sx, const Scaler& sy, const series_draw_t& s) {
  const double width = width_of(s);
  if (!by_columns(painter, s)) {
    walk_line(sx, sy, s, line_thinning,
              [&](double x1, double y1, double x2, double y2) { painter.line(s.colour, x1, y1, x2, y2, width); });
    return;
  }
  bool joined = false;
  column_t last{};
  for_each_column(sx, sy, s, [&](const column_t& c) {
    if (joined && !c.gap_before && !join_covered(last, c))
      painter.line(s.colour, last.last_x, last.last_y, c.first_x, c.first_y, width);
    if (c.top < c.bottom) painter.line(s.colour, c.first_x, c.top, c.first_x, c.bottom, width);
    joined = true;
    last = c;
  });
}

void draw_series_dots(gfx::Painter& painter, const Scaler& sx, const Scaler& sy, const series_draw_t& s) {
  const double size = marker_of(s);
  walk_thinned(sx, sy, s, line_thinning,
               [&](double, double, double x, double y) { painter.square(s.colour, x - size / 2, y - size / 2, size); });
}

void draw_series_bool(gfx::Painter& painter, const Scaler& sx, const series_draw_t& s, std::uint64_t index,
                      std::uint64_t count) {
  const double size = marker_of(s);
  const double lane = painter.area_height() / static_cast<double>(count + 1) * static_cast<double>(index + 1);
  const std::uint64_t end = visible_end(s);
  double last = -1.0;
  for (std::uint64_t i = s.first; i < end; ++i) {
    if (!std::isfinite(s.y[i]) || s.y[i] == 0.0) continue;
    const double x = sx.to_screen(s.x[i]) - 1.0;
    if (!std::isfinite(x) || !(x - last > lane_spacing)) continue;
    painter.square(s.colour, x, lane, size);
    last = x;
  }
}

void draw_polylines(gfx::Painter& painter, const Scaler& sx, const Scaler& left, const Scaler& right,
                    std::span<const series_draw_t> series) {
  for (const auto& s : series) {
    if (!s.hidden) draw_series_line(painter, sx, s.side == 0 ? left : right, s);
  }
}

void draw_bool_lanes(gfx::Painter& painter, const Scaler& sx, std::span<const series_draw_t> series) {
  for (std::uint64_t i = 0; i < series.size(); ++i) {
    if (!series[i].hidden) draw_series_bool(painter, sx, series[i], i, series.size());
  }
}

void draw_scatter(gfx::Painter& painter, const Scaler& sx, const Scaler& left, const Scaler& right,
                  std::span<const series_draw_t> series) {
  for (const auto& s : series) {
    if (!s.hidden) draw_series_dots(painter, sx, s.side == 0 ? left : right, s);
  }
}

void draw_stems(gfx::Painter& painter, const Scaler& sx, const Scaler& left, const Scaler& right,
                std::span<const series_draw_t> series) {
  const double bottom = painter.area_height();
  for (const auto& s : series) {
    if (s.hidden) continue;
    const Scaler& sy = s.side == 0 ? left : right;
    if (!by_columns(painter, s)) {
      walk_thinned(sx, sy, s, stem_thinning,
                   [&](double, double, double x, double y) { painter.line(s.colour, x, y, x, bottom, stem_width); });
      continue;
    }
    // The stems of a column together reach from its extreme rows to the bottom.
    for_each_column(sx, sy, s, [&](const column_t& c) {
      if (c.top < bottom) painter.line(s.colour, c.first_x, c.top, c.first_x, bottom, stem_width);
      if (c.bottom > bottom) painter.line(s.colour, c.first_x, c.bottom, c.first_x, bottom, stem_width);
    });
  }
}

}  // namespace selkar::tb4::ch

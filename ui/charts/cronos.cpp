/*
 * Pure helpers turn bookmark times and views into pixels and scroll steps for the time bar. Cronos
 * keeps the limits, the view and the bookmarks. zoom validates a window, stores it, pushes an undo
 * that calls zoom again, then syncs the following pages. calculate_limits rebuilds the limits from
 * those pages and moves the view with next_view. The bookmark calls keep the list sorted and
 * bookmark_index in range, and deletion runs through a thrown control_t that the drawing loop
 * catches.
 */
#include "ui/charts/cronos.h"

#include <algorithm>
#include <cmath>

#include "base/services/exc.h"
#include "base/services/num.h"
#include "ui/charts/page.h"
#include "ui/shell/redraw.h"
#include "ui/shell/trace.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4.h"

namespace selkar::tb4 {
namespace {

constexpr double same_bookmark = 1e-5;
constexpr float min_marker_width = 10.0f;
constexpr float marker_shift = 10.0f;
constexpr float marker_inset = 2.0f;

bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

} // namespace

marker_rect_t bookmark_marker(double tini, double tend, double limits_min,
                              double limits_max, float x, float y, float w,
                              float h) {
  const double span = limits_max - limits_min;
  marker_rect_t r;
  // Example: limits 0..100, w 200, x 50: tini 10 gives 10*200/100 + 50 - 10 = 60, and tend 12
  // gives 64.
  r.x0 = static_cast<float>((tini - limits_min) * w / span + x - marker_shift);
  r.y0 = y + marker_inset;
  r.x1 = static_cast<float>((tend - limits_min) * w / span + x - marker_shift);
  r.y1 = y + h - marker_inset;
  // The 4 px of that example is widened to 70. The negated test also widens a marker whose width
  // is NaN, which happens when the limits span no time.
  if (!(r.x1 - r.x0 >= min_marker_width))
    r.x1 = r.x0 + min_marker_width;
  return r;
}

time_bar_t time_bar(double shown_min, double shown_max, double limits_min,
                    double limits_max) {
  const double span = limits_max - limits_min;
  time_bar_t bar;
  // Zero, negative or NaN spans give the default bar {0, 1}.
  if (!(span > 0.0))
    return bar;
  // A page's own window may reach past the limits: the bar shows the part
  // inside them (and never converts an out-of-range step count).
  const double steps = static_cast<double>(time_bar_steps);
  const double lo = std::clamp(shown_min, limits_min, limits_max);
  // Clamping against lo keeps hi >= lo. Example: limits 0..100, shown 20..30 gives position 2000
  // and thumb 1000; shown 120..130 gives position 10000 and a thumb raised to 1.
  const double hi = std::clamp(shown_max, lo, limits_max);
  bar.position = static_cast<std::int64_t>((lo - limits_min) / span * steps);
  bar.thumb = std::max<std::int64_t>(
      1, static_cast<std::int64_t>((hi - lo) / span * steps));
  return bar;
}

time_window_t time_bar_window(std::int64_t position, double shown_min,
                              double shown_max, double limits_min,
                              double limits_max) {
  const double span = limits_max - limits_min;
  time_window_t window;
  // 1e-4 is one step out of time_bar_steps. Example: position 2500 over limits 0..100 with a shown
  // width of 10 gives 25..35; the result is not clamped, so the zoom it feeds decides.
  window.min = static_cast<double>(position) * 1e-4 * span + limits_min;
  window.max = window.min + (shown_max - shown_min);
  return window;
}

time_window_t next_view(time_window_t view, time_window_t old_limits,
                        time_window_t limits) {
  // Clamping needs lo <= hi, which the sentinel limits (no_min above no_max) would break.
  const double lo = std::min(limits.min, limits.max);
  // A view of all the data keeps showing all of it.
  if (old_limits.min < old_limits.max && view.min == old_limits.min &&
      view.max == old_limits.max)
    return {lo, limits.max};
  // Example: view 20..30 with new limits 50..100 clamps to the empty 50..50, so the whole 50..100
  // is returned instead.
  const time_window_t clamped{std::clamp(view.min, lo, limits.max),
                              std::clamp(view.max, lo, limits.max)};
  // A view that the new limits leave empty would show no chart at all.
  if (clamped.min < clamped.max || !(lo < limits.max))
    return clamped;
  return {lo, limits.max};
}

void Cronos::zoom(double a, double b) {
  trace_t trace("zoom");
  if (!finite(a, b))
    return;
  // A window wider than the view on both sides is a zoom out and is cut to the limits; any other
  // window must lie inside the limits and have a < b.
  if (a < view_min && b > view_max) {
    a = std::max(a, limits_min);
    b = std::min(b, limits_max);
  } else if (a < limits_min || b > limits_max || !(a < b)) {
    return;
  }
  const double old_min = view_min;
  const double old_max = view_max;
  view_min = a;
  view_max = b;
  // The undo captures this, so this Cronos must outlive the entry; replaying it goes through zoom
  // and its checks again.
  undo::push_value([this, old_min, old_max] { zoom(old_min, old_max); });
  // The view is stored before sync so the pages receive the new window; on_view_changed runs after
  // the pages are updated.
  sync();
  if (on_view_changed)
    on_view_changed();
}

void Cronos::zoom(double a, double b, ch::Page *page) {
  if (page == nullptr || page->follow != 0) {
    zoom(a, b);
  } else {
    // A page that does not follow keeps its own view, still bounded by the global limits.
    page->zoom(a, b, limits_min, limits_max);
  }
}

void Cronos::calculate_limits(bool known) {
  trace_t trace("calculate_limits");
  ++calculations;
  // Captured before the reset, because next_view compares against the previous limits.
  const time_window_t old_limits{limits_min, limits_max};
  // The sentinels let each following page widen the range from nothing; if any stays untouched, no
  // page reported data, and the limits stay at the sentinels while the view is kept.
  limits_min = no_min;
  limits_max = no_max;
  if (pages != nullptr)
    for (const auto &page : *pages)
      if (page->follow != 0)
        page->calculate_time_limits(known, limits_min, limits_max);
  if (limits_min == no_min || limits_max == no_max)
    return;
  const double old_min = view_min;
  const double old_max = view_max;
  const time_window_t view = next_view({view_min, view_max}, old_limits,
                                       {limits_min, limits_max});
  view_min = view.min;
  view_max = view.max;
  // Only a real change notifies, so a recomputation that leaves the view alone stays silent.
  if ((view_min != old_min || view_max != old_max) && on_view_changed)
    on_view_changed();
}

void Cronos::sync() {
  trace_t trace("sync");
  if (pages != nullptr)
    for (const auto &page : *pages)
      if (page->follow != 0)
        page->sync(view_min, view_max);
  raise_frames_2();
}

void Cronos::on_bookmark_create(double tini, double tend) {
  trace_t trace("on_bookmark_create");
  const bool known =
      std::any_of(bookmarks.begin(), bookmarks.end(), [&](const bookmark_t &b) {
        return std::abs(b.tini - tini) < same_bookmark &&
               std::abs(b.tend - tend) < same_bookmark;
      });
  if (known)
    return;
  bookmark_t bookmark;
  // Only the low 32 bits are kept; the id also scopes the marker's ImGui widgets.
  bookmark.id =
      static_cast<std::int32_t>(trenka::num::create_id() & 0xffffffffu);
  bookmark.tini = tini;
  bookmark.tend = tend;
  bookmarks.push_back(bookmark);
  // bookmark_index keeps its number across the sort, so it may now name a different bookmark.
  std::sort(
      bookmarks.begin(), bookmarks.end(),
      [](const bookmark_t &l, const bookmark_t &r) { return l.tini < r.tini; });
  clamp_bookmark_index();
}

void Cronos::on_bookmark_delete() {
  trace_t trace("on_bookmark_delete");
  // Called inside the marker popup, whose catch removes bookmark i after closing the popup. Called
  // anywhere else, the exception reaches the caller.
  throw trenka::exc::control_t("Delete bookmark");
}

void Cronos::remove_bookmark(std::size_t index) {
  if (index >= bookmarks.size())
    return;
  bookmarks.erase(bookmarks.begin() + static_cast<std::ptrdiff_t>(index));
  clamp_bookmark_index();
}

void Cronos::on_bookmark_goto(std::size_t index) {
  trace_t trace("on_bookmark_goto");
  if (index >= bookmarks.size())
    return;
  bookmark_index = index;
  zoom(bookmarks[index].tini, bookmarks[index].tend, current_page);
}

void Cronos::on_bookmark_next() {
  trace_t trace("on_bookmark_next");
  if (bookmarks.empty())
    return;
  // Wraps around: with 3 bookmarks and index 2, next goes to 0, and back from 0 goes to 2.
  on_bookmark_goto(bookmark_index + 1 < bookmarks.size() ? bookmark_index + 1
                                                         : 0);
}

void Cronos::on_bookmark_back() {
  trace_t trace("on_bookmark_back");
  if (bookmarks.empty())
    return;
  on_bookmark_goto(bookmark_index > 0 ? bookmark_index - 1
                                      : bookmarks.size() - 1);
}

void Cronos::on_bookmark_clear() {
  trace_t trace("on_bookmark_clear");
  bookmarks.clear();
  clamp_bookmark_index();
}

void Cronos::clamp_bookmark_index() {
  if (bookmark_index >= bookmarks.size())
    bookmark_index = bookmarks.empty() ? 0 : bookmarks.size() - 1;
}

} // namespace selkar::tb4

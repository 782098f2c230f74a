#pragma once
// The global time axis of the data workspace: the time limits of the data on
// the pages that follow it, the window those pages show (the view), zoom with
// undo, and the sorted bookmarks. The marker and time-bar arithmetic are pure
// functions, so the drawing code and tests share them.
//
// User-interface thread only (in module mode, the thread that dispatches
// Python's messages); other threads post their calls through the task queue.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/charts/gfx.h"

namespace selkar::tb4 {

namespace ch {
class Page;
}

struct bookmark_t {
  std::int32_t id = 0;
  double tini = 0.0;
  double tend = 0.0;
  // The marker rectangle in screen coordinates, written by the drawing.
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
};

struct marker_rect_t {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
};

// The marker of [tini, tend] on a bar at (x, y) of size (w, h) showing
// [limits_min, limits_max]: 2 px inside the bar vertically, at least 10 px
// wide.
marker_rect_t bookmark_marker(double tini, double tend, double limits_min,
                              double limits_max, float x, float y, float w,
                              float h);

// The time bar as a scroll bar of 10000 steps over the limits.
inline constexpr std::int64_t time_bar_steps = 10000;

struct time_bar_t {
  std::int64_t position = 0;
  std::int64_t thumb = 1; // at least 1
};

time_bar_t time_bar(double shown_min, double shown_max, double limits_min,
                    double limits_max);

struct time_window_t {
  double min = 0.0;
  double max = 0.0;
};

// The window of the same width that starts at scroll position `position`.
time_window_t time_bar_window(std::int64_t position, double shown_min,
                              double shown_max, double limits_min,
                              double limits_max);

// The view after the limits changed from `old_limits` to `limits`: the whole
// new limits when the view showed the whole old ones, or when clamping would
// leave it empty (a view wholly outside the new limits, or one that merely
// touches them); else clamped into them.
time_window_t next_view(time_window_t view, time_window_t old_limits,
                        time_window_t limits);

class Cronos {
public:
  static constexpr double no_min = 1e50;
  static constexpr double no_max = -1e50;

  // Sets the view within the limits (a zoom out past both ends is clamped),
  // pushes an undo that restores the previous view (bursts coalesce) and
  // syncs the pages. Values that are not finite are ignored.
  void zoom(double a, double b);
  // The global view when the page follows it, else that page's own view.
  void zoom(double a, double b, ch::Page *page);
  // The limits over every chart with bit 35 of every following page; the view
  // follows them when any were found (next_view). Without `known` each chart
  // first recomputes its x data limits.
  void calculate_limits(bool known);
  // Pushes the view to every following page.
  void sync();

  // Nothing when a bookmark within 1e-5 at both ends exists; else added and
  // the list sorted by start.
  void on_bookmark_create(double tini, double tend);
  // Throws trenka::exc::control_t "Delete bookmark" (the marker loop removes
  // it).
  [[noreturn]] void on_bookmark_delete();
  // Removes bookmark `index` (the marker loop's answer to on_bookmark_delete).
  void remove_bookmark(std::size_t index);
  void on_bookmark_goto(std::size_t index);
  void on_bookmark_next();
  void on_bookmark_back();
  void on_bookmark_clear();

  // The window the time bar shows: the view, or the page's own x view when
  // the page does not follow this axis.
  time_window_t shown_window(const ch::Page *page) const;
  // Each frame, with the time bar's region (cronos_ui.cpp): the markers of
  // the bookmarks with their popups, then the bar itself with its popup.
  // Nothing while the limits span no time.
  void draw_bookmark_popup(const gfx::gto_t &bar);
  void draw_bookmarks(const gfx::gto_t &bar);

  double limits_min = no_min;
  double limits_max = no_max;
  double view_min = -no_min;
  double view_max = no_min;
  std::vector<bookmark_t> bookmarks; // ascending start times
  std::size_t bookmark_index = 0;    // kept within the list
  int calculations = 0;              // how often the limits were computed
  // The pages this axis drives (set by the workspace that owns both).
  const std::vector<std::unique_ptr<ch::Page>> *pages = nullptr;
  // Called after every zoom of the global view and whenever new limits
  // clamp it (the ribbon's time fields).
  std::function<void()> on_view_changed;

private:
  void clamp_bookmark_index();
};

} // namespace selkar::tb4

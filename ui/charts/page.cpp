/*
 * Lays out a page's grid of charts and keeps them in step with the workspace time view. Free
 * helpers compute wheel steps for the height factor and the x view, and the cell geometry. Page
 * creates charts by type, adds series, removes charts, purges deleted objects and gathers time
 * limits. Adding a series replicates the workspace's flags and marks onto time-axis charts and
 * resyncs the time view. Undo entries hold only a weak handle to the page, so they do nothing once
 * it is gone.
 */
#include "ui/charts/page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/services/str.h"
#include "ui/charts/chart2d.h"
#include "ui/charts/chart2d_cross.h"
#include "ui/charts/chart3d.h"
#include "ui/charts/chart3d_mesh.h"
#include "ui/charts/chart_spectral.h"
#include "ui/charts/chart_synop.h"
#include "ui/charts/console.h"
#include "ui/shell/python.h"
#include "ui/shell/redraw.h"
#include "ui/shell/trace.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb4::ch {
namespace {

// The number of characters of the random suffix in each page's ImGui id.
constexpr std::size_t imgui_id_length = 6;

void console_line(std::string text) {
  console_write(text);
  console_record().push_back(std::move(text));
}

// True when an object of the chart shares the very record `shared` (pointer equality), so a
// replicated flag or mark is not placed twice; null objects are skipped.
bool holds_object(const Chart &chart, const std::shared_ptr<obj2d_t> &shared) {
  return std::any_of(chart.objects.begin(), chart.objects.end(),
                     [&](const std::shared_ptr<Object> &object) {
                       return object && object->geometry == shared;
                     });
}

} // namespace

// A positive step grows the factor by 1.1 and a zero or negative one shrinks it by 0.9, each
// clamped; e.g. 1.0 with a positive step gives 1.1.
double wheel_height_factor(double factor, float step) {
  return step > 0.0f ? std::min(factor * 1.1, max_height_factor)
                     : std::max(factor * 0.9, min_height_factor);
}

// Zooming in (step >= 0) cuts 10% of the span, split by the pointer's fraction t: for 0..100 with
// t 0.25, e is 10 and the view becomes 2.5..92.5. Zooming out widens both ends by e: -10..110.
x_view_t wheel_x_view(double min, double max, double t, float step) {
  const double e = 0.1 * (max - min);
  if (step >= 0.0f)
    return {min + t * e, max - (1.0 - t) * e};
  return {min - e, max + e};
}

// Columns are floored and at least 1, and rows round up. E.g. width 1000, columns 3.7 gives 3
// columns of 333 px; 7 charts give 3 rows; height 600 with factor 1 gives 200 px cells and a
// scroll height of 400. With no charts, cell_height and scroll_height keep their defaults.
cell_layout_t page_cells(float width, float height, double columns,
                         std::size_t count, double height_factor) {
  cell_layout_t layout;
  const double cols = std::max(1.0, std::floor(columns));
  layout.columns = static_cast<std::size_t>(cols);
  layout.cell_width = std::floor(width / static_cast<float>(cols));
  layout.rows = (count + layout.columns - 1) / layout.columns;
  if (layout.rows == 0)
    return layout;
  layout.cell_height = std::floor(static_cast<float>(
      height / static_cast<double>(layout.rows) * height_factor));
  layout.scroll_height =
      static_cast<float>(layout.rows - 1) * layout.cell_height;
  return layout;
}

// Row-major position, with 0 columns treated as 1 so the division cannot be by zero; e.g. index 7
// in 3 columns is row 2, column 1.
cell_t cell_of(std::size_t index, std::size_t columns) {
  columns = std::max<std::size_t>(1, columns);
  return {index / columns, index % columns};
}

// alive_ points back to this page and dies with it, so undo closures holding a weak_ptr to it find
// nothing once the page is destroyed.
Page::Page(std::string_view name, std::uint64_t key)
    : Item(key), imgui_id("##" + trenka::str::random(imgui_id_length)),
      alive_(std::make_shared<Page *>(this)) {
  this->name = std::string(name);
}

Page::~Page() = default;

// Falls back to the global workspace when the page has no owner.
TB4 &Page::workspace() const {
  return owner != nullptr ? *owner : tb4::workspace;
}

// Returns the new chart, or null for an unknown type; start_page is cleared even then. For Bode
// charts both twins are added and the magnitude chart is returned.
std::shared_ptr<Chart> Page::create_chart(std::uint64_t chart_key, int type) {
  trace_t trace("create_chart");
  start_page = false;
  std::shared_ptr<Chart> chart;
  switch (type) {
  case type_bode: {
    // The twins come together; the phase chart follows its magnitude chart.
    auto mag = std::make_shared<Chart2DBodeMag>(chart_key);
    auto phase = std::make_shared<Chart2DBodePhase>(chart_key);
    link_bode_twins(*mag, *phase);
    charts.push_back(mag);
    charts.push_back(phase);
    raise_frames_2();
    return mag;
  }
  case type_bool:
    chart = std::make_shared<Chart2DBool>(chart_key);
    break;
  case type_fft:
    chart = std::make_shared<Chart2DFFT>(chart_key);
    break;
  case type_heatmap:
    chart = std::make_shared<Chart2DHeatMap>(chart_key);
    break;
  case type_histogram:
    chart = std::make_shared<Chart2DHistogram>(chart_key);
    break;
  case type_spectro:
    chart = std::make_shared<Chart2DSpectro>(chart_key);
    break;
  case type_cross:
    chart = std::make_shared<Chart2DCross>(chart_key);
    break;
  case type_line:
    chart = std::make_shared<Chart2DLine>(chart_key);
    break;
  case type_xcorr:
    chart = std::make_shared<Chart2DXCorr>(chart_key);
    break;
  case type_line3d:
    chart = std::make_shared<Chart3DLine>(chart_key);
    break;
  case type_mesh:
    chart = std::make_shared<Chart3DMesh>(chart_key);
    break;
  case type_synoptic:
    chart = std::make_shared<Chart1DSynop>(chart_key);
    break;
  default:
    return {};
  }
  charts.push_back(chart);
  raise_frames_2();
  return chart;
}

std::shared_ptr<Chart> Page::find_chart(std::uint64_t chart_key) const {
  for (const auto &chart : charts)
    if (chart->key == chart_key)
      return chart;
  return {};
}

void Page::sync(double a, double b) {
  for (const auto &chart : charts)
    if ((chart->flags & flag_follows_time) != 0)
      chart->set_view_x(a, b);
}

// Non-finite bounds are ignored. A range enclosing the current view on both sides is clamped to
// lo..hi; any other range must lie within lo..hi and be non-empty, or nothing changes. With view
// 10..20 and limits 0..100, -5..30 becomes 0..30, 5..15 is taken and 50..40 is refused.
void Page::zoom(double a, double b, double lo, double hi) {
  trace_t trace("zoom");
  if (!std::isfinite(a) || !std::isfinite(b))
    return;
  if (a < view_min && b > view_max) {
    a = std::max(a, lo);
    b = std::min(b, hi);
  } else if (!(lo <= a && b <= hi && a < b)) {
    return;
  }
  view_min = a;
  view_max = b;
  sync(view_min, view_max);
}

void Page::on_plot(const std::shared_ptr<Chart> &chart,
                   std::string_view variable) {
  trace_t trace("on_plot");
  on_plot(chart, create_dco_from_var(variable, Python::host()));
}

void Page::on_plot(const std::shared_ptr<Chart> &chart,
                   std::shared_ptr<dco_t> item) {
  trace_t trace("on_plot");
  if (!chart || !item)
    return;
  // A series beyond max_series is refused with a console message, leaving the chart unchanged.
  if (chart->series.size() >= max_series) {
    console_line("There can only be up to 20 variables in a chart.");
    return;
  }
  chart->add_series(item);
  TB4 &tb4 = workspace();
  if ((chart->flags & flag_time_axis) != 0) {
    // A replicated object deleted on screen stays deleted.
    for (const auto &flag : tb4.flags)
      if (flag->deleted == 0 && !holds_object(*chart, flag))
        chart->add_flag_ns(flag);
    for (const auto &mark : tb4.marks)
      if (mark->deleted == 0 && !holds_object(*chart, mark))
        chart->add_mark(mark);
  }
  // The time limits are recomputed with the new series; a changed view is handed on through
  // cronos.sync.
  Cronos &cronos = tb4.cronos;
  const double old_min = cronos.view_min;
  const double old_max = cronos.view_max;
  cronos.calculate_limits(true);
  if (!(cronos.view_min == old_min && cronos.view_max == old_max)) {
    cronos.sync();
  } else if (follow != 0 && (chart->flags & flag_follows_time) != 0) {
    // The view stayed, and the last sync gave it to every other chart: only
    // this one takes it, so a page of n charts is built in O(n) syncs.
    chart->set_view_x(cronos.view_min, cronos.view_max);
    raise_frames_2();
  }
  // With follow off, this page's time-following charts still take the workspace view here.
  if (follow == 0)
    sync(cronos.view_min, cronos.view_max);
  // The key, not the chart, is captured, so undoing finds the chart again by key and does nothing
  // when it was closed or the page is gone.
  const std::uint64_t chart_key = chart->key;
  undo::push(
      [alive = std::weak_ptr<Page *>(alive_), chart_key, item] {
        const auto page = alive.lock();
        if (!page)
          return;
        if (auto found = (*page)->find_chart(chart_key))
          found->remove_series(item);
      },
      true);
}

// False when no chart had that key. Otherwise the whole undo history is cleared, and the time
// limits are recomputed and synced.
bool Page::on_close(std::uint64_t chart_key) {
  trace_t trace("on_close");
  const auto before = charts.size();
  std::erase_if(charts, [chart_key](const std::shared_ptr<Chart> &chart) {
    return chart->key == chart_key;
  });
  if (charts.size() == before)
    return false;
  undo::clear();
  TB4 &tb4 = workspace();
  tb4.cronos.calculate_limits(true);
  tb4.cronos.sync();
  return true;
}

// Drops every object whose record is marked deleted; objects without a record stay. Because flags
// and marks share records, one deletion removes their copies from every chart of the page.
void Page::gc() {
  trace_t trace("gc");
  for (auto &chart : charts)
    std::erase_if(chart->objects, [](const std::shared_ptr<Object> &object) {
      return object->geometry && object->geometry->deleted != 0;
    });
}

// Only widens lo and hi by each time-following chart's data range, so callers must seed them
// beforehand; when `known` is false each such chart first resets its x view.
void Page::calculate_time_limits(bool known, double &lo, double &hi) {
  for (const auto &chart : charts) {
    if ((chart->flags & flag_follows_time) == 0)
      continue;
    if (!known)
      chart->reset_view_x();
    lo = std::min(lo, chart->x_data_min);
    hi = std::max(hi, chart->x_data_max);
  }
}

} // namespace selkar::tb4::ch

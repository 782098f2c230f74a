// The data workspace's page, chart and time operations: what Python's chart,
// page and object commands reach, in module mode as in the window, and the
// text its interpreter prints.
#include <algorithm>

#include "base/services/num.h"
#include "ui/charts/series.h"
#include "ui/shell/python.h"
#include "ui/shell/trace.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb4 {

// The one workspace of the process. current_page and current_chart point into its pages without
// owning them, so forget, on_close and close_pages null them before the pages they point into go.
TB4 workspace;
ch::Page *current_page = nullptr;
ch::Chart *current_chart = nullptr;
int time_format = 0;
double global_time = 0.0;

namespace {

// reset opens the global view to -no_view..no_view before cronos recalculates the limits and
// syncs.
constexpr double no_view = 1e50;
// The page icon of a page's button (U+E81F).
constexpr std::string_view page_glyph = "\xee\xa0\x9f";
// The share of the view's span that zoom_incr and zoom_decr take off or add at each end: a view of
// 0..100 gives c = 10, so it becomes 10..90 or -10..110.
constexpr double zoom_step = 0.1;

// The record shared by a flag's or mark's copies on every chart; a colour
// that is not the object's own (unset, NaN, a byte value) leaves it the
// default colour.
std::shared_ptr<ch::obj2d_t> replicated(const gfx::rgba_t &color, double x,
                                        double width, std::string_view text) {
  // One record is shared by every chart that gets the flag or mark, so a change made through one
  // copy is seen by all.
  auto object = ch::make_obj2d();
  // Only an own colour is converted; anything else is stored as given with has_color 0, so the
  // default colour is drawn.
  object->has_color = ch::is_own_color(color) ? 1 : 0;
  object->color = object->has_color != 0 ? ch::own_color(color) : color;
  object->x = x;
  object->w = width;
  object->text = text;
  return object;
}

// Forgets the current page and chart when they leave with `page`.
void forget(const ch::Page &page) {
  // `page` must still be alive here: the checks compare addresses with the page and with each of
  // its charts.
  if (current_page == &page)
    current_page = nullptr;
  // With no current chart there is nothing to compare, so the chart loop is skipped.
  if (current_chart == nullptr)
    return;
  for (const auto &chart : page.charts)
    if (chart.get() == current_chart)
      current_chart = nullptr;
}

} // namespace

// cronos reaches the page list through this pointer, and every change of its view refreshes the
// ribbon's time display.
TB4::TB4() {
  cronos.pages = &pages;
  cronos.on_view_changed = [this] { ribbon.on_time_value_changed(); };
}

void TB4::new_page(std::string_view name, std::uint64_t key) {
  trace_t trace("new_page");
  // The first page of an empty workspace starts from a reset time axis.
  if (pages.empty())
    reset();
  // Whether the caller gave its own key is recorded before check_id replaces a 0 with a fresh key.
  const bool own_key = key != 0;
  key = trenka::num::check_id(key);
  // A key names one page: asked again, that page is shown (and renamed when
  // a name is given) and nothing is added.
  ch::Page *page = find_page(key);
  if (page != nullptr) {
    if (!name.empty()) {
      page->name = std::string(name);
      page->button.tooltip = page->name;
      page->start_page = false;
    }
  } else {
    // The start page is replaced only when it is the sole page, still marked start_page, and has
    // no charts.
    if (own_key && pages.size() == 1 && pages.front()->start_page &&
        pages.front()->charts.empty()) {
      // The page is moved out before the list is cleared, so forget can still compare addresses
      // with it; it is destroyed when the block ends.
      const std::unique_ptr<ch::Page> start = std::move(pages.front());
      pages.clear();
      forget(*start);
    }
    const std::string page_name =
        name.empty() ? "Page " + std::to_string(page_counter) : std::string(name);
    ++page_counter;
    auto made = std::make_unique<ch::Page>(page_name, key);
    made->owner = this;
    widgets::Button &button = made->button;
    button.set_label(page_glyph);
    button.tooltip = page_name;
    // The action captures the key rather than the page pointer, and on_select_view finds the page
    // by that key.
    button.action = [this, key] { on_select_view(key); };
    page = made.get();
    pages.push_back(std::move(made));
  }
  // The toggle runs the action: the page is shown.
  page->button.toggle();
  page->button.selected = true;
}

void TB4::new_start_page() {
  new_page({}, 0);
  // A key of 0 never names an existing page, so new_page has appended the page that is now at the
  // back.
  pages.back()->start_page = true;
}

ch::Page *TB4::find_page(std::uint64_t key) const {
  for (const auto &page : pages)
    if (page->key == key)
      return page.get();
  return nullptr;
}

void TB4::delete_page(std::string_view name, std::uint64_t key) {
  trace_t trace("delete_page");
  // page_by_key_only turns the name test off, so only the key can match.
  const bool by_key_only = name == page_by_key_only;
  const auto it =
      std::find_if(pages.begin(), pages.end(), [&](const auto &page) {
        // The first page in order that matches either by name or by key is the one deleted.
        return (!by_key_only && page->name == name) || page->key == key;
      });
  if (it != pages.end()) {
    // The centre view holds a page index (view_first_page + i), so the console is shown before the
    // erase shifts or removes the page that index points at.
    on_select_view(key_output);
    output.selected = true;
    // The page is kept alive until forget has compared its address and its charts.
    const std::unique_ptr<ch::Page> page = std::move(*it);
    pages.erase(it);
    forget(*page);
  }
  // This runs whether or not a page matched.
  undo::clear();
}

void TB4::close_pages() {
  trace_t trace("close_pages");
  on_select_view(key_output);
  output.selected = true;
  pages.clear();
  current_page = nullptr;
  current_chart = nullptr;
  // The preview holds a variable's series, which is dropped along with the pages.
  if (preview_ && !preview_->series.empty())
    preview_->remove_series_at(0);
  // As deleting one page: the undo actions hold what the pages plotted.
  undo::clear();
}

void TB4::on_close(std::uint64_t key) {
  trace_t trace("on_close");
  for (const auto &page : pages) {
    // The current chart is tested before page->on_close removes it, while its address can still be
    // matched to this page's chart with that key.
    if (current_chart != nullptr && current_chart->key == key &&
        page->find_chart(key).get() == current_chart)
      current_chart = nullptr;
    // The search stops at the first page whose on_close reports that it handled the key.
    if (page->on_close(key))
      return;
  }
}

ch::Page *TB4::shown_page() const {
  // view is unsigned: 0 and 1 are the editor and console, and with two pages a view of 4 is past
  // the end. Either case gives null.
  if (view < view_first_page || view - view_first_page >= pages.size())
    return nullptr;
  return pages[view - view_first_page].get();
}

ch::Chart *TB4::find_chart(std::uint64_t key) {
  for (const auto &page : pages)
    if (auto chart = page->find_chart(key))
      return chart.get();
  return nullptr;
}

std::shared_ptr<ch::Chart> TB4::find_or_create_chart(std::uint64_t key,
                                                     int type) {
  trace_t trace("find_or_create_chart");
  // The key is normalised as new_page normalises it, so a chart key of 0 also gets a fresh key.
  key = trenka::num::check_id(key);
  for (const auto &page : pages) {
    if (auto chart = page->find_chart(key)) {
      current_page = page.get();
      current_chart = chart.get();
      return chart;
    }
  }
  // With no pages, a default page is made to hold the chart.
  if (pages.empty())
    new_page({}, 0);
  ch::Page *page = shown_page();
  // shown_page is null while the editor or console is shown, so the chart goes on the last page.
  if (page == nullptr)
    page = pages.back().get();
  auto chart = page->create_chart(key, type);
  // The caller plots on the current page: it is the one that holds the chart.
  if (chart) {
    current_page = page;
    current_chart = chart.get();
  }
  return chart;
}

void TB4::create_flag(const gfx::rgba_t &color, double x,
                      std::string_view text) {
  // The flag is a mark of width 0.
  auto flag = replicated(color, x, 0.0, text);
  for (const auto &page : pages) {
    trace_t trace("create_flag");
    for (auto &chart : page->charts)
      if ((chart->flags & ch::flag_time_axis) != 0)
        chart->add_flag_ns(flag);
  }
  // The workspace keeps its own reference; drop_deleted removes the record once it is marked
  // deleted.
  flags.push_back(std::move(flag));
}

void TB4::create_mark(const gfx::rgba_t &color, double x, double width,
                      std::string_view text) {
  auto mark = replicated(color, x, width, text);
  for (const auto &page : pages) {
    trace_t trace("create_mark");
    for (auto &chart : page->charts)
      if ((chart->flags & ch::flag_time_axis) != 0)
        chart->add_mark(mark);
  }
  marks.push_back(std::move(mark));
}

void TB4::zoom(double a, double b, ch::Chart *chart) {
  trace_t trace("zoom");
  if (chart == nullptr)
    return;
  // A chart without the time-axis flag zooms only its own x axis.
  if ((chart->flags & ch::flag_time_axis) == 0) {
    chart->zoom_x(a, b);
  } else if (current_page == nullptr || current_page->follow != 0) {
    cronos.zoom(a, b);
  } else {
    // Otherwise only the current page's view changes, bounded by the global limits.
    current_page->zoom(a, b, cronos.limits_min, cronos.limits_max);
  }
}

void TB4::zoom_incr() {
  trace_t trace("zoom_incr");
  // The step is taken from the current view's span on each call, so repeated zooms narrow or widen
  // it geometrically.
  const double c = (cronos.view_max - cronos.view_min) * zoom_step;
  cronos.zoom(cronos.view_min + c, cronos.view_max - c);
}

void TB4::zoom_decr() {
  trace_t trace("zoom_decr");
  const double c = (cronos.view_max - cronos.view_min) * zoom_step;
  cronos.zoom(cronos.view_min - c, cronos.view_max + c);
}

void TB4::reset() {
  trace_t trace("reset");
  // Before the limits are recalculated, the view is opened as wide as it can be.
  cronos.view_min = -no_view;
  cronos.view_max = no_view;
  for (const auto &page : pages) {
    for (auto &chart : page->charts) {
      // Every chart of every page goes back to automatic left and right limits and ticks.
      chart->set_flag(ch::flag_left_limits_auto);
      chart->set_flag(ch::flag_right_limits_auto);
      chart->set_flag(ch::flag_left_tick_auto);
      chart->set_flag(ch::flag_right_tick_auto);
    }
  }
  cronos.calculate_limits(true);
  cronos.sync();
  ribbon.on_time_value_changed();
}

ch::Chart2DLine &TB4::preview() {
  // The preview is made on first use, with kind argument 0 and preview_flags ORed onto the kind's
  // own flags.
  if (!preview_) {
    preview_ = std::make_shared<ch::Chart2DLine>(0);
    preview_->flags |= preview_flags;
  }
  return *preview_;
}

void TB4::add_series(std::string_view name) {
  trace_t trace("add_series");
  auto item = ch::create_dco_from_var(name, Python::host());
  // A name that gives no data item leaves the preview unchanged.
  if (!item)
    return;
  ch::Chart2DLine &chart = preview();
  // The existing series is removed first, so the new variable replaces it.
  if (!chart.series.empty())
    chart.remove_series_at(0);
  chart.add_series(item);
  // The x view is set to the data's x extent before the visible range and the y range are
  // recomputed from the series.
  chart.scaler_x->set_view_range(chart.x_data_min, chart.x_data_max);
  ch::find_visible_range(chart.series, chart.x_data_min, chart.x_data_max);
  chart.calc_range_y();
}

void TB4::append_stdout(std::string_view text) { console.append_stdout(text); }

void TB4::append_stderr(std::string_view text) { console.append_stderr(text); }

void TB4::note_output() {
  // The console's mark is taken on each call. The badge is set only while another view is shown,
  // and on_select_view clears it.
  if (console.take_output_mark() && view != view_console)
    output.badge_on = true;
}

} // namespace selkar::tb4

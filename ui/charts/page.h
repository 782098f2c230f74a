#pragma once
// One page of the data workspace: a grid of charts in a number of columns,
// created by kind, found by key, plotted on, closed, and kept in step with the
// global time axis (or with the page's own x view while it does not follow).
// The operations here draw nothing and are what module mode uses; the wheel
// and cell-layout arithmetic are pure functions for the page's drawing.
// Drawing and interaction (page_ui.cpp) run inside the ImGui frame:
//   refresh: help line -> cells -> per chart: objects, draw, drop target,
//            mouse (tool routing, data tips, wheel), context menu (a cell
//            too small for a drawing area: only its drop target and menu,
//            and only under the pointer or while a popup is open)
//            -> unbind a tool left without a chart
// The context-menu actions are in page_menu.cpp.
//
// User-interface thread only (in module mode, the thread that dispatches
// Python's messages).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/charts/chart.h"
#include "ui/charts/gfx.h"
#include "ui/charts/item.h"
#include "ui/shell/button.h"

namespace selkar::tb4 {
class TB4;
}

namespace selkar::tb4::ch {

struct point_t;

// The screen position of the cell of the chart under the pointer.
extern point_t hovered_cell;
// Which help line the next entry into a page shows.
extern int help_index;

inline constexpr std::array<std::string_view, 10> help_lines = {
    "[CTRL]+[LEFT CLICK] to insert datatip to a single chart.",
    "[ALT]+[LEFT CLICK] to insert datatip to all charts.",
    "[LEFT CLICK] and drag to zoom in the x-axis.",
    "[RIGHT CLICK] and drag to zoom in the y-axis.",
    "[MIDDLE CLICK] and drag to pan along the x-axis.",
    "[D]+[LEFT BUTTON] and drag to display x-axis delta information.",
    "[D]+[RIGHT BUTTON] and drag to display y-axis delta information.",
    "Hold [SHIFT]+[LEFT BUTTON] and drag to pan along the x-axis.",
    "Use mouse scroll to zoom in and out from the x-axis.",
    "Use mouse scroll and hold [CTRL] increase/decrease chart height.",
};

// Margin between a cell's edge and the chart's drawing area.
inline constexpr float cell_margin = 15.0f;

// create_chart's types, in the order of the chart messages.
enum chart_type_t : int {
  type_bode = 0,
  type_bool = 1,
  type_cross = 2,
  type_fft = 3,
  type_heatmap = 4,
  type_histogram = 5,
  type_line = 6,
  type_line3d = 7,
  type_mesh = 8,
  type_spectro = 9,
  type_synoptic = 10,
  type_xcorr = 11,
};
inline constexpr int chart_kind_count = 12;

inline constexpr double min_height_factor = 1.0;
inline constexpr double max_height_factor = 8.0;

// The height factor after one wheel step with [CTRL]: ×1.1 up (step above 0),
// ×0.9 otherwise, within [1, 8].
double wheel_height_factor(double factor, float step);

struct x_view_t {
  double min = 0.0;
  double max = 0.0;
};

// The x view after one wheel step: up (step >= 0) zooms in by 10% of the span
// about the pointer at fraction t of the area's width; down widens both ends
// by 10%.
x_view_t wheel_x_view(double min, double max, double t, float step);

struct cell_layout_t {
  float cell_width = 0.0f;
  float cell_height = 0.0f;
  std::size_t rows = 0;
  std::size_t columns = 1;
  float scroll_height = 0.0f; // the empty item that gives the window its height
};

// Cells of `count` charts in `columns` columns over a region; no chart gives
// no rows and no cell height.
cell_layout_t page_cells(float width, float height, double columns,
                         std::size_t count, double height_factor);

struct cell_t {
  std::size_t row = 0;
  std::size_t column = 0;
};

// The row and column of chart `index` (row by row).
cell_t cell_of(std::size_t index, std::size_t columns);

class Page : public Item {
public:
  Page(std::string_view name, std::uint64_t key);
  ~Page() override;

  // Appends a chart of the type with the key; empty for a type outside 0..11.
  std::shared_ptr<Chart> create_chart(std::uint64_t key, int type);
  std::shared_ptr<Chart> find_chart(std::uint64_t key) const;
  // set_view_x on every chart with bit 35.
  void sync(double a, double b);
  // The page's own x view within [lo, hi], then sync. Values that are not
  // finite are ignored.
  void zoom(double a, double b, double lo, double hi);
  // The variable as a series, then the plot below.
  void on_plot(const std::shared_ptr<Chart> &chart, std::string_view name);
  // Adds the series (at most 20 per chart), the replicated flags and marks
  // the chart lacks, updates the time axis and pushes an undo that removes it.
  void on_plot(const std::shared_ptr<Chart> &chart,
               std::shared_ptr<dco_t> series);
  // Removes every chart with the key; true when one was removed.
  bool on_close(std::uint64_t key);
  // Drops the objects marked deleted from every chart.
  void gc();
  // Widens [lo, hi] by the x data limits of every chart with bit 35.
  void calculate_time_limits(bool known, double &lo, double &hi);

  // One frame of the page over `region` (drawing only when it is shown).
  void refresh(const gfx::gto_t &region);
  // The page's button in the workspace's left column and its popup; throws
  // trenka::exc::control_t "Close page" (the popup closed first) for Close.
  void draw_lhs(const gfx::gto_t &region);
  // Flips follow (and the button's selected flag); the page's own view
  // becomes the global one.
  void on_menu_lhs_sync();
  [[noreturn]] void on_menu_lhs_close();

  // Per chart, each frame, over the cell at (x, y) of w x h.
  void accept_drop(std::size_t i, float x, float y, float w, float h);
  void handle_mouse(std::size_t i, float x, float y, float w, float h);
  void handle_datatip(std::size_t i, float x, float y, float w, float h);
  void draw_context_menu(std::size_t i);
  void draw_axis_popup(std::size_t i);
  // The wheel on the current chart: the height factor with [CTRL], else a
  // zoom of the x axis or of the tool's y axis.
  void on_wheel();

  // Menu actions; an index out of range does nothing.
  void on_menu_change(std::size_t i, std::size_t series);
  void on_menu_style(std::size_t i, std::size_t series, int style);
  void on_menu_remove(std::size_t i, std::size_t series);
  void on_menu_fit(std::size_t i, std::uint64_t fit_bit);
  void on_menu_stats(std::size_t i);
  void on_menu_legend(std::size_t i);
  void on_menu_save_clip(std::size_t i);
  void on_menu_save_pdf(std::size_t i);
  void on_menu_save_png(std::size_t i);
  void on_menu_move_up(std::size_t i);
  void on_menu_move_dn(std::size_t i);
  void on_menu_close(std::size_t i);
  // "Show Bar" and "Show Pie" of a histogram.
  void on_menu_bars(std::size_t i);
  void on_menu_pie(std::size_t i);

  double columns = 1.0;
  double height_factor = 1.0;
  std::uint8_t follow = 1;
  std::uint8_t hovered = 0;
  double view_min = -1e50;
  double view_max = 1e50;
  std::string imgui_id;
  std::vector<std::shared_ptr<Chart>> charts;
  // The window's own first page, never given a chart or a name since.
  bool start_page = false;
  // The workspace sets its caption, tooltip and action; selected shows follow.
  widgets::Button button;
  // The workspace that holds the page (its flags, marks and time axis); the
  // process-wide one when unset.
  TB4 *owner = nullptr;

private:
  TB4 &workspace() const;

  // Undo actions hold it weakly: a page that is gone is left alone.
  std::shared_ptr<Page *> alive_;
};

} // namespace selkar::tb4::ch

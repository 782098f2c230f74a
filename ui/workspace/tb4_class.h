#pragma once
// The data workspace: the one TB4 object with its pages, replicated flags and
// marks, global time axis, preview chart (operations in tb4.cpp), data tree
// and animated window (tb4_window.cpp), output console, Python input,
// script editor, ribbon and side-bar buttons (side_menus.cpp), and the
// editor, console and input panels (panels.cpp).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/charts/chart2d.h"
#include "ui/charts/cronos.h"
#include "ui/charts/gfx.h"
#include "ui/charts/page.h"
#include "ui/workspace/output_console.h"
#include "ui/shell/button.h"
#include "ui/workspace/popup_realtime.h"
#include "ui/workspace/python_input.h"
#include "ui/workspace/ribbon.h"
#include "ui/workspace/script_editor.h"
#include "ui/workspace/tb4.h"
#include "ui/workspace/tree.h"
#include "ui/workspace/tween.h"

namespace selkar::tb4 {

class TB4 {
 public:
  TB4();
  TB4(const TB4&) = delete;
  TB4& operator=(const TB4&) = delete;

  // The targets of the animated measures from the window size and the three
  // show flags.
  void layout();
  // The whole workspace in `region` (the window below nothing, above the
  // status bar), every frame.
  void draw(const gfx::gto_t& region, bool render = true);
  // The panel regions of this frame from the measures and `region`.
  void place_panels(const gfx::gto_t& region);
  // The tree's left edge dragged to `pointer_x` in a workspace `width` wide:
  // the width is kept between the tree's and the centre's minimum room.
  void drag_tree(float pointer_x, float width);
  void build_menu_view();
  void build_menu_tools();
  void build_menu_output();

  // An empty name gives "Page <counter>"; key 0 a fresh key. The new page is
  // shown; the counter advances for every page. A key that names a page
  // already shows that page, renamed when a name is given, and adds none.
  // A page made with a key of its own (a script's, as a saved workspace
  // replays) replaces the window's untouched start page when that is the only
  // page, so each replay does not add an empty page.
  void new_page(std::string_view name, std::uint64_t key);
  // The window's first page, as new_page with no name and no key; it stays
  // the start page until it gets a chart or a name.
  void new_start_page();
  // The page with the key, or null.
  ch::Page* find_page(std::uint64_t key) const;
  // The first page, in order, with that name or that key (by key only for
  // page_by_key_only); the console is shown. The undo history is cleared in
  // every case.
  void delete_page(std::string_view name, std::uint64_t key);
  // Deletes every page, shows the console and empties the preview.
  void close_pages();
  // Removes the charts with the key from the first page that holds any.
  void on_close(std::uint64_t key);
  ch::Chart* find_chart(std::uint64_t key);
  // The page of the centre view; null while the editor or console is shown.
  ch::Page* shown_page() const;
  // A hit makes its page and chart current; otherwise the chart goes on the
  // shown page, else the last page, else a new default page. Empty for types
  // that make no chart.
  std::shared_ptr<ch::Chart> find_or_create_chart(std::uint64_t key, int type);
  // The replicated flag (mark) goes on every chart with bit 34 and on those
  // plotted later.
  void create_flag(const gfx::rgba_t& color, double x, std::string_view text);
  void create_mark(const gfx::rgba_t& color, double x, double width, std::string_view text);
  // The chart's own x zoom without bit 34; else the global axis when the
  // current page follows it, else that page's own view.
  void zoom(double a, double b, ch::Chart* chart);
  // The global view narrowed (widened) by 10% of its span at each end.
  void zoom_incr();
  void zoom_decr();
  // The whole time range and automatic y limits and ticks on every chart.
  void reset();
  // Shows the variable in the preview in place of its current series.
  void add_series(std::string_view name);
  // The preview chart (made on first use).
  ch::Chart2DLine& preview();
  // Any thread: output for the console.
  void append_stdout(std::string_view text);
  void append_stderr(std::string_view text);
  // Main thread, once per frame: output that arrived while another view was
  // shown marks the Output button.
  void note_output();

  // Button actions.
  void on_select_view(std::uint64_t key);
  void on_show_input(bool show);
  void on_show_tree(bool show);
  void on_show_preview(bool show);
  void on_tool(std::uint64_t index);
  void on_open_file();
  void on_merge_file();
  void on_open_cb();
  void on_open_rt();
  void on_stop_rt();
  // The open dialog for data files; each chosen file opens (open, or the
  // first when no container exists) or merges; reset when there was none.
  void choose_data_files(bool open);
  // Zooms the global view to the two texts read in the time format; false
  // when either does not read or start >= end.
  bool parse_time(std::string_view start, std::string_view end);
  void on_time_format(int k);

  std::vector<std::shared_ptr<ch::obj2d_t>> flags;
  std::vector<std::shared_ptr<ch::obj2d_t>> marks;
  std::uint64_t view = view_console;
  bool show_input = true;
  bool show_preview = true;
  bool show_tree = true;
  widgets::Button show_tree_button, hide_tree, open_files, open_clipboard, open_realtime, stop_realtime, merge_files;
  std::array<widgets::Button, 7> tools;
  widgets::Button show_preview_button, hide_preview, editor, output, new_page_button, show_input_button, hide_input;
  Cronos cronos;
  Ribbon ribbon;
  PopUpRealTime popup_realtime;
  Console console;
  Input input;
  // The script editor (the side-bar button of that view is `editor`).
  Editor script_editor;
  Tree tree;
  std::vector<std::unique_ptr<ch::Page>> pages;
  std::uint64_t page_counter = 1;
  std::uint64_t current_tool = 0;

  // The animated measures, in order.
  struct measures_t {
    tween_t main_width, main_height, input_x, input_y, input_width, input_height, preview_x, preview_y,
        preview_width, preview_height, tree_x, tree_y, tree_width, tree_height;
  };
  // The panel regions of the current frame.
  struct regions_t {
    gfx::gto_t main, time_bar, input, preview, left_top, left_bottom, right_top, right_bottom, tree_toggle, ribbon,
        tree;
  };
  // Pixels; 0 until a width is set.
  float tree_width = 0.0f;
  measures_t measures;
  regions_t regions;

 private:
  void draw_left_bar();
  void draw_right_bar();
  void draw_tree_panel(const gfx::gto_t& region);
  void draw_center(const gfx::gto_t& region);
  void draw_resizer(const gfx::gto_t& region);
  // The time bar's controls and bookmarks in the current child window.
  void draw_time_bar(const gfx::gto_t& region);

  std::shared_ptr<ch::Chart2DLine> preview_;
};

// The one data workspace of the process.
extern TB4 workspace;

}  // namespace selkar::tb4

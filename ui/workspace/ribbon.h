#pragma once
// The ribbon across the top of the data workspace: one row of controls per
// kind of view (editor, console, page), the page's time window fields and
// time-format choice. Main thread only.
//
//   draw -> by view: editor row | console row | draw_page_tab
//   Enter in INITIAL/FINAL -> TB4::parse_time -> Cronos::zoom
//   Cronos view changed -> on_time_value_changed -> format_time into the fields
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/plugins.h"
#include "ui/charts/gfx.h"
#include "ui/shell/button.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/text_fields.h"
#include "ui/workspace/export_dialogs.h"

namespace selkar::tb4 {

// The names of the time formats, in the order of time_format's values.
inline constexpr std::string_view time_format_names[] = {"Default", "HH:MM:SS", "Unix Time", "GPX Time"};

// Reads a time text in a time format: 1 clock time, 2 and 3 the Unix-time
// date text, 0 a number from the start of the text (no leading blank;
// trailing characters ignored). False when the text does not read or the
// value is not finite.
bool read_time(std::string_view text, int format, double& value);

// Both texts read and start < end.
bool read_time_window(std::string_view start, std::string_view end, int format, double& a, double& b);

// A time in a time format at resolution 1; empty at or beyond ±1e50 and for
// NaN.
std::string format_time_as(double t, int format);

// What the page tab lets the user press, from the page and the connection.
struct page_tab_enables_t {
  bool main = false;  // Export buttons, time fields, time format, RESET, zoom
  bool undo = false;
  bool columns = false;  // Increase and Decrease Page Columns
  bool clear = true;     // Remove All Charts and Remove All Pages
  bool clear_files = false;
};
page_tab_enables_t page_tab_enables(bool has_chart, bool online, bool undo_empty);

// The open dialog's rows for data files: the built-in kinds, then one row per
// plug-in (name, file pattern).
std::vector<dialogs::filter_t> data_file_filters(const std::vector<trenka::sys::plugin_t>& plugins);

class Ribbon {
 public:
  std::filesystem::path editor_path;
  widgets::Button file_new, file_load, file_save, file_save_as, run_code;
  widgets::Button output_clear, output_copy;
  widgets::Button page_undo, export_image, export_script;
  widgets::InputText time_start, time_end;
  widgets::Button time_setup, time_reset, zoom_in, zoom_out, cols_incr, cols_decr, clear_charts, clear_pages,
      clear_files;
  PopUpImage popup_image;
  PopUpScript popup_script;
  // Whether the last page tab ran out of room (the overflow mark was drawn).
  bool overflowed = false;

  void build_editor_menu();
  void build_output_menu();
  void build_page_menu();

  void draw(const gfx::gto_t& region);
  void draw_page_tab(const gfx::gto_t& region);

  void on_editor_file_new();
  void on_editor_file_load();
  void on_editor_file_save();
  void on_editor_file_save_as();
  void on_editor_run();
  void on_output_clear();
  void on_output_copy();
  void on_page_undo();
  void on_page_show_export_img();
  void on_page_show_export_pyc();
  void on_page_cols_incr();
  void on_page_cols_decr();
  void on_page_clear_charts();
  void on_page_clear_pages();
  void on_page_clear_files();
  void on_page_time_tini();
  void on_page_time_tend();
  void on_page_time_setup();

  // The hints of the time fields ("SEC" for plain seconds), then the texts.
  void update_time_unit();
  // The time fields show the global view.
  void on_time_value_changed();
  static std::string format_time(double t);

 private:
  void draw_time_popup();
  void on_page_time();
};

}  // namespace selkar::tb4

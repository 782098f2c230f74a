/*
 * Draws the workspace's top ribbon, runs its buttons' actions, and reads and writes the time texts
 * it shares with TB4. The build_* methods must run before draw, which returns early until file_new
 * and page_undo have labels. draw then picks a row by workspace.view; the page row is
 * draw_page_tab. A time edit goes from the INITIAL/FINAL fields through on_page_time to
 * TB4::parse_time and Cronos::zoom, and on_time_value_changed writes Cronos's view back into the
 * fields in the current time_format. The editor file actions share editor_path, and
 * report_file_error sends their exceptions to the log and the status bar.
 */
#include "ui/workspace/ribbon.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <charconv>
#include <cmath>

#include "base/services/rtd.h"
#include "base/services/str.h"
#include "base/services/utc.h"
#include "ui/shell/app_window.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/python.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb4 {

namespace {

// Bound for format_time_as: a time at or beyond plus or minus this value gives empty text.
constexpr double no_time = 1e50;

constexpr const char* glyph_undo = "\xEE\xA0\xA8";           // U+E828
constexpr const char* glyph_export_image = "\xEE\xA0\x8F";   // U+E80F
constexpr const char* glyph_export_script = "\xEE\xA0\x9F";  // U+E81F
constexpr const char* glyph_time_format = "\xEE\xA1\x86";    // U+E846
constexpr const char* glyph_zoom_in = "\xEE\xA0\x9C";        // U+E81C
constexpr const char* glyph_zoom_out = "\xEE\xA0\x9D";       // U+E81D
constexpr const char* glyph_cols_incr = "\xEE\xA0\x8B";      // U+E80B
constexpr const char* glyph_cols_decr = "\xEE\xA0\x87";      // U+E807
constexpr const char* glyph_clear_charts = "\xEE\xA0\xB1";   // U+E831
constexpr const char* glyph_clear_pages = "\xEE\xA1\x9E";    // U+E85E
constexpr const char* glyph_clear_files = "\xEE\xA0\x89";    // U+E809
constexpr const char* glyph_file_new = "\xEE\xA0\x8B";       // U+E80B
constexpr const char* glyph_file_load = "\xEE\xA0\xBE";      // U+E83E
constexpr const char* glyph_file_save = "\xEE\xA1\x94";      // U+E854
constexpr const char* glyph_file_save_as = "\xEE\xA1\x88";   // U+E848
constexpr const char* glyph_run_code = "\xEF\x80\x85";       // U+F005
constexpr const char* glyph_output_clear = "\xEE\xA0\x89";   // U+E809
constexpr const char* glyph_output_copy = "\xEE\xA1\x9E";    // U+E85E
constexpr const char* glyph_overflow = "\xEE\xA1\x90";       // U+E850

}  // namespace

// For format 0, std::from_chars does not skip leading blanks and stops at the first character that
// is not part of a number, so "12.5s" reads as 12.5. The end != data test rejects empty or
// non-numeric text, and an out-of-range number sets error, so it fails too.
bool read_time(std::string_view text, int format, double& value) {
  bool ok = false;
  switch (format) {
    case 1:
      value = trenka::utc::to_double_as_hh_mm_ss_xxx(text, &ok);
      break;
    case 2:
    case 3:
      value = trenka::utc::to_double_as_unixtime(text, &ok);
      break;
    default: {
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      ok = error == std::errc() && end != text.data();
    }
  }
  // from_chars accepts "inf" and "nan", and the utc readers may return any double, so isfinite is
  // the last gate whatever the format.
  return ok && std::isfinite(value);
}

bool read_time_window(std::string_view start, std::string_view end, int format, double& a, double& b) {
  // The && chain stops at the first failure, so when start does not read, b is left as it was. a <
  // b rejects an empty or reversed window: start 10 with end 10 fails.
  return read_time(start, format, a) && read_time(end, format, b) && a < b;
}

std::string format_time_as(double t, int format) {
  // The test is written negated so that NaN, which fails both comparisons, also returns empty
  // text.
  if (!(t > -no_time && t < no_time)) return {};
  switch (format) {
    case 1:
      return trenka::utc::to_string_as_hhmmss(t, 1.0);
    case 2:
      return trenka::utc::to_string_as_unixtime(t, 1.0);
    case 3:
      return trenka::utc::to_string_as_gpstime(t, 1.0);
    default:
      return trenka::str::from_flt(t, 1.0);
  }
}

// Example: a chart, offline and an empty undo history give main true, undo false, columns true and
// clear_files true. Going online turns off main, undo and clear_files but leaves columns on.
page_tab_enables_t page_tab_enables(bool has_chart, bool online, bool undo_empty) {
  page_tab_enables_t enables;
  enables.main = has_chart && !online;
  enables.undo = enables.main && !undo_empty;
  enables.columns = has_chart;
  enables.clear = true;
  enables.clear_files = !online;
  return enables;
}

std::vector<dialogs::filter_t> data_file_filters(const std::vector<trenka::sys::plugin_t>& plugins) {
  std::vector<dialogs::filter_t> filters = {
      {"All files (*)", "*"},
      {"Compressed Files (*.7z, *.zip)", "*.7z, *.zip"},
      {"ArduPilot Logs (*.bin, *.log)", "*.bin, *.log"},
      {"Delimiter-separated Values (*.csv, *.tsv, *.txt)", "*.csv, *.tsv, *.txt"},
      {"Hierarchical Data Format (*.hdf5, *.h5)", "*.hdf5, *.h5"},
      {"Matlab/Octave MAT (*.mat)", "*.mat"},
      {"Microsoft Excel 2007-2013 (*.xlsx)", "*.xlsx"},
      {"Parquet (*.parquet, *.gzip)", "*.parquet, *.gzip"},
      {"Waveform Audio File Format (*.wav)", "*.wav"},
  };
  // Plug-in rows follow the built-in rows in the order the list gives them.
  for (const auto& plugin : plugins) filters.push_back({plugin.name, plugin.extension});
  return filters;
}

void Ribbon::draw(const gfx::gto_t& region) {
  // The buttons exist once the builders have run.
  if (file_new.label.empty() || page_undo.label.empty()) return;
  const float m30 = metrics::button_height;
  const float m2 = metrics::gap;
  const gfx::gto_t icon{0, 0, 0, 0, m30, m30, 1};
  const float row_y = ImGui::GetCursorPosY();
  // Each button resets Y to row_y so the whole row shares one baseline even when an earlier item
  // moved the cursor. first skips SameLine, so the first button starts at the X set just before
  // it.
  const auto row_item = [&](widgets::Button& button, bool first = false) {
    if (!first) ImGui::SameLine();
    ImGui::SetCursorPosY(row_y);
    button.draw_framed_icon(icon);
  };
  if (workspace.view == view_editor) {
    // Each row starts 18% of the region's width in from its left edge.
    ImGui::SetCursorPosX(region.x + 0.18f * region.width);
    row_item(file_new, true);
    row_item(file_load);
    row_item(file_save);
    row_item(file_save_as);
    ImGui::SameLine();
    // The Dummy leaves a gap between the file buttons and Run Code.
    ImGui::Dummy(ImVec2(2.0f * m2, 6.0f * m2));
    row_item(run_code);
  } else if (workspace.view == view_console) {
    ImGui::SetCursorPosX(region.x + 0.18f * region.width);
    row_item(output_clear, true);
    row_item(output_copy);
  } else {
    draw_page_tab(region);
  }
}

void Ribbon::build_editor_menu() {
  file_new.set(glyph_file_new, "New File\nCtrl+N", [this] { on_editor_file_new(); });
  file_new.chord = {GLFW_KEY_N, true, false, false};
  file_load.set(glyph_file_load, "Load File\nCtrl+L", [this] { on_editor_file_load(); });
  file_load.chord = {GLFW_KEY_L, true, false, false};
  file_save.set(glyph_file_save, "Save File\nCtrl+S", [this] { on_editor_file_save(); });
  file_save.chord = {GLFW_KEY_S, true, false, false};
  file_save_as.set(glyph_file_save_as, "Save File As", [this] { on_editor_file_save_as(); });
  run_code.set(glyph_run_code, "Run Code\nF5", [this] { on_editor_run(); });
}

void Ribbon::build_output_menu() {
  output_clear.set(glyph_output_clear, "Clear Output", [this] { on_output_clear(); });
  output_copy.set(glyph_output_copy, "Copy Content to Clipboard", [this] { on_output_copy(); });
}

void Ribbon::build_page_menu() {
  page_undo.set(glyph_undo, "Undo\nCtrl+Z", [this] { on_page_undo(); });
  page_undo.chord = {GLFW_KEY_Z, true, false, false};
  export_image.set(glyph_export_image, "Export to Image File", [this] { on_page_show_export_img(); });
  export_script.set(glyph_export_script, "Export to Python Script", [this] { on_page_show_export_pyc(); });
  time_start.set_label("INITIAL");
  time_start.on_change = [this] { on_page_time_tini(); };
  time_end.set_label("FINAL");
  time_end.on_change = [this] { on_page_time_tend(); };
  time_setup.set(glyph_time_format, "Setup Time Format", [this] { on_page_time_setup(); });
  time_reset.set_label("RESET");
  time_reset.action = [] { workspace.reset(); };
  zoom_in.set(glyph_zoom_in, "Zoom In", [] { workspace.zoom_incr(); });
  zoom_out.set(glyph_zoom_out, "Zoom Out", [] { workspace.zoom_decr(); });
  cols_incr.set(glyph_cols_incr, "Increase Page Columns", [this] { on_page_cols_incr(); });
  cols_decr.set(glyph_cols_decr, "Decrease Page Columns", [this] { on_page_cols_decr(); });
  clear_charts.set(glyph_clear_charts, "Remove All Charts\nThis cannot be undone",
             [this] { on_page_clear_charts(); });
  clear_pages.set(glyph_clear_pages, "Remove All Pages\nThis cannot be undone",
             [this] { on_page_clear_pages(); });
  clear_files.set(glyph_clear_files, "Remove All Files\nThis cannot be undone",
             [this] { on_page_clear_files(); });
  update_time_unit();
}

void Ribbon::draw_page_tab(const gfx::gto_t& region) {
  ch::Page* page = workspace.shown_page();
  if (page == nullptr) return;
  const float m30 = metrics::button_height;
  const float m2 = metrics::gap;
  const gfx::gto_t icon{0, 0, 0, 0, m30, m30, 1};
  const gfx::gto_t text{0, 0, 0, 0, 1.5f * m30, m30, 1};
  const gfx::gto_t field{0, 0, 0, 0, 6.0f * m30, m30, 1};
  const ImVec2 spacing(2.0f * m2, 6.0f * m2);
  // Stops buttons short of the version text on the right, leaving room for the overflow mark.
  const float right_limit = ImGui::GetWindowWidth() - metrics::version_width_wide - 1.25f * m30;
  const bool has_chart = !page->charts.empty();
  const page_tab_enables_t enables = page_tab_enables(has_chart, realtime_online.load(), undo::size() == 0);
  const float row_y = ImGui::GetCursorPosY();

  ImGui::SetCursorPosX(region.x + 0.18f * region.width);
  bool overflow = false;
  // Items after the time fields go on only while the row has room.
  const auto next = [&](bool first = false) {
    if (!first) ImGui::SameLine();
    if (overflow || ImGui::GetCursorPosX() >= right_limit) overflow = true;
    return !overflow;
  };
  const auto gap = [&] {
    ImGui::SameLine();
    ImGui::Dummy(spacing);
  };

  // Undo through zoom are disabled as a block when there is no chart or the app is online.
  // page_undo.enabled also greys Undo when the history is empty.
  ImGui::BeginDisabled(!enables.main);
  page_undo.enabled = enables.undo;
  next(true);
  page_undo.draw_framed_icon(icon);
  gap();
  ImGui::SameLine();
  export_image.draw_framed_icon(icon);
  ImGui::SameLine();
  export_script.draw_framed_icon(icon);
  gap();
  ImGui::SameLine();
  ImGui::SetCursorPosY(row_y);
  time_start.draw_enter(field);
  ImGui::SameLine();
  ImGui::SetCursorPosY(row_y);
  time_end.draw_enter(field);
  // draw_time_popup tests IsItemClicked on the last item drawn, so it must come right after
  // time_setup.
  if (next()) {
    time_setup.draw_framed_icon(icon);
    draw_time_popup();
  }
  if (next()) time_reset.draw_text(text);
  if (next()) zoom_in.draw_framed_icon(icon);
  if (next()) zoom_out.draw_framed_icon(icon);
  // The gap is added only while items are still being drawn.
  if (!overflow) gap();
  ImGui::EndDisabled();

  // The column and clear buttons sit outside the disabled block, so they stay usable online.
  // clear_charts and clear_pages get no enabled flag here.
  cols_incr.enabled = enables.columns;
  cols_decr.enabled = enables.columns;
  if (next()) cols_incr.draw_framed_icon(icon);
  if (next()) cols_decr.draw_framed_icon(icon);
  if (!overflow) gap();
  clear_files.enabled = enables.clear_files;
  if (next()) clear_charts.draw_framed_icon(icon);
  if (next()) clear_pages.draw_framed_icon(icon);
  if (next()) clear_files.draw_framed_icon(icon);
  overflowed = overflow;
  if (overflow) {
    Fonts::push(Fonts::icons, metrics::font_icon);
    ImGui::SameLine();
    // Centres the icon-font overflow mark vertically within the button height.
    ImGui::SetCursorPosY(row_y + 0.5f * (m30 - metrics::font_icon));
    ImGui::TextUnformatted(glyph_overflow);
    ImGui::PopFont();
  }
  // The export popups are drawn only while there is a chart and the app is offline.
  if (has_chart && !realtime_online.load()) {
    popup_image.draw(region);
    popup_script.on_export(region);
  }
}

void Ribbon::draw_time_popup() {
  // A left click on time_setup, the item just drawn, opens the popup.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) ImGui::OpenPopup("##time_format");
  ImGui::SetNextWindowSize(ImVec2(metrics::popup_width, 0.0f));
  if (!ImGui::BeginPopup("##time_format", ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) return;
  // One selectable per format name, with the current time_format marked. Choosing one goes through
  // workspace.on_time_format, which updates the field hints and texts.
  for (int k = 0; k < static_cast<int>(std::size(time_format_names)); ++k) {
    if (ImGui::Selectable(time_format_names[k].data(), time_format == k)) workspace.on_time_format(k);
  }
  ImGui::EndPopup();
}

void Ribbon::on_page_undo() {
  trace_method_t trace("Ribbon", "on_page_undo");
  undo::pop();
}

void Ribbon::on_page_show_export_img() {
  trace_method_t trace("Ribbon", "on_page_show_export_img");
  // current_page is used when it is set; otherwise the shown page.
  ch::Page* page = current_page != nullptr ? current_page : workspace.shown_page();
  if (page == nullptr) return;
  // Columns are truncated and floored at 1 so the division is by a whole number of at least one.
  // For example, 5 charts over 2 columns give 3 rows. popup_image still receives page->columns as
  // stored.
  const double columns = std::max(1.0, std::trunc(page->columns));
  const double rows = std::ceil(static_cast<double>(page->charts.size()) / columns);
  const gfx::gto_t& main = workspace.regions.main;
  popup_image.show(page->columns, rows, main.width, main.height);
}

void Ribbon::on_page_show_export_pyc() {
  trace_method_t trace("Ribbon", "on_page_show_export_pyc");
  popup_script.show();
}

void Ribbon::on_page_cols_incr() {
  trace_method_t trace("Ribbon", "on_page_cols_incr");
  // Each press adds one column, up to 8.
  if (ch::Page* page = workspace.shown_page()) page->columns = std::min(page->columns + 1.0, 8.0);
}

void Ribbon::on_page_cols_decr() {
  trace_method_t trace("Ribbon", "on_page_cols_decr");
  // Each press removes one column, down to 1.
  if (ch::Page* page = workspace.shown_page()) page->columns = std::max(page->columns - 1.0, 1.0);
}

void Ribbon::on_page_clear_charts() {
  trace_method_t trace("Ribbon", "on_page_clear_charts");
  // The undo history is cleared first, since the tooltip promises the removal cannot be undone.
  undo::clear();
  if (ch::Page* page = workspace.shown_page()) {
    // current_chart is reset if it points at one of this page's charts, before clear() destroys
    // them.
    for (const auto& chart : page->charts)
      if (chart.get() == current_chart) current_chart = nullptr;
    page->charts.clear();
  }
  // Limits are recalculated from the emptied page, then synced so the views follow.
  workspace.cronos.calculate_limits(true);
  workspace.cronos.sync();
}

void Ribbon::on_page_clear_pages() {
  trace_method_t trace("Ribbon", "on_page_clear_pages");
  undo::clear();
  // The view switches to output before the pages go, so no removed page stays shown. current_page
  // and current_chart are cleared with them.
  workspace.on_select_view(key_output);
  workspace.output.selected = true;
  workspace.pages.clear();
  current_page = nullptr;
  current_chart = nullptr;
  workspace.cronos.calculate_limits(true);
  workspace.cronos.sync();
}

void Ribbon::on_page_clear_files() {
  trace_method_t trace("Ribbon", "on_page_clear_files");
  undo::clear();
  Python::close_all();
}

void Ribbon::on_page_time_tini() {
  trace_method_t trace("Ribbon", "on_page_time_tini");
  on_page_time();
}

void Ribbon::on_page_time_tend() {
  trace_method_t trace("Ribbon", "on_page_time_tend");
  on_page_time();
}

void Ribbon::on_page_time() {
  // Either field's Enter re-reads both texts. On failure the zoom stays as it was and the status
  // bar shows the error.
  if (!workspace.parse_time(time_start.text, time_end.text)) Status::show_text_fail("Invalid time values.");
}

// Only traced; the format popup is opened from draw_time_popup.
void Ribbon::on_page_time_setup() { trace_method_t trace("Ribbon", "on_page_time_setup"); }

void Ribbon::update_time_unit() {
  // "SEC" is shown only for format 0, plain seconds.
  time_start.hint = time_format == 0 ? "SEC" : "";
  time_end.hint = time_start.hint;
  // The field texts are then rewritten in the new format.
  on_time_value_changed();
}

void Ribbon::on_time_value_changed() {
  trace_method_t trace("Ribbon", "on_time_value_changed");
  // Overwrites whatever the user typed with Cronos's current view.
  time_start.text = format_time(workspace.cronos.view_min);
  time_end.text = format_time(workspace.cronos.view_max);
}

// Uses whatever time_format holds at the time of the call.
std::string Ribbon::format_time(double t) { return format_time_as(t, time_format); }

bool TB4::parse_time(std::string_view start, std::string_view end) {
  double a = 0.0;
  double b = 0.0;
  // A window that does not read leaves the zoom untouched and returns false.
  if (!read_time_window(start, end, time_format, a, b)) return false;
  cronos.zoom(a, b);
  return true;
}

void TB4::on_time_format(int k) {
  trace_t trace("on_time_format");
  time_format = k;
  // The ribbon re-formats its time fields in the new format.
  ribbon.update_time_unit();
}

// open true opens each chosen file on its own; false merges them all in one call.
void TB4::choose_data_files(bool open) {
  dialogs::open_dialog_t dialog;
  dialog.filter = data_file_filters(trenka::sys::plugin_list_all());
  dialog.filter_index = 1;
  // A cancelled dialog leaves everything as it was.
  if (!dialogs::open_files(dialog, {})) return;
  // Read before any file loads, so it reflects the tree before this call.
  const bool had_container = tree.containers != 0;
  if (open) {
    for (const auto& path : dialog.results) Python::open_file(path);
  } else {
    Python::merge_files(dialog.results, !had_container);
  }
  // reset() runs once, only when the tree was empty before and at least one file was chosen.
  if (!had_container && !dialog.results.empty()) reset();
}

void TB4::on_open_file() {
  trace_t trace("on_open_file");
  choose_data_files(true);
}

void TB4::on_merge_file() {
  trace_t trace("on_merge_file");
  choose_data_files(false);
}

void TB4::on_open_cb() {
  trace_t trace("on_open_cb");
  Python::open_clipboard();
}

void TB4::on_open_rt() {
  trace_t trace("on_open_rt");
  popup_realtime.show();
}

void TB4::on_stop_rt() {
  trace_t trace("on_stop_rt");
  trenka::rtd::set_offline();
}

namespace {

// The open and save dialogs' rows for scripts, the second shown first.
std::vector<dialogs::filter_t> script_filters() { return {{"All Files (*)", "*"}, {"Python Scripts (*.py)", "*.py"}}; }

// Runs an editor file operation; an error goes to the log and the status bar.
void report_file_error(const std::function<void()>& operation) {
  // Only std::exception is caught; anything else propagates to the caller.
  try {
    operation();
  } catch (const std::exception& e) {
    log_format(trenka::log::severity_t::error, "{:s}", e.what());
    Status::show_text_fail(e.what());
  }
}

}  // namespace

void Ribbon::on_editor_file_new() {
  trace_method_t trace("Ribbon", "on_editor_file_new");
  // editor_path is kept, so a later Save writes to the last file's path.
  workspace.script_editor.set_text("");
}

void Ribbon::on_editor_file_load() {
  trace_method_t trace("Ribbon", "on_editor_file_load");
  dialogs::open_dialog_t dialog;
  dialog.filter = script_filters();
  dialog.filter_index = 2;
  // A cancel or an empty choice leaves editor_path unchanged.
  if (!dialogs::open_files(dialog, {}) || dialog.results.empty()) return;
  // The path is stored before loading, so it changes even when the load then fails.
  editor_path = dialog.results.front();
  report_file_error([this] { workspace.script_editor.load(editor_path); });
}

void Ribbon::on_editor_file_save() {
  trace_method_t trace("Ribbon", "on_editor_file_save");
  report_file_error([this] {
    // With no path yet, Save works as Save As.
    if (editor_path.empty()) {
      save_as();
    } else {
      workspace.script_editor.save(editor_path);
    }
  });
}

void Ribbon::on_editor_file_save_as() {
  trace_method_t trace("Ribbon", "on_editor_file_save_as");
  report_file_error([this] { save_as(); });
}

void Ribbon::save_as() {
  dialogs::file_dialog_t dialog;
  dialog.filter = script_filters();
  dialog.filter_index = 2;
  // A cancelled save dialog leaves both the path and the file unchanged.
  if (!dialogs::save_file(dialog)) return;
  // The path is stored before writing, so a failed save still keeps the new path.
  editor_path = dialog.path;
  workspace.script_editor.save(editor_path);
}

void Ribbon::on_editor_run() {
  trace_method_t trace("Ribbon", "on_editor_run");
  // Runs the whole text as an unrecorded job through the editor's bridge.
  workspace.script_editor.run();
}

void Ribbon::on_output_clear() {
  trace_method_t trace("Ribbon", "on_output_clear");
  workspace.console.clear();
}

void Ribbon::on_output_copy() {
  trace_method_t trace("Ribbon", "on_output_copy");
  workspace.console.copy();
}

}  // namespace selkar::tb4

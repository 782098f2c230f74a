/*
 * Draws the context menus of workspace tree rows with Dear ImGui and turns the chosen entries into
 * actions. Each popup opens through begin_context_menu, draws plain entries and value menus
 * (submenus with input fields and one action entry), and closes with end_context_menu. A chosen
 * entry does one of three things: it runs a Python statement through run, asks for a .tsv path and
 * exports through Python, or calls apply_direct to change a series in place through the Python
 * host and refresh the charts. Field values persist in node_values between menus and rows. While
 * menu_entries_seen is set, every entry and submenu records its label, enabled state and screen
 * rectangle.
 */
#include "ui/workspace/node_actions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "base/python/host.h"
#include "ui/charts/page.h"
#include "ui/shell/app_window.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/platform.h"
#include "ui/shell/python.h"
#include "ui/shell/redraw.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb4 {
namespace {

// Value given to deselect_countdown after most menu actions.
constexpr int countdown = 2;
constexpr float spacer = 2.0f;
constexpr int int_step = 1;
constexpr int int_step_fast = 100;
constexpr double unit_step = 1.0;
constexpr double unit_step_fast = 10.0;
// Sampling fields step by 0.01, or by 1.1 with the fast step.
constexpr double sampling_step = 0.01;
constexpr double sampling_step_fast = 1.1;
// The kind dialog_export takes for the container export; any other kind, such as the 1
// popup_timeseries passes, exports the selected series.
constexpr int export_container_kind = 0;

struct chart_entry_t {
  const char* label;
  int kind;
};

// Label and chart kind per entry; choosing one passes the kind to on_menu_chart.
constexpr std::array<chart_entry_t, 1> charts_1d = {{{"Synoptic Chart", ch::type_synoptic}}};
constexpr std::array<chart_entry_t, 8> charts_2d = {{{"Bode Diagram", ch::type_bode},
                                                     {"Boolean Plot", ch::type_bool},
                                                     {"Cross Plot", ch::type_cross},
                                                     {"Cross-Correlation Plot", ch::type_xcorr},
                                                     {"FFT", ch::type_fft},
                                                     {"HeatMap", ch::type_heatmap},
                                                     {"Histogram", ch::type_histogram},
                                                     {"Spectrogram", ch::type_spectro}}};
constexpr std::array<chart_entry_t, 1> charts_3d = {{{"Line Plot", ch::type_line3d}}};

struct quick_entry_t {
  const char* label;
  std::string_view function;
};

// Each entry hands its quick_functions name to on_menu_function_quick1.
constexpr std::array<quick_entry_t, 4> quick_entries = {{{"Accumulate", quick_functions[0]},
                                                         {"Adjacent Difference", quick_functions[1]},
                                                         {"Derivative", quick_functions[2]},
                                                         {"Integral", quick_functions[3]}}};

// Pixel sizes below are multiplied by this so spacing follows the display's DPI.
float scale() { return static_cast<float>(Platform::dpi_scale); }

// Must run right after the item it describes, because it reads ImGui's last-item rectangle; it
// does nothing unless recording is on.
void seen(const char* label, bool enabled) {
  if (menu_entries_seen != nullptr) {
    menu_entries_seen->push_back({label, enabled, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
  }
}

bool entry(const char* label, bool enabled = true) {
  const bool chosen = ImGui::MenuItem(label, nullptr, false, enabled);
  seen(label, enabled);
  return chosen;
}

bool submenu(const char* label, bool enabled) {
  // Without recording, no rectangle is needed and the plain call suffices.
  if (menu_entries_seen == nullptr) return ImGui::BeginMenu(label, enabled);
  // An open menu's window replaces the item as the last item: the row is
  // taken before.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // One text line high, spanning the rest of the content region, which is the row BeginMenu is
  // about to draw.
  const ImVec2 max(min.x + ImGui::GetContentRegionAvail().x, min.y + ImGui::GetTextLineHeight());
  const bool open = ImGui::BeginMenu(label, enabled);
  menu_entries_seen->push_back({label, enabled, min, max});
  return open;
}

void separator() {
  // Gaps of 2 pixels at scale 1 above and below the rule.
  ImGui::Dummy(ImVec2(spacer * scale(), spacer * scale()));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(spacer * scale(), spacer * scale()));
}

// The popup's identity within the window that draws the row.
void menu_id(const Node& row, char (&out)[32]) { std::snprintf(out, sizeof out, "##node_menu%u", row.id); }

// The width of the open context menu, which its value menus line up to.
float open_menu_width = menu_width;

// The menu's width: 180 at scale 1, or what its longest entry needs with the
// submenu arrow when the font is wider than the one that width was made for.
float context_menu_width(std::initializer_list<const char*> longest) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float needed = 0.0f;
  for (const char* label : longest) needed = std::max(needed, ImGui::CalcTextSize(label).x);
  // Room for the arrow, padding on both sides and spacing. For example, a 200-pixel label with a
  // 16-pixel font, 8-pixel padding and 8-pixel spacing gives 200 + 32 + 16 + 16 = 264, which beats
  // 180 at scale 1.
  needed += ImGui::GetFontSize() * 2.0f + style.WindowPadding.x * 2.0f + style.ItemSpacing.x * 2.0f;
  return std::max(menu_width * scale(), std::ceil(needed));
}

// Opened by a right click released over the row just drawn, as a
// context-item popup is; measured only while open.
bool begin_context_menu(const Node& row, std::initializer_list<const char*> longest) {
  char id[32];
  menu_id(row, id);
  // AllowWhenBlockedByPopup lets a right click on another row count even while a menu is already
  // open, so that row's menu replaces it.
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
      ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup)) {
    ImGui::OpenPopup(id, ImGuiPopupFlags_MouseButtonRight);
  }
  // The width is measured only while open, so closed rows cost no text measuring per frame.
  if (!ImGui::IsPopupOpen(id)) return false;
  open_menu_width = context_menu_width(longest);
  // The theme's text colour, whatever colour the row's label is drawn in.
  ImGui::PushStyleColor(ImGuiCol_Text, theme::text[theme::live_index()]);
  // A height of 0 lets the popup fit its entries; only the width is fixed.
  ImGui::SetNextWindowSize(ImVec2(open_menu_width, 0.0f));
  // The colour was pushed before the check, so it is popped here to keep ImGui's style stack
  // balanced when the popup is not drawn.
  if (!ImGui::BeginPopup(id)) {
    ImGui::PopStyleColor();
    return false;
  }
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  // Each frame the mouse moves over the open menu, raise_frames_2 is called.
  if (delta.x != 0.0f || delta.y != 0.0f) raise_frames_2();
  return true;
}

// Only for a begin_context_menu that returned true: it ends the popup, then pops the text colour
// pushed there.
void end_context_menu() {
  ImGui::EndPopup();
  ImGui::PopStyleColor();
}

// Value-menu fields line up: each is the menu's width less the longest label.
void push_field_width(const char* longest) {
  // For example, an open width of 180, a 2-pixel spacer and a 100-pixel longest label leave a
  // 78-pixel field.
  ImGui::PushItemWidth(open_menu_width - spacer * scale() - ImGui::CalcTextSize(longest).x);
}

void field(const char* label, double& value, double step = unit_step, double fast = unit_step_fast,
           const char* format = "%g") {
  // A step of 0 (used by the time fields) draws no +/- buttons.
  ImGui::InputDouble(label, &value, step, fast, format);
}

// Integer fields step by 1, or by 100 with the fast step.
void field(const char* label, std::int32_t& value) { ImGui::InputInt(label, &value, int_step, int_step_fast); }

// A combo over `items` with the current one marked and focused; true when an
// item was chosen.
template <typename Items, typename Text>
bool choice(const char* id, int& current, const Items& items, Text text, ImGuiComboFlags flags) {
  const int count = static_cast<int>(items.size());
  // Brings a stale index into range before it indexes items; for example, 7 over four items
  // becomes 3.
  current = std::clamp(current, 0, count - 1);
  bool chosen = false;
  // The text is copied into a std::string because text may return a string_view with no
  // terminating null.
  if (ImGui::BeginCombo(id, std::string(text(items[static_cast<std::size_t>(current)])).c_str(), flags)) {
    for (int i = 0; i < count; ++i) {
      const bool is_current = i == current;
      if (ImGui::Selectable(std::string(text(items[static_cast<std::size_t>(i)])).c_str(), is_current)) {
        current = i;
        chosen = true;
      }
      // Keyboard navigation in the opened combo starts on the current item.
      if (is_current) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  return chosen;
}

// A value menu: its fields lined up to the longest label, a separator and
// the action entry; true when the action was chosen (the menu is then
// closed, so the action may open a dialog).
template <typename Fields>
bool value_menu(const Node& row, const char* label, const char* longest, const char* action, Fields fields) {
  // When the submenu is closed or BeginMenu fails, EndMenu must not be called, hence the early
  // return.
  if (!submenu(label, entry_enabled(entry_t::value_menu, row_state(row)))) return false;
  push_field_width(longest);
  fields();
  ImGui::PopItemWidth();
  separator();
  const bool chosen = entry(action);
  ImGui::EndMenu();
  return chosen;
}

// The submenu and every entry in it share one enabled state.
void chart_entries(Node& row, const char* label, std::span<const chart_entry_t> charts, bool enabled) {
  if (!submenu(label, enabled)) return;
  for (const chart_entry_t& chart : charts) {
    if (entry(chart.label, enabled)) row.on_menu_chart(chart.kind);
  }
  ImGui::EndMenu();
}

// Owned copies, so the loop that uses them does not depend on the storage behind the views while
// actions run.
std::vector<std::string> copied(const std::vector<std::string_view>& texts) { return {texts.begin(), texts.end()}; }

// The save dialog of the exports; the chosen path with the extension ".tsv".
std::optional<std::filesystem::path> ask_export_path() {
  dialogs::file_dialog_t dialog;
  dialog.filter = {{"All Files (*)", "*"}, {"Tab-separated Values (*.tsv)", "*.tsv"}};
  // With two filters, index 2 selects the TSV one.
  dialog.filter_index = 2;
  if (!dialogs::save_file(dialog)) return std::nullopt;
  std::filesystem::path path = dialog.path;
  // Whatever extension was typed is replaced, e.g. "data.csv" becomes "data.tsv" and "data"
  // becomes "data.tsv".
  path.replace_extension(".tsv");
  return path;
}

// Function-creating statements pass record true; inspect, split and delete pass false.
void run(const std::string& statement, bool record) { Python::process_text(statement, record); }

}  // namespace

// Uses the same id as begin_context_menu, so it must be called from the window and ID scope that
// draw the row.
void open_context_menu(const Node& row) {
  char id[32];
  menu_id(row, id);
  ImGui::OpenPopup(id);
}

row_state_t row_state(const Node& row) {
  // Gathers what entry_enabled decides on: the real-time connection flag, the row's flags, whether
  // it has children, and the view's start.
  return {realtime_online.load(std::memory_order_relaxed), row.flags, !row.children.empty(), workspace.cronos.view_min};
}

// False when there is no host or no object of that name; then neither the tree nor the charts are
// touched.
bool apply_direct(python::IPythonWrap* host, std::string_view name, char axis, double gain, double bias,
                  Cronos& cronos) {
  if (host == nullptr) return false;
  {
    // The object calls take the lock themselves; holding it across them keeps
    // the look-up and the release of the wrapper under one lock.
    const host_lock_t lock(host);
    const auto object = host->find_by_name(std::string(name).c_str());
    if (object == nullptr) return false;
    // Any axis other than 'x' takes the y path.
    if (axis == 'x') {
      object->call_axpb(gain, bias);
    } else {
      object->call_aypb(gain, bias);
    }
  }
  // The call marks the changed series in their flag words: the tree's
  // wrappers, which the saved workspace script reads, are built again, as
  // after a job.
  workspace.tree.update_step1();
  // New times move the time limits, which are recalculated and synchronised; new values only need
  // each chart's y range recalculated.
  if (axis == 'x') {
    cronos.calculate_limits(false);
    cronos.sync();
  } else if (cronos.pages != nullptr) {
    // The values changed in place: the y axes follow them.
    for (const auto& page : *cronos.pages)
      for (const auto& chart : page->charts) chart->calc_range_y();
    raise_frames_2();
  }
  return true;
}

bool Node::popup_timeseries() {
  // The longest labels set the menu width; false means the menu is not open this frame.
  if (!begin_context_menu(*this, {"Export Selected To File", "Convert Temperature", "Cross-Correlation Plot"})) {
    return false;
  }
  const row_state_t state = row_state(*this);
  if (entry("Copy Specific Name")) on_menu_copy_specific();
  if (entry("Copy Generic Name")) on_menu_copy_generic();
  if (entry("Inspect", entry_enabled(entry_t::inspect, state))) on_menu_inspect();
  separator();
  // Kind 1, not the container kind, exports the selected series.
  dialog_export(1);
  separator();
  if (entry("Split By This", entry_enabled(entry_t::split, state))) on_menu_split();
  separator();
  const bool charts = entry_enabled(entry_t::chart, state);
  chart_entries(*this, "1D Charts", charts_1d, charts);
  chart_entries(*this, "2D Charts", charts_2d, charts);
  chart_entries(*this, "3D Charts", charts_3d, charts);
  separator();
  // One value menu per conversion; the index also selects that conversion's remembered units in
  // node_values.convert.
  for (std::size_t i = 0; i < convert_menus.size(); ++i) dialog_convert(i);
  separator();
  dialog_bias_gain("A\u00b7X + B", 'x');
  dialog_bias_gain("A\u00b7Y + B", 'y');
  dialog_time_adjust();
  on_menu_function_drop();
  on_menu_function_filter();
  on_menu_function_stale();
  on_menu_function_unpack();
  if (submenu("Other Functions", entry_enabled(entry_t::other_functions, state))) {
    for (const quick_entry_t& quick : quick_entries) {
      if (entry(quick.label)) on_menu_function_quick1(quick.function);
    }
    if (entry("Slice", entry_enabled(entry_t::slice, state))) on_menu_function_slice();
    ImGui::EndMenu();
  }
  separator();
  if (entry("Delete", entry_enabled(entry_t::remove, state))) on_menu_delete();
  end_context_menu();
  return true;
}

bool Node::popup_container() {
  if (!begin_context_menu(*this, {"Export Container To File"})) return false;
  if (entry("Copy Specific Name")) on_menu_copy_specific();
  if (entry("Copy Generic Name")) on_menu_copy_generic();
  separator();
  dialog_export(export_container_kind);
  separator();
  dialog_bias_gain("A\u00b7X + B", 'x');
  dialog_bias_gain("A\u00b7Y + B", 'y');
  separator();
  // "Close" runs the same delete statement as a series' Delete.
  if (entry("Close")) on_menu_delete();
  end_context_menu();
  return true;
}

bool Node::popup_other() {
  if (!begin_context_menu(*this, {"Copy Specific Name", "Copy Generic Name"})) return false;
  if (entry("Copy Specific Name")) on_menu_copy_specific();
  if (entry("Copy Generic Name")) on_menu_copy_generic();
  end_context_menu();
  return true;
}

void Node::dialog_export(int kind) {
  // The frame each menu was last drawn open, to tell when it opens again.
  static std::array<int, 2> open_frame = {-2, -2};
  const bool container = kind == export_container_kind;
  const char* label = container ? "Export Container To File" : "Export Selected To File";
  export_values_t& values = node_values.export_values;
  const bool chosen = value_menu(*this, label, "Start Time [eu]", "Export", [&] {
    const int frame = ImGui::GetFrameCount();
    int& last = open_frame[container ? 0 : 1];
    // The menu was not drawn on the previous frame, so it has just opened. If the view has a
    // range, the times reset to it; while the menu stays open, edits persist. For example, a menu
    // drawn at frames 100 and 101 keeps its values; reopened at 150, it finds 101 ≠ 149 and
    // resets.
    if (last != frame - 1 && workspace.cronos.view_min > view_unset) {
      values.start = workspace.cronos.view_min;
      values.end = workspace.cronos.view_max;
    }
    last = frame;
    field("Sampling [eu]", values.sampling, sampling_step, sampling_step_fast);
    // The times have no step buttons and show two decimals.
    field("Start Time [eu]", values.start, 0.0, 0.0, "%.2f");
    field("End Time [eu]", values.end, 0.0, 0.0, "%.2f");
  });
  if (!chosen) return;
  if (container) {
    on_menu_export_container();
  } else {
    on_menu_export_timeseries();
  }
}

void Node::dialog_bias_gain(const char* label, char axis) {
  // Gain and bias are shared by both axes and every row.
  if (value_menu(*this, label, "Gain [eu]", "Apply", [] {
        field("Gain [eu]", node_values.gain);
        field("Bias [eu]", node_values.bias);
      })) {
    apply_bias_gain(axis);
  }
}

void Node::dialog_time_adjust() {
  time_adjust_t& time = node_values.time_adjust;
  if (value_menu(*this, "Time Adjustment", "Msec", "Apply", [&] {
        field("Day", time.day);
        field("Hour", time.hour);
        field("Min", time.min);
        field("Sec", time.sec);
        field("Msec", time.msec);
      })) {
    apply_time_adjust();
  }
}

void Node::dialog_convert(std::size_t index) {
  const convert_menu_t& menu = convert_menus[index];
  convert_choice_t& choice_of = node_values.convert[index];
  // An empty longest label lets the combos take the whole menu width less the spacer.
  const bool chosen = value_menu(*this, std::string(menu.label).c_str(), "", "Convert", [&] {
    const auto name = [](const unit_t& unit) { return unit.name; };
    const float width = menu_width * scale();
    // The combo's dropdown list is held to exactly the menu's width.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, FLT_MAX));
    choice("##Op1", choice_of.from, menu.units, name, ImGuiComboFlags_None);
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, FLT_MAX));
    choice("##Op2", choice_of.to, menu.units, name, ImGuiComboFlags_None);
  });
  if (!chosen) return;
  // Safe indices: choice clamped both this frame.
  const unit_t& from = menu.units[static_cast<std::size_t>(choice_of.from)];
  const unit_t& to = menu.units[static_cast<std::size_t>(choice_of.to)];
  // The target unit's code is passed as the statement's suffix.
  on_menu_function_convert(to.code, from.name, to.name);
}

void Node::on_menu_function_drop() {
  if (value_menu(*this, "Drop", "Upper [eu]", "Create", [] {
        field("Upper [eu]", node_values.drop_upper);
        field("Lower [eu]", node_values.drop_lower);
      })) {
    create_drop();
  }
}

void Node::on_menu_function_filter() {
  if (value_menu(*this, "Low-Pass Filter", "Tau", "Create", [] { field("Tau", node_values.tau); })) create_filter();
}

void Node::on_menu_function_stale() {
  if (value_menu(*this, "Stale", "Persistency [sec]", "Create",
                 [] { field("Persistency [sec]", node_values.persistency); })) {
    create_stale();
  }
}

void Node::on_menu_function_unpack() {
  unpack_values_t& unpack = node_values.unpack;
  if (value_menu(*this, "Unpack", "Base [adm]", "Create", [&] {
        field("MSB [adm]", unpack.msb);
        field("LSB [adm]", unpack.lsb);
        field("Base [adm]", unpack.base);
        field("Gain [eu]", unpack.gain);
        field("Bias [eu]", unpack.bias);
        const auto text = [](std::string_view type) { return type; };
        // A type change calls raise_frames_2.
        if (choice("##Type", unpack.type, unpack_types, text, ImGuiComboFlags_NoArrowButton)) raise_frames_2();
      })) {
    create_unpack();
  }
}

void Node::on_menu_copy_specific() {
  trace_t trace("on_menu_copy_specific");
  ImGui::SetClipboardText(name.c_str());
  // Set even though the action only touches the clipboard.
  deselect_countdown = countdown;
}

void Node::on_menu_copy_generic() {
  trace_t trace("on_menu_copy_generic");
  ImGui::SetClipboardText(generic_name(full_name).c_str());
  deselect_countdown = countdown;
}

void Node::on_menu_inspect() {
  trace_t trace("on_menu_inspect");
  run(statement_inspect(name), false);
  deselect_countdown = countdown;
}

void Node::on_menu_chart(int kind) {
  trace_t trace("on_menu_chart");
  // Every selected series is plotted into the found or new chart on the current page; with no
  // chart or no page nothing is plotted, but the countdown is still set.
  const std::shared_ptr<ch::Chart> chart = workspace.find_or_create_chart(0, kind);
  if (chart && current_page != nullptr) {
    for (const std::string& series : copied(workspace.tree.selected_names())) current_page->on_plot(chart, series);
  }
  deselect_countdown = countdown;
}

void Node::on_menu_export_container() {
  trace_t trace("on_menu_export_container");
  const auto path = ask_export_path();
  // A cancelled dialog exports nothing.
  if (!path) return;
  const export_values_t& values = node_values.export_values;
  // A container exports under its own name, not the selection's.
  Python::export_container(*path, values.sampling, values.start, values.end, name_expression(name));
}

void Node::on_menu_export_timeseries() {
  trace_t trace("on_menu_export_timeseries");
  const auto path = ask_export_path();
  if (!path) return;
  std::vector<std::string> names;
  // Each selected series goes in as its name expression, alongside the full names.
  for (const std::string_view series : workspace.tree.selected_names()) names.push_back(name_expression(series));
  const export_values_t& values = node_values.export_values;
  Python::export_timeseries(*path, values.sampling, values.start, values.end, names,
                            copied(workspace.tree.selected_full_names()));
}

void Node::on_menu_split() {
  trace_t trace("on_menu_split");
  run(statement_split(name), false);
  deselect_countdown = countdown;
}

void Node::on_menu_function_convert(std::string_view suffix, std::string_view from, std::string_view to) {
  trace_t trace("on_menu_function_convert");
  // The counter is raised before the statement is built, so each conversion gets a number no
  // earlier one used.
  ++node_counters.convert;
  run(statement_convert(key, name, suffix, node_counters.convert, from, to), true);
  deselect_countdown = countdown;
}

void Node::on_menu_function_quick1(std::string_view function) {
  trace_t trace("on_menu_function_quick1");
  run(statement_quick1(name, function), true);
  deselect_countdown = countdown;
}

void Node::on_menu_function_slice() {
  trace_t trace("on_menu_function_slice");
  const auto statement = statement_slice(key, name, workspace.cronos.view_min, workspace.cronos.view_max);
  // With no statement, nothing runs and the countdown is left as it was.
  if (!statement) return;
  run(*statement, true);
  deselect_countdown = countdown;
}

void Node::on_menu_delete() {
  trace_t trace("on_menu_delete");
  run(statement_delete(name), false);
  deselect_countdown = countdown;
}

void Node::create_drop() {
  trace_t trace("on_menu_function_drop");
  ++node_counters.drop;
  run(statement_drop(key, name, node_counters.drop, node_values.drop_lower, node_values.drop_upper), true);
  deselect_countdown = countdown;
}

void Node::create_filter() {
  trace_t trace("on_menu_function_filter");
  ++node_counters.lowpass;
  run(statement_lowpass(key, name, node_counters.lowpass, node_values.tau), true);
  deselect_countdown = countdown;
}

void Node::create_stale() {
  trace_t trace("on_menu_function_stale");
  // Unlike drop and filter, stale uses no counter and leaves deselect_countdown alone.
  run(statement_stale(key, name, node_values.persistency), true);
}

void Node::create_unpack() {
  trace_t trace("on_menu_function_unpack");
  run(statement_unpack(key, name, node_values.unpack), true);
}

void Node::apply_bias_gain(char axis) {
  trace_t trace("apply_bias_gain");
  // Only after a successful y change is the preview's y range recalculated as well.
  if (apply_direct(Python::host(), name, axis, node_values.gain, node_values.bias, workspace.cronos) && axis == 'y')
    workspace.preview().calc_range_y();
}

void Node::apply_time_adjust() {
  trace_t trace("apply_time_adjust");
  // A time shift is x' = 1·x + offset, so every time moves by the offset built from the day to
  // millisecond fields.
  apply_direct(Python::host(), name, 'x', 1.0, time_offset(node_values.time_adjust), workspace.cronos);
}

}  // namespace selkar::tb4

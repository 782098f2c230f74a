/*
 * Builds the image and script export popups and the pure helpers behind them. PopUpImage keeps
 * list boxes and text fields; each frame image_enables decides which of them are active, and on
 * Save choice() copies the widgets into an export_choice_t, plan_export turns that into an
 * export_plan_t (printer, size, grid, scope, or a refusal) and on_export runs the matching printer
 * through print_reported. PopUpScript draws three switches with help texts and saves through the
 * script printer. Both take a file name through choose_target, which reopens the save dialog when
 * adding the extension would silently replace another file.
 */
#include "ui/workspace/export_dialogs.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>

#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/str.h"
#include "base/services/utc.h"
#include "ui/charts/printer.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/python.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"
#include "ui/workspace/popup_frame.h"
#include "ui/workspace/tb4.h"

namespace selkar::tb4 {

namespace {

constexpr const char* glyph_choose = "\xEE\xA1\x8B";  // U+E84B
constexpr float dialog_x = 0.18f;                     // of the ribbon's width
constexpr float script_label_end = 0.22f;             // of the script dialog's width
// Indexed in the same order as script_labels and the three switches of the script dialog.
constexpr std::string_view script_help[] = {
    "IF ENABLED, IT SAVES ALL PAGES TO FILE.\nIF DISABLED, IT SAVES ONLY THE CURRENT PAGE TO FILE.",
    "IF ENABLED, IT INCLUDES ALL OBJECTS (DATATIPS, FLAGS, MARKS...) IN THE SCRIPT.\nIF DISABLED, IT REMOVES "
    "OBJECTS (DATATIPS, FLAGS, MARKS...) FROM THE SCRIPT.",
    "IF ENABLED, IT CREATES SCRIPT AS A BACKUP OF THE CURRENT WORKSPACE.\nIF DISABLED, IT CREATES SCRIPT AS A "
    "TEMPLATE, SO IT CAN BE USED WITH OTHER FILES.",
};
constexpr std::string_view script_labels[] = {"SAVE ALL PAGES", "SAVE DETAILS", "SAVE AS BACKUP"};

void set_list(widgets::ListBox& list, std::initializer_list<const char*> items, std::uint64_t selected) {
  // A fresh popup id becomes the list's label, so each list has its own ImGui id.
  list.label = popup::make_id();
  list.items.assign(items.begin(), items.end());
  list.selected = selected;
}

void set_action_buttons(widgets::Button& cancel, widgets::Button& save, std::function<void()> on_save) {
  cancel.set_label("CANCEL");
  cancel.action = [] { ImGui::CloseCurrentPopup(); };
  save.set_label("SAVE");
  // on_save runs first, then the popup closes, even when saving failed and reported it.
  save.action = [on_save = std::move(on_save)] {
    on_save();
    ImGui::CloseCurrentPopup();
  };
}

void set_select_file(widgets::Button& button, std::function<void()> action) {
  button.set_label(glyph_choose);
  button.tooltip = "Select File";
  button.action = std::move(action);
}

// Trims space at both ends; an all-space text becomes empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Shows a failure of a print on the status bar and in the log; the printers
// report their own successes and refusals.
void print_reported(const std::filesystem::path& path, const std::function<void()>& print) {
  // Only std::exception is caught here; other exception types pass through to the caller.
  try {
    print();
  } catch (const std::exception& e) {
    trenka::log::write_format(trenka::log::error, "Error saving to '{:s}': '{:s}'", path.string(), e.what());
    // The path is made valid UTF-8 for the status bar and report, while the log gets the raw
    // string.
    const std::string text = "Error saving to '" + trenka::str::valid_utf8(path.string()) + "'.";
    pn::report_record().push_back({false, text});
    Status::show_text_fail(text);
  }
}

// Height of a list box that shows `rows` entries without scrolling.
float list_height(int rows) {
  // Rows times the line height with spacing, plus top and bottom frame padding.
  return static_cast<float>(rows) * ImGui::GetTextLineHeightWithSpacing() + 2.0f * ImGui::GetStyle().FramePadding.y;
}

// Room above a field for the label drawn on its top edge.
void field_gap() { ImGui::Dummy(ImVec2(0.0f, 0.5f * metrics::font_small)); }

// PATH and the Select File button after it, across the dialog.
void draw_path(widgets::InputText& path, widgets::Button& select_file, float width, bool enabled) {
  const float m22 = metrics::small_button;
  const float m8 = metrics::pad;
  ImGui::BeginDisabled(!enabled);
  ImGui::SetCursorPosX(m8);
  path.draw({0, 0, 0, 0, width, 0, 1});
  ImGui::EndDisabled();
  ImGui::SameLine(0.0f, m8);
  // The button is enabled or disabled through its own flag rather than through the ImGui disabled
  // block.
  select_file.enabled = enabled;
  select_file.draw_icon({0, 0, 0, 0, m22, m22, 1});
}

// True when writing `target` in place of what the save dialog returned would
// replace a file nobody was asked about: the extension changed the name and
// a file of that name exists.
bool replaces_unasked(const std::filesystem::path& returned, const std::filesystem::path& target) {
  // The same path as returned was already the dialog's question, so it asks nothing new.
  if (target == returned) return false;
  std::error_code ec;
  // symlink_status makes a dangling symlink count as an existing file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) return false;
  // When equivalent cannot compare the two, for example because the returned path does not exist,
  // it gives false and the target counts as another file.
  return !std::filesystem::equivalent(returned, target, ec);
}

// The save dialog, its chosen name given `extension`. When that name is a file
// the dialog did not ask about, the dialog opens again proposing it, so that
// its overwrite question is about the file to be written. False on cancel.
bool choose_target(dialogs::file_dialog_t& dialog, std::string_view extension, std::filesystem::path& target) {
  // Typing "plot" for a PDF names "plot.pdf"; if that file exists, the dialog opens again with
  // "plot.pdf" filled in, so its own overwrite question covers it.
  while (dialogs::save_file(dialog)) {
    std::filesystem::path named = with_extension(dialog.path, extension);
    if (!replaces_unasked(dialog.path, named)) {
      target = std::move(named);
      return true;
    }
    // The loop ends only on a cancel or on a name that needs no further question.
    dialog.buffer = named.string();
  }
  return false;
}

}  // namespace

std::uint64_t read_grid_count(std::string_view text) {
  std::uint64_t value = 0;
  for (const char c : text) {
    // Reading stops at the first non-digit: "12a" gives 12.
    if (c < '0' || c > '9') break;
    // Saturates at grid_max on every digit, so a long run of digits cannot overflow.
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), grid_max);
  }
  // An empty or non-numeric text gives 0, raised to 1.
  return std::clamp<std::uint64_t>(value, 1, grid_max);
}

bool read_custom_side(std::string_view text, std::uint64_t& side) {
  text = trim(text);
  std::uint64_t value = 0;
  // from_chars refuses a sign or a leading '+', and end must reach the end of the trimmed text: "
  // 640 " is accepted, "640px" is not.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // 0 is refused, as is anything above custom_side_max.
  if (value < 1 || value > custom_side_max) return false;
  side = value;
  return true;
}

export_plan_t plan_export(const export_choice_t& choice) {
  export_plan_t plan;
  if (choice.paper == paper_custom) {
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    if (!read_custom_side(choice.width, w) || !read_custom_side(choice.height, h)) {
      plan.refusal = trenka::format("WIDTH and HEIGHT must be whole numbers from 1 to {:d}.", custom_side_max);
      return plan;
    }
    // Both sides can be in range while their product is over the area limit; that is refused
    // separately.
    if (w * h > custom_area_max) {
      plan.refusal =
          trenka::format("The custom size {:d} x {:d} is too large (at most {:d} pixels).", w, h, custom_area_max);
      return plan;
    }
    plan.width = static_cast<double>(w);
    plan.height = static_cast<double>(h);
  } else {
    // An index past the table's end uses the last entry.
    const paper_t& paper = papers[std::min<std::uint64_t>(choice.paper, std::size(papers) - 1)];
    const bool landscape = choice.orientation == orientation_landscape;
    // Landscape swaps the paper's sides, so A4 portrait's width becomes the height.
    plan.width = landscape ? paper.height : paper.width;
    plan.height = landscape ? paper.width : paper.height;
  }
  // Page counts of 0 are raised to 1.
  const std::uint64_t page_columns = std::max<std::uint64_t>(choice.page_columns, 1);
  const std::uint64_t page_rows = std::max<std::uint64_t>(choice.page_rows, 1);
  // The clipboard always takes the page's own grid and one page, whatever the grid and scope lists
  // say.
  if (choice.target == target_clipboard) {
    plan.printer = printer_kind_t::clip;
    plan.columns = page_columns;
    plan.rows = page_rows;
    plan.all_pages = false;
    return plan;
  }
  // Any target other than PNG prints PDF here; the clipboard has already returned.
  plan.printer = choice.target == target_png ? printer_kind_t::png : printer_kind_t::pdf;
  const bool manual = choice.grid == grid_manual;
  // The manual grid reads the COLUMNS and ROWS text; auto uses the page's counts.
  plan.columns = manual ? read_grid_count(choice.columns) : page_columns;
  plan.rows = manual ? read_grid_count(choice.rows) : page_rows;
  plan.all_pages = choice.scope == scope_all_pages;
  return plan;
}

image_enables_t image_enables(std::uint64_t target, std::uint64_t grid, std::uint64_t paper, bool path_empty) {
  // Only PDF and PNG write a file; the grid and size fields matter only for them.
  const bool file = target == target_pdf || target == target_png;
  image_enables_t enables;
  enables.grid_fields = file && grid == grid_manual;
  enables.orientation = paper != paper_custom;
  enables.size_fields = file && paper == paper_custom;
  enables.path = target != target_clipboard;
  // With the clipboard chosen, Save stays enabled even when PATH is empty.
  enables.save = !(file && path_empty);
  return enables;
}

std::filesystem::path with_extension(std::filesystem::path path, std::string_view extension) {
  // replace_extension adds the dot itself: "plot" and "plot.txt" both become "plot.pdf".
  path.replace_extension(std::filesystem::path(std::string(extension)));
  return path;
}

std::string script_default_name(bool backup, std::string_view now) {
  // A backup is named "script <now>.py", a template "template <now>.py".
  return trenka::format("{:s} {:s}.py", backup ? "script" : "template", now);
}

// ------------------------------------------------------------- image dialog

PopUpImage::PopUpImage() : id(popup::make_id()) {
  set_select_file(select_file, [this] { on_dialog(); });
  set_action_buttons(cancel_button, save_button, [this] { on_export(); });
  // Initial selections: auto grid, portrait, all pages, A4 and PDF.
  set_list(grid, {"AUTO GRID", "MANUAL GRID"}, grid_auto);
  set_list(orientation, {"LANDSCAPE", "PORTRAIT"}, orientation_portrait);
  set_list(pages, {"ALL PAGES", "CURRENT PAGE"}, scope_all_pages);
  set_list(paper, {"A3", "A4", "A5", "A6", "LETTER", "CUSTOM"}, paper_a4);
  set_list(target, {"CLIPBOARD", "PDF", "PNG"}, target_pdf);
  path.set_label("PATH");
  columns_text.set_label("COLUMNS");
  rows_text.set_label("ROWS");
  height.set_label("HEIGHT");
  height.hint = "PX";
  width.set_label("WIDTH");
  width.hint = "PX";
}

void PopUpImage::show(double page_columns, double page_rows, double area_width, double area_height) {
  // Also NaN and negatives become 1; the conversion is defined only in range.
  const auto count = [](double value) {
    // NaN fails both comparisons and gives 1; 2.7 gives 2.
    return value >= 1.0 && value < 1e18 ? static_cast<std::uint64_t>(value) : std::uint64_t{1};
  };
  const auto pixels = [](double value) {
    // Pixel sizes from 1e9 up, and anything under 1, become 1.
    return value >= 1.0 && value < 1e9 ? static_cast<std::uint64_t>(value) : std::uint64_t{1};
  };
  columns = count(page_columns);
  rows = count(page_rows);
  columns_text.text = std::to_string(columns);
  rows_text.text = std::to_string(rows);
  width.text = std::to_string(pixels(area_width));
  height.text = std::to_string(pixels(area_height));
  // Passed to popup::begin on the next draw.
  open_requested_ = true;
}

export_choice_t PopUpImage::choice() const {
  export_choice_t c;
  // A snapshot of the widgets taken when Save is pressed; plan_export works only on this copy.
  c.target = target.selected;
  c.grid = grid.selected;
  c.orientation = orientation.selected;
  c.scope = pages.selected;
  c.paper = paper.selected;
  c.columns = columns_text.text;
  c.rows = rows_text.text;
  c.width = width.text;
  c.height = height.text;
  c.page_columns = columns;
  c.page_rows = rows;
  return c;
}

void PopUpImage::draw(const gfx::gto_t& region) {
  const float m8 = metrics::pad;
  const float w = metrics::image_dialog_width;
  const float h = metrics::image_dialog_height;
  open_ = popup::begin(
      id, open_requested_,
      ImVec2(region.screen_x + dialog_x * region.width, region.screen_y + 0.5f * metrics::header_height), ImVec2(w, h));
  if (!open_) return;
  // Enables are recomputed every frame from the current selections and the PATH text.
  const image_enables_t enables = image_enables(target.selected, grid.selected, paper.selected, path.text.empty());
  // Three equal columns with a pad on both outer sides and between them: four pads in all.
  const float column = (w - 4.0f * m8) / 3.0f;
  const auto list_area = [&](int rows) { return gfx::gto_t{0, 0, 0, 0, column, list_height(rows), 1}; };
  const gfx::gto_t field{0, 0, 0, 0, column, 0, 1};
  // Column k starts at one pad plus k column widths and k pads.
  const auto at_column = [&](int k) { return m8 + static_cast<float>(k) * (column + m8); };
  float bottom = 0.0f;
  // Two fields under a column's lists; the lowest field ends the columns.
  const auto fields = [&](int k, bool enabled, widgets::InputText& first, widgets::InputText& second) {
    ImGui::BeginDisabled(!enabled);
    for (widgets::InputText* text : {&first, &second}) {
      field_gap();
      ImGui::SetCursorPosX(at_column(k));
      text->draw(field);
    }
    ImGui::EndDisabled();
    // bottom keeps the lowest cursor after either column's fields.
    bottom = std::max(bottom, ImGui::GetCursorPosY());
  };

  ImGui::SetCursorPos(ImVec2(at_column(0), m8));
  // List heights match their item counts: three targets here, six papers below.
  target.draw(list_area(3));
  ImGui::SetCursorPosX(at_column(0));
  grid.draw(list_area(2));
  fields(0, enables.grid_fields, columns_text, rows_text);

  ImGui::SetCursorPos(ImVec2(at_column(1), m8));
  ImGui::BeginDisabled(!enables.orientation);
  orientation.draw(list_area(2));
  ImGui::EndDisabled();
  ImGui::SetCursorPosX(at_column(1));
  pages.draw(list_area(2));

  ImGui::SetCursorPos(ImVec2(at_column(2), m8));
  paper.draw(list_area(6));
  fields(2, enables.size_fields, width, height);

  // The middle column has no fields, so the path row starts under the lower of the two field
  // columns.
  ImGui::SetCursorPosY(bottom);
  field_gap();
  // Leaves room on the line for the pads and the Select File button.
  draw_path(path, select_file, w - 3.0f * m8 - metrics::small_button, enables.path);

  save_button.enabled = enables.save;
  popup::draw_actions(cancel_button, save_button, h);
  popup::end();
}

void PopUpImage::on_dialog() {
  trace_t trace("on_dialog");
  const bool pdf = target.selected == target_pdf;
  // With the clipboard chosen there is no file to choose.
  if (!pdf && target.selected != target_png) return;
  dialogs::file_dialog_t dialog;
  dialog.filter = {{"All Files (*)", "*"},
                   pdf ? dialogs::filter_t{"Portable Document Format (*.pdf)", "*.pdf"}
                       : dialogs::filter_t{"Portable Network Graphics (*.png)", "*.png"}};
  dialog.filter_index = 2;
  dialog.buffer = (pdf ? Python::suggest_pdf_name() : Python::suggest_png_name()).string();
  std::filesystem::path target;
  // A cancelled dialog leaves PATH as it was.
  if (choose_target(dialog, pdf ? "pdf" : "png", target)) path.text = target.string();
}

void PopUpImage::on_export() {
  trace_t trace("on_export");
  const export_plan_t plan = plan_export(choice());
  // A refusal goes to the log, the report record and the status bar, and nothing is printed.
  if (plan.printer == printer_kind_t::none) {
    trenka::log::write(trenka::log::error, plan.refusal);
    pn::report_record().push_back({false, plan.refusal});
    Status::show_text_fail(plan.refusal);
    return;
  }
  const auto run = [&](pn::Printer& printer, const std::filesystem::path& to) {
    // The grid is set on the printer just before each save.
    printer.columns = plan.columns;
    printer.rows = plan.rows;
    print_reported(to, [&] {
      if (plan.all_pages)
        printer.save_all(to);
      else
        printer.save_page(to, current_page);
    });
  };
  switch (plan.printer) {
    case printer_kind_t::clip: {
      pn::PrinterClip printer(plan.width, plan.height);
      // The path "clipboard" only names the target in any error line.
      run(printer, "clipboard");
      break;
    }
    case printer_kind_t::png: {
      pn::PrinterPNG printer(plan.width, plan.height);
      run(printer, std::filesystem::path(path.text));
      break;
    }
    // Covers PDF; a plan of none has already returned above.
    default: {
      pn::PrinterPDF printer(plan.width, plan.height);
      run(printer, std::filesystem::path(path.text));
      break;
    }
  }
}

// ------------------------------------------------------------ script dialog

PopUpScript::PopUpScript() : id(popup::make_id()) {
  // All three switches start on, with their knobs already at the on position.
  set_select_file(select_file, [this] { on_dialog(); });
  set_action_buttons(cancel_button, save_button, [this] { save(); });
  path.set_label("PATH");
  for (widgets::Switch* s : {&all_pages, &details, &backup}) {
    s->value = true;
    s->knob = s->knob_from = s->knob_to = 1.0f;
  }
}

void PopUpScript::show() { open_requested_ = true; }

// Draws the script dialog, widening it so that the longest help text fits.
void PopUpScript::on_export(const gfx::gto_t& region) {
  const float m8 = metrics::pad;
  const float h = metrics::script_dialog_height;
  const float label_end = script_label_end * metrics::script_dialog_width;
  // Wide enough for the help texts in the font at hand.
  Fonts::push(Fonts::text, metrics::font_text);
  // Help texts start after the labels, the switch and three pads.
  const float help_x = label_end + m8 + 2.0f * ImGui::GetFrameHeight() + 3.0f * m8;
  float help_width = 0.0f;
  for (const std::string_view help : script_help)
    help_width = std::max(help_width, ImGui::CalcTextSize(help.data(), help.data() + help.size()).x);
  ImGui::PopFont();
  // Never narrower than the metric width; wider when a help text needs it.
  const float w = std::max(metrics::script_dialog_width, help_x + help_width + 2.0f * m8);
  open_ = popup::begin(
      id, open_requested_,
      ImVec2(region.screen_x + dialog_x * region.width, region.screen_y + 0.5f * metrics::header_height), ImVec2(w, h));
  if (!open_) return;
  widgets::Switch* switches[] = {&all_pages, &details, &backup};
  ImGui::SetCursorPosY(m8);
  for (std::size_t k = 0; k < std::size(switches); ++k) {
    const float row_y = ImGui::GetCursorPosY();
    Fonts::push(Fonts::text, metrics::font_text);
    const float help_height =
        ImGui::CalcTextSize(script_help[k].data(), script_help[k].data() + script_help[k].size()).y;
    const float switch_height = ImGui::GetFrameHeight();
    // Each row is as tall as the taller of its help text and its switch; the label, switch and
    // help are centred within it.
    const float row_height = std::max(help_height, switch_height);
    const float label_width =
        ImGui::CalcTextSize(script_labels[k].data(), script_labels[k].data() + script_labels[k].size()).x;
    // Labels are right-aligned at label_end.
    ImGui::SetCursorPos(ImVec2(label_end - label_width, row_y + 0.5f * (row_height - ImGui::GetTextLineHeight())));
    ImGui::TextUnformatted(script_labels[k].data(), script_labels[k].data() + script_labels[k].size());
    ImGui::SetCursorPos(ImVec2(label_end + m8, row_y + 0.5f * (row_height - switch_height)));
    switches[k]->draw({0, 0, 0, 0, 0, 0, 1});
    ImGui::SetCursorPos(ImVec2(help_x, row_y + 0.5f * (row_height - help_height)));
    ImGui::TextUnformatted(script_help[k].data(), script_help[k].data() + script_help[k].size());
    ImGui::PopFont();
    ImGui::SetCursorPosY(row_y + row_height + m8);
  }
  field_gap();
  draw_path(path, select_file, w - metrics::button_height - 2.0f * m8, true);
  // Save needs a path; the script always goes to a file.
  save_button.enabled = !path.text.empty();
  popup::draw_actions(cancel_button, save_button, h);
  popup::end();
}

void PopUpScript::on_dialog() {
  trace_t trace("on_dialog");
  dialogs::file_dialog_t dialog;
  dialog.filter = {{"All Files (*)", "*"}, {"Python Scripts (*.py)", "*.py"}};
  dialog.filter_index = 2;
  // The default name follows the backup switch as it stands when the dialog opens.
  dialog.buffer = script_default_name(backup.value, trenka::utc::now_as_str_03());
  std::filesystem::path target;
  if (choose_target(dialog, "py", target)) path.text = target.string();
}

void PopUpScript::save() {
  trace_t trace("on_export");
  // The script printer gets sizes of 0 and the current details and backup switches.
  pn::PrinterPYC printer(0.0, 0.0, details.value, backup.value);
  const std::filesystem::path to(path.text);
  // all_pages picks between saving every page and only current_page.
  print_reported(to, [&] {
    if (all_pages.value)
      printer.save_all(to);
    else
      printer.save_page(to, current_page);
  });
}

}  // namespace selkar::tb4

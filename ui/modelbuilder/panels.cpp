/*
 * Draws the model tab's two side panels and runs their buttons. Panel1 binds each button to a
 * handler through a table of captions and member-function pointers, and lays the file buttons out
 * three to a row. Its file actions go through the shell's dialogs to json::save or the tab's
 * open_model, and its code generation goes through the tab's processing into a fresh meta model.
 * Panel2 builds its 51 buttons from the palette table, each one arming its block type, and draws
 * them in captioned groups whose index rows place every button exactly once. Each refresh pairs
 * begin_panel with end_panel.
 */
#include "ui/modelbuilder/panels.h"

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "base/services/log.h"
#include "base/services/sys.h"
#include "blocks/blocks.h"
#include "ui/modelbuilder/ground.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"

namespace selkar::tb3 {
namespace {

// The child keeps the tab's placement: it has no title, resizing, moving or background, and saves
// no settings to the ImGui ini file.
constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                                         ImGuiWindowFlags_NoSavedSettings;
// Base sizes at 96 DPI.
constexpr float item_spacing = 3.2f * 2;
// Width and height of the invisible Dummy placed after each group, scaled to the DPI by scaled().
constexpr float group_spacing_x = 2 * 2;
constexpr float group_spacing_y = 3 * 2;
// Panel2 splits the available width into six equal buttons with five gaps between them.
constexpr int palette_columns = 6;
// Panel1 puts the file buttons three to a row; refresh starts a new row wherever the index is a
// multiple of three.
constexpr int file_columns = 3;

constexpr const char* glyph_folder = "\xEE\xA1\x8B";  // U+E84B

constexpr const char* generated = "Code generated successfully.";
constexpr const char* generation_failed = "Code generation has failed.";
constexpr const char* paste_read_only = "Cannot paste into a referenced model.";

// A pointer to member lets initialize bind each button's action to its handler on this panel.
struct panel1_spec_t {
  const char* caption;
  void (Panel1::*action)();
};

// In the order of Panel1::button_t.
constexpr panel1_spec_t panel1_specs[Panel1::button_count] = {
    {"NEW", &Panel1::on_file_new},
    {"SAVE", &Panel1::on_file_save},
    {"SAVE AS", &Panel1::on_file_save_as},
    {"LOAD", &Panel1::on_file_load},
    {"COPY", &Panel1::on_model_copy},
    {"PASTE", &Panel1::on_model_paste},
    {glyph_folder, &Panel1::on_coder_path},
    {"GENERATE C", &Panel1::on_coder_c},
    {"GENERATE PYTHON", &Panel1::on_coder_py},
};

// Built once on first use and shared by the save and load dialogs.
const std::vector<dialogs::filter_t>& model_filters() {
  static const std::vector<dialogs::filter_t> filters = {{"All Files (*.*)", "*"},
                                                         {"ombrix Model Files (*.txt)", "*.txt"}};
  return filters;
}

float scaled(float base) { return metrics::scaled(Platform::dpi_scale, base); }

// The child region of a panel at `placement`, with the panel's font and no padding.
bool begin_panel(const char* name, const gfx::gto_t& placement) {
  ImGui::SetCursorPos(ImVec2(placement.x, placement.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // Padding is pushed only around BeginChild, so it applies to the child window and is popped
  // before its items are drawn.
  const bool open = ImGui::BeginChild(name, ImVec2(placement.width, placement.height), true, panel_flags);
  ImGui::PopStyleVar();
  // The font is pushed whether or not the child is open, because end_panel always pops it and
  // ImGui needs EndChild after every BeginChild.
  Fonts::push(Fonts::text, metrics::font_text);
  return open;
}

void end_panel() {
  ImGui::PopFont();
  ImGui::EndChild();
}

void group_spacing() { ImGui::Dummy(ImVec2(scaled(group_spacing_x), scaled(group_spacing_y))); }

// A framed text button whose caption is shrunk to its width when the text
// font is too wide for it (a caption is never cut).
void draw_fitted(widgets::Button& button, const gfx::gto_t& area, bool toggles) {
  Fonts::push(Fonts::text, metrics::font_text);
  // The caption is measured in the text font, with any part after ## hidden, before any scale is
  // set.
  const float text = ImGui::CalcTextSize(button.label.c_str(), nullptr, true).x;
  ImGui::PopFont();
  const float inner = area.width - 2 * ImGui::GetStyle().FramePadding.x;
  const bool shrink = text > inner && inner > 0;
  // Example: an area width of 60 with frame padding 4 leaves 52, so a 65-unit caption is drawn at
  // 52 / 65 = 0.8. The inner > 0 test keeps the scale positive.
  if (shrink) ImGui::SetWindowFontScale(inner / text);
  if (toggles) {
    button.draw_text_toggle(area);
  } else {
    button.draw_text(area);
  }
  // The scale is reset so the next item is drawn at full size.
  if (shrink) ImGui::SetWindowFontScale(1.0f);
}

gfx::gto_t sized(float width, float height) {
  gfx::gto_t area;
  area.width = width;
  area.height = height;
  return area;
}

}  // namespace

// ---- Panel1 ---------------------------------------------------------------

void Panel1::initialize(TB3& tab) {
  tab_ = &tab;
  for (std::size_t i = 0; i < button_count; ++i) {
    buttons[i].set_label(panel1_specs[i].caption);
    // The lambda captures this, so the panel must stay at the same address after initialize.
    buttons[i].action = [this, action = panel1_specs[i].action] { (this->*action)(); };
  }
  output_folder.set_label("OUTPUT FOLDER");
  output_folder.text = trenka::sys::home_path().string();
}

void Panel1::refresh(const gfx::gto_t& placement) {
  if (begin_panel("Panel1", placement)) {
    const float spacing = scaled(item_spacing);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing, spacing));
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = metrics::button_height;
    // Three buttons and two gaps fill the width: a width of 300 with spacing 6.4 gives (300 -
    // 12.8) / 3 = 95.73.
    const float third = (width - 2 * spacing) / file_columns;
    // Indices 0 to 5 of button_t, drawn in two rows of three.
    for (std::size_t i = file_new; i <= model_paste; ++i) {
      if (i % file_columns != 0) ImGui::SameLine();
      draw_fitted(buttons[i], sized(third, height), false);
    }
    group_spacing();
    ImGui::TextUnformatted("CODER");
    const float half = (width - spacing) / 2;
    draw_fitted(buttons[coder_c], sized(half, height), false);
    ImGui::SameLine();
    draw_fitted(buttons[coder_py], sized(half, height), false);

    Fonts::push(Fonts::text, metrics::font_large);
    // The field leaves room for a square the height of a button, plus one gap, for the folder
    // button beside it.
    output_folder.draw_enter(sized(width - height - spacing, height));
    ImGui::PopFont();
    ImGui::SameLine();
    const float icon = metrics::small_button;
    buttons[coder_path].draw_icon(sized(icon, icon));
    ImGui::PopStyleVar();
  }
  end_panel();
}

void Panel1::on_file_new() {
  trace_t trace("on_file_new");
  setup_as_main();
  tab_->ground.reset();
}

void Panel1::on_file_save() {
  trace_t trace("on_file_save");
  // With no file yet, Save behaves as Save As.
  if (current_file_path.empty()) {
    on_file_save_as();
    return;
  }
  json::save(current_file_path);
}

void Panel1::on_file_save_as() {
  trace_t trace("on_file_save_as");
  dialogs::file_dialog_t dialog;
  dialog.filter = model_filters();
  dialog.filter_index = model_filter_index;
  if (!dialogs::save_file(dialog)) return;
  std::filesystem::path path = dialog.path;
  // Whatever the user typed, the file gets the .txt extension.
  path.replace_extension(".txt");
  // The path is kept only when the save returns 0, so after a failure Save still writes to the
  // previous file or asks again.
  if (json::save(path) == 0) current_file_path = path.string();
}

void Panel1::on_file_load() {
  trace_t trace("on_file_load");
  dialogs::open_dialog_t dialog;
  dialog.filter = model_filters();
  dialog.filter_index = model_filter_index;
  // Nothing happens when the dialog is cancelled; when several files are chosen, only the first is
  // opened.
  if (!dialogs::open_files(dialog, {}) || dialog.results.empty()) return;
  // The model being edited stays when the file cannot be read.
  tab_->open_model(dialog.results.front());
}

void Panel1::on_model_copy() {
  trace_t trace("on_model_copy");
  clipboard::save();
}

void Panel1::on_model_paste() {
  trace_t trace("on_model_paste");
  // The blocks of a referenced model come from its file: a paste there would be lost.
  const auto& navigation = tab_->ground.navigation;
  // Only the innermost entry of the navigation stack is checked; with an empty stack the paste
  // goes ahead.
  if (!navigation.empty() && navigation.back()->read_only != 0) {
    Status::show_text_fail(paste_read_only);
    return;
  }
  clipboard::load(0, 0);
}

void Panel1::on_coder_path() {
  trace_t trace("on_coder_path");
  std::filesystem::path folder;
  if (dialogs::choose_folder(folder)) output_folder.text = folder.string();
}

void Panel1::on_coder_c() {
  trace_t trace("on_coder_c");
  generate(&coder_c::generate_code);
}

void Panel1::on_coder_py() {
  trace_t trace("on_coder_py");
  generate(&coder_py::generate_code);
}

void Panel1::generate(result_t (*generate)(std::string_view, trenka::IMetaModel*)) {
  // A fresh meta model is made for each generation and the tab's processing fills it.
  const std::shared_ptr<trenka::IMetaModel> meta = trenka::create_empty_meta_model();
  // When processing fails, the generator is not run and no status text is shown here.
  if (tab_->process(*meta) != 0) return;
  if (generate(output_folder.text, meta.get()) == 0) {
    Status::show_text_done(generated);
  } else {
    Status::show_text_fail(generation_failed);
  }
}

// ---- Panel2 ---------------------------------------------------------------

const std::array<Panel2::entry_t, Panel2::button_count>& Panel2::palette() {
  // Its order must match Panel2::select (index 22, the first icon entry) and the indices in
  // palette_groups.
  static const std::array<entry_t, button_count> table = {{
      {"FROM", "From", "from"},
      {"GOTO", "Goto", "goto"},
      {"EN", "Enable", "enable"},
      {"MEM", "Memory", "memory"},
      {"IF", "If", "if"},
      {"SYS", "Subsystem", "subsys"},
      {"REF", "Reference", "refsys"},
      {"NOT", "Not", "not"},
      {"MOD", "Modulo", "mod"},
      {"ABS", "Absolute", "abs"},
      {"LOG", "Logarithm", "log"},
      {"SIN", "Sine", "sin"},
      {"COS", "Cosine", "cos"},
      {"TAN", "Tangent", "tan"},
      {"ASIN", "ArcSine", "asin"},
      {"ACOS", "ArcCosine", "acos"},
      {"ATAN", "ArcTangent", "atan"},
      {"MAX", "Maximum Value", "max"},
      {"MIN", "Minimum Value", "min"},
      {"LERP", "Linear Interpolation", "lerp"},
      {"LUT1D", "Lookup 1D-Table", "lut1d"},
      {"LUT2D", "Lookup 2D-Table", "lut2d"},
      {"\xEE\xA1\x9C", "Select", ""},                        // U+E85C
      {"\xEE\xA0\x90", "Inport", "inport"},                  // U+E810
      {"\xEE\xA1\x8D", "Constant", "constant"},              // U+E84D
      {"\xEE\xA0\xA0", "From Workspace", "from_workspace"},  // U+E820
      {"\xEE\xA0\xBD", "Signal Random", "random"},           // U+E83D
      {"\xEE\xA0\x81", "Signal Sine", "sinewave"},           // U+E801
      {"\xEE\xA1\x87", "Signal Square", "squarewave"},       // U+E847
      {"\xEE\xA0\x82", "Signal Step", "step"},               // U+E802
      {"\xEE\xA1\x86", "Signal Time", "time"},               // U+E846
      {"\xEE\xA0\x8F", "Outport", "outport"},                // U+E80F
      {"\xEE\xA0\x8E", "Display", "display"},                // U+E80E
      {"\xEE\xA0\xA0", "To Workspace", "to_workspace"},      // U+E820
      {"\xEE\xA0\x83", "Switch/Case", "switch"},             // U+E803
      {"\xEE\xA0\x86", "Logical", "logical"},                // U+E806
      {"\xEE\xA0\x8C", "Relational", "relational"},          // U+E80C
      {"\xEE\xA0\x80", "Debounce", "debounce"},              // U+E800
      {"\xEE\xA1\xA0", "Hysteresis", "hysteresis"},          // U+E860
      {"\xEE\xA0\x8B", "Add", "add"},                        // U+E80B
      {"\xEE\xA0\x87", "Subtract", "subtract"},              // U+E807
      {"\xEE\xA0\x89", "Multiply", "multiply"},              // U+E809
      {"\xEE\xA0\x84", "Divide", "divide"},                  // U+E804
      {"\xEE\xA0\x8D", "Square Root", "sqrt"},               // U+E80D
      {"\xEE\xA0\x85", "Exponential", "pow"},                // U+E805
      {"\xEE\xA1\x90", "Accumulate", "acc"},                 // U+E850
      {"\xEE\xA1\x91", "Delta", "delta"},                    // U+E851
      {"\xEE\xA1\xA1", "Clamp", "clamp"},                    // U+E861
      {"\xEE\xA0\xB1", "1st Order Polynomial", "poly1st"},   // U+E831
      {"\xEE\xA0\x91", "Cast", "cast"},                      // U+E811
      {"\xEE\xA1\x88", "Unpack", "unpack"},                  // U+E848
  }};
  return table;
}

namespace {

// A caption and its rows of palette indices; a row holds at most six.
struct group_t {
  const char* caption;
  std::vector<std::vector<std::size_t>> rows;
};

// Rows hold palette indices: across all groups each index from 0 to 50 appears exactly once, so
// every button is drawn once per frame.
const std::vector<group_t>& palette_groups() {
  static const std::vector<group_t> groups = {
      {"UI CONTROL", {{22}}},
      {"SOURCES", {{23, 24, 25, 26, 27, 28}, {29, 30}}},
      {"SINKS", {{31, 32, 33}}},
      {"FLOW CONTROL", {{0, 1, 2, 3, 4, 34}, {5, 6}}},
      {"LOGICAL", {{35, 7, 36, 37, 38}}},
      {"MATH BASIC", {{39, 40, 41, 42, 8, 9}, {43, 44, 10, 11, 12, 13}, {14, 15, 16}}},
      {"MATH ADVANCED", {{45, 46, 47, 17, 18, 48}, {19}}},
      {"DATA TRANSFORMATION", {{49, 20, 21, 50}}},
  };
  return groups;
}

}  // namespace

void Panel2::initialize() {
  const auto& table = palette();
  for (std::size_t i = 0; i < button_count; ++i) {
    buttons[i].set_label(table[i].caption);
    buttons[i].tooltip = table[i].tooltip;
    // The type is a view of the static table's literal, so the armed type stays valid after the
    // click.
    buttons[i].action = [this, type = std::string_view(table[i].type)] { arm(type); };
  }
}

void Panel2::refresh(const gfx::gto_t& placement) {
  if (begin_panel("Panel2", placement)) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Example: 300 units available with spacing 6.4 give (300 - 5 × 6.4) / 6 = 44.67 per button.
    const float width = (ImGui::GetContentRegionAvail().x - (palette_columns - 1) * spacing) / palette_columns;
    const gfx::gto_t area = sized(width, metrics::button_height);
    for (const group_t& group : palette_groups()) {
      ImGui::TextUnformatted(group.caption);
      for (const auto& row : group.rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
          if (k != 0) ImGui::SameLine();
          widgets::Button& b = buttons[row[k]];
          // Entries before Select have text captions and are fitted to their width; Select and
          // every entry after it use icon glyphs.
          if (row[k] < select) {
            draw_fitted(b, area, true);
          } else {
            b.draw_framed_icon_toggle(area);
          }
        }
      }
      group_spacing();
    }
  }
  end_panel();
}

void Panel2::arm(std::string_view type) {
  // Every button's selected flag is cleared before the type is stored.
  for (widgets::Button& b : buttons) b.selected = false;
  armed_block_type = type;
}

void Panel2::reset_selection() { buttons[select].toggle(); }

}  // namespace selkar::tb3

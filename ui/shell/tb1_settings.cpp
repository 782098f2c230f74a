/*
 * Builds and runs the settings tab: four switches, two combos, four path or number fields and one
 * field per plug-in key, each laid out as a right-aligned title beside its widget, under a header
 * with reload, save, preset and folder buttons. initialize wires every widget to a handler and
 * fills it with defaults; on_load reads the whole configuration into the widgets and sets filled_,
 * and on_save refuses to write until that has happened. Switches store their own key through
 * config::set at once, while combos, fields and chosen paths go through on_save_safe, which reads
 * the stored record again and overwrites the values this panel holds. The file-scope label_column,
 * recomputed each draw, is shared by every row.
 */
#include "ui/shell/tb1_settings.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/services/log.h"
#include "base/services/sys.h"
#include "platform/desktop/shell_open.h"
#include "ui/shell/autosave.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/startup.h"
#include "ui/shell/status.h"
#include "ui/shell/tb1_recent.h"
#include "ui/shell/text_size.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb1 {

namespace {

using plugin_type_t = trenka::sys::plugin_t::type_t;

constexpr const char* glyph_folder = "\xEE\xA0\xBE";  // U+E83E
constexpr const char* glyph_choose = "\xEE\xA1\x8B";  // U+E84B
// Pixels the preset combo is moved down from the header line; header_spacing_steps counts item
// spacings between the heading and the first button.
constexpr float header_combo_drop = 8.0f;
constexpr float header_spacing_steps = 16.0f;
// Inclusive bounds that check_memory enforces on the MEMORY ALLOWED text.
constexpr int memory_min = 1;
constexpr int memory_max = 100;

constexpr ImGuiWindowFlags heading_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                           ImGuiWindowFlags_NoSavedSettings;

// A combo caption and its period; autosave_seconds matches caption text exactly, so stored strings
// must equal these captions letter for letter.
struct autosave_item_t {
  const char* text;
  std::int64_t seconds;
};
constexpr std::array<autosave_item_t, 4> autosave_items = {{
    {"Disabled", 0},
    {"Every 1 minute", 60},
    {"Every 10 minutes", 600},
    {"Every 30 minutes", 1800},
}};
constexpr std::array<const char*, 7> log_items = {"Disabled", "Fatal", "Error", "Warning", "Info", "Debug", "Trace"};

constexpr const char* note_dark_ui = "THEME USED BY THIS USER INTERFACE.";
constexpr const char* note_dark_export = "THEME APPLIED WHEN EXPORTING TO AN IMAGE FILE.";
constexpr const char* note_color_reset = "RESET COLOR ASSIGNMENT AFTER REMOVING A VARIABLE FROM A CHART.";
constexpr const char* note_wheel_lock =
    "LOCK THE ZOOM FUNCTIONALITY OF THE MOUSE WHEEL TO THE X-AXIS, INSTEAD OF USING THE AXIS THAT WAS LAST "
    "MANIPULATED BY THE MOUSE BUTTON.";
constexpr const char* hint_autosave =
    "PERIODICALLY AUTOSAVE ALL CHARTS AND CURRENT MODEL TO THE CACHE FOLDER LOCATED AT ~/.ombrix/cache.";
constexpr const char* hint_log = "MINIMUM SEVERITY TO BE LOGGED.\nTHE LOGS FOLDER IS LOCATED AT ~/.ombrix/logs.";
constexpr const char* hint_python =
    "PYTHON 3.11 DYNAMIC LIBRARY (.DLL OR .SO) FULL PATH. REFER TO THE DOCUMENTATION FOR FURTHER INFORMATION.\n"
    "IT'S NECESSARY TO RESTART THE SOFTWARE TO APPLY THE CHANGES.";
constexpr const char* hint_memory =
    "PERCENTAGE OF TOTAL RAM THAT CAN BE ALLOCATED TO LOADED DATA.\nAFTER SURPASSING THIS THRESHOLD, ombrix WILL "
    "START UNLOADING OLD AND UNUSED DATA.\nIT'S NECESSARY TO RESTART THE SOFTWARE TO APPLY THE CHANGES.";
constexpr const char* hint_tags =
    "TSV FILE WITH INFORMATION FOR ASSIGNING TAGS FOR SPECIFIC VALUES IN THE DATA TIPS.\n"
    "IT'S NECESSARY TO RESTART THE SOFTWARE TO APPLY THE CHANGES.";
constexpr const char* hint_unpack =
    "TSV FILE WITH INFORMATION FOR UNPACKING TIMESERIES DATA.\n"
    "IT'S NECESSARY TO RESTART THE SOFTWARE TO APPLY THE CHANGES.";

const dialogs::filter_t all_files{"All Files (*.*)", "*"};
const dialogs::filter_t python_libraries{"Dynamic Libraries (*.so*)", "*.so*"};

// Logged at severity error and shown in the output console.
void report(const std::exception& e) {
  trenka::log::write(trenka::log::error, e.what());
  tb4::workspace.append_stderr(std::string(e.what()) + "\n");
}

std::string value_of(const trenka::config::preset_t& preset, const std::string& key) {
  const auto it = preset.values.find(key);
  // An absent key gives an empty string, so the field shows empty and the next save writes the key
  // with whatever the field then holds.
  return it != preset.values.end() ? it->second : std::string();
}

// The selected preset of a loaded record; one named "default" (the name the
// store writes) when the file has none.
trenka::config::preset_t& selected_preset(trenka::config::config_t& cfg) {
  // Also covers an empty preset list: with two presets and cfg.preset 5, "default" is appended and
  // cfg.preset becomes 2, so the returned reference is in range.
  if (cfg.preset >= cfg.presets.size()) {
    cfg.presets.push_back(trenka::config::preset_t{"default", {}});
    cfg.preset = cfg.presets.size() - 1;
  }
  return cfg.presets[cfg.preset];
}

// Reads the settings file into cfg with `load`. No file is the first start:
// cfg keeps its defaults. Any other failure throws.
void read_stored(trenka::config::config_t& cfg, void (*load)(trenka::config::config_t&)) {
  try {
    load(cfg);
  } catch (const std::system_error& e) {
    // Only a missing file is tolerated; cfg is reset so nothing partly loaded survives, and any
    // other error code goes to the caller.
    if (e.code() != std::errc::no_such_file_or_directory) throw;
    cfg = trenka::config::config_t{};
  }
}

// The switch shows `on`; the knob slides there.
void set_switch(widgets::Switch& sw, bool on) {
  sw.value = on;
  const float target = on ? 1.0f : 0.0f;
  // The slide restarts from the knob's current position only when the target changes, so repeating
  // the same state does not restart it.
  if (target != sw.knob_to) {
    sw.knob_from = sw.knob;
    sw.knob_to = target;
    sw.knob_ms = 0;
  }
  if (sw.on_change) sw.on_change();
  raise_frames_100();
}

const std::string& selected_item(const widgets::Combo& combo) {
  // A function-local static, so the reference returned for a selection past the items stays valid.
  static const std::string none;
  return combo.selected < combo.items.size() ? combo.items[combo.selected] : none;
}

constexpr std::array<const char*, 10> row_titles = {
    "DARK THEME ON UI",   "DARK THEME ON EXPORT",     "RESET COLOR ASSIGNMENT", "MOUSE WHEEL LOCK", "AUTOSAVE",
    "LOG SEVERITY LEVEL", "PYTHON 3 DYNAMIC LIBRARY", "MEMORY ALLOWED",         "TAGS FILE PATH",   "UNPACK FILE PATH"};
// Right edge of the titles plus pad: label_width, or wider when a title in
// the current font would not fit (never past `max_share` of the panel).
constexpr float max_share = 0.45f;
// Set by fit_label_column at the start of each Settings::draw and read by row_title and field_row
// for that frame.
float label_column = 0.0f;

void fit_label_column(const std::vector<std::string>& plugin_keys, float panel_width) {
  float widest = 0.0f;
  for (const char* title : row_titles) widest = std::max(widest, widgets::text_size(title).x);
  for (const auto& key : plugin_keys) widest = std::max(widest, widgets::text_size(key).x);
  // Example: label_width 200, widest title 300, pad 8 and a 600-wide panel give min(324, 270) =
  // 270, then max(200, 270) = 270.
  label_column = std::max(metrics::label_width, std::min(widest + 3 * metrics::pad, max_share * panel_width));
}

// The title right-aligned to end at the label column - pad, 2 pad below the
// cursor; the widget follows on the same line after pad. Returns the row's y.
float row_title(std::string_view title) {
  const float pad = metrics::pad;
  const float y = ImGui::GetCursorPosY() + 2 * pad;
  // A title wider than the column would start left of the panel; the max keeps it at least pad
  // from the left edge.
  ImGui::SetCursorPos(ImVec2(std::max(pad, label_column - pad - widgets::text_size(title).x), y));
  ImGui::TextUnformatted(title.data(), title.data() + title.size());
  ImGui::SameLine(0, pad);
  return y;
}

void section_title(const char* title) {
  const float pad = metrics::pad;
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + pad, ImGui::GetCursorPosY() + 2 * pad));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ResizeGrip));
  ImGui::TextUnformatted(title);
  ImGui::PopStyleColor();
}

void switch_row(const char* title, widgets::Switch& sw) {
  row_title(title);
  const float h = metrics::button_height;
  // The switch is 1.5 button heights wide and 0.8 high.
  sw.draw_labeled(gfx::gto_t{0, 0, 0, 0, 1.5f * h, 0.8f * h, true});
}

void combo_row(const char* title, widgets::Combo& combo) {
  row_title(title);
  combo.draw(gfx::gto_t{0, 0, 0, 0, 30 * metrics::pad, 0, true});
}

void field_row(std::string_view title, widgets::InputField& field, widgets::Button* button, float width) {
  // The chooser button is drawn first at the right edge on the y the title will take, then the
  // cursor is restored so the title and field start where they would without it.
  if (button != nullptr) {
    const float y = ImGui::GetCursorPosY() + 2 * metrics::pad;
    const ImVec2 back = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(width - metrics::field_button_width, y));
    button->draw_icon_tinted(gfx::gto_t{0, 0, 0, 0, metrics::small_button, metrics::small_button, true});
    ImGui::SetCursorPos(back);
  }
  row_title(title);
  // The field ends field_button_width before the right edge, leaving the same room on rows without
  // a button.
  field.draw(gfx::gto_t{0, 0, 0, 0, width - label_column - metrics::field_button_width, 0, true});
}

}  // namespace

Settings settings;

std::int64_t autosave_seconds(std::string_view item) {
  for (const auto& a : autosave_items)
    if (item == a.text) return a.seconds;
  // An unknown caption, such as an edited stored value, gives 0, the same as Disabled.
  return 0;
}

std::uint64_t preset_index(const std::vector<trenka::config::preset_t>& presets, std::string_view name) {
  std::uint64_t index = 0;
  for (std::uint64_t i = 0; i < presets.size(); ++i)
    if (presets[i].name == name) index = i;
  return index;
}

void check_memory(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes neither leading spaces nor a plus sign, and last must reach the end, so "50"
  // passes while " 50", "+50" and "50%" throw, as do "0" and "101".
  const auto [last, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || last != end || value < memory_min || value > memory_max) {
    throw std::invalid_argument("MEMORY ALLOWED: expected a whole number from 1 to 100, found '" + std::string(text) +
                                "'.");
  }
}

void draw_tab(const gfx::gto_t& area) {
  const float w = area.width;
  const float h = area.height;
  const float pad = metrics::pad;
  ImGuiStyle& style = ImGui::GetStyle();
  // The border color is set to the child background, hiding both panels' borders; the two pushes
  // are popped after the panels, in reverse order.
  ImGui::PushStyleColor(ImGuiCol_Border, style.Colors[ImGuiCol_ChildBg]);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(2.5f * pad, 2 * pad));
  // Recent takes the right 40 percent less pad and stops above the footer; settings takes the left
  // 60 percent less two pads at full height.
  recent.draw(gfx::gto_t{0.6f * w, metrics::header_height, 0, 0, 0.4f * w - pad,
                         h - metrics::header_height - metrics::footer_height, true});
  settings.draw(gfx::gto_t{pad, metrics::header_height, 0, 0, 0.6f * w - 2 * pad, h - metrics::header_height, true});
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

void Settings::initialize() {
  trace_method_t trace("Settings", "initialize");
  reload.set_label("RELOAD");
  // These handlers capture this, so they depend on the Settings object staying in place, as the
  // global settings does.
  reload.action = [this] { on_load_safe(); };
  save.set_label("SAVE");
  save.action = [this] { on_save_safe(); };

  const std::array<std::pair<widgets::Button*, const char*>, 3> folders = {{
      {&open_config, "Open Configuration Folder"},
      {&open_examples, "Open Examples Folder"},
      {&open_install, "Open Installation Folder"},
  }};
  for (const auto& [button, tooltip] : folders) {
    button->set_label(glyph_folder);
    button->tooltip = tooltip;
  }
  open_config.action = [this] { on_open_config(); };
  open_examples.action = [this] { on_open_examples(); };
  open_install.action = [this] { on_open_install(); };
  for (widgets::Button* button : {&choose_python, &choose_tags, &choose_unpack}) button->set_label(glyph_choose);
  choose_python.action = [this] { on_choose_python(); };
  choose_tags.action = [this] { on_choose_tags(); };
  choose_unpack.action = [this] { on_choose_unpack(); };

  preset_name.set_label("PRESET");
  preset.on_change = [this] { on_select_preset(); };
  preset.flags = ImGuiComboFlags_PopupAlignLeft | ImGuiComboFlags_NoPreview;

  // Set before the handlers below are assigned, so the starting states are not passed to them; a
  // theme value of 0 means dark.
  set_switch(dark_export, theme::file == 0);
  set_switch(dark_ui, theme::live == 0);
  set_switch(color_reset, tweak_color_reset);
  set_switch(wheel_lock, tweak_wheel_lock);
  dark_export.on_change = [this] { on_theme_export(); };
  dark_ui.on_change = [this] { on_theme_ui(); };
  color_reset.on_change = [this] { on_color_reset(); };
  wheel_lock.on_change = [this] { on_wheel_lock(); };
  dark_ui.label = note_dark_ui;
  dark_export.label = note_dark_export;
  color_reset.label = note_color_reset;
  wheel_lock.label = note_wheel_lock;

  autosave.on_change = [this] { on_save_safe(); };
  autosave.hint = hint_autosave;
  // Cleared first, so a second initialize does not duplicate the items; log uses assign the same
  // way.
  autosave.items.clear();
  for (const auto& a : autosave_items) autosave.items.emplace_back(a.text);
  log.on_change = [this] { on_save_safe(); };
  log.hint = hint_log;
  log.items.assign(log_items.begin(), log_items.end());

  const std::array<std::pair<widgets::InputField*, const char*>, 4> fields = {{
      {&python311, hint_python},
      {&memory, hint_memory},
      {&tags, hint_tags},
      {&unpack, hint_unpack},
  }};
  for (const auto& [field, hint] : fields) {
    // Enter in any of these fields saves the whole panel.
    field->on_enter = [this] { on_save_safe(); };
    field->hint = hint;
  }
  // The defaults until the tab is shown; only a load makes them savable.
  trenka::config::config_t defaults;
  // none refers into defaults.presets, which selected_preset has just given a "default" entry; it
  // is used only while defaults lives.
  const trenka::config::preset_t& none = selected_preset(defaults);
  show(defaults, none);
  filled_ = false;
  // Autosave runs from the start, before the tab is ever shown.
  autosave_period_s.store(autosave_seconds(trenka::config::get("general", "autosave").to_string()));
}

void Settings::draw(const gfx::gto_t& region) {
  ImGui::SetCursorPos(ImVec2(region.x, region.y));
  ImGui::BeginChild("Settings1", ImVec2(region.width, metrics::heading_height), true, heading_flags);
  draw_header(region);
  ImGui::EndChild();

  ImGui::SetCursorPos(ImVec2(region.x, region.y + metrics::heading_height));
  ImGui::BeginChild("Settings2", ImVec2(region.width, region.height - metrics::heading_height), true,
                    ImGuiWindowFlags_NoSavedSettings);
  const float w = region.width;
  // Recomputed each frame, since the font and the panel width can change between frames.
  fit_label_column(plugin_keys, w);
  section_title("UI");
  switch_row("DARK THEME ON UI", dark_ui);
  switch_row("DARK THEME ON EXPORT", dark_export);
  switch_row("RESET COLOR ASSIGNMENT", color_reset);
  switch_row("MOUSE WHEEL LOCK", wheel_lock);

  section_title("GENERAL");
  combo_row("AUTOSAVE", autosave);
  combo_row("LOG SEVERITY LEVEL", log);
  field_row("PYTHON 3 DYNAMIC LIBRARY", python311, &choose_python, w);
  field_row("MEMORY ALLOWED", memory, nullptr, w);
  field_row("TAGS FILE PATH", tags, &choose_tags, w);
  field_row("UNPACK FILE PATH", unpack, &choose_unpack, w);

  section_title("PLUGINS");
  // plugin_keys, plugin_fields and plugin_buttons are cleared and filled together in
  // load_plugin_rows, so they share one length and one row index.
  for (std::size_t i = 0; i < plugin_keys.size(); ++i) {
    // Only rows of a file or folder type got a tooltip in load_plugin_rows, so only those draw a
    // chooser button.
    widgets::Button* button = plugin_buttons[i].tooltip.empty() ? nullptr : &plugin_buttons[i];
    field_row(plugin_keys[i], plugin_fields[i], button, w);
  }
  ImGui::EndChild();
}

void Settings::draw_header(const gfx::gto_t& region) {
  const ImGuiStyle& style = ImGui::GetStyle();
  Fonts::push(Fonts::text, metrics::font_heading);
  ImGui::TextUnformatted("SETTINGS");
  ImGui::PopFont();
  ImGui::SameLine(0, header_spacing_steps * style.ItemSpacing.x);
  const float bh = metrics::button_height;
  // At least 1.8 button heights, and never narrower than the caption.
  const auto width_for = [&](std::string_view caption) {
    Fonts::push(Fonts::text, metrics::font_text);
    const float text = widgets::text_size(caption).x;
    ImGui::PopFont();
    return std::max(1.8f * bh, text + 2 * style.FramePadding.x);
  };
  reload.draw_text(gfx::gto_t{0, 0, 0, 0, width_for("RELOAD"), bh, true});
  ImGui::SameLine();
  save.draw_text(gfx::gto_t{0, 0, 0, 0, width_for("SAVE"), bh, true});
  ImGui::SameLine();
  preset_name.draw(gfx::gto_t{0, 0, 0, 0, 6 * metrics::small_button, 0, true});
  ImGui::SameLine();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + header_combo_drop);
  // With NoPreview the combo shows only its arrow; the name beside it is the preset_name field.
  preset.draw(gfx::gto_t{0, 0, 0, 0, 0, 0, true});

  const float side = metrics::small_button;
  // Three icons and two item spacings end at the window padding: width 800, padding 20, spacing 8
  // and side 24 give x = 800 - 20 - 16 - 72 = 692.
  ImGui::SetCursorPos(
      ImVec2(region.width - style.WindowPadding.x - 2 * style.ItemSpacing.x - 3 * side, style.WindowPadding.y));
  const gfx::gto_t button{0, 0, 0, 0, side, side, true};
  open_config.draw_icon_tinted(button);
  ImGui::SameLine();
  open_examples.draw_icon_tinted(button);
  ImGui::SameLine();
  open_install.draw_icon_tinted(button);
}

void Settings::on_load_safe() {
  trace_method_t trace("Settings", "on_load_safe");
  try {
    // On any std::exception the widgets and filled_ keep what they held before the call.
    on_load();
  } catch (const std::exception& e) {
    report(e);
  }
}

void Settings::on_save_safe() {
  trace_method_t trace("Settings", "on_save_safe");
  try {
    on_save();
  } catch (const std::exception& e) {
    report(e);
    Status::show_text_fail("Configuration not saved.");
  }
}

void Settings::on_load() {
  trace_method_t trace("Settings", "on_load");
  trenka::config::config_t cfg;
  // A missing file gives the defaults, as at the first start; any other failure throws before a
  // widget changes.
  read_stored(cfg, trenka::config::load_full_unsafe);
  const trenka::config::preset_t& selected = selected_preset(cfg);
  show(cfg, selected);
  // The period comes from what the autosave combo now shows, not from the stored text.
  autosave_period_s.store(autosave_seconds(selected_item(autosave)));
  load_plugin_rows(selected);
  // Set last, so a load that throws in between leaves the previous flag.
  filled_ = true;
}

void Settings::show(const trenka::config::config_t& cfg, const trenka::config::preset_t& selected) {
  autosave.select(cfg.autosave);
  log.select(cfg.log);
  python311.text = cfg.python311;
  memory.text = cfg.memory;
  tags.text = value_of(selected, "tags");
  unpack.text = value_of(selected, "unpack");
  preset_name.text = selected.name;
  preset.items.clear();
  for (const auto& p : cfg.presets) preset.items.push_back(p.name);
  // Found by name, so with duplicate names the last one is marked.
  preset.selected = preset_index(cfg.presets, selected.name);
}

void Settings::load_plugin_rows(const trenka::config::preset_t& selected) {
  plugin_keys.clear();
  plugin_fields.clear();
  plugin_buttons.clear();
  for (const auto& plugin : list()) {
    for (std::size_t k = 0; k < plugin.config_keys.size(); ++k) {
      const std::string& key = plugin.config_keys[k];
      // Rows are numbered across all plug-ins in list order: a plug-in with keys a and b followed
      // by one with key c gives rows 0, 1 and 2; row is captured by value for the chooser.
      const std::size_t row = plugin_keys.size();
      // A plug-in may give fewer hints or types than keys.
      const plugin_type_t type = k < plugin.config_types.size() ? plugin.config_types[k] : plugin_type_t::other;
      plugin_keys.push_back(key);
      widgets::InputField& field = plugin_fields.emplace_back();
      field.hint = k < plugin.config_hints.size() ? plugin.config_hints[k] : std::string();
      field.text = value_of(selected, key);
      field.on_enter = [this] { on_save_safe(); };
      widgets::Button& button = plugin_buttons.emplace_back();
      // An other type leaves a button with no tooltip or action, which draw then skips.
      if (type != plugin_type_t::other) {
        button.tooltip = "Choose Path";
        button.set_label(glyph_choose);
        button.action = [this, row, type] { on_plugin(row, type); };
      }
    }
  }
}

void Settings::on_save() {
  trace_method_t trace("Settings", "on_save");
  // A bad share would stop every later start before it can report anything.
  check_memory(memory.text);
  // The period is applied before the filled_ check, so it changes even when the save is refused.
  autosave_period_s.store(autosave_seconds(selected_item(autosave)));

  // Fields that never showed the file would overwrite it with what they hold.
  if (!filled_) {
    throw std::runtime_error("Settings not saved: \"" + trenka::sys::config_path().string() +
                             "\" could not be read, so the fields do not hold its values; RELOAD once it can be read.");
  }
  trenka::config::config_t cfg;
  // The file is read again so cfg starts from what it holds now; only the members set below take
  // values from the widgets.
  read_stored(cfg, trenka::config::load_lite_unsafe);
  // A changed PRESET name saves into a new copy of the stored selected preset: with "default"
  // selected and "fast" typed, "fast" is appended and selected while "default" stays as it was;
  // the combo gets the same entry so its indexes keep matching cfg.presets.
  if (preset_name.text != selected_preset(cfg).name) {
    trenka::config::preset_t copy = cfg.presets[cfg.preset];
    copy.name = preset_name.text;
    cfg.presets.push_back(std::move(copy));
    cfg.preset = cfg.presets.size() - 1;
    preset.items.push_back(preset_name.text);
    preset.selected = preset.items.size() - 1;
  }
  // No preset is added after this point, so this reference into cfg.presets stays valid.
  trenka::config::preset_t& target = cfg.presets[cfg.preset];

  cfg.autosave = selected_item(autosave);
  cfg.log = selected_item(log);
  cfg.python311 = python311.text;
  cfg.memory = memory.text;
  target.values["tags"] = tags.text;
  target.values["unpack"] = unpack.text;
  // Plug-in values go into the selected preset under their own keys, beside tags and unpack.
  for (std::size_t i = 0; i < plugin_keys.size(); ++i) target.values[plugin_keys[i]] = plugin_fields[i].text;

  trenka::config::save_unsafe(cfg);
  Status::show_text_done("Configuration saved.");
}

void Settings::on_select_preset() {
  trace_method_t trace("Settings", "on_select_preset");
  // The index is stored first, so the reload that follows reads the file and shows that preset's
  // values.
  trenka::config::set("general", "preset", static_cast<int>(preset.selected));
  on_load_safe();
}

void Settings::on_open_config() {
  trace_method_t trace("Settings", "on_open_config");
  ombrix::desktop::shell_open(trenka::sys::dotombrix_path().string());
}

void Settings::on_open_examples() {
  trace_method_t trace("Settings", "on_open_examples");
  ombrix::desktop::shell_open(trenka::sys::example_path().string());
}

void Settings::on_open_install() {
  trace_method_t trace("Settings", "on_open_install");
  ombrix::desktop::shell_open(trenka::sys::app_path().string());
}

void Settings::choose_file(widgets::InputField& field, const std::vector<dialogs::filter_t>& filter) {
  dialogs::open_dialog_t dialog;
  dialog.filter = filter;
  dialog.filter_index = 1;
  // The dialog opens in the folder of the current text; cancelling changes nothing, and of several
  // results only the first is used before saving.
  if (!dialogs::open_files(dialog, std::filesystem::path(field.text).parent_path())) return;
  field.text = dialog.results.front().string();
  on_save_safe();
}

void Settings::on_choose_python() {
  trace_method_t trace("Settings", "on_choose_python");
  choose_file(python311, {python_libraries});
}

void Settings::on_choose_tags() {
  trace_method_t trace("Settings", "on_choose_tags");
  choose_file(tags, {all_files});
}

void Settings::on_choose_unpack() {
  trace_method_t trace("Settings", "on_choose_unpack");
  choose_file(unpack, {all_files});
}

void Settings::on_plugin(std::size_t row, plugin_type_t type) {
  trace_method_t trace("Settings", "on_plugin");
  // A row past the current plug-in fields is ignored, and types other than file and folder do
  // nothing.
  if (row >= plugin_fields.size()) return;
  if (type == plugin_type_t::file) {
    choose_file(plugin_fields[row], {all_files});
  } else if (type == plugin_type_t::folder) {
    std::filesystem::path folder;
    if (!dialogs::choose_folder(folder)) return;
    plugin_fields[row].text = folder.string();
    on_save_safe();
  }
}

void Settings::on_theme_export() {
  trace_method_t trace("Settings", "on_theme_export");
  // 0 is dark and 1 is light; unlike on_theme_ui, no theme::apply follows.
  theme::file = dark_export.value ? 0 : 1;
  trenka::config::set("theme", "file", static_cast<int>(theme::file));
}

void Settings::on_theme_ui() {
  trace_method_t trace("Settings", "on_theme_ui");
  theme::live = dark_ui.value ? 0 : 1;
  trenka::config::set("theme", "live", static_cast<int>(theme::live));
  theme::apply();
}

void Settings::on_color_reset() {
  trace_method_t trace("Settings", "on_color_reset");
  // The global takes effect at once and only this key is stored, outside SAVE.
  tweak_color_reset = color_reset.value;
  trenka::config::set("tweaks", "color-reset", tweak_color_reset);
}

void Settings::on_wheel_lock() {
  trace_method_t trace("Settings", "on_wheel_lock");
  tweak_wheel_lock = wheel_lock.value;
  trenka::config::set("tweaks", "wheel-lock", tweak_wheel_lock);
}

}  // namespace selkar::tb1

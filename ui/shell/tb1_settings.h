#pragma once
// The settings tab: the persistent settings of the configuration file in
// three sections (UI, GENERAL, PLUGINS), grouped in presets that can be
// selected or copied under a new name, with the recent-files panel beside it.
//
//   initialize -> the defaults (not savable) and the stored autosave period
//   tab shown / RELOAD -> on_load_safe -> on_load: load_full -> widgets
//        (no file: the first start, the defaults; a failed load keeps them)
//   SAVE, Enter in a field, a combo change, a chosen path -> on_save_safe
//        -> on_save: load_lite -> (new preset) -> values -> save; refused
//           while no load ever filled the widgets
//   switches -> config::set at once (RELOAD and SAVE leave them alone)
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/plugins.h"
#include "base/services/config.h"
#include "ui/charts/gfx.h"
#include "ui/shell/button.h"
#include "ui/shell/choices.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/switch.h"
#include "ui/shell/text_fields.h"

namespace selkar::tb1 {

// Places the settings panel (left) and the recent-files panel (right) in the
// workspace area; called every frame while the tab is selected.
void draw_tab(const gfx::gto_t& area);

// The autosave period of a combo item: 0, 60, 600 or 1800 seconds; 0 for others.
std::int64_t autosave_seconds(std::string_view item);
// The index of the last preset named `name`, or 0 when none is.
std::uint64_t preset_index(const std::vector<trenka::config::preset_t>& presets, std::string_view name);
// MEMORY ALLOWED as stored: a whole number from 1 to 100; throws std::invalid_argument otherwise.
void check_memory(std::string_view text);

class Settings {
 public:
  widgets::Button reload, save;
  widgets::Combo autosave, log, preset;
  widgets::InputText preset_name;
  widgets::Switch dark_export, dark_ui, color_reset, wheel_lock;
  widgets::Button open_config, open_examples, open_install;
  widgets::Button choose_python, choose_tags, choose_unpack;
  widgets::InputField python311, memory, tags, unpack;
  std::vector<std::string> plugin_keys;
  std::vector<widgets::InputField> plugin_fields;
  std::vector<widgets::Button> plugin_buttons;
  // Plug-in discovery; tests put a fixed list here.
  std::function<std::vector<trenka::sys::plugin_t>()> list = trenka::sys::plugin_list_all;

  void initialize();
  void draw(const gfx::gto_t& region);
  void draw_header(const gfx::gto_t& region);

  void on_load_safe();
  void on_save_safe();
  void on_load();
  void on_save();
  void on_select_preset();
  void on_open_config();
  void on_open_examples();
  void on_open_install();
  void on_choose_python();
  void on_choose_tags();
  void on_choose_unpack();
  void on_plugin(std::size_t row, trenka::sys::plugin_t::type_t type);
  void on_theme_export();
  void on_theme_ui();
  void on_color_reset();
  void on_wheel_lock();

 private:
  // The general and preset values of cfg in the widgets (not the plug-in rows).
  void show(const trenka::config::config_t& cfg, const trenka::config::preset_t& selected);
  void load_plugin_rows(const trenka::config::preset_t& selected);
  void choose_file(widgets::InputField& field, const std::vector<dialogs::filter_t>& filter);

  // The widgets hold what the file held, or the defaults when there was no file.
  bool filled_ = false;
};

// The one settings panel of the process.
extern Settings settings;

}  // namespace selkar::tb1

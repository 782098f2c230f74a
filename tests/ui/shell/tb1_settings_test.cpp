/*
 * Checks the settings tab against a real config file in a temporary home: loading fills its
 * widgets, saving writes them back, presets are selected, renamed and copied, plugin keys become
 * rows, switches and choosers write at once, and broken or missing files are handled. Each case
 * writes the file text first, then drives the tab as the program does: `initialize`, then
 * `on_load` or `on_load_safe`, then widget edits, then a save handler. Results are read back from
 * the file through `stored()`, not taken from the widgets. The tab reads and changes globals
 * (status bar, theme, tweaks, autosave period, dialog backend, launcher), so fixtures reset them
 * around each case.
 */
#include "ui/shell/tb1_settings.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/services/sys.h"
#include "platform/desktop/spawn.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "tests/ui/shell/text_frame.h"
#include "ui/shell/autosave.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/startup.h"
#include "ui/shell/status.h"
#include "ui/shell/theme.h"
#include "ui/workspace/tb4_class.h"

namespace {

using selkar::tb1::Settings;
using trenka::sys::plugin_t;
using type_t = plugin_t::type_t;

// Installed as `Status::is_main`, so every status update made from a test counts as coming from
// the main thread; TearDown removes it again.
bool on_main() { return true; }

// Settings read and written in a temporary HOME with a headless ImGui context
// (the theme switch restyles it); the status bar answers on this thread.
class SettingsTab : public ::testing::Test {
 protected:
  // Declared first, so it is constructed before the ImGui context and the tab, and destroyed after
  // them.
  ombrix::test::LogCapture started;
  // Declared before `tab`, so the ImGui context exists before the tab is built and while theme
  // handlers restyle it.
  ombrix::test::HeadlessImGui imgui{false};
  Settings tab;

  // Resets the shared globals that earlier cases may have changed, so each case starts from theme
  // 0 and the same tweak flags. `list` is set to return no plugins before `initialize`, so no
  // plugin rows exist unless a case swaps in `fake_plugins`.
  void SetUp() override {
    selkar::Status::is_main = on_main;
    selkar::Status::clear();
    selkar::theme::file = 0;
    selkar::theme::live = 0;
    selkar::tweak_color_reset = false;
    selkar::tweak_wheel_lock = true;
    tab.list = [] { return std::vector<plugin_t>{}; };
    tab.initialize();
  }
  // Clears the thread hook and replaces any fake dialog backend a case installed, so neither
  // reaches the next case.
  void TearDown() override {
    selkar::Status::is_main = nullptr;
    selkar::dialogs::set_backend(nullptr);
  }

  // Writes the text as it stands, so cases can store half-written or malformed JSON on purpose.
  static void write_config(const std::string& json) { ombrix::test::write_file(trenka::sys::config_path(), json); }
  static std::string config_text() { return ombrix::test::read_file(trenka::sys::config_path()); }
  // Loads the file into a fresh config, so assertions see what a save actually wrote, not what the
  // widgets hold.
  static trenka::config::config_t stored() {
    trenka::config::config_t cfg;
    trenka::config::load_lite_unsafe(cfg);
    return cfg;
  }
  // Linear search that returns the first preset with that name, or nullptr when none matches; the
  // pointer is only valid while `cfg` lives.
  static const trenka::config::preset_t* find(const trenka::config::config_t& cfg, const std::string& name) {
    for (const auto& p : cfg.presets)
      if (p.name == name) return &p;
    return nullptr;
  }
};

// The general section selects "bench". "field" has no "unpack" and no "Rate", so switching to it
// shows which fields come out blank when a key is absent.
const char* two_presets = R"({
  "general": {"autosave": "Every 1 minute", "log": "Info", "memory": "55", "python311": "/opt/py/libpython3.11.so",
              "preset": "bench"},
  "presets": {
    "bench": {"tags": "/data/tags.tsv", "unpack": "/data/unpack.tsv", "Folder": "/bench/in", "Rate": "10"},
    "field": {"tags": "/f/tags.tsv", "Folder": "/field/in"}
  }
})";

// Hints and types may be shorter than keys; the second plugin in `fake_plugins` leaves "Extra"
// with neither.
plugin_t plugin(std::vector<std::string> keys, std::vector<std::string> hints, std::vector<type_t> types) {
  plugin_t p;
  p.name = "reader";
  p.config_keys = std::move(keys);
  p.config_hints = std::move(hints);
  p.config_types = std::move(types);
  return p;
}

// Assumes `cfg.preset` indexes `cfg.presets`. It returns "<absent>" for a missing key, so a
// missing value can be told apart from an empty one.
std::string preset_value(const trenka::config::config_t& cfg, const char* key) {
  const auto& values = cfg.presets[cfg.preset].values;
  const auto it = values.find(key);
  return it != values.end() ? it->second : std::string("<absent>");
}

// Two plugins give four keys, in this order: Folder, Rate, Template, Extra. The tab flattens them
// into rows in the same order, and plugin row indexes below rely on it.
std::vector<plugin_t> fake_plugins() {
  return {plugin({"Folder", "Rate"}, {"Input folder", "Sample rate"}, {type_t::folder, type_t::other}),
          plugin({"Template", "Extra"}, {"Template file"}, {type_t::file})};
}

// An empty object yields every default. The period is preset to 5 first, so reading 600 (the
// seconds in "Every 10 minutes") proves `on_load` set it.
TEST_F(SettingsTab, FreshDefaults) {
  write_config("{}");
  selkar::autosave_period_s = 5;
  tab.on_load();
  EXPECT_EQ(tab.autosave.items[tab.autosave.selected], "Every 10 minutes");
  EXPECT_EQ(selkar::autosave_period_s.load(), 600);
  EXPECT_EQ(tab.log.items[tab.log.selected], "Warning");
  EXPECT_EQ(tab.memory.text, "80");
  EXPECT_EQ(tab.python311.text, "");
  EXPECT_TRUE(tab.dark_ui.value);
  EXPECT_TRUE(tab.dark_export.value);
  EXPECT_TRUE(tab.wheel_lock.value);
  EXPECT_FALSE(tab.color_reset.value);
  EXPECT_EQ(tab.preset_name.text, "default");
}

// Choice texts must match exactly, case included. Any other text selects item 0, which reads
// "Disabled" in both lists and gives period 0; for example "every 1 minute" fails on case alone.
// The period is reset to -1 before each load, so every case must set it.
TEST_F(SettingsTab, UnknownChoiceTextsShowTheFirstItem) {
  struct choice_case {
    const char* autosave;
    const char* log;
    const char* shown_autosave;
    const char* shown_log;
    std::int64_t period;
  };
  const choice_case cases[] = {
      {"Every hour", "Loud", "Disabled", "Disabled", 0},
      {"every 1 minute", "warning", "Disabled", "Disabled", 0},
      {"Every 30 minutes", "Trace", "Every 30 minutes", "Trace", 1800},
      {"Every 1 minute", "Fatal", "Every 1 minute", "Fatal", 60},
  };
  for (const auto& c : cases) {
    // Builds `{"general": {"autosave": ..., "log": ...}}` from the case texts.
    write_config(std::string(R"({"general": {"autosave": ")") + c.autosave + R"(", "log": ")" + c.log + R"("}})");
    selkar::autosave_period_s = -1;
    tab.on_load();
    EXPECT_EQ(tab.autosave.items[tab.autosave.selected], c.shown_autosave) << c.autosave;
    EXPECT_EQ(tab.log.items[tab.log.selected], c.shown_log) << c.log;
    EXPECT_EQ(selkar::autosave_period_s.load(), c.period) << c.autosave;
  }
}

// All values come from "bench", the preset named in general. "Every 1 minute" gives a period of 60
// seconds.
TEST_F(SettingsTab, LoadFillsFieldsFromTheSelectedPreset) {
  write_config(two_presets);
  tab.on_load();
  EXPECT_EQ(tab.memory.text, "55");
  EXPECT_EQ(tab.python311.text, "/opt/py/libpython3.11.so");
  EXPECT_EQ(tab.tags.text, "/data/tags.tsv");
  EXPECT_EQ(tab.unpack.text, "/data/unpack.tsv");
  EXPECT_EQ(tab.preset_name.text, "bench");
  EXPECT_EQ(tab.preset.items[tab.preset.selected], "bench");
  EXPECT_EQ(tab.preset.items.size(), 2u);
  EXPECT_EQ(selkar::autosave_period_s.load(), 60);
}

// A new name in `preset_name` followed by a save appends a preset holding every current value.
// Unedited ones are copied from bench, and plugin keys bench lacks ("Template") are stored as "".
// Bench itself stays as it was, and the new preset becomes the last item and the one selected.
TEST_F(SettingsTab, NewPresetNameThenSaveCopiesEveryValue) {
  write_config(two_presets);
  tab.list = fake_plugins;
  tab.on_load();
  tab.preset_name.text = "lab";
  tab.tags.text = "/lab/tags.tsv";
  tab.on_save();
  const auto cfg = stored();
  const auto* lab = find(cfg, "lab");
  const auto* bench = find(cfg, "bench");
  ASSERT_NE(lab, nullptr);
  ASSERT_NE(bench, nullptr);
  EXPECT_EQ(cfg.presets[cfg.preset].name, "lab");
  EXPECT_EQ(lab->values.at("tags"), "/lab/tags.tsv");
  EXPECT_EQ(lab->values.at("unpack"), "/data/unpack.tsv");
  EXPECT_EQ(lab->values.at("Folder"), "/bench/in");
  EXPECT_EQ(lab->values.at("Rate"), "10");
  EXPECT_EQ(lab->values.at("Template"), "");
  // The old preset keeps what it had.
  EXPECT_EQ(bench->values.at("tags"), "/data/tags.tsv");
  EXPECT_EQ(bench->values.count("Template"), 0u);
  EXPECT_EQ(tab.preset.items.back(), "lab");
  EXPECT_EQ(tab.preset.selected, tab.preset.items.size() - 1);
  EXPECT_EQ(selkar::Status::text(), "Configuration saved.");
  EXPECT_EQ(selkar::Status::kind(), selkar::Status::kind_t::done);
}

// When the name is unchanged, the save edits bench in place: the preset count stays 2, "field"
// gains no "unpack", and the general values memory and log are written as well.
TEST_F(SettingsTab, SavingUnderTheSameNameEditsThatPreset) {
  write_config(two_presets);
  tab.on_load();
  tab.unpack.text = "/new/unpack.tsv";
  tab.memory.text = "100";
  tab.log.select("Debug");
  tab.on_save();
  const auto cfg = stored();
  EXPECT_EQ(cfg.presets.size(), 2u);
  EXPECT_EQ(find(cfg, "bench")->values.at("unpack"), "/new/unpack.tsv");
  EXPECT_EQ(find(cfg, "field")->values.count("unpack"), 0u);
  EXPECT_EQ(cfg.memory, "100");
  EXPECT_EQ(cfg.log, "Debug");
}

// Selecting a preset reloads every widget from it, including plugin fields; keys the preset lacks
// show "". The choice is written to the file at once, with no save.
TEST_F(SettingsTab, SelectingAPresetReloadsItsValuesAndPluginKeys) {
  write_config(two_presets);
  tab.list = fake_plugins;
  tab.on_load();
  ASSERT_EQ(tab.plugin_fields.size(), 4u);
  EXPECT_EQ(tab.plugin_fields[0].text, "/bench/in");
  tab.preset.selected = 1;  // "field"
  tab.on_select_preset();
  EXPECT_EQ(tab.preset_name.text, "field");
  EXPECT_EQ(tab.tags.text, "/f/tags.tsv");
  EXPECT_EQ(tab.unpack.text, "");
  EXPECT_EQ(tab.plugin_fields[0].text, "/field/in");
  EXPECT_EQ(tab.plugin_fields[1].text, "");
  EXPECT_EQ(stored().presets[stored().preset].name, "field");
}

// A row gets a "Choose Path" button with an action only for file and folder types. "Rate" is of
// another type, and "Extra" has no type, so neither gets one; a missing hint is shown as "".
TEST_F(SettingsTab, PluginRowsFromTheListedKeys) {
  write_config(two_presets);
  tab.list = fake_plugins;
  tab.on_load();
  struct row_case {
    const char* key;
    const char* hint;
    const char* text;
    bool button;
  };
  const row_case rows[] = {
      {"Folder", "Input folder", "/bench/in", true},
      {"Rate", "Sample rate", "10", false},     // type 2
      {"Template", "Template file", "", true},  // type 0
      {"Extra", "", "", false},                 // neither hint nor type given
  };
  ASSERT_EQ(tab.plugin_keys.size(), std::size(rows));
  ASSERT_EQ(tab.plugin_buttons.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(tab.plugin_keys[i], rows[i].key);
    EXPECT_EQ(tab.plugin_fields[i].hint, rows[i].hint) << rows[i].key;
    EXPECT_EQ(tab.plugin_fields[i].text, rows[i].text) << rows[i].key;
    EXPECT_EQ(tab.plugin_buttons[i].tooltip, rows[i].button ? "Choose Path" : "") << rows[i].key;
    EXPECT_EQ(static_cast<bool>(tab.plugin_buttons[i].action), rows[i].button) << rows[i].key;
  }
  // Loading again replaces the rows.
  tab.list = [] { return std::vector<plugin_t>{}; };
  // A second load with no plugins leaves no rows, so rows are rebuilt each time, not appended.
  tab.on_load();
  EXPECT_TRUE(tab.plugin_keys.empty());
  EXPECT_TRUE(tab.plugin_fields.empty());
}

// Only plain digit strings from 1 to 100 are accepted. A sign, a space, a decimal point, a percent
// sign or an out-of-range number all refuse the save, leaving the file byte for byte as it was and
// the status set to fail.
TEST_F(SettingsTab, MemoryAllowedTakesWholeNumbersFrom1To100) {
  struct memory_case {
    const char* text;
    bool saved;
  };
  const memory_case cases[] = {
      {"1", true},    {"100", true},  {"42", true},  {"0", false},   {"101", false}, {"", false},
      {"abc", false}, {"8.5", false}, {"-5", false}, {" 80", false}, {"80%", false}, {"99999999999", false},
  };
  for (const auto& c : cases) {
    // The file is rewritten for each case, so an accepted value from the previous case does not
    // change the baseline text.
    write_config(two_presets);
    const std::string before = config_text();
    tab.on_load();
    tab.memory.text = c.text;
    // Cleared so the status text checked below comes from this save alone.
    selkar::Status::clear();
    tab.on_save_safe();
    if (c.saved) {
      EXPECT_EQ(stored().memory, c.text);
      EXPECT_EQ(selkar::Status::text(), "Configuration saved.") << c.text;
    } else {
      EXPECT_EQ(config_text(), before) << c.text;
      EXPECT_EQ(selkar::Status::text(), "Configuration not saved.") << c.text;
      EXPECT_EQ(selkar::Status::kind(), selkar::Status::kind_t::fail) << c.text;
    }
  }
}

// After the file becomes unreadable, `on_load_safe` keeps the widgets as the last good load left
// them, and `on_save_safe` refuses to overwrite the broken file.
TEST_F(SettingsTab, UnreadableFileKeepsTheWidgets) {
  write_config(two_presets);
  tab.on_load();
  write_config("{ broken");
  tab.on_load_safe();
  EXPECT_EQ(tab.tags.text, "/data/tags.tsv");
  selkar::Status::clear();
  tab.on_save_safe();
  EXPECT_EQ(selkar::Status::text(), "Configuration not saved.");
  EXPECT_EQ(config_text(), "{ broken");
}

// A settings tab as the program starts it: built, then shown (F1).
struct start_case_t {
  const char* name;
  const char* file;  // nullptr: no config.dat, the first start
  const char* shown_autosave;
  const char* shown_log;
  const char* shown_memory;
  bool saves;                        // SAVE and Enter write the file
  std::vector<const char*> written;  // texts the saved file holds
};

// With no file, defaults are shown and a save creates the file with a "default" preset. A
// truncated file also shows defaults, but every save is refused. Keys the tab does not know
// ("colour", "lens", "mine") survive a save.
const start_case_t start_cases[] = {
    {"first_start", nullptr, "Every 10 minutes", "Warning", "80", true,
     {R"("autosave": "Every 10 minutes")", R"("log": "Warning")", R"("memory": "80")", R"("preset": "default")",
      R"("python311": "")", R"("tags": "")"}},
    {"half_written", R"({"general": {"autosave": "Every 1 minute", "log": "Info", "mem)", "Every 10 minutes",
     "Warning", "80", false, {}},
    {"unknown_keys",
     R"({"general": {"autosave": "Every 30 minutes", "log": "Debug", "memory": "40", "colour": "teal"},
        "presets": {"lab": {"tags": "/t.tsv", "lens": "wide"}}, "mine": {"a": 1}})",
     "Every 30 minutes", "Debug", "40", true,
     {R"("autosave": "Every 30 minutes")", R"("colour": "teal")", R"("lens": "wide")", R"("mine")",
      R"("preset": "lab")", R"("tags": "/t.tsv")"}},
};

// Follows the start order: the file is removed or written, then `initialize`, then `on_load_safe`.
// The console is cleared first, so a case can check that a missing file logged nothing.
class SettingsStart : public ::testing::TestWithParam<start_case_t> {
 protected:
  ombrix::test::LogCapture started;
  ombrix::test::HeadlessImGui imgui{false};
  Settings tab;

  void SetUp() override {
    selkar::Status::is_main = on_main;
    selkar::theme::file = 0;
    selkar::theme::live = 0;
    // Removes any file left by an earlier case, so the nullptr case really starts with no file.
    std::filesystem::remove(trenka::sys::config_path());
    if (GetParam().file != nullptr) ombrix::test::write_file(trenka::sys::config_path(), GetParam().file);
    tab.list = [] { return std::vector<plugin_t>{}; };
    selkar::tb4::workspace.console.set_text("");
    tab.initialize();
    tab.on_load_safe();  // the tab shown
  }
  void TearDown() override { selkar::Status::is_main = nullptr; }

  static std::string config_text() { return ombrix::test::read_file(trenka::sys::config_path()); }
  // Saves through `save`; true when the status bar said so.
  bool saved_by(const std::function<void()>& save) {
    selkar::Status::clear();
    save();
    return selkar::Status::text() == "Configuration saved.";
  }
};

TEST_P(SettingsStart, ShowsTheDefaultsOrTheFile) {
  const auto& c = GetParam();
  EXPECT_EQ(tab.autosave.items[tab.autosave.selected], c.shown_autosave);
  EXPECT_EQ(tab.log.items[tab.log.selected], c.shown_log);
  EXPECT_EQ(tab.memory.text, c.shown_memory);
  // A missing file is no error: nothing reaches the console.
  const std::string console = selkar::tb4::workspace.console.text();
  // Only the first start is checked; a missing file must not produce a "Cannot open" line.
  if (c.file == nullptr) EXPECT_EQ(console.find("Cannot open"), std::string::npos) << console;
}

TEST_P(SettingsStart, EnterInEveryFieldSaves) {
  const auto& c = GetParam();
  // Each input field's Enter handler must exist, and it either saves or is refused exactly as SAVE
  // is for that case.
  for (selkar::widgets::InputField* field : {&tab.python311, &tab.memory, &tab.tags, &tab.unpack}) {
    ASSERT_TRUE(static_cast<bool>(field->on_enter));
    const std::string before = config_text();
    EXPECT_EQ(saved_by(field->on_enter), c.saves) << field->hint;
    // A refused save must leave the file text untouched.
    if (!c.saves) EXPECT_EQ(config_text(), before);
  }
}

TEST_P(SettingsStart, SaveWritesACompleteFileOrNothing) {
  const auto& c = GetParam();
  const std::string before = config_text();
  EXPECT_EQ(saved_by([this] { tab.on_save_safe(); }), c.saves);
  const std::string text = config_text();
  if (!c.saves) {
    EXPECT_EQ(text, before);
    EXPECT_EQ(selkar::Status::text(), "Configuration not saved.");
    return;
  }
  for (const char* written : c.written) EXPECT_NE(text.find(written), std::string::npos) << written << "\n" << text;
}

// The switch writes its value to the file first. A later save must then neither lose that value
// nor store defaults where the file is unreadable; it also needs a valid, named selected preset.
TEST_P(SettingsStart, SwitchThenSaveNeverWritesValuesFromNoFile) {
  const auto& c = GetParam();
  tab.wheel_lock.value = false;
  tab.on_wheel_lock();  // the store writes the file at once
  EXPECT_FALSE(static_cast<bool>(trenka::config::get("tweaks", "wheel-lock")));
  const std::string before = config_text();
  EXPECT_EQ(saved_by([this] { tab.on_save_safe(); }), c.saves);
  if (!c.saves) {
    EXPECT_EQ(config_text(), before);
    return;
  }
  trenka::config::config_t cfg;
  trenka::config::load_lite_unsafe(cfg);
  // The saved general values match the shown ones, so the save wrote widget values, not leftovers
  // from the switch's write.
  EXPECT_EQ(cfg.autosave, c.shown_autosave);
  EXPECT_EQ(cfg.log, c.shown_log);
  EXPECT_FALSE(cfg.wheel_lock);
  ASSERT_LT(cfg.preset, cfg.presets.size());
  EXPECT_FALSE(cfg.presets[cfg.preset].name.empty());
}

// Each instance is named by its case's `name`.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsStart, ::testing::ValuesIn(start_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The stored autosave period holds from the start, not only once F1 was shown.
struct period_case_t {
  const char* name;
  const char* file;  // nullptr: no config.dat
  std::int64_t period;
};

// Only `initialize` runs here, never `on_load`. TearDown resets the period and the clock hook,
// which are globals shared with other cases.
class AutosaveAtStart : public ::testing::TestWithParam<period_case_t> {
 protected:
  ombrix::test::LogCapture started;
  ombrix::test::HeadlessImGui imgui{false};
  void TearDown() override {
    selkar::autosave_period_s = 0;
    selkar::Autosave::now = nullptr;
  }
};

// The period starts at -1, so a result of 600 for no file or an unreadable one shows that
// `initialize` fell back to "Every 10 minutes".
TEST_P(AutosaveAtStart, PeriodFromTheStoredSetting) {
  const auto& c = GetParam();
  std::filesystem::remove(trenka::sys::config_path());
  if (c.file != nullptr) ombrix::test::write_file(trenka::sys::config_path(), c.file);
  selkar::autosave_period_s = -1;
  Settings tab;
  tab.list = [] { return std::vector<plugin_t>{}; };
  tab.initialize();
  EXPECT_EQ(selkar::autosave_period_s.load(), c.period);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutosaveAtStart,
    ::testing::Values(period_case_t{"every_minute", R"({"general": {"autosave": "Every 1 minute"}})", 60},
                      period_case_t{"every_30_minutes", R"({"general": {"autosave": "Every 30 minutes"}})", 1800},
                      period_case_t{"disabled", R"({"general": {"autosave": "Disabled"}})", 0},
                      period_case_t{"first_start", nullptr, 600},
                      period_case_t{"unreadable", "{ broken", 600}),
    [](const auto& info) { return std::string(info.param.name); });

// Read through `fake_now` once that is installed as `Autosave::now`, so the case advances time by
// hand.
selkar::Autosave::time_point fake_clock{};
selkar::Autosave::time_point fake_now() { return fake_clock; }

// Autosave restarts at t=1000s and `initialize` sets a period of 60 s. At 1059s nothing runs; at
// 1060s the first autosave runs, one stored period after the restart, and writes both the script
// and the model files.
TEST_F(AutosaveAtStart, FirstPairOneStoredPeriodAfterStart) {
  using namespace std::chrono_literals;
  // Marks this thread as the main one before Autosave runs on it.
  trenka::sys::set_main_thread();
  // Adds a page when the workspace has none, so the autosave has a page to write.
  if (selkar::tb4::workspace.pages.empty()) selkar::tb4::workspace.new_page({}, 0);
  ombrix::test::write_file(trenka::sys::config_path(), R"({"general": {"autosave": "Every 1 minute"}})");
  selkar::Autosave::now = fake_now;
  fake_clock = selkar::Autosave::time_point{} + 1000s;
  selkar::Autosave::restart(fake_clock);
  Settings tab;
  tab.list = [] { return std::vector<plugin_t>{}; };
  tab.initialize();
  fake_clock += 59s;
  EXPECT_FALSE(selkar::Autosave::run());
  fake_clock += 1s;
  ASSERT_TRUE(selkar::Autosave::run());
  EXPECT_TRUE(std::filesystem::exists(selkar::Autosave::last_script));
  EXPECT_TRUE(std::filesystem::exists(selkar::Autosave::last_model));
}

// Each switch handler writes at once: the theme keys store the inverse of "dark" (off → 1, on →
// 0), while the tweak keys store the switch itself. A reload keeps the switch as set, and a save
// leaves the stored value unchanged.
TEST_F(SettingsTab, SwitchesWriteAtOnceAndReloadLeavesThem) {
  struct switch_case {
    const char* name;
    // A pointer to the member switch that the case sets.
    selkar::widgets::Switch Settings::*sw;
    void (Settings::*handler)();
    const char* section;
    const char* key;
    bool on;
    int stored;  // as the store reads it back
  };
  const switch_case cases[] = {
      {"dark ui off", &Settings::dark_ui, &Settings::on_theme_ui, "theme", "live", false, 1},
      {"dark ui on", &Settings::dark_ui, &Settings::on_theme_ui, "theme", "live", true, 0},
      {"dark export off", &Settings::dark_export, &Settings::on_theme_export, "theme", "file", false, 1},
      {"color reset on", &Settings::color_reset, &Settings::on_color_reset, "tweaks", "color-reset", true, 1},
      {"wheel lock off", &Settings::wheel_lock, &Settings::on_wheel_lock, "tweaks", "wheel-lock", false, 0},
      // Already on both sides: the value is taken as it is, never flipped.
      {"wheel lock stays on", &Settings::wheel_lock, &Settings::on_wheel_lock, "tweaks", "wheel-lock", true, 1},
  };
  for (const auto& c : cases) {
    write_config(two_presets);
    (tab.*c.sw).value = c.on;
    (tab.*(c.handler))();
    EXPECT_EQ(static_cast<int>(trenka::config::get(c.section, c.key)), c.stored) << c.name;
    tab.on_load();
    EXPECT_EQ((tab.*c.sw).value, c.on) << c.name;
    tab.on_save();
    EXPECT_EQ(static_cast<int>(trenka::config::get(c.section, c.key)), c.stored) << c.name;
  }
  // The globals reflect the last case for each key: wheel lock back on, color reset on, dark
  // export off (file 1) and dark UI on (live 0).
  EXPECT_EQ(selkar::tweak_wheel_lock, true);
  EXPECT_EQ(selkar::tweak_color_reset, true);
  EXPECT_EQ(selkar::theme::file, 1);
  EXPECT_EQ(selkar::theme::live, 0);
}

// Judged by the window background's red channel: above 0.5 for the light style, below it for the
// dark one.
TEST_F(SettingsTab, DarkUiOffAppliesTheLightStyle) {
  tab.dark_ui.value = false;
  tab.on_theme_ui();
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  EXPECT_GT(bg.x, 0.5f);
  tab.dark_ui.value = true;
  tab.on_theme_ui();
  EXPECT_LT(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 0.5f);
}

// A change to the autosave choice sets the period (1800 s for 30 minutes) and saves the file
// itself, with no `on_save`.
TEST_F(SettingsTab, AutosaveChoiceSetsThePeriodAndSaves) {
  write_config(two_presets);
  tab.on_load();
  tab.autosave.select("Every 30 minutes");
  tab.autosave.on_change();
  EXPECT_EQ(selkar::autosave_period_s.load(), 1800);
  EXPECT_EQ(stored().autosave, "Every 30 minutes");
}

// The last preset with a matching name wins: "a" appears at 0 and 2, so 2 is returned. An unknown
// name gives 0.
TEST(SettingsPresets, DuplicateNamesSelectTheLast) {
  using trenka::config::preset_t;
  const std::vector<preset_t> presets = {{"a", {}}, {"b", {}}, {"a", {}}, {"c", {}}};
  const std::pair<const char*, std::uint64_t> cases[] = {{"a", 2}, {"b", 1}, {"c", 3}, {"zz", 0}};
  for (const auto& [name, index] : cases) EXPECT_EQ(selkar::tb1::preset_index(presets, name), index) << name;
}

// Preset answers for the dialogs, recording what they were asked.
class FakeDialogs : public selkar::dialogs::backend_t {
 public:
  std::optional<selkar::dialogs::paths_t> open_answer;
  std::optional<std::filesystem::path> folder_answer;
  std::vector<std::string> asked;
  std::vector<selkar::dialogs::filter_t> filter;
  std::filesystem::path initial;

  std::optional<selkar::dialogs::paths_t> open(const std::vector<selkar::dialogs::filter_t>& f, int,
                                               const std::filesystem::path& initial_folder) override {
    asked.push_back("open");
    filter = f;
    initial = initial_folder;
    return open_answer;
  }
  std::optional<std::filesystem::path> folder(std::string_view title) override {
    asked.push_back("folder " + std::string(title));
    return folder_answer;
  }
  std::optional<std::filesystem::path> save(const std::vector<selkar::dialogs::filter_t>&, int,
                                            const std::filesystem::path&) override {
    asked.push_back("save");
    return std::nullopt;
  }
};

// Each chooser opens exactly one dialog, with the filter pattern given here (the folder chooser is
// titled "Select a folder"). A confirmed choice is written to the file at once; Cancel leaves the
// file byte for byte. The chosen path contains a space.
TEST_F(SettingsTab, ChooseButtonsSaveAtOnceAndCancelChangesNothing) {
  const auto chosen = ombrix::test::home() / "tables" / "my tags.tsv";
  ombrix::test::write_file(chosen, "a\tb\n");
  const auto folder = ombrix::test::scratch_dir("input");
  struct choose_case {
    const char* name;
    void (*press)(Settings&);
    std::string (*stored_value)(const trenka::config::config_t&);
    std::string pattern;  // empty: the folder chooser
  };
  const choose_case cases[] = {
      {"python", [](Settings& s) { s.on_choose_python(); },
       [](const trenka::config::config_t& c) { return c.python311; }, "*.so*"},
      {"tags", [](Settings& s) { s.on_choose_tags(); },
       [](const trenka::config::config_t& c) { return preset_value(c, "tags"); }, "*"},
      {"unpack", [](Settings& s) { s.on_choose_unpack(); },
       [](const trenka::config::config_t& c) { return preset_value(c, "unpack"); }, "*"},
      {"plugin file", [](Settings& s) { s.on_plugin(2, type_t::file); },
       [](const trenka::config::config_t& c) { return preset_value(c, "Template"); }, "*"},
      {"plugin folder", [](Settings& s) { s.plugin_buttons[0].press(); },
       [](const trenka::config::config_t& c) { return preset_value(c, "Folder"); }, ""},
  };
  for (const auto& c : cases) {
    for (const bool confirm : {false, true}) {
      write_config(two_presets);
      tab.list = fake_plugins;
      tab.on_load();
      // The backend takes ownership, so a reference is kept to read what was asked; each iteration
      // installs a new fake, and TearDown clears the last one.
      auto fake = std::make_unique<FakeDialogs>();
      FakeDialogs& dialogs = *fake;
      selkar::dialogs::set_backend(std::move(fake));
      // The folder chooser gets a directory, and the file choosers get the file written above.
      const std::filesystem::path answer = c.pattern.empty() ? folder : chosen;
      if (confirm) {
        dialogs.open_answer = selkar::dialogs::paths_t{answer};
        dialogs.folder_answer = answer;
      }
      const std::string before = config_text();
      const std::string value_before = c.stored_value(stored());
      c.press(tab);
      ASSERT_EQ(dialogs.asked.size(), 1u) << c.name;
      if (c.pattern.empty()) {
        EXPECT_EQ(dialogs.asked[0], "folder Select a folder") << c.name;
      } else {
        EXPECT_EQ(dialogs.asked[0], "open") << c.name;
        ASSERT_EQ(dialogs.filter.size(), 1u);
        EXPECT_EQ(dialogs.filter[0].pattern, c.pattern) << c.name;
      }
      if (confirm) {
        EXPECT_EQ(c.stored_value(stored()), answer.string()) << c.name;
      } else {
        EXPECT_EQ(config_text(), before) << c.name;
        EXPECT_EQ(c.stored_value(stored()), value_before) << c.name;
      }
    }
  }
}

// The dialog starts in the parent folder of the field's current value: "/data/tags.tsv" gives
// "/data".
TEST_F(SettingsTab, ChooserStartsInTheFieldsFolder) {
  write_config(two_presets);
  tab.on_load();
  auto fake = std::make_unique<FakeDialogs>();
  FakeDialogs& dialogs = *fake;
  selkar::dialogs::set_backend(std::move(fake));
  tab.on_choose_tags();
  EXPECT_EQ(dialogs.initial, std::filesystem::path("/data"));
}

// Swaps the desktop launcher for one that records the last argument and reports success. The
// original is restored before the comparison, so the real launcher is back even when the check
// fails.
TEST_F(SettingsTab, FolderButtonsOpenTheirFolders) {
  std::vector<std::string> opened;
  auto& launcher = ombrix::desktop::launcher();
  const auto saved = launcher;
  launcher = [&](const std::vector<std::string>& argv, ombrix::desktop::on_exit_t) {
    opened.push_back(argv.back());
    return 0;
  };
  tab.open_config.press();
  tab.open_examples.press();
  tab.open_install.press();
  launcher = saved;
  const std::vector<std::string> expected = {trenka::sys::dotombrix_path().string(),
                                             trenka::sys::example_path().string(), trenka::sys::app_path().string()};
  EXPECT_EQ(opened, expected);
}

// Draws the global settings tab into a text frame at 1600x860. The section and row labels must
// always appear, while a plugin key and a hint appear only when plugins are listed.
TEST(SettingsDraw, SectionsRowsAndPluginKeys) {
  ombrix::test::LogCapture started;
  ombrix::test::write_file(trenka::sys::config_path(), two_presets);
  ombrix::test::TextFrame ui;
  auto& tab = selkar::tb1::settings;
  tab.initialize();
  for (const bool with_plugins : {false, true}) {
    // The tab is the program-wide instance, so the plugin list is set again before every load.
    tab.list = with_plugins ? fake_plugins : [] { return std::vector<plugin_t>{}; };
    tab.on_load();
    ui.frame(1600, 860, [] { selkar::tb1::draw_tab(selkar::gfx::gto_t{0, 0, 0, 0, 1600, 860, true}); });
    for (const char* t : {"SETTINGS", "UI", "GENERAL", "PLUGINS", "DARK THEME ON UI", "MOUSE WHEEL LOCK",
                          "LOG SEVERITY LEVEL", "MEMORY ALLOWED", "UNPACK FILE PATH", "RECENT", "~/.ombrix/logs"}) {
      EXPECT_NE(ui.text.find(t), std::string::npos) << t;
    }
    EXPECT_EQ(ui.text.find("Template") != std::string::npos, with_plugins);
    EXPECT_EQ(ui.text.find("Input folder") != std::string::npos, with_plugins);
  }
}

}  // namespace

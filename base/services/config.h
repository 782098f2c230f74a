#pragma once
// The configuration store: every persistent user setting lives in one JSON file,
// config.dat in the per-user folder. Nothing is cached: each get, set and
// push_recent reads the file afresh (and set/push_recent write it back), all
// under one process-wide recursive mutex.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/services/var.h"

// Kind of a recent-files entry.
enum class recent_t : int32_t { script = 0, model = 1, data = 2 };

namespace trenka::config {

struct recent_entry_t {
  int64_t date = 0;  // seconds since 1970-01-01 UTC
  std::string path;
  recent_t type = recent_t::data;
};

struct preset_t {
  std::string name;
  std::unordered_map<std::string, std::string> values;
};

// The in-memory copy of config.dat. Load functions expect a fresh one: they append
// to `recent` and `presets`.
struct config_t {
  std::string autosave = "Every 10 minutes";
  std::string log = "Warning";
  std::string python311;  // empty: the default Python runtime
  std::string memory = "80";
  std::vector<recent_entry_t> recent;
  std::unordered_map<std::string, bool> plugins;  // absent means enabled
  std::vector<preset_t> presets;
  uint64_t preset = 0;  // index into presets; out of range selects none
  int32_t theme_file = 0;
  int32_t theme_live = 0;
  bool color_reset = false;
  bool wheel_lock = true;
  int32_t height = 900;
  int32_t width = 1600;
  int32_t maximized = 0;
};

// One row of the editable-settings table. Kinds: 0 number, 1 file path, 3 choice.
struct setting_t {
  uint64_t kind;
  std::string_view key;
  std::string_view title;
  std::string_view help;
  std::string_view value;
  std::array<std::string_view, 7> options;
};

inline constexpr std::array<setting_t, 6> settings = {{
    {3,
     "autosave",
     "AUTOSAVE",
     "PERIODICALLY AUTOSAVE ALL CHARTS AND CURRENT MODEL TO THE CACHE FOLDER LOCATED AT "
     "C:\\USERS\\<USER>\\.OMBRIX\\CACHE.",
     "Every 10 minutes",
     {"Disabled", "Every 1 minute", "Every 10 minutes", "Every 30 minutes"}},
    {3,
     "log",
     "LOG SEVERITY LEVEL",
     "MINIMUM SEVERITY TO BE LOGGED.\nTHE LOGS FOLDER IS LOCATED AT "
     "C:\\USERS\\<USER>\\.OMBRIX\\LOGS.",
     "Warning",
     {"Disabled", "Fatal", "Error", "Warning", "Info", "Debug", "Trace"}},
    {1,
     "python311",
     "PYTHON 3 DYNAMIC LIBRARY",
     "PYTHON 3.11 DYNAMIC LIBRARY (.DLL OR .SO) FULL PATH. REFER TO THE DOCUMENTATION FOR FURTHER "
     "INFORMATION.\nIT'S NECESSARY TO RESTART THE SOFTWARE TO APPLY THE CHANGES.",
     "",
     {}},
    {0,
     "memory",
     "MEMORY ALLOWED",
     "PERCENTAGE OF TOTAL RAM THAT CAN BE ALLOCATED TO LOADED DATA.\nAFTER SURPASSING THIS "
     "THRESHOLD, OMBRIX WILL START UNLOADING OLD AND UNUSED DATA.\nIT'S NECESSARY TO RESTART THE "
     "SOFTWARE TO APPLY THE CHANGES.",
     "80",
     {}},
    {1,
     "tags",
     "TAGS FILE PATH",
     "TSV FILE WITH INFORMATION FOR ASSIGNING TAGS FOR SPECIFIC VALUES IN THE DATA TIPS.\nIT'S "
     "NECESSARY TO RESTART THE SOFTWARE TO APPLY THE CHANGES.",
     "",
     {}},
    {1,
     "unpack",
     "UNPACK FILE PATH",
     "TSV FILE WITH INFORMATION FOR UNPACKING TIMESERIES DATA.\nIT'S NECESSARY TO RESTART THE "
     "SOFTWARE TO APPLY THE CHANGES.",
     "",
     {}},
}};

// Whole-file access. `_unsafe` throws; `_safe` logs a std::exception at severity
// error and returns (what was read before the failure stays in cfg). A load
// that finds no file (a first start) logs nothing, and a reason the file
// cannot be read is logged once per session, not at every load.
void load_lite_unsafe(config_t& cfg);
void load_lite_safe(config_t& cfg);
// load_lite, then gives the selected preset an empty value for every
// configuration key of the installed plug-ins that it does not hold yet.
void load_full_unsafe(config_t& cfg);
void load_full_safe(config_t& cfg);
void save_unsafe(const config_t& cfg);
void save_safe(const config_t& cfg);

// One value by section and key; defaults answer when the file cannot be read.
var_t get(std::string_view section, std::string_view key);

// Change one value and save; the file is rewritten even for a pair the
// overload does not accept. `set_unsafe` tells whether the value was taken and
// throws when it could not be saved; `set` logs that failure instead.
bool set_unsafe(std::string_view section, std::string_view key, std::string_view text);
bool set_unsafe(std::string_view section, std::string_view key, int value);
bool set_unsafe(std::string_view section, std::string_view key, bool value);
// A string literal would otherwise pick the bool overload.
inline bool set_unsafe(std::string_view section, std::string_view key, const char* text) {
  return set_unsafe(section, key, std::string_view(text ? text : ""));
}
// Whether the store has a place for the key (of any type): the fixed keys of
// "general", "theme", "tweaks" and "window", and any key of "presets" and
// "plugins".
bool knows(std::string_view section, std::string_view key);

void set(std::string_view section, std::string_view key, std::string_view text);
void set(std::string_view section, std::string_view key, int value);
void set(std::string_view section, std::string_view key, bool value);
// A string literal would otherwise pick the bool overload.
inline void set(std::string_view section, std::string_view key, const char* text) {
  set(section, key, std::string_view(text ? text : ""));
}
inline void set(std::string_view section, std::string_view key, const std::string& text) {
  set(section, key, std::string_view(text));
}

// Records a path in the recent-files list (at most 15) and saves. Never throws.
void push_recent(std::string_view path, recent_t type);

// Plug-in discovery installs the source of the plug-ins' configuration keys (every
// key of every installed plug-in, in discovery order) that load_full uses. Without
// one, no plug-in keys are added.
using plugin_keys_source_t = std::function<std::vector<std::string>()>;
void set_plugin_keys_source(plugin_keys_source_t source);

}  // namespace trenka::config

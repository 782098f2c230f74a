#include "base/services/config.h"

// Every operation reads the whole file into a fresh config_t (defaults first):
//
//   get            -> load_lite_safe -> answer
//   set/push_recent-> load (remembering whether the file was unreadable)
//                  -> change -> keep a copy of an unreadable file -> save_safe
//   load_lite      -> read, parse, sections, presets | legacy migration (-> save_safe)
//   save           -> serialise to text -> replace the file atomically
//
// All of it under one recursive mutex, so nested calls on one thread re-enter.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "base/services/format.h"
#include "base/services/json_depth.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "platform/os/replace_file.h"

namespace trenka::config {
namespace {

using json = nlohmann::json;

constexpr int version_major = 24;
constexpr int version_minor = 12;
constexpr int version_patch = 0;
constexpr int version_hexcode = version_major * 65536 + version_minor * 256 + version_patch;
constexpr size_t recent_capacity = 15;
constexpr int json_indent = 2;
constexpr int max_backup_names = 100;
constexpr std::string_view default_preset = "default";

std::recursive_mutex& store_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

plugin_keys_source_t& plugin_keys_source() {
  static auto& source = lasting<plugin_keys_source_t>();
  return source;
}

// The "{:s} [enter]" / "{:s} [leave]" trace lines of one operation.
class trace_scope_t {
 public:
  explicit trace_scope_t(std::string_view name) : name_(name) {
    log::write_format(log::trace, "{:s} [enter]", name_);
  }
  ~trace_scope_t() { log::write_format(log::trace, "{:s} [leave]", name_); }
  trace_scope_t(const trace_scope_t&) = delete;
  trace_scope_t& operator=(const trace_scope_t&) = delete;

 private:
  std::string_view name_;
};

// Larger settings files are taken as broken: reading one whole must stay cheap.
constexpr std::uintmax_t max_config_bytes = 16u << 20;

// Only a regular file of at most max_config_bytes is read: a FIFO would block
// and a link to a device would never end.
void check_readable_kind(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    const int err = ec ? ec.value() : ENOENT;
    throw std::system_error(err, std::generic_category(),
                            fmt_ns::format("Cannot open \"{:s}\" for reading", path.string()));
  }
  if (!std::filesystem::is_regular_file(status)) {
    throw std::runtime_error(fmt_ns::format("\"{:s}\" is not a regular file", path.string()));
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > max_config_bytes) {
    throw std::runtime_error(fmt_ns::format("\"{:s}\" is larger than {:d} MiB", path.string(), max_config_bytes >> 20));
  }
}

// The file's text with every line end (CR, CR LF, LF) removed: its lines joined.
std::string read_joined_lines(const std::filesystem::path& path) {
  check_readable_kind(path);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    throw std::system_error(errno, std::generic_category(),
                            fmt_ns::format("Cannot open \"{:s}\" for reading", path.string()));
  }
  std::string text;
  char chunk[8192];
  size_t n = 0;
  std::uintmax_t total = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    total += n;
    if (total > max_config_bytes) {
      std::fclose(file);
      throw std::runtime_error(
          fmt_ns::format("\"{:s}\" is larger than {:d} MiB", path.string(), max_config_bytes >> 20));
    }
    for (size_t i = 0; i < n; ++i) {
      if (chunk[i] != '\r' && chunk[i] != '\n') text.push_back(chunk[i]);
    }
  }
  const bool failed = std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (failed) {
    throw std::system_error(err, std::generic_category(),
                            fmt_ns::format("Cannot read \"{:s}\"", path.string()));
  }
  return text;
}

// No file yet: the first start, or a store never written to.
bool is_missing(const std::exception& e) {
  const auto* failure = dynamic_cast<const std::system_error*>(&e);
  return failure != nullptr && failure->code() == std::errc::no_such_file_or_directory;
}

// A file that is not there yet is an ordinary state and says nothing; any
// other reason the file cannot be read is logged once, not at every read.
void tell_read_failure(const std::exception& e) {
  if (!is_missing(e)) log::write_once(log::error, e.what());
}

// Parsed as strict JSON, refused when nested deeper than a copy or the writer
// can follow: such a file is unreadable, and kept aside like one.
json parse_limited(const std::string& text) {
  json_depth::check(text);
  return json::parse(text);
}

// Every operation reads the file again: the notices of one file content are
// written by the first read only.
struct notices_t {
  std::size_t last_text = 0;  // hash of the last text that had notices
  std::size_t text = 0;       // hash of the text being read
  bool quiet = false;         // its notices were written before
  bool written = false;       // this read found a mistyped value
};

notices_t& notices() {
  static auto& state = lasting<notices_t>();
  return state;
}

// A value of the wrong JSON type: one notice naming the file and the key; the
// field keeps its default and every other value is read as usual.
void notice_wrong_type(const json::type_error& e, std::string_view where) {
  notices_t& state = notices();
  // Reads before the log is open (its severity is a setting) write nothing.
  if (!log::is_started()) return;
  state.written = true;
  if (state.quiet) return;
  std::string text = e.what();
  if (const auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
  log::write_format(log::warn, "Configuration file \"{:s}\", {:s}: {:s}; its default is used",
                    sys::config_path().string(), where, text);
}

// read() when it fits; false, after the notice, when the JSON type is wrong.
template <typename F>
bool at(std::string_view where, F read) {
  try {
    read();
    return true;
  } catch (const json::type_error& e) {
    notice_wrong_type(e, where);
    return false;
  }
}

// The object, or null after the notice when the value is of another type.
const json::object_t* as_object(const json& j, std::string_view where) {
  const json::object_t* out = nullptr;
  at(where, [&] { out = &j.get_ref<const json::object_t&>(); });
  return out;
}

// Any number (a fraction truncated toward zero, out of range giving the most
// negative int) or a boolean.
int32_t read_int(const json& j) {
  if (j.is_number_float()) return static_cast<int>(var_t(j.get<double>()));
  return j.get<int32_t>();
}

// Seconds since 1970 as stored: an unsigned 32-bit value.
uint32_t read_date(const json& j) {
  if (j.is_number_float()) return static_cast<unsigned int>(var_t(j.get<double>()));
  return j.get<uint32_t>();
}

std::string read_string(const json& j) { return j.get<std::string>(); }
bool read_bool(const json& j) { return j.get<bool>(); }

template <typename T, typename Read>
void read_key(const json& section, std::string_view name, const char* key, T& field, Read read) {
  const auto it = section.find(key);
  if (it == section.end()) return;
  at(fmt_ns::format("key \"{:s}\".\"{:s}\"", name, key), [&] { field = read(*it); });
}

void read_general(const json& section, std::string_view name, config_t& cfg) {
  if (as_object(section, fmt_ns::format("section \"{:s}\"", name)) == nullptr) return;
  read_key(section, name, "autosave", cfg.autosave, read_string);
  read_key(section, name, "log", cfg.log, read_string);
  read_key(section, name, "python311", cfg.python311, read_string);
  read_key(section, name, "memory", cfg.memory, read_string);
}

// Sections that are present but not objects are ignored.
void read_plain_sections(const json& root, config_t& cfg) {
  if (const auto it = root.find("theme"); it != root.end() && it->is_object()) {
    read_key(*it, "theme", "file", cfg.theme_file, read_int);
    read_key(*it, "theme", "live", cfg.theme_live, read_int);
  }
  if (const auto it = root.find("tweaks"); it != root.end() && it->is_object()) {
    read_key(*it, "tweaks", "color-reset", cfg.color_reset, read_bool);
    read_key(*it, "tweaks", "wheel-lock", cfg.wheel_lock, read_bool);
  }
  if (const auto it = root.find("window"); it != root.end() && it->is_object()) {
    read_key(*it, "window", "height", cfg.height, read_int);
    read_key(*it, "window", "width", cfg.width, read_int);
    read_key(*it, "window", "maximized", cfg.maximized, read_int);
  }
}

void read_recent(const json& list, config_t& cfg) {
  const json::array_t* elements = nullptr;
  if (!at("section \"recent\"", [&] { elements = &list.get_ref<const json::array_t&>(); })) return;
  for (size_t i = 0; i < elements->size(); ++i) {
    const json& element = (*elements)[i];
    const std::string name = fmt_ns::format("recent[{:d}]", i);
    if (as_object(element, name) == nullptr) continue;
    recent_entry_t entry;
    int32_t type = static_cast<int32_t>(recent_t::data);
    read_key(element, name, "type", type, read_int);
    entry.type = static_cast<recent_t>(type);
    read_key(element, name, "path", entry.path, read_string);
    uint32_t date = 0;
    read_key(element, name, "date", date, read_date);
    entry.date = date;
    cfg.recent.push_back(std::move(entry));
  }
  std::stable_sort(
      cfg.recent.begin(), cfg.recent.end(),
      [](const recent_entry_t& a, const recent_entry_t& b) { return a.date > b.date; });
}

void read_plugins(const json& section, config_t& cfg) {
  const json::object_t* plugins = as_object(section, "section \"plugins\"");
  if (plugins == nullptr) return;
  for (const auto& [name, value] : *plugins) {
    at(fmt_ns::format("key \"plugins\".\"{:s}\"", name),
       [&, &name = name, &value = value] { cfg.plugins.emplace(name, value.get<bool>()); });
  }
}

// Members of a preset (or of the legacy section) are texts.
void read_texts(const json& values, std::string_view where,
                std::unordered_map<std::string, std::string>& out,
                std::initializer_list<std::string_view> skip = {}) {
  const json::object_t* members = as_object(values, where);
  if (members == nullptr) return;
  for (const auto& [key, value] : *members) {
    if (std::find(skip.begin(), skip.end(), key) != skip.end()) continue;
    at(fmt_ns::format("{:s} key \"{:s}\"", where, key),
       [&, &key = key, &value = value] { out[key] = value.get<std::string>(); });
  }
}

void read_presets(const json::object_t& presets, const json& root, config_t& cfg) {
  std::string selected(default_preset);
  if (const auto general = root.find("general"); general != root.end() && general->is_object()) {
    read_key(*general, "general", "preset", selected, read_string);
  }
  // The object's members come in ascending byte order of their names.
  for (const auto& [name, values] : presets) {
    cfg.presets.push_back(preset_t{name, {}});
    read_texts(values, fmt_ns::format("preset \"{:s}\"", name), cfg.presets.back().values);
    if (name == selected) cfg.preset = cfg.presets.size() - 1;
  }
}

// Without "presets": a "default" preset, filled from the legacy "settings" section
// when there is one. Returns whether a legacy section was migrated.
bool migrate_legacy(const json& root, config_t& cfg) {
  cfg.presets.push_back(preset_t{std::string(default_preset), {}});
  cfg.preset = 0;
  if (!root.is_object()) return false;
  const auto settings = root.find("settings");
  if (settings == root.end()) return false;
  read_texts(*settings, "section \"settings\"", cfg.presets.back().values,
             {"memory", "python311", "log"});
  return true;
}

// The sections of an object root; true when it held the presets.
bool read_sections(const json& root, config_t& cfg) {
  if (!root.is_object()) return false;
  if (const auto it = root.find("general"); it != root.end()) {
    read_general(*it, "general", cfg);
  } else if (const auto legacy = root.find("settings"); legacy != root.end()) {
    read_general(*legacy, "settings", cfg);
  }
  read_plain_sections(root, cfg);
  if (const auto it = root.find("recent"); it != root.end()) read_recent(*it, cfg);
  if (const auto it = root.find("plugins"); it != root.end()) read_plugins(*it, cfg);
  // "presets" of another type counts as absent.
  if (const auto it = root.find("presets"); it != root.end()) {
    if (const json::object_t* presets = as_object(*it, "section \"presets\"")) {
      read_presets(*presets, root, cfg);
      return true;
    }
  }
  return false;
}

// Reads the file into cfg; throws on failure. Returns false when the file held
// valid JSON that is not an object (read as an empty configuration).
bool load_into(config_t& cfg) {
  const std::string text = read_joined_lines(sys::config_path());
  const json root = parse_limited(text);
  notices_t& state = notices();
  state.text = std::hash<std::string>{}(text);
  state.quiet = state.text == state.last_text;
  state.written = false;
  const bool presets = read_sections(root, cfg);
  if (state.written) state.last_text = state.text;
  if (presets) return true;
  // Only an actual legacy layout is rewritten; a file that merely has no preset
  // with keys is left as it is.
  if (migrate_legacy(root, cfg)) save_safe(cfg);
  return root.is_object();
}

// load_lite_unsafe with the result of load_into.
bool load_lite_checked(config_t& cfg) {
  const trace_scope_t trace("load_lite_unsafe");
  const std::lock_guard lock(store_mutex());
  return load_into(cfg);
}

json to_json(const config_t& cfg) {
  json root = json::object();
  root["version"] = {{"hexcode", version_hexcode},
                     {"major", version_major},
                     {"minor", version_minor},
                     {"patch", version_patch}};
  const std::string preset_name =
      cfg.preset < cfg.presets.size() ? cfg.presets[cfg.preset].name : std::string(default_preset);
  root["general"] = {{"autosave", cfg.autosave},
                     {"log", cfg.log},
                     {"python311", cfg.python311},
                     {"memory", cfg.memory},
                     {"preset", preset_name}};
  root["theme"] = {{"file", cfg.theme_file}, {"live", cfg.theme_live}};
  root["tweaks"] = {{"color-reset", cfg.color_reset}, {"wheel-lock", cfg.wheel_lock}};
  root["window"] = {{"height", cfg.height}, {"width", cfg.width}, {"maximized", cfg.maximized}};
  if (!cfg.recent.empty()) {
    json list = json::array();
    for (const auto& entry : cfg.recent) {
      list.push_back(
          {{"date", entry.date}, {"path", entry.path}, {"type", static_cast<int32_t>(entry.type)}});
    }
    root["recent"] = std::move(list);
  }
  if (!cfg.plugins.empty()) {
    json plugins = json::object();
    for (const auto& [name, enabled] : cfg.plugins) plugins[name] = enabled;
    root["plugins"] = std::move(plugins);
  }
  for (const auto& preset : cfg.presets) {
    for (const auto& [key, value] : preset.values) root["presets"][preset.name][key] = value;
  }
  return root;
}

// Sections this version writes from config_t; "version" is always rewritten and
// the legacy "settings" dropped.
bool written_section(std::string_view name) {
  for (const std::string_view known : {"version", "settings", "general", "theme", "tweaks", "window", "recent",
                                       "plugins", "presets"}) {
    if (name == known) return true;
  }
  return false;
}

// Sections whose keys this version does not know all of; their other keys stay.
bool open_section(std::string_view name) {
  return name == "general" || name == "theme" || name == "tweaks" || name == "window";
}

// What the file on disk holds that config_t has no place for (a newer version's
// keys, the user's own sections) is kept as it is.
void keep_unknown(json& root) {
  json old;
  try {
    old = parse_limited(read_joined_lines(sys::config_path()));
  } catch (const std::exception&) {
    return;
  }
  if (!old.is_object()) return;
  for (auto& [name, value] : old.items()) {
    const auto it = root.find(name);
    if (it == root.end()) {
      if (!written_section(name)) root[name] = value;
    } else if (open_section(name) && it->is_object() && value.is_object()) {
      for (auto& [key, v] : value.items()) {
        if (!it->contains(key)) (*it)[key] = v;
      }
    }
  }
}

std::string serialise(const config_t& cfg) {
  json root = to_json(cfg);
  keep_unknown(root);
  return root.dump(json_indent, ' ', false, json::error_handler_t::strict);
}

// UTC time as "YYYYmmdd-HHMMSS", for the names of kept copies.
std::string utc_stamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day ymd{day};
  const hh_mm_ss hms{now - day};
  return fmt_ns::format("{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

// Copies the unreadable file to "config.dat.bad-<stamp>" beside it. False when no
// copy could be made, so the file must not be replaced.
bool keep_unreadable_copy() {
  const auto& path = sys::config_path();
  std::error_code ec;
  const auto link = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::exists(link)) return !ec || ec == std::errc::no_such_file_or_directory;
  const auto target = std::filesystem::status(path, ec);
  // A folder is the user's and is never moved: nothing can be stored.
  if (std::filesystem::is_directory(target)) {
    log::write_format(log::error, "Configuration file \"{:s}\" is a folder; it is left unchanged",
                      path.string());
    return false;
  }
  // What is not a regular file (a FIFO, a link to a device) cannot be copied:
  // the entry itself is moved aside.
  const bool move = ec || !std::filesystem::is_regular_file(target);
  ec.clear();
  const std::string base = path.string() + ".bad-" + utc_stamp();
  for (int i = 0; i < max_backup_names; ++i) {
    const std::filesystem::path copy = i == 0 ? base : base + "-" + std::to_string(i);
    if (std::filesystem::exists(std::filesystem::symlink_status(copy, ec))) continue;
    if (move) {
      std::filesystem::rename(path, copy, ec);
      if (!ec) {
        log::write_format(log::error,
                          "Configuration file \"{:s}\" is not a regular file; it is kept as \"{:s}\"",
                          path.string(), copy.string());
        return true;
      }
      break;
    }
    if (std::filesystem::copy_file(path, copy, std::filesystem::copy_options::none, ec)) {
      log::write_format(log::error,
                        "Configuration file \"{:s}\" could not be read; a copy is kept as \"{:s}\"",
                        path.string(), copy.string());
      return true;
    }
    if (ec != std::errc::file_exists) break;  // else another writer took the name
  }
  log::write_format(
      log::error,
      "Configuration file \"{:s}\" could not be read nor copied ({:s}); it is left unchanged",
      path.string(), ec ? ec.message() : std::string("no free name"));
  return false;
}

// The load that set and push_recent start from. Returns false when the file exists
// but could not be read in full, so that saving would lose what it holds.
bool load_for_update(config_t& cfg) {
  try {
    return load_lite_checked(cfg);
  } catch (const std::exception& e) {
    tell_read_failure(e);
    return is_missing(e);
  }
}

// Saves after an update; an unreadable file is first kept as a copy.
void save_update(const config_t& cfg, bool loaded) {
  if (!loaded && !keep_unreadable_copy()) return;
  save_safe(cfg);
}

// Loads, applies change (which tells whether it took the value) and saves the
// whole file; throws when the file can be neither read nor kept aside, or
// cannot be written.
template <typename Change>
bool update(Change change) {
  config_t cfg;
  const bool loaded = load_for_update(cfg);
  const bool taken = change(cfg);
  std::error_code ec;
  if (std::filesystem::is_directory(sys::config_path(), ec)) {
    throw std::runtime_error(fmt_ns::format("Configuration file \"{:s}\" is a folder; nothing was stored",
                                            sys::config_path().string()));
  }
  if (!loaded && !keep_unreadable_copy()) {
    throw std::runtime_error(fmt_ns::format(
        "Configuration file \"{:s}\" can be neither read nor kept aside; nothing was stored",
        sys::config_path().string()));
  }
  save_unsafe(cfg);
  return taken;
}

template <typename F>
void set_logged(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    log::write(log::error, e.what());
  }
}

}  // namespace

void load_lite_unsafe(config_t& cfg) { load_lite_checked(cfg); }

void load_lite_safe(config_t& cfg) {
  try {
    load_lite_unsafe(cfg);
  } catch (const std::exception& e) {
    tell_read_failure(e);
  }
}

void load_full_unsafe(config_t& cfg) {
  const trace_scope_t trace("load_full_unsafe");
  // Discovery may take the interpreter lock: ask it for the plug-in keys before
  // taking the store's lock, so the two locks are never held in both orders.
  plugin_keys_source_t source;
  {
    const std::lock_guard lock(store_mutex());
    source = plugin_keys_source();
  }
  std::vector<std::string> keys;
  if (source) keys = source();
  const std::lock_guard lock(store_mutex());
  load_lite_unsafe(cfg);
  if (cfg.preset >= cfg.presets.size()) return;
  auto& values = cfg.presets[cfg.preset].values;
  for (auto& key : keys) values.try_emplace(std::move(key));
}

void load_full_safe(config_t& cfg) {
  try {
    load_full_unsafe(cfg);
  } catch (const std::exception& e) {
    tell_read_failure(e);
  }
}

void save_unsafe(const config_t& cfg) {
  const trace_scope_t trace("save_unsafe");
  const std::lock_guard lock(store_mutex());
  // Serialised before the file is touched: a text that is not UTF-8 fails here.
  const std::string text = serialise(cfg);
  const auto& path = sys::config_path();
  if (path.empty())
    throw std::runtime_error("Cannot save the configuration: the library is not started");
  if (const int err = ombrix::os::replace_file(path, text); err != 0) {
    throw std::system_error(err, std::generic_category(),
                            fmt_ns::format("Cannot write \"{:s}\"", path.string()));
  }
}

void save_safe(const config_t& cfg) {
  try {
    save_unsafe(cfg);
  } catch (const std::exception& e) {
    log::write(log::error, e.what());
  }
}

var_t get(std::string_view section, std::string_view key) {
  const trace_scope_t trace("get");
  const std::lock_guard lock(store_mutex());
  config_t cfg;
  load_lite_safe(cfg);
  if (section == "plugins") {
    const auto it = cfg.plugins.find(std::string(key));
    return var_t(it == cfg.plugins.end() || it->second);
  }
  if (section == "presets") {
    if (cfg.preset < cfg.presets.size()) {
      const auto& values = cfg.presets[cfg.preset].values;
      if (const auto it = values.find(std::string(key)); it != values.end())
        return var_t(it->second.c_str());
    }
    return var_t("");
  }
  if (section == "general") {
    if (key == "autosave") return var_t(cfg.autosave.c_str());
    if (key == "memory") return var_t(cfg.memory.c_str());
    if (key == "python311") return var_t(cfg.python311.c_str());
    if (key == "log") return var_t(cfg.log.c_str());
  } else if (section == "theme") {
    if (key == "file") return var_t(cfg.theme_file);
    if (key == "live") return var_t(cfg.theme_live);
  } else if (section == "tweaks") {
    if (key == "color-reset") return var_t(cfg.color_reset);
    if (key == "wheel-lock") return var_t(cfg.wheel_lock);
  } else if (section == "window") {
    if (key == "height") return var_t(cfg.height);
    if (key == "width") return var_t(cfg.width);
    if (key == "maximized") return var_t(cfg.maximized);
  }
  return var_t(0);
}

bool set_unsafe(std::string_view section, std::string_view key, std::string_view text) {
  const trace_scope_t trace("set");
  const std::lock_guard lock(store_mutex());
  return update([&](config_t& cfg) {
    if (section == "general") {
      if (key == "autosave")
        cfg.autosave = text;
      else if (key == "memory")
        cfg.memory = text;
      else if (key == "python311")
        cfg.python311 = text;
      else if (key == "log")
        cfg.log = text;
      else
        return false;
      return true;
    }
    if (section == "presets") {
      // A new machine has no preset yet: the value goes to the one the first
      // start makes.
      if (cfg.presets.empty()) {
        cfg.presets.push_back(preset_t{std::string(default_preset), {}});
        cfg.preset = 0;
      }
      if (cfg.preset >= cfg.presets.size()) return false;
      cfg.presets[cfg.preset].values[std::string(key)] = text;
      return true;
    }
    return false;
  });
}

bool knows(std::string_view section, std::string_view key) {
  const auto among = [&](std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  if (section == "general") return among({"autosave", "memory", "python311", "log", "preset"});
  if (section == "theme") return among({"file", "live"});
  if (section == "tweaks") return among({"color-reset", "wheel-lock"});
  if (section == "window") return among({"height", "width", "maximized"});
  return section == "presets" || section == "plugins";
}

bool set_unsafe(std::string_view section, std::string_view key, int value) {
  const trace_scope_t trace("set");
  const std::lock_guard lock(store_mutex());
  return update([&](config_t& cfg) {
    if (section == "general") {
      if (key != "preset") return false;
      // Sign-extended: a negative index selects nothing.
      cfg.preset = static_cast<uint64_t>(static_cast<int64_t>(value));
    } else if (section == "theme") {
      if (key == "file")
        cfg.theme_file = value;
      else if (key == "live")
        cfg.theme_live = value;
      else
        return false;
    } else if (section == "window") {
      if (key == "height")
        cfg.height = value;
      else if (key == "width")
        cfg.width = value;
      else if (key == "maximized")
        cfg.maximized = value;
      else
        return false;
    } else {
      return false;
    }
    return true;
  });
}

bool set_unsafe(std::string_view section, std::string_view key, bool value) {
  const trace_scope_t trace("set");
  const std::lock_guard lock(store_mutex());
  return update([&](config_t& cfg) {
    if (section == "plugins") {
      cfg.plugins[std::string(key)] = value;
    } else if (section == "tweaks") {
      if (key == "color-reset")
        cfg.color_reset = value;
      else if (key == "wheel-lock")
        cfg.wheel_lock = value;
      else
        return false;
    } else {
      return false;
    }
    return true;
  });
}

void set(std::string_view section, std::string_view key, std::string_view text) {
  set_logged([&] { set_unsafe(section, key, text); });
}

void set(std::string_view section, std::string_view key, int value) {
  set_logged([&] { set_unsafe(section, key, value); });
}

void set(std::string_view section, std::string_view key, bool value) {
  set_logged([&] { set_unsafe(section, key, value); });
}

void push_recent(std::string_view path, recent_t type) {
  try {
    const trace_scope_t trace("push_recent");
    const std::lock_guard lock(store_mutex());
    config_t cfg;
    const bool loaded = load_for_update(cfg);
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const auto same = std::find_if(cfg.recent.begin(), cfg.recent.end(),
                                   [&](const recent_entry_t& e) { return e.path == path; });
    if (same != cfg.recent.end()) {
      same->date = now;  // the type stays
    } else if (cfg.recent.size() < recent_capacity) {
      cfg.recent.push_back(recent_entry_t{now, std::string(path), type});
    } else {
      cfg.recent.back() = recent_entry_t{now, std::string(path), type};
    }
    save_update(cfg, loaded);
  } catch (const std::exception& e) {
    log::write(log::error, e.what());
  } catch (...) {
  }
}

void set_plugin_keys_source(plugin_keys_source_t source) {
  const std::lock_guard lock(store_mutex());
  plugin_keys_source() = std::move(source);
}

}  // namespace trenka::config

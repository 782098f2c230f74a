#include "base/python/plugin_folder.h"

#include <algorithm>
#include <array>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "base/python/plugin_check.h"
#include "base/python/plugin_copy.h"
#include "base/services/config.h"
#include "base/services/format.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "platform/os/elf_check.h"
#include "platform/os/file_system.h"
#include "platform/os/file_trust.h"

namespace trenka::sys {
namespace {

constexpr std::string_view native_suffix = ".so";
constexpr std::string_view python_suffix = ".py";
constexpr std::array<std::string_view, 2> extension_suffixes = {".cpython-311-x86_64-linux-gnu.so", ".abi3.so"};
constexpr std::string_view module_stem = "ombrix";
constexpr std::string_view autosave_name = "autosave.py";

// Descriptions of plug-ins listed while enabled, by path.
struct remembered_t {
  std::mutex mutex;
  std::map<std::string, plugin_t> descriptions;
};

remembered_t& remembered() {
  static auto& state = trenka::lasting<remembered_t>();
  return state;
}

// What the loader check found, by file version; and the entries already named
// as uninspectable, so that each is named once.
struct checked_t {
  // The path and the file it names, with its size and times: a replacement of
  // the same size and modification time is another file or was changed later.
  using version_t = std::pair<std::string, ombrix::os::file_identity_t>;
  std::mutex mutex;
  std::map<version_t, bool> loadable;
  std::set<std::pair<std::string, int>> uninspectable;
  std::set<std::pair<version_t, std::string>> noticed;
  std::set<std::string> unchecked;  // files a check could not run for, named once
};

// The version of a file; false when it cannot be read.
bool version_of(const std::filesystem::path& file, checked_t::version_t& version) {
  version = {file.string(), ombrix::os::file_identity(file)};
  return version.second.ok;
}

checked_t& checked() {
  static auto& state = trenka::lasting<checked_t>();
  return state;
}

// A mapped library file: the version mapped, whether it was rewritten since,
// and the private copy mapped (an empty path: the file itself) as it was.
struct mapped_file_t {
  ombrix::os::file_identity_t version;
  bool rewritten = false;
  std::filesystem::path copy;
  ombrix::os::file_identity_t copy_version;
};

struct mapped_t {
  std::mutex mutex;
  std::map<std::string, mapped_file_t> files;
};

mapped_t& mapped() {
  static auto& state = trenka::lasting<mapped_t>();
  return state;
}

// The record of file versions that passed a check, one line each, in the
// user's cache folder; shared by every process of the user.
constexpr std::string_view passed_name = "plugin_checks_passed";

std::string passed_line(const ombrix::os::file_identity_t& v) {
  return format("{:d} {:d} {:d} {:d} {:d}", v.device, v.inode, v.size, v.modified_ns, v.changed_ns);
}

bool passed_before(const ombrix::os::file_identity_t& version) {
  if (cache_path().empty()) return false;
  std::ifstream in(cache_path() / passed_name);
  const std::string wanted = passed_line(version);
  for (std::string line; std::getline(in, line);) {
    if (line == wanted) return true;
  }
  return false;
}

// One short appended line: lines of processes that pass checks at once stay whole.
void remember_passed(const ombrix::os::file_identity_t& version) {
  if (cache_path().empty() || passed_before(version)) return;
  std::ofstream out(cache_path() / passed_name, std::ios::app);
  out << passed_line(version) + "\n" << std::flush;
}

}  // namespace

plugin_kind_t plugin_kind(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (name == autosave_name) return plugin_kind_t::none;
  if (name.ends_with(python_suffix) && name.size() > python_suffix.size()) return plugin_kind_t::python;
  for (const auto suffix : extension_suffixes) {
    if (name.ends_with(suffix) && name.size() > suffix.size()) {
      return name.substr(0, name.size() - suffix.size()) == module_stem ? plugin_kind_t::none : plugin_kind_t::python;
    }
  }
  if (name.ends_with(native_suffix) && name.size() > native_suffix.size()) {
    return name.substr(0, name.size() - native_suffix.size()) == module_stem ? plugin_kind_t::none
                                                                             : plugin_kind_t::native;
  }
  return plugin_kind_t::none;
}

std::string plugin_key(const std::filesystem::path& file) { return file.filename().string(); }

std::vector<std::filesystem::directory_entry> plugin_entries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::directory_entry> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename().native() < b.path().filename().native(); });
  return entries;
}

std::filesystem::path plugin_file_path(const std::filesystem::path& file) {
  std::error_code ec;
  const auto path = std::filesystem::absolute(file, ec);
  return ec ? file : path.lexically_normal();
}

bool plugin_enabled(const std::filesystem::path& file) {
  const bool enabled = config::get("plugins", plugin_key(file));
  if (!enabled) log::write_format(log::debug, "Plugin '{:s}' disabled", plugin_key(file));
  return enabled;
}

bool plugin_trusted(const std::filesystem::path& file) {
  const std::string reason = ombrix::os::untrusted_reason(file);
  if (reason.empty()) return true;
  log::write_format(log::warn, "Plugin '{:s}' skipped: the file is {:s}", file.string(), reason);
  return false;
}

bool plugin_entry_regular(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  const auto status = entry.status(ec);
  if (!ec) return std::filesystem::is_regular_file(status);
  auto& state = checked();
  const std::lock_guard lock(state.mutex);
  if (state.uninspectable.emplace(entry.path().string(), ec.value()).second) {
    log::write_format(log::warn, "Plugin folder entry '{:s}' skipped: it cannot be inspected ({:s})",
                      entry.path().string(), ec.message());
  }
  return false;
}

namespace {

// Why a library must not be mapped here, or empty: its file first, then a
// load in a checking process. `lasting` false: the answer holds for this
// attempt only.
plugin_check_t library_check(const std::filesystem::path& file, const library_check_t& check) {
  if (const std::string defect = ombrix::os::library_defect(file); !defect.empty()) return {"the file is " + defect};
  return check(file);
}

}  // namespace

bool plugin_loadable(const std::filesystem::path& file, const library_check_t& check) {
  auto& state = checked();
  checked_t::version_t version;
  const bool stable = version_of(file, version);
  if (stable) {
    const std::lock_guard lock(state.mutex);
    if (const auto it = state.loadable.find(version); it != state.loadable.end()) return it->second;
  }
  const plugin_check_t found = library_check(file, check);
  if (!found.lasting) {
    // No refusal: a version that passed before is loaded; otherwise the file
    // waits for a check that can run.
    if (stable && passed_before(version.second)) {
      const std::lock_guard lock(state.mutex);
      state.loadable.emplace(version, true);
      return true;
    }
    const std::lock_guard lock(state.mutex);
    if (state.unchecked.insert(file.string()).second) {
      log::write_format(log::warn, "Plugin '{:s}' skipped: {:s}", file.string(), found.defect);
    }
    return false;
  }
  const bool loadable = found.defect.empty();
  if (loadable && stable) remember_passed(version.second);
  const std::lock_guard lock(state.mutex);
  const bool first = !stable || state.loadable.emplace(version, loadable).second;
  if (!loadable && first) log::write_format(log::warn, "Plugin '{:s}' skipped: {:s}", file.string(), found.defect);
  return loadable;
}

bool plugin_first_notice(const std::filesystem::path& file, std::string_view subject) {
  checked_t::version_t version;
  version_of(file, version);
  auto& state = checked();
  const std::lock_guard lock(state.mutex);
  return state.noticed.emplace(std::move(version), std::string(subject)).second;
}

void plugin_mapped(const std::filesystem::path& file, const plugin_image_t& image) {
  mapped_file_t entry;
  entry.version = image.version;
  if (image.copy) {
    entry.copy = image.file;
    entry.copy_version = image.copy_version;
  }
  auto& state = mapped();
  const std::lock_guard lock(state.mutex);
  state.files.insert_or_assign(file.string(), std::move(entry));
}

std::string plugin_rewritten(const std::filesystem::path& file) {
  auto& state = mapped();
  const std::lock_guard lock(state.mutex);
  const auto it = state.files.find(file.string());
  if (it == state.files.end()) return {};
  mapped_file_t& entry = it->second;
  const std::string warning =
      format("Plugin '{:s}' changed on disk since it was loaded: restart to use the new version", file.string());
  if (entry.rewritten) return warning;
  const auto now = ombrix::os::file_identity(file);
  const auto& version = entry.version;
  if (!now.ok || now.device != version.device || now.inode != version.inode || now == version) return {};
  entry.rewritten = true;
  log::write(log::warn, warning);
  return warning;
}

void plugin_remember(const plugin_t& plugin) {
  auto& state = remembered();
  const std::lock_guard lock(state.mutex);
  state.descriptions.insert_or_assign(plugin.path, plugin);
}

namespace {

// The description remembered for a file.
std::optional<plugin_t> remembered_of(const std::filesystem::path& file) {
  auto& state = remembered();
  const std::lock_guard lock(state.mutex);
  const auto it = state.descriptions.find(file.string());
  if (it == state.descriptions.end()) return std::nullopt;
  return it->second;
}

// Only a file's path and file name, for a plug-in nothing describes.
plugin_t unnamed(const std::filesystem::path& file) {
  plugin_t plugin;
  plugin.path = file.string();
  plugin.name = plugin_key(file);
  return plugin;
}

// Whether a library file is mapped from its private copy and that copy is
// still the file it was (nothing writes a held copy; a stranger might).
bool mapped_from_intact_copy(const std::filesystem::path& file) {
  std::filesystem::path copy;
  ombrix::os::file_identity_t version;
  {
    auto& state = mapped();
    const std::lock_guard lock(state.mutex);
    const auto it = state.files.find(file.string());
    if (it == state.files.end() || it->second.copy.empty()) return false;
    copy = it->second.copy;
    version = it->second.copy_version;
  }
  return version.ok && ombrix::os::file_identity(copy) == version;
}

// The description of the library mapped from an intact private copy, then
// remembered; nullopt otherwise.
std::optional<plugin_t> running_description(const std::filesystem::path& file, const running_description_t& describe) {
  if (!mapped_from_intact_copy(file)) return std::nullopt;
  try {
    auto plugin = describe();
    if (plugin) plugin_remember(*plugin);
    return plugin;
  } catch (const std::exception& e) {
    log::write(log::info, e.what());
    return std::nullopt;
  }
}

}  // namespace

plugin_t plugin_switched_off(const std::filesystem::path& file) {
  plugin_t plugin = remembered_of(file).value_or(unnamed(file));
  plugin.enabled = false;
  return plugin;
}

std::optional<plugin_t> plugin_changed_entry(const std::filesystem::path& file, const running_description_t& describe) {
  if (plugin_rewritten(file).empty()) return std::nullopt;
  auto known = remembered_of(file);
  if (!known) known = running_description(file, describe);
  plugin_t plugin = known.value_or(unnamed(file));
  plugin.enabled = config::get("plugins", plugin_key(file));
  plugin.changed = true;
  return plugin;
}

}  // namespace trenka::sys

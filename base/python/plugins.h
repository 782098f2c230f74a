#pragma once
// Reader plug-ins of the per-user plug-ins folder: native libraries exporting
// the reader C interface (base/python/plugin_contract.h) and Python modules
// (base/python/plugins_python.h). Nothing is registered: every operation walks
// the folder again, in file-name order, so "the first plug-in" is stable.
//
//   plugin_compatible(data) -> walk -> plugin_load_entry (switch tested)
//     -> IsCompatible(data) -> first loader that accepts
//   plugin_list -> walk -> switched off: remembered description, not loaded
//                       -> otherwise plugin_load_entry -> description exports
//   plugin_list_all -> plugin_list + dovant::pyd::plugin_list
//
// Loaded libraries stay in one process-wide cache (path -> loader) until the
// process ends. Enable switches live in configuration section "plugins",
// keyed by the file name with its extension; an absent switch means enabled.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/python/loader.h"

namespace trenka::sys {

// The description of one plug-in.
struct plugin_t {
  enum class type_t : std::int32_t { file = 0, folder = 1, other = 2 };

  bool enabled = true;
  bool realtime = false;       // native plug-ins exporting both Start and Stop
  bool has_extension = false;  // GetPluginExtension exported; always set for Python plug-ins
  // Its file was rewritten in place since this process loaded it: it is not
  // called again, and the description is that of the version loaded.
  bool changed = false;
  std::string author;
  std::string date;
  std::string html;
  std::string extension;  // file pattern, e.g. "*.dfd"
  std::string name;
  std::string path;  // the plug-in file
  std::string version;
  // One entry per configuration key, in key order.
  std::vector<std::string> config_keys;
  std::vector<std::string> config_hints;
  std::vector<type_t> config_types;
};

// The loader of a native plug-in file, from the cache or loaded now; empty
// when the file is not a native plug-in, is switched off (when `test_switch`),
// may not be trusted or cannot be loaded.
std::shared_ptr<dll::Loader> plugin_load(const std::filesystem::path& file, bool test_switch);

// plugin_load for a regular file, empty for any other entry. An entry whose
// status cannot be read throws std::filesystem::filesystem_error.
std::shared_ptr<dll::Loader> plugin_load_entry(const std::filesystem::directory_entry& entry, bool test_switch);

// The first enabled native plug-in, in folder order, whose IsCompatible
// accepts the data file; empty when none does.
std::shared_ptr<dll::Loader> plugin_compatible(const std::filesystem::path& data);

// Empty while a library that plugin_load handed out may be called. Once the
// file it was loaded from is rewritten in place (the path names the same
// device and inode, with another size, modification or change time), the
// warning "Plugin '...' changed on disk since it was loaded: restart to use
// the new version", written to the log once: the library is then never called
// again in this process (plugin_load hands it out no more). A file replaced by
// rename (a new inode) leaves the loaded library working.
std::string plugin_changed(const dll::Loader& loader);

// A plug-in named by the user: plugin_load without the switch test.
std::shared_ptr<dll::Loader> plugin_forced(const std::filesystem::path& file);

// Every native plug-in of the folder, in folder order. A switched-off plug-in
// is not loaded: it is listed with `enabled` false and the description read
// the last time it was listed while enabled in this process (otherwise its
// file name as `name` and nothing else). A loaded plug-in whose file was
// rewritten in place is listed with `changed` set and the description of the
// version loaded: the one read before, else read once from the library while
// it is mapped from its intact private copy, else its file name as `name`.
std::vector<plugin_t> plugin_list();

// plugin_list followed by dovant::pyd::plugin_list.
std::vector<plugin_t> plugin_list_all();

}  // namespace trenka::sys

#include "base/python/plugins.h"

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/python/gil_scope.h"
#include "base/python/plugin_check.h"
#include "base/python/plugin_contract.h"
#include "base/python/plugin_copy.h"
#include "base/python/plugin_folder.h"
#include "base/python/plugins_python.h"
#include "base/python/runtime.h"
#include "base/services/config.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "platform/os/file_system.h"

namespace trenka::sys {
namespace {

// Every native plug-in library loaded in this process, by path, and the file
// each was loaded from. Entries are never removed: plug-in readers and live
// sources keep using the libraries.
struct loader_cache_t {
  std::mutex mutex;
  std::map<std::filesystem::path, std::shared_ptr<dll::Loader>> loaders;
  std::map<const dll::Loader*, std::filesystem::path> files;
};

loader_cache_t& loader_cache() {
  static auto& cache = lasting<loader_cache_t>();
  return cache;
}

template <typename F>
F find_function(const dll::Loader& loader, const char* name) {
  return reinterpret_cast<F>(loader.symbol(name));
}

template <typename F>
F require_function(const dll::Loader& loader, const char* name) {
  F function = find_function<F>(loader, name);
  if (function == nullptr) throw std::runtime_error(fmt_ns::format("Could not load function '{:s}'", name));
  return function;
}

// A plug-in text; a null one (a broken plug-in) leaves the plug-in out.
std::string checked_text(const char* text, const std::filesystem::path& file, std::string_view call) {
  if (text == nullptr) {
    throw std::runtime_error(fmt_ns::format("Plugin '{:s}' returned no text from {:s}", file.string(), call));
  }
  return text;
}

std::string checked_text(const char* text, const std::filesystem::path& file, std::string_view call,
                         std::uint32_t index) {
  if (text == nullptr) return checked_text(text, file, fmt_ns::format("{:s}({:d})", call, index));
  return text;
}

// One of the description texts; they all share GetPluginName's signature.
std::string call_text(const dll::Loader& loader, const char* name, const std::filesystem::path& file) {
  return checked_text(require_function<GetPluginName_t>(loader, name)(), file, name);
}

plugin_t::type_t type_from_text(std::string_view text) {
  if (text == "file") return plugin_t::type_t::file;
  if (text == "folder") return plugin_t::type_t::folder;
  return plugin_t::type_t::other;
}

plugin_t describe(const dll::Loader& loader, const std::filesystem::path& file) {
  plugin_t p;
  const std::uint32_t count = require_function<GetConfigCount_t>(loader, "GetConfigCount")();
  p.enabled = true;
  p.author = call_text(loader, "GetPluginAuthor", file);
  p.date = call_text(loader, "GetPluginDate", file);
  p.html = call_text(loader, "GetPluginHTML", file);
  p.name = call_text(loader, "GetPluginName", file);
  p.path = file.string();
  p.version = call_text(loader, "GetPluginVersion", file);
  if (const auto extension = find_function<GetPluginExtension_t>(loader, "GetPluginExtension")) {
    p.extension = checked_text(extension(), file, "GetPluginExtension");
    p.has_extension = true;
  }
  p.realtime = find_function<Start_t>(loader, "Start") != nullptr && find_function<Stop_t>(loader, "Stop") != nullptr;
  const auto key = require_function<GetConfigKey_t>(loader, "GetConfigKey");
  const auto hint = require_function<GetConfigHint_t>(loader, "GetConfigHint");
  const auto type = require_function<GetConfigType_t>(loader, "GetConfigType");
  // Grown key by key rather than sized from the count: a broken count stops
  // at the first missing key instead of reserving the memory first.
  for (std::uint32_t i = 0; i < count; ++i) {
    p.config_keys.push_back(checked_text(key(i), file, "GetConfigKey", i));
    p.config_hints.push_back(checked_text(hint(i), file, "GetConfigHint", i));
    p.config_types.push_back(type_from_text(checked_text(type(i), file, "GetConfigType", i)));
  }
  return p;
}

// The first export that reading a file needs and the library lacks; null when
// it has them all. A plug-in that accepts a file it cannot open is passed over
// for that file, so that the next reader gets its chance.
const char* missing_reader_export(const dll::Loader& loader) {
  for (const char* name : {"GetConfigCount", "GetConfigKey", "Initialize", "GetParameterCount", "GetParameterName",
                           "Load"}) {
    if (loader.symbol(name) == nullptr) return name;
  }
  return nullptr;
}

// The configuration store adds every plug-in key to the selected preset when
// it loads the full configuration. Installed when the library is loaded, so
// it is in place whichever start-up (application or module) runs, and the
// store itself needs no knowledge of plug-ins.
[[maybe_unused]] const bool keys_source_installed = [] {
  config::set_plugin_keys_source([] {
    std::vector<std::string> keys;
    for (auto& plugin : plugin_list_all()) {
      for (auto& key : plugin.config_keys) keys.push_back(std::move(key));
    }
    return keys;
  });
  return true;
}();

// The library mapped from its private copy, else from its own file (then
// `image` says so); empty when neither loads.
std::shared_ptr<dll::Loader> load_image(const std::filesystem::path& file, plugin_image_t& image) {
  if (image.copy) {
    try {
      auto loader = std::make_shared<dll::Loader>(file, image.file);
      log::write_format(log::debug, "Plugin '{:s}' maps its private copy '{:s}'", file.string(), image.file.string());
      return loader;
    } catch (const std::exception& e) {
      plugin_copy_unmapped(file, e.what(), image);
    }
  }
  try {
    return std::make_shared<dll::Loader>(file);
  } catch (const std::exception& e) {
    log::write(log::info, e.what());
    return {};
  }
}

// The description of the library loaded for a plug-in file, which the cache
// holds whether or not it may be handed out.
std::optional<plugin_t> describe_loaded(const std::filesystem::path& file) {
  std::shared_ptr<dll::Loader> loader;
  {
    auto& cache = loader_cache();
    const std::lock_guard lock(cache.mutex);
    const auto it = cache.loaders.find(file);
    if (it == cache.loaders.end()) return std::nullopt;
    loader = it->second;
  }
  return describe(*loader, file);
}

}  // namespace

std::string plugin_changed(const dll::Loader& loader) {
  std::filesystem::path file;
  {
    auto& cache = loader_cache();
    const std::lock_guard lock(cache.mutex);
    const auto it = cache.files.find(&loader);
    if (it == cache.files.end()) return {};
    file = it->second;
  }
  return plugin_rewritten(file);
}

std::shared_ptr<dll::Loader> plugin_load(const std::filesystem::path& file, bool test_switch) {
  if (plugin_kind(file) != plugin_kind_t::native) return {};
  if (test_switch && !plugin_enabled(file)) return {};
  auto& cache = loader_cache();
  const std::lock_guard lock(cache.mutex);
  if (const auto it = cache.loaders.find(file); it != cache.loaders.end()) {
    if (!plugin_rewritten(file).empty()) return {};
    return it->second;
  }
  if (!plugin_trusted(file)) return {};
  auto image = plugin_checked_image(file, plugin_check);
  if (!image) return {};
  const auto loader = load_image(file, *image);
  if (!loader) return {};
  cache.loaders.emplace(file, loader);
  cache.files.emplace(loader.get(), file);
  plugin_mapped(file, *image);
  log::write_format(log::info, "Plugin '{:s}' loaded", file.string());
  return loader;
}

std::shared_ptr<dll::Loader> plugin_load_entry(const std::filesystem::directory_entry& entry, bool test_switch) {
  if (!plugin_entry_regular(entry)) return {};
  return plugin_load(entry.path(), test_switch);
}

std::shared_ptr<dll::Loader> plugin_compatible(const std::filesystem::path& data) {
  const auto& folder = plugin_path();
  if (folder.empty()) return {};
  const std::string path = data.string();
  for (const auto& entry : plugin_entries(folder)) {
    try {
      auto loader = plugin_load_entry(entry, true);
      if (!loader) continue;
      const auto is_compatible = require_function<IsCompatible_t>(*loader, "IsCompatible");
      if (is_compatible(path.c_str()) == 0) continue;
      if (const char* missing = missing_reader_export(*loader)) {
        log::write_format(log::warn, "Plugin '{:s}' passed over for '{:s}': Could not load function '{:s}'",
                          entry.path().string(), path, missing);
        continue;
      }
      return loader;
    } catch (const std::exception& e) {
      log::write(log::info, e.what());
    }
  }
  return {};
}

std::shared_ptr<dll::Loader> plugin_forced(const std::filesystem::path& file) { return plugin_load(file, false); }

std::vector<plugin_t> plugin_list() {
  const python::trace_scope_t trace("plugin_list");
  std::vector<plugin_t> result;
  const auto& folder = plugin_path();
  if (folder.empty()) return result;
  for (const auto& entry : plugin_entries(folder)) {
    if (plugin_kind(entry.path()) != plugin_kind_t::native || !plugin_entry_regular(entry)) continue;
    if (auto changed = plugin_changed_entry(entry.path(), [&] { return describe_loaded(entry.path()); })) {
      result.push_back(std::move(*changed));
      continue;
    }
    if (!plugin_enabled(entry.path())) {
      result.push_back(plugin_switched_off(entry.path()));
      continue;
    }
    const auto loader = plugin_load_entry(entry, false);
    if (!loader) continue;
    try {
      plugin_t p = describe(*loader, entry.path());
      plugin_remember(p);
      result.push_back(std::move(p));
    } catch (const std::exception& e) {
      log::write(log::info, e.what());
      python::pyout(e.what());
    }
  }
  return result;
}

std::vector<plugin_t> plugin_list_all() {
  const python::trace_scope_t trace("plugin_list_all");
  std::vector<plugin_t> result = plugin_list();
  for (auto& plugin : dovant::pyd::plugin_list()) result.push_back(std::move(plugin));
  return result;
}

}  // namespace trenka::sys

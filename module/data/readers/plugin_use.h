#pragma once
// How many readers of each (plug-in, data path) pair are alive, and whether the
// plug-in holds the path. A plug-in keeps per-path state of its own: the first
// scan of a pair the plug-in does not hold initialises it, and the last reader
// of a pair it holds terminates it, so the two calls stay paired whatever order
// readers are made, scanned and dropped in, and a failed initialisation is
// never terminated.
//
// Readers are made, scanned and dropped by code holding the Python interpreter
// lock, which orders those steps; the mutex only keeps the maps whole.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace morvit::rd {

struct use_t {
  std::uint64_t count = 0;   // readers alive
  bool initialized = false;  // the plug-in holds the path
};

template <typename Plugin>
class use_counts_t {
 public:
  void raise(const Plugin& plugin, const std::string& path) {
    const std::lock_guard lock(mutex_);
    ++uses_[plugin][path].count;
  }

  // True when the count reached 0 on a pair the plug-in holds: the caller
  // terminates the path, which from now on counts as not held. Entries are
  // never erased.
  bool lower(const Plugin& plugin, const std::string& path) {
    const std::lock_guard lock(mutex_);
    use_t& use = uses_[plugin][path];
    if (use.count > 0) --use.count;
    if (use.count != 0 || !use.initialized) return false;
    use.initialized = false;
    return true;
  }

  bool initialized(const Plugin& plugin, const std::string& path) const { return get(plugin, path).initialized; }

  void set_initialized(const Plugin& plugin, const std::string& path) {
    const std::lock_guard lock(mutex_);
    uses_[plugin][path].initialized = true;
  }

  use_t get(const Plugin& plugin, const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto by_plugin = uses_.find(plugin);
    if (by_plugin == uses_.end()) return {};
    const auto by_path = by_plugin->second.find(path);
    return by_path == by_plugin->second.end() ? use_t{} : by_path->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<Plugin, std::map<std::string, use_t>> uses_;
};

// Both lasting (base/services/lasting.h): readers freed at exit release here.
// By plug-in library path.
extern use_counts_t<std::string>& dll_use_counts;
// By Python module object (identity).
extern use_counts_t<const void*>& pyd_use_counts;

}  // namespace morvit::rd

#pragma once
// How many readers of each (plug-in, data path) pair are alive, and whether the
// plug-in holds the path. A plug-in keeps per-path state of its own: the first
// scan of a pair the plug-in does not hold initialises it, and the last reader
// of a pair it holds terminates it, so the two calls stay paired whatever order
// readers are made, scanned and dropped in, and a failed initialisation is
// never terminated.
//
// A plug-in's init or terminate may let other threads run (a Python plug-in
// can release the interpreter lock), so a pair is busy while either runs:
// another scan of the same pair waits for it (start_init, wait_idle), and
// scans of other pairs go on.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace morvit::rd {

struct use_t {
  std::uint64_t count = 0;   // readers alive
  bool initialized = false;  // the plug-in holds the path
  bool busy = false;         // an init or terminate of the path runs
};

// What a scan does for its pair.
enum class init_step_t {
  init,  // initialise it now, then finish_init
  held,  // the plug-in holds it already
  busy,  // another reader initialises or terminates it: wait_idle, then ask again
};

template <typename Plugin>
class use_counts_t {
 public:
  void raise(const Plugin& plugin, const std::string& path) {
    const std::lock_guard lock(mutex_);
    ++uses_[plugin][path].count;
  }

  // True when the count reached 0 on a pair the plug-in holds: the caller
  // terminates the path, then calls finish_terminate; from now on the pair
  // counts as not held. Entries are never erased.
  bool lower(const Plugin& plugin, const std::string& path) {
    const std::lock_guard lock(mutex_);
    use_t& use = uses_[plugin][path];
    if (use.count > 0) --use.count;
    if (use.count != 0 || !use.initialized) return false;
    use.initialized = false;
    use.busy = true;
    return true;
  }

  void finish_terminate(const Plugin& plugin, const std::string& path) { set_idle(plugin, path, false); }

  init_step_t start_init(const Plugin& plugin, const std::string& path) {
    const std::lock_guard lock(mutex_);
    use_t& use = uses_[plugin][path];
    if (use.busy) return init_step_t::busy;
    if (use.initialized) return init_step_t::held;
    use.busy = true;
    return init_step_t::init;
  }

  // Ends the init that start_init handed out; `held` when it succeeded.
  void finish_init(const Plugin& plugin, const std::string& path, bool held) { set_idle(plugin, path, held); }

  // Waits until no init or terminate of the pair runs.
  void wait_idle(const Plugin& plugin, const std::string& path) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !uses_[plugin][path].busy; });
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
  void set_idle(const Plugin& plugin, const std::string& path, bool held) {
    {
      const std::lock_guard lock(mutex_);
      use_t& use = uses_[plugin][path];
      use.busy = false;
      use.initialized = held;
    }
    idle_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::map<Plugin, std::map<std::string, use_t>> uses_;
};

// Runs its function when the scope ends, whichever way: a pair handed out
// busy is always handed back.
template <typename F>
class scope_end_t {
 public:
  explicit scope_end_t(F f) : f_(std::move(f)) {}
  ~scope_end_t() { f_(); }
  scope_end_t(const scope_end_t&) = delete;
  scope_end_t& operator=(const scope_end_t&) = delete;

 private:
  F f_;
};

// Both lasting (base/services/lasting.h): readers freed at exit release here.
// By plug-in library path.
extern use_counts_t<std::string>& dll_use_counts;
// By Python module object (identity).
extern use_counts_t<const void*>& pyd_use_counts;

}  // namespace morvit::rd

#pragma once
// Autosave: once per period (set by the settings tab; 0 disables it) the
// model and a workspace script go to the cache folder as
// "autosave_<stamp>.txt" and "autosave_<stamp>.py". The first pair comes one
// full period after the library loaded. While Python jobs run the pair waits
// for the next period, so the frame never waits for the interpreter lock.
// Names taken by another window's autosave of the same second get a suffix.
// Old pairs go with the cache folder's clean-up at start.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace selkar {

// Seconds; written by the settings tab.
inline std::atomic<std::int64_t> autosave_period_s{0};

class Autosave {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // Main thread, every frame: true when a pair was written.
  static bool run();
  // Starts the period over from `now` (the load time at start).
  static void restart(time_point now);
  // Creates the pair "autosave_<stamp>.txt" and ".py" in `folder`, or, when a
  // file of either name exists, the first free "autosave_<stamp>_1", "_2", …
  // pair, each created only when no file of its name exists (windows that
  // save in the same second take different pairs). False, logged, when no
  // pair can be created.
  static bool claim(const std::filesystem::path& folder, const std::string& stamp, std::filesystem::path& model,
                    std::filesystem::path& script);

  static inline std::filesystem::path last_model;
  static inline std::filesystem::path last_script;
  // The steady clock; tests replace it.
  static inline time_point (*now)() = nullptr;
};

}  // namespace selkar

#pragma once
// The one full-window ImGui window: a header strip with the workspace
// selector (left) and the version area (right), the selected workspace below
// it and the status bar at the bottom; the About box over it all.
//
//   frame: autosave -> real-time copy -> input raises budget -> "App" window:
//          tasks::drain -> workspace -> selector -> version area -> spinner
//          -> status bar (rendering pass) -> About -> right-drag flag
//
// Everything here runs on the main thread, except that the version check's
// thread writes version_state and worker threads read realtime_online.
#include <imgui.h>

#include <atomic>
#include <ctime>
#include <filesystem>

namespace selkar {

class Selector;

// The copy of the base library's real-time flag, taken at the start of every frame.
extern std::atomic<bool> realtime_online;

class AppWindow {
 public:
  // Application mode only, from initialize_singletons.
  static void initialize();
  // One UI pass (render cleared: a pass that draws nothing but sees the input).
  static void frame(bool render);
  // Spacing for the current metrics, the workspace's layout, the selector's underline.
  static void update_scale();
  static void autosave();
  static void draw_version();
  static void on_documentation();
  static void on_website();

  // "doc_dark.pdf" or "doc_lite.pdf" by the live theme, in the program folder.
  static std::filesystem::path documentation_path();
  // Built by initialize.
  static Selector& selector();

  // 0 no answer, 1 up to date, 2 a newer version.
  static inline std::atomic<int> version_state{0};
  // The right mouse button is held and has moved at least the drag threshold.
  static inline std::atomic<bool> right_drag{false};
  static inline ImVec4 disabled_text{};
  static inline int spinner_phase = 0;
  // Wall-clock seconds of the spinner; tests replace it.
  static inline std::time_t (*wall_clock)() = nullptr;
};

}  // namespace selkar

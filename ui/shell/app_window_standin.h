#pragma once
// Stand-in for the main window (application window, selector, About box,
// autosave and the new-version check), with the names the shell calls. The
// frame fills the window with the data workspace's stand-in; the version check
// asks nothing and only logs. The real main window replaces this file.
namespace selkar {

class AppWindow {
 public:
  static void initialize();
  // The whole user interface of one frame (render cleared: a pass that draws
  // nothing on screen but still sees the input).
  static void frame(bool render);
  // Spacing for the current metrics, then the workspace's layout.
  static void update_scale();

  static inline int frames = 0;
};

// Runs on a detached thread at start-up.
void check_for_new_version();

}  // namespace selkar

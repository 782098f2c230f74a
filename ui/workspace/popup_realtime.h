#pragma once
// The real-time dialog of the data workspace: the user picks a real-time
// plug-in (one exporting Start and Stop), a sample buffer and a refresh
// period, and CONNECT starts the shell's real-time job on a thread of its
// own. Drawn by the workspace each frame while no connection is active.
// Main thread only, except the job it starts.
#include <cstdint>
#include <string>
#include <vector>

#include "base/python/plugins.h"
#include "ui/charts/gfx.h"
#include "ui/shell/button.h"
#include "ui/shell/choices.h"

namespace selkar::tb4 {

inline constexpr int realtime_samples_min = 50;
inline constexpr int realtime_period_min_ms = 1;

// Kept for the run, not saved.
inline int realtime_samples = 300;
inline int realtime_period_ms = 50;

// The values an edit leaves: fewer than 50 samples become 50, a period of 0
// or less becomes 1 ms.
int clamp_realtime_samples(int samples);
int clamp_realtime_period(int period_ms);

// The file paths of the real-time plug-ins, in list order; a plug-in
// rewritten in place since it was loaded is not called again, so not offered.
std::vector<std::string> realtime_plugin_paths(const std::vector<trenka::sys::plugin_t>& plugins);

// The end of `text` after "...", as much as fits `width` in the current
// font; the text itself when it fits. Main thread (ImGui's font).
std::string fitted_tail(const std::string& text, float width);

class PopUpRealTime {
 public:
  PopUpRealTime();
  PopUpRealTime(const PopUpRealTime&) = delete;
  PopUpRealTime& operator=(const PopUpRealTime&) = delete;

  std::string id;
  widgets::ListBox plugins;
  widgets::Button cancel_button, connect_button;

  // The list rebuilt from the plug-ins folder; the popup opens on the next draw.
  void show();
  // The popup left of the anchor (the tree toggle's region).
  void draw(const gfx::gto_t& anchor);
  // The selected plug-in's real-time job on a detached thread; nothing
  // without a selection. std::system_error when no thread can be started.
  void on_connect();

  bool is_open() const { return open_; }

 private:
  bool open_requested_ = false;
  bool open_ = false;
};

}  // namespace selkar::tb4

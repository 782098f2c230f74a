#pragma once
// Frame statistics for the window benchmarks. With OMBRIX_BENCH_FRAMES=<file>
// set when the program starts, the main loop draws on every turn (at most one
// frame per pace_ms) and appends one line per drawn frame to the file:
//   <start> <cpu ms> <wall ms> <render ms>[ <tag>...]
// start: the frame's start in CLOCK_MONOTONIC seconds (Python's
// time.monotonic()); cpu: the main thread's CPU time from the start until
// ImGui's draw data is complete; wall: the wall time of the same; render: wall
// time from then until the swap has returned (the back end's draw, rasterising
// and swap); tags: what parts of the program noted during the frame. Unset,
// every call below tests one flag and returns.
#include <string_view>

namespace selkar::frame_stats {

inline constexpr long pace_ms = 16;

// Set once by open(), before the first frame.
inline bool active = false;

// Reads the variable and opens the file (an error line when it cannot be
// opened; the statistics then stay off).
void open();

void begin_frame();
void draw_data_frame();
void end_frame();
void note_frame(std::string_view tag);

// The main loop, around one drawn frame.
inline void begin() {
  if (active) begin_frame();
}
// Right after ImGui::Render.
inline void draw_data_done() {
  if (active) draw_data_frame();
}
// After the swap; keeps the next turn drawing and paces it.
inline void end() {
  if (active) end_frame();
}
// A tag (no spaces) on the frame being drawn.
inline void note(std::string_view tag) {
  if (active) note_frame(tag);
}

}  // namespace selkar::frame_stats

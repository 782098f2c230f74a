#pragma once
// The redraw budget: the main loop renders while frames_to_draw is above zero.
// Written from any thread; every access is relaxed and a raise is a load
// followed by a store, since a lost raise costs at most one redraw. Every raise
// also sets idle_ms (the caret clock) to 0.
#include <atomic>
#include <cstdint>

namespace selkar {

extern std::atomic<std::int32_t> frames_to_draw;
extern std::atomic<std::int64_t> idle_ms;

// frames_to_draw = max(frames_to_draw, 2): clicks, focus gained, a running
// animation, a finished job.
void raise_frames_2();
// frames_to_draw = max(frames_to_draw, 20): keys, wheel, drags, restore.
void raise_frames_20();
// frames_to_draw = 100: widget interaction and status messages.
void raise_frames_100();

}  // namespace selkar

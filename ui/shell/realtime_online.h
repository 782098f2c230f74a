#pragma once
// The window's copy of the base library's real-time online flag, taken by the
// main window at the start of every frame; worker threads read it.
#include <atomic>

namespace selkar {

extern std::atomic<bool> realtime_online;

}  // namespace selkar

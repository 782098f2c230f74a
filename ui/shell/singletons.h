#pragma once
// The library's process-wide objects: built by initialize_singletons, torn
// down by finalize_singletons (the same functions for every mode).
//
// Module mode builds no ImGui context, no window and no interpreter; it checks
// the fonts and reads the theme. Application mode adds the ImGui context, the
// window, the model root, the main window and the interpreter.
#include <chrono>

namespace selkar {

void initialize_singletons();
// Ends with trenka::shut; may run more than once. Drops the queued user jobs
// that have not started (one log line says how many), then waits up to `jobs_wait` for
// the running Python jobs; false when some still run, in which case the
// interpreter was left alone and the caller must end the process (_exit).
bool finalize_singletons();

// What feeds the main thread from outside stops: the queued user jobs that
// have not started are dropped (one log line says how many) and the live
// sources go offline. The close of the window begins with it; the shut-down
// does it again.
void stop_feeding();

inline std::chrono::milliseconds jobs_wait{3000};

}  // namespace selkar

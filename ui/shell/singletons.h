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

inline std::chrono::milliseconds jobs_wait{3000};

}  // namespace selkar

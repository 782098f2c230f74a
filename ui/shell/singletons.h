#pragma once
// The library's process-wide objects: built by initialize_singletons, torn
// down by finalize_singletons (the same functions for every mode).
//
// Module mode builds no window, no fonts and no interpreter; the message
// handler is installed once the dispatcher exists.

namespace selkar {

void initialize_singletons();
// Ends with trenka::shut; may run more than once.
void finalize_singletons();

}  // namespace selkar

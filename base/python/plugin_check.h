#pragma once
// Native plug-ins are loaded first by a small program of ours, in a process of
// its own, before this process maps them: a damaged library (a broken dynamic
// section, a constructor that faults or aborts) takes the dynamic loader down
// inside dlopen, before any error can be returned, and that must end the
// check, never the user's process.
#include <chrono>
#include <filesystem>
#include <string>

namespace trenka::sys {

// File name of the check program, in the program folder.
inline constexpr const char* plugin_check_program = "ombrix_plugin_check";

// How the check program ends: it loaded the library and called its
// description exports, or the dynamic loader refused the library with an
// error of its own (this process then gets the same error, which names why).
// Anything else (a signal, an abort, the loader's own fatal exit) is a failure.
inline constexpr int plugin_check_loaded = 0;
inline constexpr int plugin_check_refused = 3;

// The wall-clock limit of one check.
inline constexpr std::chrono::seconds plugin_check_limit{20};

struct plugin_check_t {
  // Empty when the library may be loaded here; otherwise why not, worded to
  // follow "Plugin '...' skipped: ".
  std::string defect;
  // False when the check itself could not run (no process could be started):
  // the answer holds for this attempt only.
  bool lasting = true;
};

// Runs the check program on the library every time: callers keep the answer
// (see plugin_loadable in base/python/plugin_folder.h).
plugin_check_t plugin_check(const std::filesystem::path& library);

}  // namespace trenka::sys

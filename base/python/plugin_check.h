#pragma once
// Plug-in libraries are loaded first in a process of their own, before this
// process maps them: a damaged library (a broken dynamic section, a
// constructor that faults, aborts or ends the process, an IsCompatible that
// traps) takes the dynamic loader or the caller down, before any error can be
// returned, and that must end the check, never the user's process.
//
// A native plug-in goes to our check program (base/plugin_check/main.cpp),
// which is offered every library this process holds and the search path its
// dynamic loader uses; a Python extension module is imported by the Python
// program this process runs (sys.executable), which also calls the
// description functions and compatible(). The plug-in may be loaded here only
// when that process wrote plugin_check_finished as its last line and ended
// with status 0; a loader that refused it, a signal, a time-out or an exit of
// its own are each a defect.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace trenka::sys {

// File name of the check program, in the program folder.
inline constexpr const char* plugin_check_program = "ombrix_plugin_check";

// The lines a checking process writes: that it loaded what it was offered
// (a process that ends before, ended in a library of this process, and the
// check runs again without them), the folder of its probe files (removed here
// should the process not get to it), the dynamic loader's refusal, and, last
// of all, that it finished.
inline constexpr const char* plugin_check_offered = "offered";
inline constexpr const char* plugin_check_probes_line = "probes: ";
inline constexpr const char* plugin_check_refused_line = "refused: ";
inline constexpr const char* plugin_check_no_probes_line = "no probes: ";
inline constexpr const char* plugin_check_finished = "ombrix_plugin_check: finished";

// How a checking process ends: it finished, the dynamic loader refused the
// library, or it could not make its probe files in TMPDIR, the system temp
// folder or the user's cache folder (a fault of the machine, not of the
// plug-in).
inline constexpr int plugin_check_loaded = 0;
inline constexpr int plugin_check_refused = 3;
inline constexpr int plugin_check_no_probes = 4;

// The wall-clock limit of one check.
inline constexpr std::chrono::seconds plugin_check_limit{20};

struct plugin_check_t {
  // Empty when the library may be loaded here; otherwise why not, worded to
  // follow "Plugin '...' skipped: ".
  std::string defect;
  // False when the check itself could not run for a reason of the machine (no
  // process could be started, no probe files could be made): no refusal of
  // the plug-in, and the answer holds for this attempt only.
  bool lasting = true;
};

// Runs the check program on a native plug-in every time: callers keep the
// answer (see plugin_loadable in base/python/plugin_folder.h).
plugin_check_t plugin_check(const std::filesystem::path& library);

// Imports a Python extension module under `module_name` (the name this
// process imports it under, which chooses its init function) with the Python
// program `python`, every time. An empty `python` is a defect of this attempt.
plugin_check_t extension_check(const std::filesystem::path& module, std::string_view module_name,
                               const std::filesystem::path& python);

}  // namespace trenka::sys

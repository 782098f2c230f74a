#pragma once
// Loading, starting and ending the Python runtime in application mode, and the
// small helpers every Python caller of the library uses.
//
//   initialize_full -> load_library: load (global, kept mapped) -> bind the
//     table -> register "redir" -> set the runtime's home -> Py_InitializeEx(0)
//     -> import redir -> PyEval_SaveThread -> version check
//   any failure -> finalised again if started, table cleared, runtime unloaded
//   host destruction -> finalize: streams back, interpreter ended
#include <filesystem>
#include <string>
#include <string_view>

#include "base/python/capi.h"
#include "base/python/loader.h"

namespace python {

// The runtime the host started: its library and the main thread's state.
struct runtime_t {
  trenka::dll::Loader library;
  // State returned by PyEval_SaveThread; set only when this library started
  // the interpreter, so only then does `finalize` end it.
  PyThreadState* main_state = nullptr;
};

// The library's file name inside the Python runtime folder.
inline constexpr const char* runtime_file_name = "libpython3.11.so.1.0";

// The file of the Python runtime folder that names the virtual environment the
// program's interpreter runs in: one line, the environment's folder.
inline constexpr const char* venv_file_name = "venv.txt";

// The interpreter inside a virtual environment (and inside a runtime's home).
inline constexpr const char* venv_program = "bin/python3.11";

// The log line that says which interpreter runs, and in which virtual
// environment or without one (`venv` empty); the window and command mode
// write it alike.
void log_interpreter(const std::filesystem::path& program, const std::filesystem::path& venv);

// Loads the runtime, binds the table and starts the interpreter with the lock
// released, as the interpreter of `venv` when that is a virtual environment
// (see `choose_interpreter`). Throws std::runtime_error; on failure nothing
// stays bound, started or loaded.
void load_library(runtime_t& runtime, const std::filesystem::path& library,
                  const std::filesystem::path& venv = {});

// A function of the loaded runtime by name; throws std::runtime_error
// "Could not load function '<name>'" when it has none.
void* get_function(const runtime_t& runtime, std::string_view name);

// The minor version of the running runtime (11 for "3.11.2 ...").
int get_minor_version();

// The minor version in a runtime's version text: the digits after the first
// "." up to the next one (the whole text when it has no ".").
int parse_minor_version(std::string_view version);

// Appends one folder to sys.path; an empty text does nothing.
void append_path(std::string_view folder);

// Ends what `load_library` started: puts the streams back, finalises the
// interpreter, empties the table and frees the library. An interpreter this
// library did not start (module mode) is left running.
void finalize(runtime_t& runtime);

// True when a Python error is pending; the caller holds the interpreter lock.
bool has_error();

// Prints the pending Python error to sys.stderr and clears it. A SystemExit is
// not handed to the runtime's printer (which would end the process): it is
// reported as one line on sys.stderr instead. Returns true when the pending
// error was a SystemExit. The caller holds the interpreter lock.
bool print_error();

// The text of the pending Python error, which is consumed; "No error" when none.
std::string get_error();

// UTF-8 text of an object (str() for objects that are not text); throws
// std::runtime_error when the conversion fails.
std::string to_string(PyObject* object);

// Writes the text and a line feed to sys.stdout, whole (no length limit).
void pyout(std::string_view text);

// The folder that holds the runtime's standard library ("<home>/lib/python3.11"),
// searched upwards from the library's real location; empty when not found.
std::filesystem::path runtime_home(const std::filesystem::path& library);

// The virtual environment that `venv_file_name` in the runtime folder names;
// empty when the file is missing or does not name an absolute folder holding
// pyvenv.cfg and `venv_program`.
std::filesystem::path recorded_venv(const std::filesystem::path& runtime_folder);

// How the runtime starts: the home that holds its standard library, and the
// program name it runs as. The program is `venv`'s interpreter when `venv` is
// a virtual environment (its `site` then adds the environment's packages),
// else the home's own; all empty when the library has no home.
struct interpreter_t {
  std::filesystem::path home;
  std::filesystem::path program;
  std::filesystem::path venv;  // empty: no virtual environment
};
interpreter_t choose_interpreter(const std::filesystem::path& library, const std::filesystem::path& venv);

}  // namespace python

/*
 * Loads the Python shared library, binds the function table to its symbols, starts the interpreter
 * and keeps the main thread's state so that finalize can end it; abandon undoes any start that
 * fails part way. Around this sit the path rules that pick the runtime's home and interpreter
 * (runtime_home, recorded_venv, choose_interpreter). It also provides the helpers callers use for
 * versions, sys.path, errors and text. get_minor_version, append_path, get_error and pyout check
 * Py_DecRef and then take the lock themselves. print_error, has_error and to_string expect the
 * caller to hold the lock already.
 */
#include "base/python/runtime.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/python/gil_scope.h"
#include "base/python/redirect.h"
#include "base/services/log.h"

namespace python {
namespace {

using initialize_ex_t = void (*)(int);
using is_initialized_t = int (*)();
using append_inittab_t = int (*)(const char*, PyObject* (*)());
using import_module_t = PyObject* (*)(const char*);
using save_thread_t = PyThreadState* (*)();
using restore_thread_t = void (*)(PyThreadState*);
using finalize_t = void (*)();
using set_home_t = void (*)(const wchar_t*);
using decode_locale_t = wchar_t* (*)(const char*, size_t*);

constexpr int supported_minor = 11;

template <typename F>
F function(const runtime_t& runtime, std::string_view name) {
  return reinterpret_cast<F>(get_function(runtime, name));
}

// Points the runtime at its own prefix, whatever environment the process was
// started from: without a home the runtime takes the first "python3" on PATH
// as its executable, and one inside a virtual environment makes that
// environment the prefix. The program name is the interpreter chosen for the
// runtime, so nothing on PATH is consulted; inside a virtual environment the
// runtime's `site` finds its pyvenv.cfg beside that name and adds the
// environment's packages. Both texts must outlive the interpreter.
void set_home(const runtime_t& runtime, const std::filesystem::path& library, const std::filesystem::path& venv) {
  const interpreter_t interpreter = choose_interpreter(library, venv);
  // Without a home, neither the home nor the program name is set, and the runtime searches on its
  // own.
  if (interpreter.home.empty()) return;
  auto set_python_home = reinterpret_cast<set_home_t>(runtime.library.symbol("Py_SetPythonHome"));
  auto set_program_name = reinterpret_cast<set_home_t>(runtime.library.symbol("Py_SetProgramName"));
  auto decode_locale = reinterpret_cast<decode_locale_t>(runtime.library.symbol("Py_DecodeLocale"));
  if (set_python_home == nullptr || set_program_name == nullptr || decode_locale == nullptr) return;
  // These are static so the decoded texts stay alive for the interpreter's whole life, because
  // Py_SetPythonHome and Py_SetProgramName keep the pointers they are given.
  static wchar_t* home_text = nullptr;
  static wchar_t* program_text = nullptr;
  wchar_t* decoded_home = decode_locale(interpreter.home.c_str(), nullptr);
  wchar_t* decoded_program = decode_locale(interpreter.program.c_str(), nullptr);
  // If either text cannot be decoded, neither is set, so the home and the program never come from
  // different choices.
  if (decoded_home == nullptr || decoded_program == nullptr) return;
  home_text = decoded_home;
  program_text = decoded_program;
  set_python_home(home_text);
  set_program_name(program_text);
  log_interpreter(interpreter.program, interpreter.venv);
}

// Undoes a start that failed part way: the interpreter is ended if it was
// started, the table emptied and the library released.
void abandon(runtime_t& runtime) noexcept {
  try {
    // main_state is set only after PyEval_SaveThread, so the thread state must be restored to take
    // the lock before Py_Finalize runs.
    if (runtime.main_state != nullptr) {
      auto restore = reinterpret_cast<restore_thread_t>(runtime.library.symbol("PyEval_RestoreThread"));
      auto fin = reinterpret_cast<finalize_t>(runtime.library.symbol("Py_Finalize"));
      if (restore != nullptr && fin != nullptr) {
        restore(runtime.main_state);
        fin();
      }
      runtime.main_state = nullptr;
    }
  } catch (...) {
  }
  capi::clear();
  runtime.library = trenka::dll::Loader();
}

void start(runtime_t& runtime, const std::filesystem::path& library, const std::filesystem::path& venv) {
  capi::bind([&runtime](const char* name) { return runtime.library.symbol(name); });
  auto initialize_ex = function<initialize_ex_t>(runtime, "Py_InitializeEx");
  auto is_initialized = function<is_initialized_t>(runtime, "Py_IsInitialized");
  auto append_inittab = function<append_inittab_t>(runtime, "PyImport_AppendInittab");
  auto import_module = function<import_module_t>(runtime, "PyImport_ImportModule");
  // An interpreter that is already running (module mode) is left as it is: main_state stays null,
  // so finalize will not end it.
  if (is_initialized() != 0) return;

  // The built-in module has to be registered before Py_InitializeEx, because the runtime reads its
  // table of built-ins at start.
  append_inittab("redir", init_redir);
  set_home(runtime, library, venv);
  // Passing 0 skips the runtime's signal handlers and leaves signals to the host.
  initialize_ex(0);
  if (is_initialized() == 0) throw std::runtime_error("Python has failed to initialize");
  // Importing runs init_redir so the stream types are ready. A failure is cleared, and install
  // readies the types later instead.
  PyObject* redir = import_module("redir");
  if (redir != nullptr) {
    python::Py_DecRef(redir);
  } else {
    python::PyErr_Clear();
  }
  // Releases the lock held since start. Later calls, including the version check below, take it
  // through gil_lock_t or gil_scope_t.
  runtime.main_state = function<save_thread_t>(runtime, "PyEval_SaveThread")();

  // The version is read from the running runtime, so the check comes after start. A mismatch
  // reaches load_library's catch, which finalises the interpreter again.
  if (get_minor_version() != supported_minor) {
    throw std::runtime_error(trenka::format("ombrix is only compatible with Python 3.11. The version provided is {:s}",
                                            python::Py_GetVersion()));
  }
}

}  // namespace

void* get_function(const runtime_t& runtime, std::string_view name) {
  const std::string text(name);
  void* address = runtime.library.symbol(text.c_str());
  if (address == nullptr) throw std::runtime_error("Could not load function '" + text + "'");
  return address;
}

void load_library(runtime_t& runtime, const std::filesystem::path& library, const std::filesystem::path& venv) {
  try {
    runtime.library = trenka::dll::Loader(library, trenka::dll::Loader::scope_t::global);
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
  try {
    start(runtime, library, venv);
  } catch (...) {
    abandon(runtime);
    throw;
  }
}

std::filesystem::path runtime_home(const std::filesystem::path& library) {
  std::error_code ec;
  // canonical resolves links, so the search starts from the library's real folder; a missing file
  // gives an error and an empty result.
  std::filesystem::path real = std::filesystem::canonical(library, ec);
  if (ec) return {};
  for (auto dir = real.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    if (std::filesystem::is_regular_file(dir / "lib" / "python3.11" / "os.py", ec)) return dir;
  }
  return {};
}

namespace {

// A folder holding pyvenv.cfg and the interpreter a virtual environment names.
bool is_venv(const std::filesystem::path& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_regular_file(folder / "pyvenv.cfg", ec) &&
         std::filesystem::exists(folder / venv_program, ec);
}

}  // namespace

void log_interpreter(const std::filesystem::path& program, const std::filesystem::path& venv) {
  if (venv.empty()) {
    trenka::log::write_format(trenka::log::warn, "Python runs as '{:s}', without a virtual environment",
                              program.string());
  } else {
    trenka::log::write_format(trenka::log::info, "Python runs as '{:s}' in the virtual environment '{:s}'",
                              program.string(), venv.string());
  }
}

std::filesystem::path recorded_venv(const std::filesystem::path& runtime_folder) {
  std::ifstream file(runtime_folder / venv_file_name);
  std::string line;
  // Only the first line is read; a missing or empty file gives no environment.
  if (!file || !std::getline(file, line)) return {};
  // A line written with CRLF ends in '\r', which would otherwise become part of the folder name.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::filesystem::path folder(line);
  if (!folder.is_absolute() || !is_venv(folder)) return {};
  return folder;
}

interpreter_t choose_interpreter(const std::filesystem::path& library, const std::filesystem::path& venv) {
  interpreter_t interpreter;
  interpreter.home = runtime_home(library);
  if (interpreter.home.empty()) return interpreter;
  // An empty or invalid venv falls back to the home's own interpreter, so a runtime with a home
  // always gets a program name.
  if (is_venv(venv)) {
    interpreter.venv = venv;
    interpreter.program = venv / venv_program;
  } else {
    interpreter.program = interpreter.home / venv_program;
  }
  return interpreter;
}

int get_minor_version() {
  trace_scope_t trace("get_minor_version");
  // A null Py_DecRef is taken to mean an unbound table, and 0 is returned, which never equals
  // supported_minor.
  if (python::Py_DecRef == nullptr) return 0;
  std::string version;
  {
    gil_lock_t lock;
    const char* text = python::Py_GetVersion();
    // The text is copied while the lock is held; a null version gives an empty text, which parses
    // to 0.
    version = text != nullptr ? text : "";
  }
  return parse_minor_version(version);
}

int parse_minor_version(std::string_view version) {
  std::string part(version);
  // For "3.11.2 (main)", the first '.' is at 1 and the second at 4, so the part is the 2
  // characters from 2, "11". Without a second '.', as in "3.11", everything after the first '.' is
  // taken.
  if (auto first = version.find('.'); first != std::string_view::npos) {
    auto second = version.find('.', first + 1);
    part = version.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  }
  // strtol stops at the first non-digit and returns 0 when there is no digit, so "3.x" gives 0.
  return static_cast<int>(std::strtol(part.c_str(), nullptr, 10));
}

void append_path(std::string_view folder) {
  trace_scope_t trace("append_path");
  if (folder.empty() || python::Py_DecRef == nullptr) return;
  gil_lock_t lock;
  PyObject* path = python::PySys_GetObject("path");
  PyObject* text =
      python::PyUnicode_DecodeUTF8(folder.data(), static_cast<Py_ssize_t>(folder.size()), "surrogateescape");
  // The sys.path reference is borrowed and PyList_Append does not take text's reference, so only
  // text is released.
  if (path != nullptr && text != nullptr) python::PyList_Append(path, text);
  if (text != nullptr) python::Py_DecRef(text);
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
}

void finalize(runtime_t& runtime) {
  if (python::Py_DecRef != nullptr && runtime.main_state != nullptr) {
    {
      gil_scope_t scope("finalize");
      // The streams go back, and any pending error is printed, while the runtime can still run
      // Python code.
      redirect::restore();
      if (python::PyErr_Occurred() != nullptr) {
        // Printing a pending SystemExit would end the process.
        print_error();
      }
    }
    auto restore = function<restore_thread_t>(runtime, "PyEval_RestoreThread");
    auto fin = function<finalize_t>(runtime, "Py_Finalize");
    // Restoring the thread state saved at start takes the lock that Py_Finalize needs.
    restore(runtime.main_state);
    runtime.main_state = nullptr;
    fin();
    capi::clear();
  }
  runtime.library = trenka::dll::Loader();
}

namespace {

// Writes text to sys.<name> through its write method; errors are cleared.
void write_stream(const char* name, std::string_view text) {
  PyObject* stream = python::PySys_GetObject(name);
  if (stream == nullptr) return;
  PyObject* str = python::PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (str == nullptr) {
    python::PyErr_Clear();
    return;
  }
  // Calling write by name reaches whatever sys holds, including the redirection objects and their
  // callbacks.
  PyObject* result = python::PyObject_CallMethod2(stream, "write", "O", str);
  python::Py_DecRef(str);
  if (result != nullptr) {
    python::Py_DecRef(result);
  } else {
    python::PyErr_Clear();
  }
}

}  // namespace

bool print_error() {
  if (python::PyErr_Occurred() == nullptr) return false;
  // Any error other than SystemExit goes to the runtime's printer and is then cleared.
  if (python::PyErr_ExceptionMatches(*python::PyExc_SystemExit) == 0) {
    python::PyErr_Print();
    python::PyErr_Clear();
    return false;
  }
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  python::PyErr_Fetch(&type, &value, &traceback);
  // Normalising makes value an exception instance, so its code attribute can be read.
  python::PyErr_NormalizeException(&type, &value, &traceback);
  std::string code;
  if (value != nullptr) {
    // A failed lookup leaves an error set; the PyErr_Clear below removes it together with anything
    // to_string raised.
    if (PyObject* attribute = python::PyObject_GetAttrString(value, "code")) {
      try {
        code = to_string(attribute);
      } catch (...) {
        code.clear();
      }
      python::Py_DecRef(attribute);
    }
  }
  for (PyObject* object : {type, value, traceback}) {
    if (object != nullptr) python::Py_DecRef(object);
  }
  python::PyErr_Clear();
  std::string line = "SystemExit";
  // sys.exit(3) gives "SystemExit: 3"; sys.exit() has code None and gives just "SystemExit".
  if (!code.empty() && code != "None") line += ": " + code;
  trenka::log::write_format(trenka::log::info, "Ignored {:s} from workspace code", line);
  write_stream("stderr", line + " (ignored: the application keeps running)\n");
  return true;
}

bool has_error() { return python::Py_DecRef != nullptr && python::PyErr_Occurred() != nullptr; }

std::string get_error() {
  if (python::Py_DecRef == nullptr) return "No error";
  gil_scope_t scope("get_error");
  if (python::PyErr_Occurred() == nullptr) return "No error";
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  python::PyErr_Fetch(&type, &value, &traceback);
  // An error raised in C may still be its arguments (a syntax error's tuple):
  // its text is the exception's own.
  if (python::PyErr_NormalizeException != nullptr) python::PyErr_NormalizeException(&type, &value, &traceback);
  std::string text;
  if (value != nullptr) {
    try {
      text = to_string(value);
    } catch (...) {
      text.clear();
    }
  }
  // Restoring and then clearing consumes the error and releases the three references that were
  // fetched.
  python::PyErr_Restore(type, value, traceback);
  python::PyErr_Clear();
  return text;
}

std::string to_string(PyObject* object) {
  auto bytes_text = [](PyObject* bytes) {
    // The text is taken up to its first zero byte; the bytes object is released once it has been
    // copied.
    std::string text(python::PyBytes_AsString(bytes));
    python::Py_DecRef(bytes);
    return text;
  };
  std::string text;
  if (PyUnicode_Check(object)) {
    PyObject* bytes = python::PyUnicode_AsEncodedString(object, "UTF-8", "strict");
    if (bytes == nullptr) {
      python::PyErr_Clear();
      throw std::runtime_error("Error converting Python string to standard string");
    }
    text = bytes_text(bytes);
  } else {
    PyObject* str = python::PyObject_Str(object);
    if (str == nullptr) {
      python::PyErr_Clear();
      throw std::runtime_error("Error converting Python object to string");
    }
    PyObject* bytes = python::PyUnicode_AsEncodedString(str, "UTF-8", "strict");
    python::Py_DecRef(str);
    if (bytes == nullptr) {
      python::PyErr_Clear();
      throw std::runtime_error("Error encoding Python string to utf-8");
    }
    text = bytes_text(bytes);
  }
  if (python::PyErr_Occurred() != nullptr) {
    throw std::runtime_error("Error converting Python object to string: " + get_error());
  }
  return text;
}

void pyout(std::string_view text) {
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("pyout");
  std::string line(text);
  line += '\n';
  // Writing through sys.stdout means the text reaches the redirection callback whenever one is
  // installed.
  write_stream("stdout", line);
}

}  // namespace python

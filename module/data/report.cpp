#include "module/data/report.h"

#include <Python.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/python/kept_error.h"
#include "base/services/lasting.h"

namespace morvit {

void trace_leave(std::string_view name) { trace("{:s} [leave]", name); }

trace_scope::trace_scope(std::string_view name) : name_(name) { trace("{:s} [enter]", name_); }

trace_scope::~trace_scope() { trace_leave(name_); }

namespace {

// Reached by module calls that run at exit, so trivially destructible.
struct deferred_state_t {
  int depth = 0;
  trenka::thread_list<std::string> lines;
};
static_assert(std::is_trivially_destructible_v<deferred_state_t>);

thread_local deferred_state_t deferred_state;
thread_local int quiet_depth = 0;

void print_line(const std::string& line) {
  if (!Py_IsInitialized()) return;
  PyGILState_STATE gil = PyGILState_Ensure();
  {
    // Lines held back are printed by a destructor, maybe while an error is on its way out.
    const python::kept_error_t kept;
    // PySys_WriteStdout cuts at 1000 bytes; the formatting variant does not.
    PySys_FormatStdout("%s\n", line.c_str());
  }
  PyGILState_Release(gil);
}

}  // namespace

void console_print(std::string_view text) {
  if (deferred_state.depth > 0) {
    try {
      deferred_state.lines.push(text);
    } catch (...) {
    }
    return;
  }
  print_line(std::string(text));
}

void console_print_now(std::string_view text) { print_line(std::string(text)); }

deferred_notices_t::deferred_notices_t() { ++deferred_state.depth; }

deferred_notices_t::~deferred_notices_t() {
  if (--deferred_state.depth > 0) return;
  const std::vector<std::string> lines = deferred_state.lines.take();
  for (const std::string& line : lines) print_line(line);
}

quiet_notices_t::quiet_notices_t() { ++quiet_depth; }

quiet_notices_t::~quiet_notices_t() { --quiet_depth; }

bool notices_quiet() { return quiet_depth > 0; }

void set_python_error(PyObject* type, std::string_view text) {
  if (!Py_IsInitialized() || type == nullptr) return;
  const std::string message(text);
  PyGILState_STATE gil = PyGILState_Ensure();
  // Texts may carry a path's bytes that are not UTF-8: they stay escaped, as
  // os.fsdecode gives them.
  PyObject* value = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "surrogateescape");
  if (value != nullptr) {
    PyErr_SetObject(type, value);
    Py_DECREF(value);
  }
  PyGILState_Release(gil);
}

}  // namespace morvit

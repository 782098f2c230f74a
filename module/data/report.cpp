#include "module/data/report.h"

#include <Python.h>

namespace morvit {

void trace_leave(std::string_view name) { trace("{:s} [leave]", name); }

trace_scope::trace_scope(std::string_view name) : name_(name) { trace("{:s} [enter]", name_); }

trace_scope::~trace_scope() { trace_leave(name_); }

void console_print(std::string_view text) {
  if (!Py_IsInitialized()) return;
  const std::string line(text);
  PyGILState_STATE gil = PyGILState_Ensure();
  // PySys_WriteStdout cuts at 1000 bytes; the formatting variant does not.
  PySys_FormatStdout("%s\n", line.c_str());
  PyGILState_Release(gil);
}

void set_python_error(PyObject* type, std::string_view text) {
  if (!Py_IsInitialized() || type == nullptr) return;
  const std::string message(text);
  PyGILState_STATE gil = PyGILState_Ensure();
  PyErr_SetString(type, message.c_str());
  PyGILState_Release(gil);
}

}  // namespace morvit

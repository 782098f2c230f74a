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

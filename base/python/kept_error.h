#pragma once
// The pending Python error, taken aside for a scope and put back at its end;
// an error raised meanwhile (and cleared or not) is dropped. Destructors run
// while an error is on its way to the caller (a failed call's last reference
// to a reader goes as the error leaves), so every Python call a destructor
// makes runs inside one of these: otherwise a call that clears its own error
// clears the caller's too, and the caller gets "error return without
// exception set". Needs the interpreter lock; does nothing while Python is
// not bound.
#include "base/python/capi.h"

namespace python {

class kept_error_t {
 public:
  kept_error_t() {
    if (python::PyErr_Fetch != nullptr) python::PyErr_Fetch(&type_, &value_, &traceback_);
  }
  ~kept_error_t() {
    if (python::PyErr_Restore == nullptr) return;
    // Restore replaces whatever is pending, dropping its references.
    python::PyErr_Restore(type_, value_, traceback_);
  }
  kept_error_t(const kept_error_t&) = delete;
  kept_error_t& operator=(const kept_error_t&) = delete;

 private:
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
};

}  // namespace python

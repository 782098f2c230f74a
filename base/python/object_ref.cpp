/*
 * Holds one borrowed object and two owned reference slots. release() backs the destructor, move
 * assignment and both setters. call_text converts a str result to UTF-8 and drops each temporary
 * reference it made.
 */
#include "base/python/object_ref.h"

#include <utility>

#include "base/python/runtime.h"

namespace python {
namespace {

void release(PyObject*& slot) {
  // With Py_DecRef unbound (no runtime loaded), the reference is only forgotten; the slot is
  // nulled either way.
  if (slot != nullptr && python::Py_DecRef != nullptr) python::Py_DecRef(slot);
  slot = nullptr;
}

}  // namespace

ObjectRef::~ObjectRef() {
  release(first);
  release(second);
}

ObjectRef::ObjectRef(ObjectRef&& other) noexcept
    : object(std::exchange(other.object, nullptr)),
      first(std::exchange(other.first, nullptr)),
      second(std::exchange(other.second, nullptr)) {}

ObjectRef& ObjectRef::operator=(ObjectRef&& other) noexcept {
  if (this != &other) {
    // This object's own owned slots are released before the other's are taken; the borrowed object
    // is only overwritten.
    release(first);
    release(second);
    object = std::exchange(other.object, nullptr);
    first = std::exchange(other.first, nullptr);
    second = std::exchange(other.second, nullptr);
  }
  return *this;
}

std::string ObjectRef::call_text(const char* method) const {
  // An unbound Py_DecRef means no interpreter is loaded, so no call is attempted.
  if (object == nullptr || python::Py_DecRef == nullptr) return {};
  PyObject* result = python::PyObject_CallMethod2(object, method, nullptr);
  if (result == nullptr) {
    print_error();
    return {};
  }
  std::string text;
  if (PyUnicode_Check(result)) {
    PyObject* bytes = python::PyUnicode_AsEncodedString(result, "UTF-8", "strict");
    if (bytes != nullptr) {
      // The text is copied out before the bytes object, which owns that buffer, is released.
      text = python::PyBytes_AsString(bytes);
      python::Py_DecRef(bytes);
    } else {
      // A str that strict UTF-8 encoding rejects gives "" with the error cleared, not printed.
      python::PyErr_Clear();
    }
  }
  python::Py_DecRef(result);
  return text;
}

void ObjectRef::set_first(PyObject* owned) {
  release(first);
  first = owned;
}

void ObjectRef::set_second(PyObject* owned) {
  release(second);
  second = owned;
}

}  // namespace python

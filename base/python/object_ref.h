#pragma once
// A holder of one borrowed interpreter reference and two owned ones (results a
// wrapper caches, such as a repr() object and its bytes).
#include <memory>
#include <string>

#include "base/python/capi.h"

namespace python {

// Releases an owned reference; destroyed while the interpreter lock is held.
struct release_t {
  void operator()(PyObject* object) const { python::Py_DecRef(object); }
};
using owned_t = std::unique_ptr<PyObject, release_t>;

// A new owned reference to a borrowed object.
inline owned_t hold(PyObject* borrowed) {
  python::Py_IncRef(borrowed);
  return owned_t(borrowed);
}

class ObjectRef {
 public:
  ObjectRef() = default;
  explicit ObjectRef(PyObject* borrowed) : object(borrowed) {}
  // Releases the owned references; the caller holds the interpreter lock
  // whenever one is set.
  virtual ~ObjectRef();

  // Owned references would be released twice by a copy.
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  ObjectRef(ObjectRef&& other) noexcept;
  ObjectRef& operator=(ObjectRef&& other) noexcept;

  // Calls `method` of the object without arguments and gives the result's
  // UTF-8 text; "" when there is no object, the call fails (the error is
  // printed) or the result is not a str. The caller holds the interpreter lock.
  std::string call_text(const char* method) const;

  // Replaces an owned slot, releasing what it held.
  void set_first(PyObject* owned);
  void set_second(PyObject* owned);

  PyObject* object = nullptr;  // borrowed, never released here
  PyObject* first = nullptr;   // owned
  PyObject* second = nullptr;  // owned
};

}  // namespace python

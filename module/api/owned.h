#pragma once
// One owned Python reference, dropped on every way out.
#include <Python.h>

#include <memory>

namespace morvit::fn {

struct decref_t {
  void operator()(PyObject* o) const noexcept { Py_DECREF(o); }
};

using owned_t = std::unique_ptr<PyObject, decref_t>;

}  // namespace morvit::fn

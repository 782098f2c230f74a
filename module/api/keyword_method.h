#pragma once
// A (self, args, kwargs) function as the entry of a method table flagged
// METH_VARARGS | METH_KEYWORDS.
#include <Python.h>

namespace morvit::fn {

template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
PyCFunction with_keywords() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

}  // namespace morvit::fn

// Model.create: one block of the block library from Python keywords.
#include <Python.h>

#include "module/api/model_type.h"

namespace morvit::fn {

PyObject* model_create(PyObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_NotImplementedError, "ombrix.Model.create is not implemented yet");
  return nullptr;
}

}  // namespace morvit::fn

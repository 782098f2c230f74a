#pragma once
// ombrix.Array and ombrix.Mesh, and the other types of the module.
#include <Python.h>

namespace morvit::fn {

// A zeroed type object with its reference count set, filled by the caller.
inline PyTypeObject blank_type() {
  PyTypeObject t{};
  t.ob_base.ob_base.ob_refcnt = 1;
  return t;
}

extern PyTypeObject array_type;
extern PyTypeObject mesh_type;
extern PyTypeObject container_type;
extern PyTypeObject model_type;
extern PyTypeObject result_type;
extern PyTypeObject timeseries_type;

extern PyMethodDef array_methods[];

// The logical_not method, also the ~ operator.
PyObject* array_logical_not(PyObject* self, PyObject* unused);

}  // namespace morvit::fn

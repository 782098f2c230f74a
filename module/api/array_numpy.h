#pragma once
// The Array's side of numpy's protocols:
//
//   buffer        the elements as one read-only dimension of doubles ('d'); the
//                 export holds a share of the buffer, so a numpy view keeps the
//                 values it was made over after the Array, its series and its
//                 Container are gone (a later write in place is seen, a copy
//                 or a replaced buffer is not)
//   __array__     the same view for consumers that ask by name (pandas), with
//                 numpy's dtype and copy rules
//   __array_ufunc__  numpy's operators and ufuncs meeting an Array
//   iteration     the values as floats
#include <Python.h>

namespace morvit::fn {

extern PyBufferProcs array_buffer_procs;
extern PyMethodDef array_dunder_array;
extern PyMethodDef array_ufunc;

// The Array's iterator (tp_iter) and its type, made ready by the module.
PyObject* array_iter(PyObject* self);
extern PyTypeObject array_iterator_type;

}  // namespace morvit::fn

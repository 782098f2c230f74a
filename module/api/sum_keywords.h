#pragma once
// numpy's keywords of Array.sum: np.sum(a) calls a.sum(axis=None, out=None)
// and passes dtype, keepdims, initial and where when its caller gave them.
#include <Python.h>

namespace morvit::fn {

// The initial value of the sum (0.0 unless `initial` is given) after checking
// the keywords: axis None, 0 or -1 (alone or in a tuple), dtype float64, out
// None, keepdims false, where True; anything else throws python_error_t with
// numpy's kind of error. Keywords numpy does not pass are ignored.
double sum_initial(PyObject* kwargs);

}  // namespace morvit::fn

#pragma once
// How ombrix.Array and ombrix.TimeSeries meet numpy.
//
//   Array      a numpy number is one scalar operand, a 1-D ndarray elements,
//              complex is refused; numpy's operators on either side give the
//              Array operator's result (__array_ufunc__, array_numpy.h), and
//              numpy reads the values without a copy (buffer protocol)
//   TimeSeries numpy's operators defer to the series (__array_ufunc__ = None);
//              numpy's functions (np.mean, np.where, ...) are refused
//              (__array_function__): they would read the (x, y) pairs
#include <Python.h>

#include <string_view>

#include "base/services/shared_vector.h"

namespace morvit::fn {

// An operand of an Array operator other than an Array.
struct array_operand_t {
  enum class kind_t { other, scalar, elements };
  kind_t kind = kind_t::other;
  double scalar = 0.0;
  trenka::shared_vector<double> elements;
};

// A number (Python's or numpy's, or a 0-d ndarray) as its value, a 1-D ndarray
// of bools, integers or floats as its elements converted to double, anything
// else as `other`. Complex numbers and any other ndarray raise TypeError
// (throws python_error_t); so does a failed conversion.
array_operand_t array_operand(PyObject* o);

// TypeError "<holder> holds real numbers: complex operands are not
// supported"; throws python_error_t.
[[noreturn]] void refuse_complex(std::string_view holder);

// Sets the numpy protocol attributes of the Array and TimeSeries types (after
// PyType_Ready). Returns -1 with a Python error set on failure.
int install_numpy_protocols();

}  // namespace morvit::fn

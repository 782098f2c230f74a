/*
 * Checks the keywords numpy passes to Array.sum and returns the sum's starting value. sum_initial
 * walks a copy of the keyword dict and hands each known key to a check helper. A refused value
 * raises a Python error and throws python_error_t, which ends the walk. numpy's types are looked
 * up through imported(), so when numpy has not been imported, dtype accepts only None or float,
 * and axis errors fall back to ValueError.
 */
#include "module/api/sum_keywords.h"

#include <string>

#include "module/api/convert.h"
#include "module/api/guard.h"
#include "module/api/owned.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

constexpr const char* numpy_hint = "use np.sum(np.asarray(a), ...)";

// An attribute of a module numpy has already imported, or null without an
// error: an Array never imports numpy itself.
owned_t imported(const char* module, const char* name) {
  const owned_t module_name(PyUnicode_FromString(module));
  if (module_name.get() == nullptr) throw python_error_t{};
  // PyImport_GetModule looks only among modules already loaded; clearing the error makes "not
  // imported" and "failed" look the same to callers.
  const owned_t found(PyImport_GetModule(module_name.get()));
  if (found.get() == nullptr) {
    PyErr_Clear();
    return owned_t{};
  }
  owned_t value(PyObject_GetAttrString(found.get(), name));
  if (value.get() == nullptr) PyErr_Clear();
  return value;
}

// The message names the keyword and the given value, then points to np.sum on a numpy array.
[[noreturn]] void refuse(PyObject* type, const std::string& keyword, PyObject* given) {
  raise_error(type, "ombrix.Array.sum adds float64 values into one float: {:s}={:s} is not supported; {:s}", keyword,
              object_to_string(given), numpy_hint);
  throw python_error_t{};
}

void check_one_axis(PyObject* axis) {
  if (!PyIndex_Check(axis)) {
    raise_error(PyExc_TypeError, "'{:s}' object cannot be interpreted as an integer", Py_TYPE(axis)->tp_name);
    throw python_error_t{};
  }
  const std::int64_t i = i64_of(axis);
  // The array has one dimension, so only 0 and -1 name it. For example, axis=2 raises numpy's
  // AxisError if numpy is loaded, and ValueError otherwise.
  if (i == 0 || i == -1) return;
  const owned_t axis_error = imported("numpy.exceptions", "AxisError");
  raise_error(axis_error.get() != nullptr ? axis_error.get() : PyExc_ValueError,
              "axis {:d} is out of bounds for array of dimension 1", i);
  throw python_error_t{};
}

void check_axis(PyObject* axis) {
  if (axis == Py_None) return;
  if (!PyTuple_Check(axis)) return check_one_axis(axis);
  // One dimension reduced: (0,) or (-1,); () would reduce nothing.
  if (PyTuple_GET_SIZE(axis) != 1) refuse(PyExc_ValueError, "axis", axis);
  check_one_axis(PyTuple_GET_ITEM(axis, 0));
}

void check_dtype(PyObject* dtype) {
  // The Python float type stands for float64, so it passes without numpy.
  if (dtype == Py_None || dtype == reinterpret_cast<PyObject*>(&PyFloat_Type)) return;
  const owned_t make = imported("numpy", "dtype");
  if (make.get() != nullptr) {
    // numpy's own reading of the dtype: a text it does not know is its error.
    const owned_t given(PyObject_CallOneArg(make.get(), dtype));
    if (given.get() == nullptr) throw python_error_t{};
    const owned_t float64(PyUnicode_FromString("float64"));
    // The dtype numpy built is compared with the text "float64", and a comparison error
    // propagates.
    const int same = PyObject_RichCompareBool(given.get(), float64.get(), Py_EQ);
    if (same < 0) throw python_error_t{};
    if (same == 1) return;
  }
  refuse(PyExc_TypeError, "dtype", dtype);
}

void check_where(PyObject* where) {
  if (where == Py_True) return;
  const owned_t numpy_bool = imported("numpy", "bool_");
  // Only a true numpy bool passes besides True. Any error from the instance or truth test is
  // cleared, so the refusal below replaces it.
  if (numpy_bool.get() != nullptr && PyObject_IsInstance(where, numpy_bool.get()) == 1 && PyObject_IsTrue(where) == 1)
    return;
  PyErr_Clear();
  refuse(PyExc_ValueError, "where", where);
}

double initial_of(PyObject* initial) {
  if (initial == Py_None) return 0.0;
  if (!is_scalar(initial)) refuse(PyExc_TypeError, "initial", initial);
  return scalar_of(initial);
}

}  // namespace

// Keys that are not strings, and names other than these six, are skipped. The result is 0.0 unless
// an initial scalar was given.
double sum_initial(PyObject* kwargs) {
  double initial = 0.0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t pos = 0;
  // Copied first: the checks may run Python code that changes the dict.
  const owned_t given(PyDict_Copy(kwargs));
  if (given.get() == nullptr) throw python_error_t{};
  while (PyDict_Next(given.get(), &pos, &key, &value)) {
    if (!PyUnicode_Check(key)) continue;
    const std::string name = unicode_to_string(key);
    if (name == "axis") {
      check_axis(value);
    } else if (name == "dtype") {
      check_dtype(value);
    } else if (name == "out") {
      if (value != Py_None) refuse(PyExc_TypeError, "out", value);
    } else if (name == "keepdims") {
      // None counts as false. An object whose truth test fails propagates its error.
      const int keep = value == Py_None ? 0 : PyObject_IsTrue(value);
      if (keep < 0) throw python_error_t{};
      if (keep == 1) refuse(PyExc_ValueError, "keepdims", value);
    } else if (name == "where") {
      check_where(value);
    } else if (name == "initial") {
      initial = initial_of(value);
    }
  }
  return initial;
}

}  // namespace morvit::fn

/*
 * Turns numpy values met by ombrix.Array operators into scalar or element operands, and puts
 * numpy's protocol hooks on the Array and TimeSeries types. array_operand tries a plain number
 * first, then an ndarray. An ndarray is found by its class name along the type's method resolution
 * order, so numpy is never imported here. The ndarray's dtype kind and ndim then pick a scalar,
 * elements or a TypeError. Elements come from numpy's own astype to float64, read through the
 * buffer protocol into a result block. install_numpy_protocols runs once the types are ready and
 * writes its descriptors straight into each type's dictionary.
 */
#include "module/api/numpy_operands.h"

#include <cstring>
#include <string>

#include "module/api/array_engine.h"
#include "module/api/array_numpy.h"
#include "module/api/convert.h"
#include "module/api/guard.h"
#include "module/api/owned.h"
#include "module/api/timeseries_type.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

// The name is matched along the whole MRO, so a subclass of numpy.ndarray counts too; a type whose
// MRO is missing or not a tuple is never taken for an ndarray.
bool is_ndarray(PyObject* o) {
  PyObject* mro = Py_TYPE(o)->tp_mro;
  if (mro == nullptr || !PyTuple_Check(mro)) return false;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
    const auto* t = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i));
    if (std::strcmp(t->tp_name, "numpy.ndarray") == 0) return true;
  }
  return false;
}

// A missing attribute leaves its Python error set and throws, so callers never check for null.
owned_t attribute(PyObject* o, const char* name) {
  owned_t value(PyObject_GetAttrString(o, name));
  if (value.get() == nullptr) throw python_error_t{};
  return value;
}

// The dtype kind of an ndarray: 'b' bool, 'i'/'u' integers, 'f' floats, 'c'
// complex, others ('O', 'M', 'U', ...).
char dtype_kind(PyObject* o) {
  const owned_t dtype = attribute(o, "dtype");
  const owned_t kind = attribute(dtype.get(), "kind");
  const std::string text = unicode_to_string(kind.get());
  // A kind string of any other length gives '\0', which ndarray_operand then refuses like any kind
  // that is not a number.
  return text.size() == 1 ? text[0] : '\0';
}

// The elements of a 1-D ndarray as doubles, converted by numpy's own cast
// (the same value as each element's scalar conversion).
trenka::shared_vector<double> ndarray_elements(PyObject* o) {
  // Positional astype arguments: dtype float64, order 'C', casting 'unsafe', subok False, copy
  // False, so an array that already fits may come back as itself instead of a copy.
  const owned_t converted(PyObject_CallMethod(o, "astype", "sssOO", "float64", "C", "unsafe", Py_False, Py_False));
  if (converted.get() == nullptr) throw python_error_t{};
  Py_buffer view;
  if (PyObject_GetBuffer(converted.get(), &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) throw python_error_t{};
  // view.len counts bytes: a three-element array has len 24, so n is 3.
  const auto n = static_cast<std::uint64_t>(view.len) / sizeof(double);
  // The view is released on both ways out, before the return and before the rethrow, so a failed
  // allocation never keeps the buffer held.
  try {
    result_block r(n);
    if (n != 0) std::memcpy(r.data(), view.buf, n * sizeof(double));
    PyBuffer_Release(&view);
    return r.take();
  } catch (...) {
    PyBuffer_Release(&view);
    throw;
  }
}

// Any other ndarray is refused here too: handed back, numpy would answer
// with an ndarray of its own (broadcast, text, objects).
array_operand_t ndarray_operand(PyObject* o) {
  const char kind = dtype_kind(o);
  // Checked before the shape, so a complex array of any ndim gets the complex message and not the
  // general one.
  if (kind == 'c') refuse_complex("ombrix.Array");
  const owned_t dims = attribute(o, "ndim");
  const long ndim = PyLong_AsLong(dims.get());
  // -1 is also a valid answer, so only a set Python error counts as failure here.
  if (ndim == -1) throw_if_python_error();
  // Bool, signed, unsigned and float kinds with ndim 0 or 1 pass; kinds such as 'M', 'O' or 'U',
  // or any array of two or more dimensions, raise TypeError.
  if ((kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') || ndim > 1) {
    raise_error(PyExc_TypeError, "{:s}", "ombrix.Array takes numbers and one-dimensional arrays of numbers");
    throw python_error_t{};
  }
  array_operand_t out;
  // A 0-d array goes through item() to a Python number and then takes the same scalar path as a
  // plain number.
  if (ndim == 0) {
    const owned_t item(PyObject_CallMethod(o, "item", nullptr));
    if (item.get() == nullptr) throw python_error_t{};
    out.kind = array_operand_t::kind_t::scalar;
    out.scalar = scalar_of(item.get());
  } else {
    out.kind = array_operand_t::kind_t::elements;
    out.elements = ndarray_elements(o);
  }
  return out;
}

// numpy's functions would take a series as (n, 2) pairs of times and values.
PyObject* refuse_array_function(PyObject*, PyObject* args) {
  return guard(
      [&]() -> PyObject* {
        std::string name = "function";
        // The first positional argument is numpy's function; its __name__ goes into the message,
        // and 'function' stays when the lookup fails (its error cleared) or gives no text.
        if (PyTuple_GET_SIZE(args) > 0) {
          const owned_t given(PyObject_GetAttrString(PyTuple_GET_ITEM(args, 0), "__name__"));
          if (given.get() != nullptr && PyUnicode_Check(given.get()))
            name = unicode_to_string(given.get());
          else
            PyErr_Clear();
        }
        return raise_error(PyExc_TypeError,
                           "numpy.{:s} would read an ombrix.TimeSeries as (time, value) pairs: pass its values "
                           ".ydata or its times .xdata",
                           name);
      },
      static_cast<PyObject*>(nullptr));
}

PyMethodDef array_function_def = {"__array_function__", refuse_array_function, METH_VARARGS,
                                  "numpy functions refuse a series: use .ydata or .xdata"};

// Writing into tp_dict goes around type setattr, so PyType_Modified must follow to drop the type's
// cached lookups. A null value, from a failed descriptor creation, returns -1 with that error
// still set.
int set_type_attribute(PyTypeObject* type, const char* name, PyObject* value) {
  if (value == nullptr || PyDict_SetItemString(type->tp_dict, name, value) != 0) return -1;
  PyType_Modified(type);
  return 0;
}

}  // namespace

void refuse_complex(std::string_view holder) {
  raise_error(PyExc_TypeError, "{:s} holds real numbers: complex operands are not supported", holder);
  throw python_error_t{};
}

// Order matters: numbers, numpy's included, come first, then ndarrays, then complex Python numbers
// are refused; anything else returns kind other with scalar 0 and no elements.
array_operand_t array_operand(PyObject* o) {
  array_operand_t out;
  if (is_scalar(o)) {
    out.kind = array_operand_t::kind_t::scalar;
    out.scalar = scalar_of(o);
    return out;
  }
  if (is_ndarray(o)) return ndarray_operand(o);
  if (is_complex_number(o)) refuse_complex("ombrix.Array");
  return out;
}

// Needs tp_dict, which exists only after PyType_Ready. Setting __array_ufunc__ to None on
// TimeSeries makes numpy's binary operators answer NotImplemented, so Python tries the series'
// reflected operator.
int install_numpy_protocols() {
  const owned_t ufunc(PyDescr_NewMethod(&array_type, &array_ufunc));
  if (set_type_attribute(&array_type, "__array_ufunc__", ufunc.get()) != 0) return -1;
  const owned_t dunder_array(PyDescr_NewMethod(&array_type, &array_dunder_array));
  if (set_type_attribute(&array_type, "__array__", dunder_array.get()) != 0) return -1;
  if (set_type_attribute(&timeseries_type, "__array_ufunc__", Py_None) != 0) return -1;
  const owned_t method(PyDescr_NewMethod(&timeseries_type, &array_function_def));
  return set_type_attribute(&timeseries_type, "__array_function__", method.get());
}

}  // namespace morvit::fn

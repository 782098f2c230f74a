// numpy's ufuncs meeting an Array (__array_ufunc__):
//
//   the ufunc of an Array operator, called with two inputs and no keywords
//       (nd + a, np.float64(2) * a, nd < a): the Array operator's result
//   everything else (out=, other ufuncs, reduce, accumulate, ...): numpy
//       computes over read-only views of the Arrays, so nd += a writes into
//       nd by numpy's rules and np.sin(a) is an ndarray
#include <string_view>

#include "module/api/array_engine.h"
#include "module/api/array_numpy.h"
#include "module/api/convert.h"
#include "module/api/elem_kernels.h"
#include "module/api/guard.h"
#include "module/api/keyword_method.h"
#include "module/api/owned.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

using operator_fn = PyObject* (*)(PyObject*, PyObject*);

template <typename K>
PyObject* array_operator(PyObject* a, PyObject* b) {
  return array_binary(a, b, K{});
}

struct operator_ufunc_t {
  std::string_view name;
  operator_fn op;
};

// numpy's names of the ufuncs behind the Array's operators.
constexpr operator_ufunc_t operator_ufuncs[] = {
    {"add", array_operator<kernel::add>},
    {"subtract", array_operator<kernel::sub>},
    {"multiply", array_operator<kernel::mul>},
    {"divide", array_operator<kernel::div>},
    {"true_divide", array_operator<kernel::div>},
    {"remainder", array_operator<kernel::mod>},
    {"power", array_operator<kernel::pow>},
    {"bitwise_and", array_operator<kernel::logical_and>},
    {"bitwise_or", array_operator<kernel::logical_or>},
    {"bitwise_xor", array_operator<kernel::logical_xor>},
    {"less", array_operator<kernel::lt>},
    {"less_equal", array_operator<kernel::le>},
    {"equal", array_operator<kernel::eq>},
    {"not_equal", array_operator<kernel::ne>},
    {"greater", array_operator<kernel::gt>},
    {"greater_equal", array_operator<kernel::ge>},
};

operator_fn operator_of(PyObject* ufunc) {
  const owned_t name(PyObject_GetAttrString(ufunc, "__name__"));
  if (name.get() == nullptr || !PyUnicode_Check(name.get())) {
    PyErr_Clear();
    return nullptr;
  }
  const std::string text = unicode_to_string(name.get());
  for (const operator_ufunc_t& u : operator_ufuncs)
    if (u.name == text) return u.op;
  return nullptr;
}

// A read-only view of an Array's values, else o itself; a new reference.
PyObject* viewed(PyObject* o) {
  PyObject* made = array_of(o) != nullptr ? PyMemoryView_FromObject(o) : Py_NewRef(o);
  if (made == nullptr) throw python_error_t{};
  return made;
}

// o with each Array (o itself, or an item of a tuple o) replaced by a
// read-only view of its values.
owned_t with_views(PyObject* o) {
  if (!PyTuple_Check(o)) return owned_t(viewed(o));
  const Py_ssize_t n = PyTuple_GET_SIZE(o);
  owned_t out(PyTuple_New(n));
  if (out.get() == nullptr) throw python_error_t{};
  for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(out.get(), i, viewed(PyTuple_GET_ITEM(o, i)));
  return out;
}

PyObject* numpy_computes(PyObject* ufunc, PyObject* method, PyObject* inputs, PyObject* kwargs) {
  const owned_t call(PyObject_GetAttr(ufunc, method));
  if (call.get() == nullptr) return nullptr;
  const owned_t viewed = with_views(inputs);
  owned_t keywords(kwargs != nullptr ? PyDict_Copy(kwargs) : PyDict_New());
  if (keywords.get() == nullptr) return nullptr;
  if (PyObject* out = PyDict_GetItemString(keywords.get(), "out")) {
    const owned_t outputs = with_views(out);
    if (PyDict_SetItemString(keywords.get(), "out", outputs.get()) != 0) return nullptr;
  }
  return PyObject_Call(call.get(), viewed.get(), keywords.get());
}

PyObject* dunder_array_ufunc(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        if (n < 2 || !PyUnicode_Check(PyTuple_GET_ITEM(args, 1)))
          return raise_error(PyExc_TypeError, "{:s}", "__array_ufunc__ takes a ufunc, a method name and its inputs");
        PyObject* ufunc = PyTuple_GET_ITEM(args, 0);
        PyObject* method = PyTuple_GET_ITEM(args, 1);
        const bool keywords = kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0;
        if (n == 4 && !keywords && PyUnicode_CompareWithASCIIString(method, "__call__") == 0) {
          if (operator_fn op = operator_of(ufunc)) {
            PyObject* result = op(PyTuple_GET_ITEM(args, 2), PyTuple_GET_ITEM(args, 3));
            if (result != Py_NotImplemented) return result;
            Py_DECREF(result);
          }
        }
        const owned_t inputs(PyTuple_GetSlice(args, 2, n));
        if (inputs.get() == nullptr) return nullptr;
        return numpy_computes(ufunc, method, inputs.get(), kwargs);
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace

PyMethodDef array_ufunc = {"__array_ufunc__", with_keywords<dunder_array_ufunc>(), METH_VARARGS | METH_KEYWORDS,
                           "numpy's ufuncs on Arrays: an operator gives an Array, out= and other ufuncs numpy's "
                           "result"};

}  // namespace morvit::fn

// Iteration over an Array's values. The iterator reads the Array as it is at
// each step (like a list's), so a write or a new length during the loop is
// seen; an empty Array ends at once.
#include <cstdint>

#include "module/api/array_engine.h"
#include "module/api/array_numpy.h"
#include "module/api/array_type.h"
#include "module/api/guard.h"

namespace morvit::fn {

namespace {

struct iterator_t {
  PyObject_HEAD
  PyObject* array;  // owned; null once the end was reached
  std::uint64_t next;
};

void dealloc_iterator(PyObject* o) {
  Py_XDECREF(reinterpret_cast<iterator_t*>(o)->array);
  PyObject_Free(o);
}

PyObject* next_value(PyObject* o) {
  return guard(
      [&]() -> PyObject* {
        auto* it = reinterpret_cast<iterator_t*>(o);
        ArrayObject* a = array_of(it->array);
        if (a == nullptr) return nullptr;
        if (it->next < a->data.size()) return PyFloat_FromDouble(a->data[it->next++]);
        Py_CLEAR(it->array);
        return nullptr;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace

PyTypeObject array_iterator_type = [] {
  PyTypeObject t = blank_type();
  t.tp_name = "ArrayIterator";
  t.tp_basicsize = sizeof(iterator_t);
  t.tp_dealloc = dealloc_iterator;
  t.tp_getattro = PyObject_GenericGetAttr;
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc = "iterator over the values of an ombrix.Array";
  t.tp_iter = PyObject_SelfIter;
  t.tp_iternext = next_value;
  return t;
}();

PyObject* array_iter(PyObject* self) {
  auto* it = PyObject_New(iterator_t, &array_iterator_type);
  if (it == nullptr) return nullptr;
  it->array = Py_NewRef(self);
  it->next = 0;
  return reinterpret_cast<PyObject*>(it);
}

}  // namespace morvit::fn

// The type objects of Model and Result, registered with their shared records
// so that the module's type list is complete. Result is a plain object whose
// content is the attributes its maker sets. Model's constructor and methods
// are not available yet: making one raises NotImplementedError naming it.
#include <Python.h>
// After Python.h, which it needs.
#include <structmember.h>

#include <cstddef>
#include <cstdint>

#include "module/api/array_type.h"
#include "module/data/records.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

template <const char* Name>
PyObject* not_available(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_Format(PyExc_NotImplementedError, "ombrix.%s is not implemented yet", Name);
  return nullptr;
}

constexpr char model_name[] = "Model";

PyTypeObject make_type(const char* name, const char* doc, Py_ssize_t size, Py_ssize_t dict_offset, newfunc make) {
  PyTypeObject t = blank_type();
  t.tp_name = name;
  t.tp_basicsize = size;
  t.tp_dictoffset = dict_offset;
  t.tp_getattro = PyObject_GenericGetAttr;
  t.tp_setattro = PyObject_GenericSetAttr;
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc = doc;
  t.tp_new = make;
  return t;
}

struct ResultObject {
  PyObject_HEAD PyObject* dict;
  std::uint64_t flags;
};

constexpr std::uint64_t flags_new_result = 9;

PyObject* new_result(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* o = type->tp_alloc(type, 0);
  if (o == nullptr) return nullptr;
  reinterpret_cast<ResultObject*>(o)->flags = flags_new_result;
  return o;
}

// Keyword arguments are ignored.
int init_result(PyObject*, PyObject* args, PyObject*) {
  if (args != nullptr && PyTuple_GET_SIZE(args) > 0) {
    raise_error(PyExc_Exception, "{:s}", "Constructor accepts no argument");
    return -1;
  }
  return 0;
}

PyObject* repr_result(PyObject*) { return PyUnicode_FromString(""); }

void dealloc_result(PyObject* o) {
  Py_CLEAR(reinterpret_cast<ResultObject*>(o)->dict);
  Py_TYPE(o)->tp_free(o);
}

PyGetSetDef result_getsets[] = {{"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, "__dict__", nullptr},
                                {nullptr, nullptr, nullptr, nullptr, nullptr}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
PyMemberDef result_members[] = {{"flags", T_ULONGLONG, offsetof(ResultObject, flags), 0, "flags"},
                                {nullptr, 0, 0, 0, nullptr}};

PyTypeObject make_result_type() {
  PyTypeObject t = make_type("Result", "ombrix simulation result object", sizeof(ResultObject),
                             offsetof(ResultObject, dict), new_result);
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  t.tp_init = init_result;
  t.tp_repr = repr_result;
  t.tp_dealloc = dealloc_result;
  t.tp_members = result_members;
  t.tp_getset = result_getsets;
  return t;
}
#pragma GCC diagnostic pop

}  // namespace

PyTypeObject model_type = make_type(model_name, "ombrix model object", sizeof(PyObject), 0, not_available<model_name>);
PyTypeObject result_type = make_result_type();

}  // namespace morvit::fn

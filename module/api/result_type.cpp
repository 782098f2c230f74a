// ombrix.Result: the plain object a simulation's results reach Python in; its
// content is the attributes its maker sets.
#include <Python.h>
// After Python.h, which it needs.
#include <structmember.h>

#include <cstddef>
#include <cstdint>

#include "module/api/array_type.h"
#include "module/api/result_type.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

// The flag word every object made by new_result starts with, before tp_init runs.
constexpr std::uint64_t flags_new_result = 9;

PyObject* new_result(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* o = type->tp_alloc(type, 0);
  // A failed allocation returns null with the runtime's error set.
  if (o == nullptr) return nullptr;
  reinterpret_cast<ResultObject*>(o)->flags = flags_new_result;
  return o;
}

// Keyword arguments are ignored.
int init_result(PyObject*, PyObject* args, PyObject*) {
  // Any positional argument is refused with a plain Exception rather than TypeError; no arguments
  // or an empty tuple pass.
  if (args != nullptr && PyTuple_GET_SIZE(args) > 0) {
    raise_error(PyExc_Exception, "{:s}", "Constructor accepts no argument");
    return -1;
  }
  return 0;
}

// Every Result shows as an empty string.
PyObject* repr_result(PyObject*) { return PyUnicode_FromString(""); }

void dealloc_result(PyObject* o) {
  // The instance dictionary is dropped before the object's memory is freed.
  Py_CLEAR(reinterpret_cast<ResultObject*>(o)->dict);
  Py_TYPE(o)->tp_free(o);
}

// __dict__ is read and written through the runtime's generic helpers, which work on the slot at
// tp_dictoffset.
PyGetSetDef dict_getsets[] = {{"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, "__dict__", nullptr},
                              {nullptr, nullptr, nullptr, nullptr, nullptr}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// flags is readable and writable from Python as an unsigned 64-bit integer; offsetof on a type
// holding PyObject_HEAD draws the warning silenced around it.
PyMemberDef flags_members[] = {{"flags", T_ULONGLONG, offsetof(ResultObject, flags), 0, "flags"},
                               {nullptr, 0, 0, 0, nullptr}};
// Every type made by dict_flags_type uses this offset, so ModelObject must keep dict right after
// its header, as ResultObject does.
constexpr Py_ssize_t dict_offset = offsetof(ResultObject, dict);
#pragma GCC diagnostic pop

PyTypeObject make_result_type() {
  PyTypeObject t = dict_flags_type("Result", "ombrix simulation result object", sizeof(ResultObject));
  t.tp_new = new_result;
  t.tp_init = init_result;
  t.tp_repr = repr_result;
  t.tp_dealloc = dealloc_result;
  return t;
}

}  // namespace

// `size` must be at least sizeof(ResultObject), since flags_members and dict_offset point into
// that layout.
PyTypeObject dict_flags_type(const char* name, const char* doc, Py_ssize_t size) {
  PyTypeObject t = blank_type();
  t.tp_name = name;
  t.tp_doc = doc;
  t.tp_basicsize = size;
  t.tp_dictoffset = dict_offset;
  t.tp_getattro = PyObject_GenericGetAttr;
  t.tp_setattro = PyObject_GenericSetAttr;
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  t.tp_members = flags_members;
  t.tp_getset = dict_getsets;
  return t;
}

// Built during static initialisation; PyType_Ready runs on it later, at import.
PyTypeObject result_type = make_result_type();

}  // namespace morvit::fn

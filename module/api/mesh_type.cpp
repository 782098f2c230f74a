// ombrix.Mesh: three Arrays describing a surface (grid x and z, values y).
// The members hold only Arrays: every reader of a mesh (its repr, the chart
// command, the host's wrapper) reads them as Array records.
#include <Python.h>
#include <structmember.h>

#include <cstddef>
#include <string>

#include "base/services/format.h"
#include "base/services/num.h"
#include "module/api/array_engine.h"
#include "module/api/array_type.h"
#include "module/api/convert.h"
#include "module/api/guard.h"
#include "module/data/buffers/records.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

constexpr std::uint64_t initial_flags = 1;

MeshObject* mesh(PyObject* o) { return reinterpret_cast<MeshObject*>(o); }

// A failed allocation returns null, with Python's error already set by tp_alloc. Otherwise every
// new mesh gets its own id64 from create_id.
PyObject* new_mesh(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* o = type->tp_alloc(type, 0);
  if (o == nullptr) return nullptr;
  mesh(o)->id64 = trenka::num::create_id();
  mesh(o)->flags = initial_flags;
  return o;
}

// Keywords aren't checked. Only positional arguments are refused, so a Mesh starts empty and is
// filled through its members.
int init_mesh(PyObject*, PyObject* args, PyObject*) {
  if (args != nullptr && PyTuple_GET_SIZE(args) > 0) {
    raise_error(PyExc_Exception, "{:s}", "Constructor does not accept arguments");
    return -1;
  }
  return 0;
}

// Py_CLEAR accepts null, so unset members need no check before the object is freed.
void dealloc_mesh(PyObject* o) {
  Py_CLEAR(mesh(o)->xdata);
  Py_CLEAR(mesh(o)->ydata);
  Py_CLEAR(mesh(o)->zdata);
  Py_TYPE(o)->tp_free(o);
}

// Returns 0 both for an unset member and for one that isn't an Array.
std::uint64_t length(PyObject* member) {
  const ArrayObject* a = array_of(member);
  return a != nullptr ? a->data.size() : 0;
}

// For example, xdata of 3, zdata of 4 and ydata of 12 elements read "3,4,12", with z before y.
// Only an unset ydata gives "Empty mesh".
PyObject* repr_mesh(PyObject* o) {
  return guard(
      [&]() -> PyObject* {
        MeshObject* m = mesh(o);
        if (m->ydata == nullptr) return PyUnicode_FromString("Empty mesh");
        const std::string text = trenka::format("{},{},{}", length(m->xdata), length(m->zdata), length(m->ydata));
        return PyUnicode_FromString(text.c_str());
      },
      static_cast<PyObject*>(nullptr));
}

// Members xdata, ydata, zdata: None while unset; an Array or None on
// assignment (None and deletion unset).
template <PyObject* MeshObject::*Field>
PyObject* get_member(PyObject* o, void*) {
  PyObject* value = mesh(o)->*Field;
  if (value == nullptr) Py_RETURN_NONE;
  Py_INCREF(value);
  return value;
}

template <PyObject* MeshObject::*Field>
int set_member(PyObject* o, PyObject* value, void* name) {
  // value is null on deletion. Null and None both pass and unset the member.
  if (value != nullptr && value != Py_None && array_of(value) == nullptr) {
    raise_error(PyExc_TypeError, "Member '{:s}' must be a ombrix.Array or None", static_cast<const char*>(name));
    return -1;
  }
  PyObject* held = (value == Py_None) ? nullptr : value;
  Py_XINCREF(held);
  // The new reference is taken and stored before the old one is released. This keeps an Array
  // alive when it is assigned to its own member, and any code run by the release already sees the
  // new value.
  PyObject* old = mesh(o)->*Field;
  mesh(o)->*Field = held;
  Py_XDECREF(old);
  return 0;
}

// flags: a checked unsigned 64-bit integer; a refused value changes nothing.
PyObject* get_flags(PyObject* o, void*) { return PyLong_FromUnsignedLongLong(mesh(o)->flags); }

int set_flags(PyObject* o, PyObject* value, void*) {
  return guard(
      [&]() -> int {
        if (value == nullptr) {
          raise_error(PyExc_TypeError, "{:s}", "Member 'flags' cannot be deleted");
          return -1;
        }
        // Deletion and non-integers are refused before u64_of reads anything, so flags keeps its
        // old value on those errors.
        if (PyFloat_Check(value) || !PyIndex_Check(value)) {
          raise_error(PyExc_TypeError, "{:s}", "Member 'flags' must be an integer");
          return -1;
        }
        mesh(o)->flags = u64_of(value);
        return 0;
      },
      -1);
}

// The closure pointer carries each member's name into set_member's error message. flags has no
// closure.
PyGetSetDef mesh_getset[] = {
    {"flags", get_flags, set_flags, "flags", nullptr},
    {"xdata", get_member<&MeshObject::xdata>, set_member<&MeshObject::xdata>, "xdata", const_cast<char*>("xdata")},
    {"ydata", get_member<&MeshObject::ydata>, set_member<&MeshObject::ydata>, "ydata", const_cast<char*>("ydata")},
    {"zdata", get_member<&MeshObject::zdata>, set_member<&MeshObject::zdata>, "zdata", const_cast<char*>("zdata")},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// id64 can't be set from Python; only new_mesh writes it.
PyMemberDef mesh_members[] = {{"id64", T_ULONGLONG, offsetof(MeshObject, id64), READONLY, "id64"},
                              {nullptr, 0, 0, 0, nullptr}};

}  // namespace

// The flags hold only Py_TPFLAGS_DEFAULT, without Py_TPFLAGS_BASETYPE, so Python code cannot
// subclass Mesh.
PyTypeObject mesh_type = [] {
  PyTypeObject t = blank_type();
  t.tp_name = "Mesh";
  t.tp_basicsize = sizeof(MeshObject);
  t.tp_dealloc = dealloc_mesh;
  t.tp_repr = repr_mesh;
  t.tp_getattro = PyObject_GenericGetAttr;
  t.tp_setattro = PyObject_GenericSetAttr;
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc = "ombrix mesh object";
  t.tp_members = mesh_members;
  t.tp_getset = mesh_getset;
  t.tp_init = init_mesh;
  t.tp_new = new_mesh;
  return t;
}();

}  // namespace morvit::fn

// ombrix.Array: a vector of doubles whose buffer is shared by its copies (the
// series' x and y, chart records, the host's wrappers). This file holds the
// type object, construction, the number, comparison and sequence protocols and
// the repr; the methods are in array_methods.cpp, numpy's protocols and the
// iterator in array_buffer.cpp, array_ufunc.cpp and array_iterator.cpp.
#include "module/api/array_type.h"

#include <limits>
#include <new>
#include <string>

#include "base/services/format.h"
#include "module/api/array_engine.h"
#include "module/api/array_numpy.h"
#include "module/api/elem_kernels.h"
#include "module/api/grid.h"
#include "module/api/guard.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

// Arrays of up to this many values are shown whole in the repr; longer ones show repr_edge values
// at each end.
constexpr std::uint64_t repr_whole_limit = 32;
constexpr std::uint64_t repr_edge = 16;
constexpr Py_ssize_t max_constructor_args = 2;

PyObject* new_array(PyTypeObject* type, PyObject*, PyObject*) {
  // tp_alloc returns raw object memory, so the vector member must be constructed in place before
  // any use; dealloc_array destroys it to match.
  PyObject* o = type->tp_alloc(type, 0);
  if (o == nullptr) return nullptr;
  auto* a = reinterpret_cast<ArrayObject*>(o);
  a->reserved = 0;
  new (&a->data) vector_t();
  return o;
}

void dealloc_array(PyObject* o) {
  auto* a = reinterpret_cast<ArrayObject*>(o);
  // The destructor runs before tp_free so the vector releases its share of the buffer; freeing the
  // memory alone would skip it.
  a->data.~vector_t();
  Py_TYPE(o)->tp_free(o);
}

int init_array(PyObject* self, PyObject* args, PyObject*) {
  return guard(
      [&]() -> int {
        auto* a = reinterpret_cast<ArrayObject*>(self);
        const Py_ssize_t n = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
        // With no arguments the Array stays as new_array left it: empty.
        if (n == 0) return 0;
        if (n > max_constructor_args) {
          raise_error(PyExc_ValueError, "{:s}", "Constructor does not take more than two arguments");
          return -1;
        }
        PyObject* first = PyTuple_GET_ITEM(args, 0);
        // A list is converted through array_from_sequence, and self takes that temporary Array's
        // data before the temporary is released.
        if (PyList_Check(first)) {
          PyObject* made = array_from_sequence(first);
          if (made == nullptr) return -1;
          a->data = reinterpret_cast<ArrayObject*>(made)->data;
          Py_DECREF(made);
          return 0;
        }
        if (PyLong_Check(first)) {
          int overflow = 0;
          // A -1 with an error set is a failed conversion; a value beyond long long is reported
          // through overflow, and zero or a negative size is refused, so Array(0) raises
          // ValueError.
          const long long count = PyLong_AsLongLongAndOverflow(first, &overflow);
          if (count == -1 && PyErr_Occurred()) return -1;
          if (overflow != 0 || count <= 0) {
            raise_error(PyExc_ValueError, "{:s}", "Argument must be a positive integer");
            return -1;
          }
          // The generators' cap and message: a size the machine cannot hold
          // is refused before anything is asked for.
          check_grid_size(static_cast<std::uint64_t>(count));
          vector_t v;
          // The vector is built in a local and moved in, so self keeps its old data if the resize
          // throws.
          v.resize(static_cast<std::uint64_t>(count));
          a->data = std::move(v);
          return 0;
        }
        // Assigning another Array's data makes the two share one buffer, and its reserved value is
        // copied with it.
        if (ArrayObject* other = array_of(first)) {
          a->data = other->data;
          a->reserved = other->reserved;
          return 0;
        }
        // A first argument that is neither a list, an int nor an Array is refused.
        raise_error(PyExc_ValueError, "{:s}", "Constructor has invalid argument type");
        return -1;
      },
      -1);
}

PyObject* repr_array(PyObject* self) {
  return guard(
      [&]() -> PyObject* {
        // The copy keeps the buffer alive while the text is built.
        const vector_t v = reinterpret_cast<ArrayObject*>(self)->data;
        const std::uint64_t n = v.size();
        if (n == 0) return PyUnicode_FromString("[]");
        std::string text = "[";
        auto append = [&](std::uint64_t first, std::uint64_t end) {
          for (std::uint64_t i = first; i < end; ++i)
            trenka::fmt_ns::format_to(std::back_inserter(text), "{:g},", v[i]);
        };
        // Example: n = 40 shows values 0 to 15, then "<8 items>," for the 8 left out, then values
        // 24 to 39.
        if (n <= repr_whole_limit) {
          append(0, n);
        } else {
          append(0, repr_edge);
          // n - repr_whole_limit is the count left out because the two edges show 2 * repr_edge =
          // repr_whole_limit values.
          trenka::fmt_ns::format_to(std::back_inserter(text), "<{} items>,", n - repr_whole_limit);
          append(n - repr_edge, n);
        }
        // Each value was written with a trailing comma; the last one becomes the closing bracket.
        // n = 0 returned earlier, so the text always ends in a comma here.
        text.back() = ']';
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
      },
      static_cast<PyObject*>(nullptr));
}

// Number protocol: every slot runs one engine with one kernel.
template <typename K>
PyObject* binary_slot(PyObject* a, PyObject* b) {
  return guard([&] { return array_binary(a, b, K{}); }, static_cast<PyObject*>(nullptr));
}

template <typename K>
PyObject* inplace_slot(PyObject* a, PyObject* b) {
  return guard([&] { return array_inplace(a, b, K{}); }, static_cast<PyObject*>(nullptr));
}

// The third argument of three-argument pow is not used; both forms run the pow kernel on a and b.
PyObject* power_slot(PyObject* a, PyObject* b, PyObject*) { return binary_slot<kernel::pow>(a, b); }
PyObject* inplace_power_slot(PyObject* a, PyObject* b, PyObject*) { return inplace_slot<kernel::pow>(a, b); }

template <typename F>
PyObject* unary_slot(PyObject* a) {
  return guard([&] { return array_unary(a, F{}); }, static_cast<PyObject*>(nullptr));
}

// Each comparison is an element-wise operation through the same engine as the arithmetic
// operators, with its own kernel.
PyObject* richcompare_array(PyObject* a, PyObject* b, int op) {
  switch (op) {
    case Py_LT:
      return binary_slot<kernel::lt>(a, b);
    case Py_LE:
      return binary_slot<kernel::le>(a, b);
    case Py_EQ:
      return binary_slot<kernel::eq>(a, b);
    case Py_NE:
      return binary_slot<kernel::ne>(a, b);
    case Py_GT:
      return binary_slot<kernel::gt>(a, b);
    case Py_GE:
      return binary_slot<kernel::ge>(a, b);
    default:
      Py_RETURN_NOTIMPLEMENTED;
  }
}

// Sequence protocol. Python has added the length to a negative index once.
Py_ssize_t length_array(PyObject* self) {
  return static_cast<Py_ssize_t>(reinterpret_cast<ArrayObject*>(self)->data.size());
}

bool check_index(const vector_t& v, Py_ssize_t i) {
  // An empty Array gives the generic "Data is empty" error before the bounds check, so a[0] on it
  // is not an IndexError.
  if (v.empty()) {
    raise_error(PyExc_Exception, "{:s}", "Data is empty");
    return false;
  }
  // Python has already added the length once, so on 3 values a[-1] arrives as 2, while a[-4]
  // arrives as -1 and is refused here.
  if (i < 0 || static_cast<std::uint64_t>(i) >= v.size()) {
    raise_error(PyExc_IndexError, "{:s}", "Index out of bounds");
    return false;
  }
  return true;
}

PyObject* item_array(PyObject* self, Py_ssize_t i) {
  return guard(
      [&]() -> PyObject* {
        const vector_t& v = reinterpret_cast<ArrayObject*>(self)->data;
        if (!check_index(v, i)) return nullptr;
        return PyFloat_FromDouble(v[static_cast<std::uint64_t>(i)]);
      },
      static_cast<PyObject*>(nullptr));
}

int assign_item_array(PyObject* self, Py_ssize_t i, PyObject* w) {
  return guard(
      [&]() -> int {
        auto* a = reinterpret_cast<ArrayObject*>(self);
        if (!check_index(a->data, i)) return -1;
        // A null value means the item is being deleted, as in del a[i], which Arrays do not allow.
        if (w == nullptr) {
          raise_error(PyExc_TypeError, "{:s}", "Array elements cannot be deleted");
          return -1;
        }
        // Only values that is_scalar accepts can be stored; scalar_of turns them into the double
        // that is written.
        if (!is_scalar(w)) {
          raise_error(PyExc_TypeError, "{:s}", "Unsupported type");
          return -1;
        }
        const double value = scalar_of(w);
        // The conversion may have run Python code (and memory pressure may
        // have emptied the buffer): check again on a pinned copy.
        own_before_write(*a);
        note_written(a->data);
        const vector_t v = a->data;
        if (!check_index(v, i)) return -1;
        v[static_cast<std::uint64_t>(i)] = value;
        return 0;
      },
      -1);
}

// ~a is the same operation as a.logical_not().
PyObject* invert_slot(PyObject* a) { return array_logical_not(a, nullptr); }

PyNumberMethods number_methods = [] {
  // Value-initialised, so each slot not set below stays null and Python treats that operation as
  // unsupported.
  PyNumberMethods m{};
  m.nb_add = binary_slot<kernel::add>;
  m.nb_subtract = binary_slot<kernel::sub>;
  m.nb_multiply = binary_slot<kernel::mul>;
  m.nb_remainder = binary_slot<kernel::mod>;
  m.nb_power = power_slot;
  m.nb_negative = unary_slot<kernel::neg>;
  m.nb_absolute = unary_slot<kernel::abs>;
  m.nb_invert = invert_slot;
  m.nb_and = binary_slot<kernel::logical_and>;
  m.nb_xor = binary_slot<kernel::logical_xor>;
  m.nb_or = binary_slot<kernel::logical_or>;
  m.nb_inplace_add = inplace_slot<kernel::add>;
  m.nb_inplace_subtract = inplace_slot<kernel::sub>;
  m.nb_inplace_multiply = inplace_slot<kernel::mul>;
  m.nb_inplace_remainder = inplace_slot<kernel::mod>;
  m.nb_inplace_power = inplace_power_slot;
  m.nb_inplace_and = inplace_slot<kernel::logical_and>;
  m.nb_inplace_xor = inplace_slot<kernel::logical_xor>;
  m.nb_inplace_or = inplace_slot<kernel::logical_or>;
  m.nb_true_divide = binary_slot<kernel::div>;
  m.nb_inplace_true_divide = inplace_slot<kernel::div>;
  return m;
}();

PySequenceMethods sequence_methods = [] {
  PySequenceMethods m{};
  m.sq_length = length_array;
  m.sq_item = item_array;
  m.sq_ass_item = assign_item_array;
  return m;
}();

}  // namespace

// The flags lack Py_TPFLAGS_BASETYPE, so Python code cannot subclass Array, and the casts of self
// to ArrayObject match the object's layout.
PyTypeObject array_type = [] {
  PyTypeObject t = blank_type();
  t.tp_name = "Array";
  t.tp_basicsize = sizeof(ArrayObject);
  t.tp_dealloc = dealloc_array;
  t.tp_repr = repr_array;
  t.tp_as_number = &number_methods;
  t.tp_as_sequence = &sequence_methods;
  t.tp_as_buffer = &array_buffer_procs;
  t.tp_getattro = PyObject_GenericGetAttr;
  t.tp_setattro = PyObject_GenericSetAttr;
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc = "ombrix array object";
  t.tp_richcompare = richcompare_array;
  t.tp_iter = array_iter;
  t.tp_methods = array_methods;
  // tp_new builds an empty Array and tp_init then fills it; a later __init__ call with arguments
  // replaces the data of an existing Array.
  t.tp_init = init_array;
  t.tp_new = new_array;
  return t;
}();

}  // namespace morvit::fn

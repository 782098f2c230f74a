#pragma once
// ombrix.Result, and the shape it shares with ombrix.Model: an object header,
// an instance dictionary and a 64-bit flag word, in this order, exposed as
// "__dict__" and "flags".
#include <Python.h>

#include <cstdint>

namespace morvit::fn {

struct ResultObject {
  PyObject_HEAD PyObject* dict;
  std::uint64_t flags;
};

// A type of that shape, `size` bytes, derivable from Python, with the
// runtime's generic attribute access; the caller adds its own slots.
PyTypeObject dict_flags_type(const char* name, const char* doc, Py_ssize_t size);

}  // namespace morvit::fn

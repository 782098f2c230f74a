// The Array's elements exported without a copy: the buffer protocol and
// __array__.
#include <memory>

#include "module/api/array_engine.h"
#include "module/api/array_numpy.h"
#include "module/api/guard.h"
#include "module/api/keyword_method.h"
#include "module/api/owned.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

// What one export holds until it is released: a share of the buffer (so the
// elements outlive the Array's own vector) and the shape the view points to.
struct export_t {
  vector_t held;
  Py_ssize_t shape = 0;
  Py_ssize_t stride = sizeof(double);
};

// The address an empty export points to: consumers may expect one.
double empty_place = 0.0;

int get_buffer(PyObject* self, Py_buffer* view, int flags) {
  view->obj = nullptr;
  return guard(
      [&]() -> int {
        if ((flags & PyBUF_WRITABLE) == PyBUF_WRITABLE) {
          raise_error(PyExc_BufferError, "{:s}",
                      "ombrix.Array shares its values read-only: np.array(a) makes a writable copy");
          return -1;
        }
        // A sample index not built yet is built by the Array itself, so that
        // the view shares the Array's buffer.
        vector_t& own = reinterpret_cast<ArrayObject*>(self)->data;
        (void)own.data();
        auto made = std::make_unique<export_t>(export_t{own});
        double* p = made->held.data();
        const std::uint64_t n = made->held.size();
        made->shape = static_cast<Py_ssize_t>(n);
        view->buf = p != nullptr ? p : &empty_place;
        view->len = made->shape * static_cast<Py_ssize_t>(sizeof(double));
        view->readonly = 1;
        view->itemsize = sizeof(double);
        view->format = (flags & PyBUF_FORMAT) == PyBUF_FORMAT ? const_cast<char*>("d") : nullptr;
        view->ndim = 1;
        view->shape = (flags & PyBUF_ND) == PyBUF_ND ? &made->shape : nullptr;
        view->strides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES ? &made->stride : nullptr;
        view->suboffsets = nullptr;
        view->internal = made.release();
        view->obj = Py_NewRef(self);
        return 0;
      },
      -1);
}

void release_buffer(PyObject*, Py_buffer* view) { delete static_cast<export_t*>(view->internal); }

// numpy.array over the exported view: a float64 request is the view itself
// (copy=None or False), any other dtype or copy=True is numpy's copy.
PyObject* dunder_array(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"dtype", "copy", nullptr};
        PyObject* dtype = Py_None;
        PyObject* copy = Py_None;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:__array__", const_cast<char**>(keywords), &dtype, &copy))
          return nullptr;
        const owned_t numpy(PyImport_ImportModule("numpy"));
        if (numpy.get() == nullptr) return nullptr;
        const owned_t make(PyObject_GetAttrString(numpy.get(), "array"));
        const owned_t view(PyMemoryView_FromObject(self));
        if (make.get() == nullptr || view.get() == nullptr) return nullptr;
        const owned_t call_args(PyTuple_Pack(1, view.get()));
        const owned_t call_kwargs(Py_BuildValue("{sOsO}", "dtype", dtype, "copy", copy));
        if (call_args.get() == nullptr || call_kwargs.get() == nullptr) return nullptr;
        return PyObject_Call(make.get(), call_args.get(), call_kwargs.get());
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace

PyBufferProcs array_buffer_procs = {get_buffer, release_buffer};

PyMethodDef array_dunder_array = {"__array__", with_keywords<dunder_array>(), METH_VARARGS | METH_KEYWORDS,
                                  "The values as a read-only numpy array over the same memory"};

}  // namespace morvit::fn

#pragma once
// The native functions behind the module functions of this folder. Each takes
// (self, args, kwargs) and returns a new reference, or null with a Python
// error set; none lets a native exception out.
#include <Python.h>

namespace morvit::fn {

using native_t = PyObject* (*)(PyObject* self, PyObject* args, PyObject* kwargs);

// Configuration.
PyObject* get_config(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* set_config(PyObject* self, PyObject* args, PyObject* kwargs);

// The user interface's handler and the application, misc and page commands;
// each is named by the message it sends.
PyObject* callback(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* app_exit(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* app_selfie(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* misc_bookmark(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* misc_close(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* misc_reset(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* misc_set(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* page_set_page(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* page_new_page(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* page_del_page(PyObject* self, PyObject* args, PyObject* kwargs);

// The module's method table: 98 entries and the closing empty one.
extern PyMethodDef method_table[];
inline constexpr int method_count = 98;

}  // namespace morvit::fn

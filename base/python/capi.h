#pragma once
// The table of Python C-API entry points. The base library never links the
// runtime: every Python call of the library goes through these pointers,
// which are bound by name when the runtime is loaded (application mode) or
// filled by the module from its own link (module mode). `python::Py_DecRef`
// being set means that Python is bound; it is always published last.
#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>

#include <functional>

// X(variable, runtime name, declaration the type is taken from), in binding order.
#define OMBRIX_PYTHON_CAPI(X)                                                   \
  X(Py_DecRef, "Py_DecRef", Py_DecRef)                                          \
  X(Py_IncRef, "Py_IncRef", Py_IncRef)                                          \
  X(PyExc_Exception, "PyExc_Exception", PyExc_Exception)                        \
  X(PyExc_RuntimeError, "PyExc_RuntimeError", PyExc_RuntimeError)               \
  X(PyErr_Clear, "PyErr_Clear", PyErr_Clear)                                    \
  X(PyErr_Occurred, "PyErr_Occurred", PyErr_Occurred)                           \
  X(PyErr_Fetch, "PyErr_Fetch", PyErr_Fetch)                                    \
  X(PyErr_Print, "PyErr_Print", PyErr_Print)                                    \
  X(PyErr_Restore, "PyErr_Restore", PyErr_Restore)                              \
  X(PyErr_SetString, "PyErr_SetString", PyErr_SetString)                        \
  X(PyGILState_Ensure, "PyGILState_Ensure", PyGILState_Ensure)                  \
  X(PyGILState_Release, "PyGILState_Release", PyGILState_Release)               \
  X(Py_GetVersion, "Py_GetVersion", Py_GetVersion)                              \
  X(PyRun_SimpleFileExFlags, "PyRun_SimpleFileExFlags", PyRun_SimpleFileExFlags) \
  X(PyRun_SimpleStringFlags, "PyRun_SimpleStringFlags", PyRun_SimpleStringFlags) \
  X(PyImport_Import, "PyImport_Import", PyImport_Import)                        \
  X(PyImport_ImportModule, "PyImport_ImportModule", PyImport_ImportModule)      \
  X(PyImport_AddModule, "PyImport_AddModule", PyImport_AddModule)               \
  X(PyModule_AddObject, "PyModule_AddObject", PyModule_AddObject)               \
  X(PyModule_Create2, "PyModule_Create2", PyModule_Create2)                     \
  X(PyModule_GetDict, "PyModule_GetDict", PyModule_GetDict)                     \
  X(PyCapsule_New, "PyCapsule_New", PyCapsule_New)                              \
  X(PyDict_New, "PyDict_New", PyDict_New)                                       \
  X(PyDict_GetItemString, "PyDict_GetItemString", PyDict_GetItemString)         \
  X(PyDict_SetItemString, "PyDict_SetItemString", PyDict_SetItemString)         \
  X(PyDict_Size, "PyDict_Size", PyDict_Size)                                    \
  X(PyDict_Next, "PyDict_Next", PyDict_Next)                                    \
  X(PyFloat_Type, "PyFloat_Type", PyFloat_Type)                                 \
  X(PyFloat_AsDouble, "PyFloat_AsDouble", PyFloat_AsDouble)                     \
  X(PyFloat_FromDouble, "PyFloat_FromDouble", PyFloat_FromDouble)               \
  X(PyLong_AsLong, "PyLong_AsLong", PyLong_AsLong)                              \
  X(PyLong_AsLongLong, "PyLong_AsLongLong", PyLong_AsLongLong)                  \
  X(PyLong_AsUnsignedLongLong, "PyLong_AsUnsignedLongLong", PyLong_AsUnsignedLongLong) \
  X(PyLong_FromLong, "PyLong_FromLong", PyLong_FromLong)                        \
  X(PyLong_FromLongLong, "PyLong_FromLongLong", PyLong_FromLongLong)            \
  X(PyLong_FromUnsignedLong, "PyLong_FromUnsignedLong", PyLong_FromUnsignedLong) \
  X(PyLong_FromUnsignedLongLong, "PyLong_FromUnsignedLongLong", PyLong_FromUnsignedLongLong) \
  X(PyList_New, "PyList_New", PyList_New)                                       \
  X(PyList_Append, "PyList_Append", PyList_Append)                              \
  X(PyList_GetItem, "PyList_GetItem", PyList_GetItem)                           \
  X(PyList_SetItem, "PyList_SetItem", PyList_SetItem)                           \
  X(PyList_Size, "PyList_Size", PyList_Size)                                    \
  X(PyTuple_New, "PyTuple_New", PyTuple_New)                                    \
  X(PyTuple_GetItem, "PyTuple_GetItem", PyTuple_GetItem)                        \
  X(PyTuple_SetItem, "PyTuple_SetItem", PyTuple_SetItem)                        \
  X(PyTuple_Size, "PyTuple_Size", PyTuple_Size)                                 \
  X(Py_BuildValue2, "Py_BuildValue", Py_BuildValue)                             \
  X(PyArg_ParseTuple2, "PyArg_ParseTuple", PyArg_ParseTuple)                    \
  X(PyType_GenericNew, "PyType_GenericNew", PyType_GenericNew)                  \
  X(PyType_Ready, "PyType_Ready", PyType_Ready)                                 \
  X(PySys_GetObject, "PySys_GetObject", PySys_GetObject)                        \
  X(PySys_SetObject, "PySys_SetObject", PySys_SetObject)                        \
  X(PySys_WriteStdout, "PySys_WriteStdout", PySys_WriteStdout)                  \
  X(PyBytes_AsString, "PyBytes_AsString", PyBytes_AsString)                     \
  X(PyUnicode_AsEncodedString, "PyUnicode_AsEncodedString", PyUnicode_AsEncodedString) \
  X(PyUnicode_FromString, "PyUnicode_FromString", PyUnicode_FromString)         \
  X(PyObject_GetAttrString, "PyObject_GetAttrString", PyObject_GetAttrString)   \
  X(PyObject_HasAttrString, "PyObject_HasAttrString", PyObject_HasAttrString)   \
  X(PyObject_SetAttrString, "PyObject_SetAttrString", PyObject_SetAttrString)   \
  X(PyObject_Repr, "PyObject_Repr", PyObject_Repr)                              \
  X(PyObject_Str, "PyObject_Str", PyObject_Str)                                 \
  X(PyObject_Call, "PyObject_Call", PyObject_Call)                              \
  X(PyObject_CallMethod2, "PyObject_CallMethod", PyObject_CallMethod)

// Entries the host needs beyond the shared 63: running code without the
// "Simple" API (which ends the process on SystemExit), exact type checks and
// sized text. In module mode they are looked up in the process when the
// module has filled only the shared 63.
#define OMBRIX_PYTHON_CAPI_EXTRA(X)                                             \
  X(PyRun_StringFlags, "PyRun_StringFlags", PyRun_StringFlags)                  \
  X(PyRun_FileExFlags, "PyRun_FileExFlags", PyRun_FileExFlags)                  \
  X(PyErr_ExceptionMatches, "PyErr_ExceptionMatches", PyErr_ExceptionMatches)   \
  X(PyErr_NormalizeException, "PyErr_NormalizeException", PyErr_NormalizeException) \
  X(PyExc_SystemExit, "PyExc_SystemExit", PyExc_SystemExit)                     \
  X(PyUnicode_DecodeUTF8, "PyUnicode_DecodeUTF8", PyUnicode_DecodeUTF8)         \
  X(PyBytes_AsStringAndSize, "PyBytes_AsStringAndSize", PyBytes_AsStringAndSize) \
  X(PyObject_IsTrue, "PyObject_IsTrue", PyObject_IsTrue)                        \
  X(PyLong_Type, "PyLong_Type", PyLong_Type)                                    \
  X(PyList_Type, "PyList_Type", PyList_Type)

namespace python {

#define OMBRIX_CAPI_DECLARE(var, name, decl) extern decltype(&::decl) var;
OMBRIX_PYTHON_CAPI(OMBRIX_CAPI_DECLARE)
OMBRIX_PYTHON_CAPI_EXTRA(OMBRIX_CAPI_DECLARE)
#undef OMBRIX_CAPI_DECLARE

namespace capi {

// Looks one runtime name up; null when the runtime has no such name.
using lookup_t = std::function<void*(const char* name)>;

// Number of shared entries (the ones the module fills in module mode).
inline constexpr int shared_count = 63;

// Binds every entry (shared and extra) with `lookup`. All or nothing: the
// first missing name throws std::runtime_error "Could not load function
// '<name>'" and leaves the table as it was.
void bind(const lookup_t& lookup);

// Binds the extra entries when they are still empty (module mode); same
// all-or-nothing rule.
void bind_extra(const lookup_t& lookup);

// Binds every entry from the runtime already present in the process
// (module mode: the importing interpreter's own symbols).
void bind_from_process();

// Empties the table again (after a failed start or the shut-down).
void clear();

// True when the shared entries and the extras are all bound.
bool complete();

}  // namespace capi
}  // namespace python

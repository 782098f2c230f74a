/*
 * Gives Python two stream types whose write method hands each text to a native callback, and puts
 * objects of them in place of sys.stdout and sys.stderr. The types are static and are made ready
 * once by ready_types, either from the built-in module's initialiser or from the first install
 * when the runtime never ran it. install keeps the stream sys held at its first call and one
 * object per stream, and on later calls replaces only the callback. restore puts the kept streams
 * back and drops both objects, so the next install starts afresh. The shared state lives in two
 * stream_state_t records and is touched only under the interpreter lock.
 */
#include "base/python/redirect.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

namespace python::redirect {
namespace {

// Instance layout: the header comes first, so a PyObject* can be cast to this record. The callback
// sits in memory the runtime allocates, so it is built and destroyed by hand in redir_new and
// redir_dealloc.
struct redir_object_t {
  PyObject ob_base;  // the object header
  callback_t callback;
};

// Process-wide redirection state; written only under the interpreter lock.
struct stream_state_t {
  const char* sys_name;
  PyObject* previous = nullptr;  // owned: sys drops its own reference when replaced
  PyObject* object = nullptr;    // owned
};
stream_state_t out_state{"stdout"};
stream_state_t err_state{"stderr"};

PyObject* redir_new(PyTypeObject* type, PyObject* args, PyObject* kwds) {
  PyObject* self = python::PyType_GenericNew(type, args, kwds);
  // The generic allocator only provides raw memory; placement new gives the callback a valid empty
  // state before any write tests it.
  if (self != nullptr) new (&reinterpret_cast<redir_object_t*>(self)->callback) callback_t();
  return self;
}

void redir_dealloc(PyObject* self) {
  // The runtime frees the memory without running C++ destructors, so the callback's destructor is
  // called here first.
  reinterpret_cast<redir_object_t*>(self)->callback.~callback_t();
  Py_TYPE(self)->tp_free(self);
}

// Takes one str; text that is not valid UTF-8 on its own (lone surrogates from
// file names) is written with backslash escapes instead of failing the print.
PyObject* redir_write(PyObject* self, PyObject* args) {
  auto* redir = reinterpret_cast<redir_object_t*>(self);
  // With no callback installed, the text is dropped and 0 is returned before the arguments are
  // even checked.
  if (!redir->callback) return python::PyLong_FromLong(0);
  PyObject* text = nullptr;
  if (python::PyArg_ParseTuple2(args, "U", &text) == 0) return nullptr;
  PyObject* bytes = python::PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace");
  if (bytes == nullptr) return nullptr;
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (python::PyBytes_AsStringAndSize(bytes, &data, &size) != 0) {
    python::Py_DecRef(bytes);
    return nullptr;
  }
  std::string copy(data, static_cast<std::size_t>(size));
  python::Py_DecRef(bytes);
  // Exceptions are turned into RuntimeError so that none crosses the runtime's C frames.
  try {
    redir->callback(std::move(copy));
  } catch (const std::exception& e) {
    python::PyErr_SetString(*python::PyExc_RuntimeError, e.what());
    return nullptr;
  } catch (...) {
    python::PyErr_SetString(*python::PyExc_RuntimeError, "output callback failed");
    return nullptr;
  }
  // Returns the UTF-8 byte count, not the character count: writing "é" gives 2.
  return python::PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(size));
}

// Py_BuildValue with an empty format returns None; any arguments are accepted and ignored.
PyObject* redir_flush(PyObject*, PyObject*) { return python::Py_BuildValue2(""); }

PyMethodDef stdout_methods[] = {
    {"write", redir_write, METH_VARARGS, "sys.stdout.write"},
    {"flush", redir_flush, METH_VARARGS, "sys.stdout.flush"},
    {nullptr, nullptr, 0, nullptr},
};
PyMethodDef stderr_methods[] = {
    {"write", redir_write, METH_VARARGS, "sys.stderr.write"},
    {"flush", redir_flush, METH_VARARGS, "sys.stderr.flush"},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject stdout_type{};
PyTypeObject stderr_type{};

void describe(PyTypeObject& type, const char* name, const char* doc, PyMethodDef* methods) {
  type = PyTypeObject{};
  // Static types are not allocated by the runtime, so their reference count is set by hand.
  type.ob_base.ob_base.ob_refcnt = 1;
  type.tp_name = name;
  type.tp_doc = doc;
  type.tp_basicsize = sizeof(redir_object_t);
  type.tp_flags = Py_TPFLAGS_DEFAULT;
  type.tp_methods = methods;
  type.tp_new = redir_new;
  type.tp_dealloc = redir_dealloc;
}

PyModuleDef redir_module = {PyModuleDef_HEAD_INIT, "redir", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

constexpr int module_api_version = 1013;

// Makes both types ready once per interpreter; false with a Python error set
// when the runtime refuses them.
bool ready_types() {
  // PyType_Ready fills tp_dict, so both being set means both types are ready; otherwise describe
  // would wipe a type that is already in use.
  if (stdout_type.tp_dict != nullptr && stderr_type.tp_dict != nullptr) return true;
  describe(stdout_type, "redir.stdoutType", "redir.stdout objects", stdout_methods);
  describe(stderr_type, "redir.stderrType", "redir.stderr objects", stderr_methods);
  return python::PyType_Ready(&stdout_type) >= 0 && python::PyType_Ready(&stderr_type) >= 0;
}

}  // namespace

PyObject* make_module() {
  if (!ready_types()) return nullptr;
  PyObject* module = python::PyModule_Create2(&redir_module, module_api_version);
  if (module == nullptr) return nullptr;
  // PyModule_AddObject takes the added reference only on success; on failure it is dropped here,
  // and the module is returned without that name.
  python::Py_IncRef(reinterpret_cast<PyObject*>(&stdout_type));
  if (python::PyModule_AddObject(module, "stdout", reinterpret_cast<PyObject*>(&stdout_type)) < 0) {
    python::Py_DecRef(reinterpret_cast<PyObject*>(&stdout_type));
  }
  python::Py_IncRef(reinterpret_cast<PyObject*>(&stderr_type));
  if (python::PyModule_AddObject(module, "stderr", reinterpret_cast<PyObject*>(&stderr_type)) < 0) {
    python::Py_DecRef(reinterpret_cast<PyObject*>(&stderr_type));
  }
  return module;
}

void install(stream_t stream, callback_t callback) {
  stream_state_t& state = stream == stream_t::out ? out_state : err_state;
  PyTypeObject& type = stream == stream_t::out ? stdout_type : stderr_type;
  if (state.object == nullptr) {
    // A runtime started elsewhere never ran the "redir" initialiser.
    if (!ready_types()) {
      python::PyErr_Clear();
      throw std::runtime_error(std::string("Could not redirect sys.") + state.sys_name);
    }
    PyObject* object = type.tp_new(&type, nullptr, nullptr);
    if (object == nullptr) {
      python::PyErr_Clear();
      throw std::runtime_error(std::string("Could not redirect sys.") + state.sys_name);
    }
    // PySys_GetObject returns a borrowed reference, so one is added to keep the previous stream
    // alive after sys lets go of it.
    state.previous = python::PySys_GetObject(state.sys_name);
    if (state.previous != nullptr) python::Py_IncRef(state.previous);
    state.object = object;
  }
  // Later calls reach only this line and the next: the object is reused with a new callback, and
  // sys is pointed at it on every call.
  reinterpret_cast<redir_object_t*>(state.object)->callback = std::move(callback);
  python::PySys_SetObject(state.sys_name, state.object);
}

void restore() {
  for (stream_state_t* state : {&out_state, &err_state}) {
    // The previous stream goes back before the object is released; when none was found at install,
    // sys keeps the object through its own reference.
    if (state->previous != nullptr) {
      python::PySys_SetObject(state->sys_name, state->previous);
      python::Py_DecRef(state->previous);
      state->previous = nullptr;
    }
    if (state->object != nullptr) {
      python::Py_DecRef(state->object);
      state->object = nullptr;
    }
  }
}

}  // namespace python::redirect

// C linkage lets the function be registered with PyImport_AppendInittab.
extern "C" PyObject* init_redir(void) { return python::redirect::make_module(); }

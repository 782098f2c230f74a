// Start-up and clean-up of the module.
//
//   PyInit_ombrix
//     -> module_init                     (returns at once inside the nested import)
//          trenka::init_pyd
//          bind_python_api -> capi filled -> host imports ombrix (nested import)
//          bank, archive registry, handler holder, memory-pressure binding,
//          the hooks of native waits
//          selkar init_pyd               (module mode: installs the UI's handler)
//     -> module object, six types readied and added
//
//   module_clear (each module object may run it; globals are nulled before
//   they are destroyed, so a second run destroys nothing again)
//     -> selkar shut_pyd, trenka::shut   (module mode)
//     -> archive registry, memory-pressure binding, bank, handler holder
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "base/python/capi.h"
#include "base/python/host.h"
#include "base/python/module_types.h"
#include "base/services/app.h"
#include "base/services/log.h"
#include "base/services/mem.h"
#include "module/api/array_numpy.h"
#include "module/api/array_type.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/api/native_waits.h"
#include "module/api/numpy_operands.h"
#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/readers/archives.h"
#include "module/data/readers/hdf5_check.h"
#include "ui/shell/entry.h"

namespace morvit {

namespace {

constexpr int api_version = 1013;
constexpr std::size_t archive_buckets = 8;

struct type_entry_t {
  const char* name;
  PyTypeObject* type;
};

const type_entry_t module_types[] = {
    {"Array", &fn::array_type}, {"Container", &fn::container_type}, {"Mesh", &fn::mesh_type},
    {"Model", &fn::model_type}, {"Result", &fn::result_type},       {"TimeSeries", &fn::timeseries_type},
};

// Set while start-up runs, so that the host's nested import of this module
// only makes the module object.
bool starting = false;

template <typename T>
void replace(std::unique_ptr<T>& holder, std::unique_ptr<T> made) {
  std::unique_ptr<T> old = std::exchange(holder, std::move(made));
}

void register_types() {
  record_types.array = &fn::array_type;
  record_types.timeseries = &fn::timeseries_type;
  record_types.mesh = &fn::mesh_type;
  record_types.container = &fn::container_type;
  python::register_module_type(python::module_type_t::array, &fn::array_type);
  python::register_module_type(python::module_type_t::timeseries, &fn::timeseries_type);
  python::register_module_type(python::module_type_t::mesh, &fn::mesh_type);
  python::register_module_type(python::module_type_t::container, &fn::container_type);
  python::register_module_type(python::module_type_t::result, &fn::result_type);
  python::register_module_type(python::module_type_t::model, &fn::model_type);
}

PyObject* module_clear_at_exit(PyObject*, PyObject*);

// The interpreter does not clear a module of this kind when it finalises, and
// the host must let go of its Python objects while the interpreter still runs:
// in module mode the clean-up also runs as an exit function of the interpreter.
PyMethodDef clear_at_exit_def = {"_clear_at_exit", module_clear_at_exit, METH_NOARGS, nullptr};

void register_clear_at_exit() {
  PyObject* atexit = PyImport_ImportModule("atexit");
  if (atexit == nullptr) throw fn::python_error_t{};
  PyObject* function = PyCFunction_New(&clear_at_exit_def, nullptr);
  PyObject* result = function != nullptr ? PyObject_CallMethod(atexit, "register", "O", function) : nullptr;
  Py_XDECREF(result);
  Py_XDECREF(function);
  Py_DECREF(atexit);
  if (result == nullptr) throw fn::python_error_t{};
}

}  // namespace

int module_clear(PyObject*);

void bind_python_api() {
  if (python::Py_DecRef != nullptr) return;
    // Py_DecRef is the "bound" flag: it goes last.
#define OMBRIX_CAPI_SET(var, name, decl) \
  if (static_cast<void*>(&python::var) != static_cast<void*>(&python::Py_DecRef)) python::var = &::decl;
  OMBRIX_PYTHON_CAPI(OMBRIX_CAPI_SET)
#undef OMBRIX_CAPI_SET
  python::Py_DecRef = &::Py_DecRef;
  python::wrap()->import_modules();
}

// Throws when a step fails; the caller turns that into a failed import.
void module_init() {
  if (trenka::is_pyd() && (starting || rd::bank)) return;
  starting = true;
  struct done_t {
    ~done_t() { starting = false; }
  } done;
  trenka::init_pyd();
  try {
    bind_python_api();
  } catch (...) {
    // Unbound again, so that another import starts afresh.
    python::capi::clear();
    throw;
  }
  replace(rd::bank, std::make_unique<rd::Bank>());
  // Ready before the first HDF5 file is opened.
  rd::start_hdf5_checker();
  auto archives = std::make_unique<rd::archive_map_t>(archive_buckets);
  archives->max_load_factor(1.0f);
  replace(rd::archives, std::move(archives));
  replace(fn::ui_callback, std::make_unique<fn::handler_t>());
  rd::Bank* bank = rd::bank.get();
  trenka::mem::callback_reserve = [bank] { bank->on_memory_pressure(); };
  fn::install_wait_hooks();
  if (!trenka::is_app()) {
    register_clear_at_exit();
    init_pyd();
  }
}

int module_clear(PyObject*) {
  if (!trenka::is_app()) {
    shut_pyd();
    trenka::shut();
  }
  std::unique_ptr<rd::archive_map_t> archives = std::move(rd::archives);
  archives.reset();
  // No reservation may reach the bank once it is gone.
  if (rd::bank) trenka::mem::callback_reserve = nullptr;
  fn::remove_wait_hooks();
  std::unique_ptr<rd::Bank> bank = std::move(rd::bank);
  bank.reset();
  std::unique_ptr<fn::handler_t> handler = std::move(fn::ui_callback);
  handler.reset();
  return 0;
}

namespace {

PyObject* module_clear_at_exit(PyObject*, PyObject*) {
  module_clear(nullptr);
  Py_RETURN_NONE;
}

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "ombrix",
    "ombrix Python 3.11 module version 24.12.0 (66544f99).",
    -1,
    fn::method_table,
    nullptr,
    nullptr,
    module_clear,
    nullptr,
};

}  // namespace

}  // namespace morvit

PyMODINIT_FUNC PyInit_ombrix() {
  try {
    morvit::module_init();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, e.what());
    return nullptr;
  } catch (...) {
    PyErr_SetString(PyExc_ImportError, "Unknown error while starting the module");
    return nullptr;
  }
  PyObject* module = PyModule_Create2(&morvit::module_def, morvit::api_version);
  if (module == nullptr) return nullptr;
  for (const auto& entry : morvit::module_types) {
    if (PyType_Ready(entry.type) < 0) {
      Py_DECREF(module);
      return nullptr;
    }
  }
  if (PyType_Ready(&morvit::fn::array_iterator_type) < 0 || morvit::fn::install_numpy_protocols() != 0) {
    Py_DECREF(module);
    return nullptr;
  }
  for (const auto& entry : morvit::module_types) Py_INCREF(entry.type);
  for (const auto& entry : morvit::module_types)
    PyModule_AddObject(module, entry.name, reinterpret_cast<PyObject*>(entry.type));
  morvit::register_types();
  return module;
}

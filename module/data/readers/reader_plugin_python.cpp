/*
 * Drives Python reader plug-ins by calling the module functions init, config_keys, list_names,
 * load and terminate while holding the interpreter lock. Construction takes a module, compatible
 * or forced, and counts this reader as a use of the (module, data path) pair in pyd_use_counts.
 * scan runs call_init, which lets only one init per path proceed while other scans wait, and then
 * call_list, which fills index and the name tree. load converts the tuple of two lists returned by
 * the plug-in into x and y. The destructor runs call_terminate, where the last reader calls
 * terminate, and then drops the module reference. Each Python error is turned into text with
 * pending_error before it is logged or thrown.
 */
#include "module/data/readers/reader_plugin_python.h"

#include <Python.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/python/kept_error.h"
#include "base/python/plugin_folder.h"
#include "base/python/plugins_python.h"
#include "base/services/config.h"
#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "module/data/readers/dotted_names.h"
#include "module/data/readers/plugin_use.h"
#include "module/data/readers/reader_plugin.h"
#include "module/data/report.h"

namespace morvit::rd {

// Counter set keyed by the module object's address together with the data path text.
use_counts_t<const void*>& pyd_use_counts = trenka::lasting<use_counts_t<const void*>>();

namespace {

// The interpreter lock for the scope; nests with a lock already held.
class gil_t {
 public:
  // PyGILState_Ensure works whether or not this thread already holds the lock, so
  // get_config_values can take it again inside call_init.
  gil_t() : state_(PyGILState_Ensure()) {}
  ~gil_t() { PyGILState_Release(state_); }
  gil_t(const gil_t&) = delete;
  gil_t& operator=(const gil_t&) = delete;

 private:
  PyGILState_STATE state_;
};

// One owned reference, released on every way out (under the lock).
class ref_t {
 public:
  // Accepts null, the result of a failed call, since Py_XDECREF ignores it. It must be destroyed
  // while the lock is held.
  explicit ref_t(PyObject* owned = nullptr) : object_(owned) {}
  ~ref_t() { Py_XDECREF(object_); }
  ref_t(const ref_t&) = delete;
  ref_t& operator=(const ref_t&) = delete;
  // The moved-from object is left null, so the reference is decremented exactly once.
  ref_t(ref_t&& other) noexcept : object_(other.release()) {}
  ref_t& operator=(ref_t&&) = delete;

  PyObject* get() const { return object_; }
  // Hands the reference to the caller, as get_config_values does with its list.
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_;
};

// The text of the pending Python error, which is consumed.
std::string pending_error() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // PyErr_Fetch clears the error indicator and hands over owned references, which are released
  // below.
  PyErr_Fetch(&type, &value, &traceback);
  std::string text;
  if (value != nullptr) {
    if (PyObject* s = PyObject_Str(value)) {
      if (const char* utf8 = PyUnicode_AsUTF8(s)) text = utf8;
      Py_DECREF(s);
    }
  }
  // Falls back to the type name when str(value) is empty or fails. For example, ValueError() with
  // no arguments gives "ValueError".
  if (text.empty() && type != nullptr) {
    if (const char* name = reinterpret_cast<PyTypeObject*>(type)->tp_name) text = name;
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  // Clears any error raised by PyObject_Str or PyUnicode_AsUTF8 while the text was being read.
  PyErr_Clear();
  return text;
}

// The UTF-8 text of a str item (strict).
std::string text_of(PyObject* item) {
  // PyList_GetItem returns null with an IndexError when the list shrank; the error is cleared so
  // nothing stale stays pending behind the C++ throw.
  if (item == nullptr && PyErr_Occurred() != nullptr) PyErr_Clear();
  if (item == nullptr || !PyUnicode_Check(item)) throw std::runtime_error("Object is not unicode");
  Py_ssize_t size = 0;
  // Fails for strings that cannot be encoded, such as lone surrogates. The size keeps embedded NUL
  // characters.
  const char* utf8 = PyUnicode_AsUTF8AndSize(item, &size);
  if (utf8 == nullptr) {
    const std::string why = pending_error();
    throw std::runtime_error(trenka::format("Object is not valid UTF-8 text: {:s}", why));
  }
  return std::string(utf8, static_cast<std::size_t>(size));
}

// The data path as a str: the file system's own decoding, so any path the
// system can name reaches the plug-in.
PyObject* path_object(const std::filesystem::path& path) {
  PyObject* text = PyUnicode_DecodeFSDefault(path.c_str());
  if (text == nullptr) {
    const std::string why = pending_error();
    throw trenka::exc::error_t(trenka::format("Path '{:s}' cannot be given to Python: {:s}", path.string(), why));
  }
  return text;
}

// The module's attribute, looked up at the moment of the call; null when absent.
ref_t lookup(PyObject* module, const char* name) {
  // Absence is turned into null without a pending AttributeError.
  PyObject* function = PyObject_GetAttrString(module, name);
  if (function == nullptr) PyErr_Clear();
  return ref_t(function);
}

ref_t require(PyObject* module, const char* name) {
  ref_t function = lookup(module, name);
  if (!function) throw trenka::exc::error_t(trenka::format("Plugin does not implement '{:s}'", name));
  return function;
}

// The value of an int result as a signed 32-bit number; -1 when out of range.
int int_value(PyObject* result) {
  // PyLong_AsLongLong gives -1 with an error when the value overflows. For example, 2**40 fits a
  // long long but exceeds int32, so it also yields -1, the same as a plug-in that returns -1
  // itself.
  const long long v = PyLong_AsLongLong(result);
  if (v == -1 && PyErr_Occurred() != nullptr) {
    PyErr_Clear();
    return -1;
  }
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return -1;
  return static_cast<int>(v);
}

// Appends the items of a list of numbers; an item that is not one fails.
void append_numbers(PyObject* list, trenka::shared_vector<double>& out, const char* axis) {
  const Py_ssize_t n = PyList_Size(list);
  out.reserve(static_cast<std::uint64_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // Checked access: converting an item may run code that shortens the list.
    PyObject* item = PyList_GetItem(list, i);
    // PyFloat_AsDouble also accepts ints and objects that convert to float; -1.0 counts as failure
    // only when an error is pending.
    const double value = item != nullptr ? PyFloat_AsDouble(item) : -1.0;
    if (item == nullptr || (value == -1.0 && PyErr_Occurred() != nullptr)) {
      const std::string why = pending_error();
      // For example, [1.0, "a"] as x fails at x-axis item 1, and the Python reason is added.
      throw trenka::exc::error_t(trenka::format(
          "API function 'load' returned an item that is not a number ({:s} item {:d}: {:s})", axis, i, why));
    }
    out.push_back(value);
  }
}

// A compiled plug-in whose file was rewritten in place since it was mapped is
// not called again; its text, or empty.
std::string rewritten(PyObject* module) {
  // A module without a str __file__ is never treated as rewritten, and the AttributeError is
  // cleared.
  const ref_t file(PyObject_GetAttrString(module, "__file__"));
  const char* text = file && PyUnicode_Check(file.get()) ? PyUnicode_AsUTF8(file.get()) : nullptr;
  if (text == nullptr) {
    PyErr_Clear();
    return {};
  }
  return trenka::sys::plugin_rewritten(text);
}

void require_unchanged(PyObject* module) {
  if (const std::string changed = rewritten(module); !changed.empty()) throw trenka::exc::error_t(changed);
}

void* forced_module(const std::filesystem::path& plugin) {
  // Without a running interpreter no module is found, and the null makes the constructor throw.
  if (!Py_IsInitialized()) return nullptr;
  const gil_t gil;
  return dovant::pyd::plugin_forced(plugin);
}

}  // namespace

// data is copied rather than moved because the same argument list also reads it, and argument
// evaluation order is unspecified.
ReaderPluginPYDFile::ReaderPluginPYDFile(std::filesystem::path data)
    : ReaderPluginPYDFile(data, found_t{dovant::pyd::plugin_compatible(data)}) {}

ReaderPluginPYDFile::ReaderPluginPYDFile(std::filesystem::path data, const std::filesystem::path& plugin)
    : ReaderPluginPYDFile(std::move(data), found_t{forced_module(plugin)}) {}

ReaderPluginPYDFile::ReaderPluginPYDFile(std::filesystem::path data, found_t found)
    : Reader(std::move(data)), module(static_cast<PyObject*>(found.module)) {
  // Throwing before raise means no use is counted, and no destructor runs.
  if (module == nullptr) throw trenka::exc::error_t("Error while loading compatible plugin");
  pyd_use_counts.raise(module, path.string());
}

ReaderPluginPYDFile::~ReaderPluginPYDFile() {
  if (module == nullptr) return;
  // After the interpreter ended its objects are gone; nothing is left to release.
  if (!Py_IsInitialized()) return;
  const gil_t gil;
  // The last reader may go while a failed load's error is on its way out.
  const python::kept_error_t kept;
  // Errors are logged rather than thrown, because this runs in a destructor.
  try {
    call_terminate();
  } catch (const std::exception& e) {
    trenka::log::write(trenka::log::error, e.what());
  } catch (...) {
  }
  Py_DECREF(module);
  module = nullptr;
}

void ReaderPluginPYDFile::scan() {
  // init runs before list_names, so the plug-in has been initialized for this path before it is
  // asked for names.
  call_init();
  call_list();
}

void ReaderPluginPYDFile::call_init() {
  const trace_scope traced("call_init");
  const gil_t gil;
  const std::string data = path.string();
  require_unchanged(module);
  // One init per path while its readers live: a scan that finds another
  // reader's init (or the last one's terminate) running waits for it, with
  // the interpreter lock let go so that it can end.
  for (;;) {
    // held means another reader already initialized the path; init means this call must do it; any
    // other step means another init or terminate is running.
    const init_step_t step = pyd_use_counts.start_init(module, data);
    if (step == init_step_t::held) return;
    if (step == init_step_t::init) break;
    // The lock is released while waiting, since the thread running that init holds the lock during
    // its own call and needs it to finish.
    Py_BEGIN_ALLOW_THREADS
    pyd_use_counts.wait_idle(module, data);
    Py_END_ALLOW_THREADS
  }
  bool held = false;
  // held becomes true only after init returns 0, so a missing function, a null result or a
  // non-zero code is reported to finish_init as not held.
  const scope_end_t done([&] { pyd_use_counts.finish_init(module, data, held); });
  const ref_t init = require(module, "init");
  const ref_t values(get_config_values());
  const ref_t text(path_object(path));
  // Called as init(path, values), where values lists the preset strings in config_keys order.
  const ref_t result(PyObject_CallFunctionObjArgs(init.get(), text.get(), values.get(), nullptr));
  if (!result) {
    trenka::log::write(trenka::log::info, pending_error());
    throw trenka::exc::error_t("API function 'init' has returned null");
  }
  // bool passes this check, being an int subclass, so True gives error code 1.
  if (!PyLong_Check(result.get())) throw trenka::exc::error_t("API function 'init' must return an integer");
  const int code = int_value(result.get());
  if (code != 0) {
    throw trenka::exc::error_t(trenka::format("API function 'init' returned error code {:d}", code), code);
  }
  held = true;
}

PyObject* ReaderPluginPYDFile::get_config_values() {
  const gil_t gil;
  const ref_t config_keys = require(module, "config_keys");
  const ref_t keys(PyObject_CallNoArgs(config_keys.get()));
  if (!keys) {
    trenka::log::write(trenka::log::info, pending_error());
    throw trenka::exc::error_t("API function 'config_keys' has returned null");
  }
  if (!PyList_Check(keys.get())) throw trenka::exc::error_t("API function 'config_keys' must return a list");
  const Py_ssize_t n = PyList_Size(keys.get());
  // Slots stay null until filled; a throw midway drops a list with null slots, which list
  // deallocation accepts.
  ref_t values(PyList_New(n));
  if (!values) {
    PyErr_Clear();
    throw std::bad_alloc();
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    // A key that is not a str throws "Object is not unicode".
    const std::string key = text_of(PyList_GetItem(keys.get(), i));
    const std::string value = trenka::config::get("presets", key).to_string();
    PyObject* item = PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
    if (item == nullptr) {
      const std::string why = pending_error();
      throw trenka::exc::error_t(trenka::format("Preset value of '{:s}' is not valid text: {:s}", key, why));
    }
    // PyList_SET_ITEM steals item's reference, so no decrement follows.
    PyList_SET_ITEM(values.get(), i, item);
  }
  return values.release();
}

void ReaderPluginPYDFile::call_list() {
  const trace_scope traced("call_list");
  const gil_t gil;
  require_unchanged(module);
  const ref_t list_names = require(module, "list_names");
  const ref_t text(path_object(path));
  const ref_t names(PyObject_CallOneArg(list_names.get(), text.get()));
  if (!names) {
    trenka::log::write(trenka::log::info, pending_error());
    throw trenka::exc::error_t("API function 'list_names' has returned null");
  }
  if (!PyList_Check(names.get())) throw trenka::exc::error_t("API function 'list_names' must return a list");
  const Py_ssize_t n = PyList_Size(names.get());
  DottedNames tree(root, "");
  for (Py_ssize_t i = 0; i < n; ++i) {
    const std::string name = text_of(PyList_GetItem(names.get(), i));
    const std::string_view variable = variable_name(name);
    // Each name keeps its position in the list; a duplicate keeps the last one.
    index[std::string(variable)] = static_cast<std::uint64_t>(i);
    tree.add(variable);
  }
}

void ReaderPluginPYDFile::load(rto_t& request) {
  const gil_t gil;
  require_unchanged(module);
  const ref_t load = require(module, "load");
  const ref_t text(path_object(path));
  const ref_t name(
      PyUnicode_FromStringAndSize(request.full_name.data(), static_cast<Py_ssize_t>(request.full_name.size())));
  if (!name) {
    const std::string why = pending_error();
    throw trenka::exc::error_t(trenka::format("Name '{:s}' cannot be given to Python: {:s}", request.full_name, why));
  }
  // Called as load(path, full_name).
  const ref_t result(PyObject_CallFunctionObjArgs(load.get(), text.get(), name.get(), nullptr));
  if (!result) {
    // A pending Python error supplies the message; otherwise a generic one is used.
    if (PyErr_Occurred() != nullptr) throw trenka::exc::error_t(pending_error());
    throw trenka::exc::error_t("API function 'load' returned null");
  }
  PyObject* x = nullptr;
  PyObject* y = nullptr;
  // Items beyond the second are ignored, so (xs, ys, meta) is accepted.
  if (PyTuple_Check(result.get()) && PyTuple_Size(result.get()) >= 2) {
    x = PyTuple_GetItem(result.get(), 0);
    y = PyTuple_GetItem(result.get(), 1);
  }
  if (x == nullptr || y == nullptr || !PyList_Check(x) || !PyList_Check(y)) {
    // Clears an error that PyTuple_GetItem may have left.
    if (PyErr_Occurred() != nullptr) PyErr_Clear();
    throw trenka::exc::error_t(trenka::format("API function 'load' must return a tuple of two lists (it returned {:s})",
                                              Py_TYPE(result.get())->tp_name));
  }
  const Py_ssize_t nx = PyList_Size(x);
  const Py_ssize_t ny = PyList_Size(y);
  if (nx < 1 || ny < 1) {
    throw trenka::exc::error_t(
        trenka::format("Both lists must not be empty (x-axis has {:d} elements, y-axis has {:d} elements)", nx, ny));
  }
  // The sizes are compared here before conversion, and again after it.
  if (nx != ny) {
    throw trenka::exc::error_t(
        trenka::format("Lists sizes do not match (x-axis has {:d} elements, y-axis has {:d} elements)", nx, ny));
  }
  trenka::shared_vector<double> xs;
  trenka::shared_vector<double> ys;
  append_numbers(x, xs, "x-axis");
  append_numbers(y, ys, "y-axis");
  // Converting may have run code that changed a list's length.
  if (xs.size() != ys.size()) {
    throw trenka::exc::error_t(trenka::format(
        "Lists sizes do not match (x-axis has {:d} elements, y-axis has {:d} elements)", xs.size(), ys.size()));
  }
  request.x = std::move(xs);
  request.y = std::move(ys);
}

void ReaderPluginPYDFile::call_terminate() {
  const gil_t gil;
  const std::string data = path.string();
  // Returns early unless lower reports this reader as the one that must terminate;
  // finish_terminate then runs on every way out.
  if (!pyd_use_counts.lower(module, data)) return;
  const scope_end_t done([&] { pyd_use_counts.finish_terminate(module, data); });
  // A rewritten compiled module is not called, but the count is still finished.
  if (!rewritten(module).empty()) return;
  const ref_t terminate = lookup(module, "terminate");
  if (!terminate) {
    trenka::log::write_format(trenka::log::warn, "Plugin '{:s}' does not implement 'terminate'", data);
    return;
  }
  const ref_t text(path_object(path));
  const ref_t result(PyObject_CallOneArg(terminate.get(), text.get()));
  // terminate's return value is ignored; only a raised error is logged.
  if (!result) trenka::log::write(trenka::log::info, pending_error());
}

}  // namespace morvit::rd

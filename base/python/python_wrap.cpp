/*
 * Holds the one embedded interpreter of the process and the workspace that user code runs in.
 * initialize_full loads the runtime and import_modules binds the "__main__" dictionary and the
 * "ombrix" module. run_text and run_file then execute code in that dictionary, and update rebuilds
 * the wrapper list that the find_ methods search. Every method that touches Python objects takes
 * the interpreter lock first and returns early when Py_DecRef is unbound, which marks an
 * interpreter that is not loaded. The destructor drops the held references under the lock before
 * the runtime is finalized.
 */
#include "base/python/python_wrap.h"

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/python/gil_scope.h"
#include "base/python/module_types.h"
#include "base/python/redirect.h"
#include "base/services/app.h"
#include "base/services/config.h"
#include "base/services/ilc.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "platform/os/dynamic_library.h"

namespace python {
namespace {

// A "python311" setting shorter than this, such as an empty or one-letter text, leaves the default
// runtime in place.
constexpr std::size_t minimum_setting_length = 2;

// Names of the workspace that are the interpreter's, not the user's.
constexpr std::array<std::string_view, 8> reserved_names = {
    "__builtins__", "__name__", "__doc__", "__package__", "__loader__", "__spec__", "__annotations__", "__cached__"};

// Interpreter-lock states of gil_ensure, per thread.
thread_local std::vector<PyGILState_STATE> gil_states;

// Created on first use and destroyed by release_host, so wrap() returns null after release.
std::unique_ptr<PythonWrap>& host_holder() {
  static std::unique_ptr<PythonWrap> host = std::make_unique<PythonWrap>();
  return host;
}

void release_host() { host_holder().reset(); }

// trenka::shut releases the host first.
const bool host_release_registered = [] {
  // The lambda runs during static initialization, so the release hook is registered before any
  // code can reach the host.
  trenka::lifecycle::set_host_release(&release_host);
  return true;
}();

// Strips leading and trailing ASCII whitespace; "  x = 1\n" gives "x = 1", and text made only of
// blanks gives an empty string.
std::string trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

IPythonWrap* wrap() { return host_holder().get(); }

// Splits a dotted name at each dot, so "a.b.c" gives {"a", "b", "c"}, "a..b" gives {"a", "", "b"}
// and an empty name gives one empty part.
bool split_name(std::string_view name, std::vector<std::string>& parts) {
  constexpr std::size_t max_parts = 63;
  parts.clear();
  // Only the text before the first CR, LF or NUL counts, so "a.b\nc" splits as "a.b".
  const auto end = name.find_first_of(std::string_view("\r\n\0", 3));
  if (end != std::string_view::npos) name = name.substr(0, end);
  std::size_t start = 0;
  while (true) {
    const auto dot = name.find('.', start);
    parts.emplace_back(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    // A name with 63 dots makes 64 parts and is refused with an empty list, which bounds the
    // lookups that callers make.
    if (parts.size() > max_parts) {
      parts.clear();
      return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

// Python references are dropped while the interpreter still runs and the lock can be taken. The
// borrowed pointers are only nulled, because finalize ends the objects they point to.
PythonWrap::~PythonWrap() {
  if (python::Py_DecRef != nullptr) {
    gil_lock_t lock;
    objects_.clear();
    module_.set_first(nullptr);
    helpers_.set_first(nullptr);
  }
  module_.object = nullptr;
  workspace_.object = nullptr;
  finalize(runtime_);
  clear_module_types();
}

// gil_states is a per-thread stack, so nested ensure and release calls pair in last-in, first-out
// order.
int PythonWrap::gil_ensure() {
  if (python::Py_DecRef == nullptr) return 0;
  gil_states.push_back(python::PyGILState_Ensure());
  return static_cast<int>(gil_states.back());
}

void PythonWrap::gil_release() {
  // A release with no matching ensure on this thread does nothing.
  if (python::Py_DecRef == nullptr || gil_states.empty()) return;
  const PyGILState_STATE state = gil_states.back();
  gil_states.pop_back();
  python::PyGILState_Release(state);
}

bool PythonWrap::is_initialized() { return python::Py_DecRef != nullptr; }

void PythonWrap::initialize_full() {
  trace_scope_t trace("initialize_full");
  // A "python311" text setting replaces this library and runs it without the recorded virtual
  // environment.
  std::filesystem::path library = trenka::sys::python_path() / runtime_file_name;
  // The program's own runtime runs inside the virtual environment the build
  // recorded; a runtime the user chose runs as its own interpreter.
  std::filesystem::path venv = recorded_venv(trenka::sys::python_path());
  const var_t setting = trenka::config::get("general", "python311");
  if (setting.kind == var_t::k_text && setting.value.text != nullptr &&
      std::strlen(setting.value.text) >= minimum_setting_length) {
    library = setting.value.text;
    venv.clear();
  }
  load_library(runtime_, library, venv);
  try {
    import_modules();
  } catch (...) {
    // A start that cannot import the module is no start: nothing stays bound.
    {
      gil_lock_t lock;
      module_.set_first(nullptr);
    }
    module_.object = nullptr;
    workspace_.object = nullptr;
    finalize(runtime_);
    capi::clear();
    throw;
  }
}

// The workspace and module_type_ are set before "ombrix" is imported, so a failed import still
// leaves the workspace bound until initialize_full unbinds it.
void PythonWrap::import_modules() {
  if (!capi::complete()) {
    capi::bind_extra([](const char* name) { return ombrix::os::find_global_symbol(name); });
  }
  // The application folder and the plug-in folder go on sys.path before "ombrix" is imported, so
  // the import can find modules in them.
  append_path(trenka::sys::app_path().string());
  append_path(trenka::sys::plugin_path().string());
  {
    gil_scope_t scope("imws");
    PyObject* main = python::PyImport_AddModule("__main__");
    if (main == nullptr) {
      python::PyErr_Clear();
      throw std::runtime_error("Could not import 'main' module");
    }
    PyObject* dict = python::PyModule_GetDict(main);
    if (dict == nullptr) {
      python::PyErr_Clear();
      throw std::runtime_error("Could not import Python workspace");
    }
    workspace_.object = dict;
    // The type of __main__ is the module type; update uses it to leave imported modules out of the
    // workspace list.
    module_type_ = Py_TYPE(main);
  }
  gil_scope_t scope("import_ombrix");
  PyObject* module = nullptr;
  // In the application the import goes through PyImport_Import, which honours an __import__ hook.
  // Other builds use PyImport_ImportModule.
  if (trenka::is_app()) {
    PyObject* name = python::PyUnicode_FromString("ombrix");
    module = python::PyImport_Import(name);
    python::Py_DecRef(name);
  } else {
    module = python::PyImport_ImportModule("ombrix");
  }
  if (module == nullptr) {
    std::string text = get_error();
    throw std::runtime_error(text.empty() ? "Could not import ombrix module" : text);
  }
  PyObject* main = python::PyImport_AddModule("__main__");
  // Publishing the module as __main__.ombrix lets workspace code use it without importing it; a
  // failure here is only printed.
  if (main != nullptr && python::PyObject_SetAttrString(main, "ombrix", module) != 0) print_error();
  // set_first takes ownership of the new reference from the import, which the destructor and the
  // failure path of initialize_full release.
  module_.set_first(module);
  module_.object = module;
}

void PythonWrap::set_callback_morvit(message_callback_t callback) {
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("set_callback_morvit");
  PyObject* result = nullptr;
  if (module_.object != nullptr) {
    // The capsule carries the callback's address under the capsule name from trenka::ilc, so the
    // module's callback() can recognise it.
    PyObject* capsule = python::PyCapsule_New(&callback, trenka::ilc::callback_capsule_name, nullptr);
    if (capsule != nullptr) {
      result = python::PyObject_CallMethod2(module_.object, "callback", "O", capsule);
      python::Py_DecRef(capsule);
    }
  }
  if (result == nullptr) {
    print_error();
    trenka::log::write(trenka::log::fatal, "Error while setting up communication with ombrix module");
    return;
  }
  python::Py_DecRef(result);
}

void PythonWrap::set_callback_stderr(text_callback_t callback) {
  trace_scope_t trace("set_callback_stderr");
  if (python::Py_DecRef != nullptr) {
    gil_lock_t lock;
    try {
      redirect::install(redirect::stream_t::err, callback);
    } catch (const std::exception& e) {
      trenka::log::write(trenka::log::error, e.what());
    }
  }
  // The callback is stored even when the interpreter is not loaded and the redirect could not be
  // installed.
  stderr_callback_ = std::move(callback);
}

void PythonWrap::set_callback_stdout(text_callback_t callback) {
  trace_scope_t trace("set_callback_stdout");
  if (python::Py_DecRef != nullptr) {
    gil_lock_t lock;
    try {
      redirect::install(redirect::stream_t::out, callback);
    } catch (const std::exception& e) {
      trenka::log::write(trenka::log::error, e.what());
    }
  }
  stdout_callback_ = std::move(callback);
}

std::int8_t PythonWrap::update() {
  if (python::Py_DecRef == nullptr) return -1;
  gil_scope_t scope("update");
  // The previous wrappers are kept until note_superseded has compared them with the current
  // workspace.
  wrap_list_t before = std::move(objects_);
  objects_.clear();
  PyObject* dict = workspace();
  if (dict == nullptr) return 0;
  note_superseded(before, dict);
  // The workspace dictionary is held for the whole walk, since it is otherwise only borrowed.
  python::Py_IncRef(dict);
  // One walk for the whole workspace: an object is expanded once, nearest
  // to the top.
  wrap_walk_t walk;
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (python::PyDict_Next(dict, &position, &key, &value) != 0) {
    // Keys that are not str, or that cannot be encoded as UTF-8, are skipped and never listed.
    if (!PyUnicode_Check(key)) continue;
    PyObject* bytes = python::PyUnicode_AsEncodedString(key, "UTF-8", "strict");
    if (bytes == nullptr) {
      python::PyErr_Clear();
      continue;
    }
    const std::string name = python::PyBytes_AsString(bytes);
    python::Py_DecRef(bytes);
    bool reserved = false;
    for (auto reserved_name : reserved_names) reserved = reserved || name == reserved_name;
    if (reserved) continue;
    if (module_type_ != nullptr && Py_TYPE(value) == module_type_) continue;
    wrapper_kind_t kind = wrapper_kind_t::plain;
    // A timeseries test comes before the mesh test, so an object that passes both is wrapped as a
    // timeseries.
    if (is_module_object(value, module_type_t::timeseries)) {
      kind = wrapper_kind_t::timeseries;
    } else if (is_module_object(value, module_type_t::mesh)) {
      kind = wrapper_kind_t::mesh;
    }
    objects_.push_back(make_wrapper(kind, name, name, value, walk));
  }
  // The walk expands children only after all top-level wrappers exist, so each object is expanded
  // once, at the level nearest the top.
  walk.run();
  python::Py_DecRef(dict);
  return 0;
}

std::shared_ptr<IPythonWrapObject> PythonWrap::find_by_id(std::uint64_t id) {
  if (python::Py_DecRef == nullptr) return nullptr;
  gil_lock_t lock;
  // Top-level objects are searched before children, so a top-level match wins over a nested object
  // with the same id.
  for (auto& object : objects_) {
    if (object->get_id() == id) return object;
  }
  for (auto& object : objects_) {
    if (auto found = object->find_child_by_id(id)) return found;
  }
  return nullptr;
}

std::shared_ptr<IPythonWrapObject> PythonWrap::find_by_name(const char* name) {
  if (python::Py_DecRef == nullptr || name == nullptr) return nullptr;
  gil_lock_t lock;
  auto top_level = [this](std::string_view wanted) -> std::shared_ptr<IPythonWrapObject> {
    for (auto& object : objects_) {
      if (object->get_main_name() == wanted) return object;
    }
    return nullptr;
  };
  const std::string_view text(name);
  // A name without a dot is matched whole against top-level main names and skips split_name. "a.b"
  // looks up "a" at top level and then its child "b".
  if (text.find('.') == std::string_view::npos) return top_level(text);
  std::vector<std::string> parts;
  if (!split_name(text, parts)) return nullptr;
  auto found = top_level(parts.front());
  for (std::size_t i = 1; found != nullptr && i < parts.size(); ++i)
    found = found->find_child_by_name(parts[i].c_str());
  return found;
}

std::shared_ptr<IPythonWrapObject> PythonWrap::find_container() {
  if (python::Py_DecRef == nullptr) return nullptr;
  gil_lock_t lock;
  for (auto& object : objects_) {
    if (is_module_object(object->get_object(), module_type_t::container)) return object;
  }
  return nullptr;
}

// Returns a borrowed reference: the cached __main__ dictionary, or else a fresh lookup of it.
PyObject* PythonWrap::workspace() {
  if (workspace_.object != nullptr) return workspace_.object;
  PyObject* main = python::PyImport_AddModule("__main__");
  if (main == nullptr) {
    python::PyErr_Clear();
    return nullptr;
  }
  return python::PyModule_GetDict(main);
}

ObjectRef PythonWrap::objectFromString(std::string_view name) {
  trace_scope_t trace("objectFromString");
  if (python::Py_DecRef == nullptr) return ObjectRef();
  gil_lock_t lock;
  std::vector<std::string> parts;
  PyObject* dict = workspace();
  if (dict == nullptr || !split_name(name, parts)) return ObjectRef();
  PyObject* found = python::PyDict_GetItemString(dict, parts.front().c_str());
  // Each later part is read from the previous object's __dict__, so for "a.b" an object without
  // __dict__, or whose __dict__ is not a dict, ends the lookup with an empty reference.
  for (std::size_t i = 1; found != nullptr && i < parts.size(); ++i) {
    PyObject* attributes = python::PyObject_GetAttrString(found, "__dict__");
    if (attributes == nullptr) {
      python::PyErr_Clear();
      return ObjectRef();
    }
    found = PyDict_Check(attributes) ? python::PyDict_GetItemString(attributes, parts[i].c_str()) : nullptr;
    python::Py_DecRef(attributes);
  }
  return ObjectRef(found);
}

// Returns 255 when no interpreter is loaded, 13 when the code raised or could not run, and 0 on
// success.
std::uint8_t PythonWrap::run_text(std::string_view text, bool record) {
  constexpr std::uint8_t python_error = 13;
  if (python::Py_DecRef == nullptr) return 255;
  gil_scope_t scope("run_text");
  try {
    const std::string code(text);
    PyObject* dict = workspace();
    if (dict == nullptr) throw std::runtime_error("Could not import Python workspace");
    recorded_command_t entry;
    // Reads are noted before the code runs, so they record the ids that names held before the
    // statement changed them.
    if (record) entry = note_reads(text, dict);
    // Not the "Simple" runner: it would end the process on SystemExit.
    PyObject* result = python::PyRun_StringFlags(code.c_str(), Py_file_input, dict, dict, nullptr);
    if (result == nullptr) {
      print_error();
      return python_error;
    }
    python::Py_DecRef(result);
    if (record) {
      // After a successful run, the object now bound to the leading name of the text is recorded
      // as the one the command made.
      const std::string leading = leading_name(entry.text);
      if (!leading.empty()) entry.made = module_object_id(python::PyDict_GetItemString(dict, leading.c_str()));
      history_.push_back(std::move(entry));
    }
    return 0;
  } catch (const std::exception& e) {
    trenka::log::write_format(trenka::log::error, "Error in 'run_text': {:s}", e.what());
  } catch (...) {
    trenka::log::write(trenka::log::error, "Unknown error in 'run_text'");
  }
  print_error();
  return python_error;
}

PyObject* PythonWrap::statement_helpers() {
  // Built on first use and cached by its owned reference.
  if (helpers_.first == nullptr) helpers_.set_first(make_statement_helpers());
  return helpers_.first;
}

recorded_command_t PythonWrap::note_reads(std::string_view text, PyObject* dict) {
  recorded_command_t entry;
  entry.text = trimmed(text);
  PyObject* helpers = statement_helpers();
  std::string error;
  const std::string statement = written_statement(helpers, entry.text, error);
  // Text that written_statement rejects is recorded with no reads.
  if (!error.empty()) return entry;
  for (std::string& name : statement_reads(helpers, statement)) {
    const std::uint64_t id = module_object_id(python::PyDict_GetItemString(dict, name.c_str()));
    // Names whose value gives an id of 0 are not recorded as reads.
    if (id != 0) entry.reads.emplace_back(std::move(name), id);
  }
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
  return entry;
}

std::int8_t PythonWrap::run_file(std::string_view path) {
  if (python::Py_DecRef == nullptr) return -1;
  gil_scope_t scope("run_file");
  try {
    const std::string file_name(path);
    trenka::sys::File file(file_name, trenka::sys::File::mode_read | trenka::sys::File::mode_binary);
    PyObject* dict = workspace();
    if (dict == nullptr) throw std::runtime_error("Could not import Python workspace");
    // As the runtime's own file runner: __file__ names the script while it runs.
    bool set_file = python::PyDict_GetItemString(dict, "__file__") == nullptr;
    if (set_file) {
      PyObject* name =
          python::PyUnicode_DecodeUTF8(file_name.data(), static_cast<Py_ssize_t>(file_name.size()), "surrogateescape");
      set_file = name != nullptr && python::PyDict_SetItemString(dict, "__file__", name) == 0;
      if (name != nullptr) python::Py_DecRef(name);
      if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
    }
    PyObject* result =
        python::PyRun_FileExFlags(file.handle(), file_name.c_str(), Py_file_input, dict, dict, 0, nullptr);
    if (result == nullptr) print_error();
    if (result != nullptr) python::Py_DecRef(result);
    if (set_file) {
      // Passing dict as the default makes pop return it instead of raising KeyError when the
      // script already deleted __file__.
      if (PyObject* removed = python::PyObject_CallMethod2(dict, "pop", "sO", "__file__", dict)) {
        python::Py_DecRef(removed);
      } else {
        python::PyErr_Clear();
      }
    }
    return result != nullptr ? 0 : -1;
  } catch (const std::exception& e) {
    trenka::log::write_format(trenka::log::error, "Error in 'run_file': {:s}", e.what());
  } catch (...) {
    trenka::log::write(trenka::log::error, "Unknown error in 'run_file'");
  }
  print_error();
  return -1;
}

}  // namespace python

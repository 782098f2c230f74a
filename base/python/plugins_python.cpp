#include "base/python/plugins_python.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/python/capi.h"
#include "base/python/gil_scope.h"
#include "base/python/kept_error.h"
#include "base/python/object_ref.h"
#include "base/python/plugin_check.h"
#include "base/python/plugin_copy.h"
#include "base/python/plugin_folder.h"
#include "base/python/runtime.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "platform/os/dynamic_library.h"

namespace dovant::pyd {
namespace {

using trenka::sys::plugin_kind_t;
using trenka::sys::plugin_t;

constexpr std::string_view module_prefix = "ombrix_plugin_";
constexpr std::string_view python_suffix = ".py";
constexpr std::uint32_t fnv_offset = 2166136261u;
constexpr std::uint32_t fnv_prime = 16777619u;

using python::owned_t;

// A compiled module (an extension module), as opposed to Python source.
bool compiled(const std::filesystem::path& file) {
  return !std::string_view(file.filename().native()).ends_with(python_suffix);
}

bool python_bound() { return python::Py_DecRef != nullptr && python::capi::complete(); }

std::uint32_t fnv1a(std::string_view bytes) {
  std::uint32_t hash = fnv_offset;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= fnv_prime;
  }
  return hash;
}

// "ombrix_plugin_<hash of the path>.<stem>". An extension module's stem is its
// name up to the first dot: the runtime finds its init function by the last
// part of the module name.
std::string module_name(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  std::string stem;
  if (name.ends_with(python_suffix)) {
    stem = name.substr(0, name.size() - python_suffix.size());
    for (char& c : stem) {
      if (c == '.') c = '_';
    }
  } else {
    stem = name.substr(0, name.find('.'));
  }
  return trenka::format("{:s}{:08x}.{:s}", module_prefix, fnv1a(trenka::sys::plugin_file_path(file).string()), stem);
}

PyObject* new_text(std::string_view text) {
  return python::PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
}

// Removes a half-imported module again, keeping the pending error.
void forget_module(PyObject* modules, const std::string& name) {
  const python::kept_error_t kept;
  owned_t popped(python::PyObject_CallMethod2(modules, "pop", "ss", name.c_str(), ""));
}

// The import lock of one module name, as the import statement takes it: a
// module is in sys.modules before it has run, and running it may let the
// interpreter lock go, so another thread must wait for the import to end.
// Waiting lets the interpreter lock go. Without the lock (it could not be
// taken) the import goes on as before.
class module_lock_t {
 public:
  explicit module_lock_t(const std::string& name) {
    owned_t bootstrap(python::PyImport_ImportModule("importlib._bootstrap"));
    if (bootstrap) manager_.reset(python::PyObject_CallMethod2(bootstrap.get(), "_ModuleLockManager", "s", name.c_str()));
    if (manager_) entered_ = owned_t(python::PyObject_CallMethod2(manager_.get(), "__enter__", nullptr)) != nullptr;
    if (!entered_) python::PyErr_Clear();
  }
  ~module_lock_t() {
    if (!entered_) return;
    const python::kept_error_t kept;
    owned_t left(python::PyObject_CallMethod2(manager_.get(), "__exit__", nullptr));
  }
  module_lock_t(const module_lock_t&) = delete;
  module_lock_t& operator=(const module_lock_t&) = delete;

 private:
  owned_t manager_;
  bool entered_ = false;
};

// The module already imported under a name, as a new reference; null when
// there is none. The caller holds the interpreter lock.
PyObject* imported_module(const std::string& name) {
  PyObject* modules = python::PySys_GetObject("modules");
  PyObject* known = modules != nullptr ? python::PyDict_GetItemString(modules, name.c_str()) : nullptr;
  if (known != nullptr) python::Py_IncRef(known);
  return known;
}

// Imports a module from its file (`image`, a compiled module's private copy,
// or the file itself): importlib.util's spec_from_file_location,
// module_from_spec, entry in sys.modules, exec_module, under the module's
// import lock. The module's __file__ names the plug-in's file. A new
// reference, or null with a Python error pending. The caller holds the
// interpreter lock.
PyObject* import_file(const std::filesystem::path& file, const trenka::sys::plugin_image_t& image) {
  const std::string name = module_name(file);
  const module_lock_t importing(name);
  PyObject* modules = python::PySys_GetObject("modules");
  if (modules == nullptr) {
    python::PyErr_SetString(*python::PyExc_RuntimeError, "sys.modules is missing");
    return nullptr;
  }
  if (PyObject* known = imported_module(name)) return known;
  owned_t util(python::PyImport_ImportModule("importlib.util"));
  if (!util) return nullptr;
  owned_t path(new_text(image.file.string()));
  if (!path) return nullptr;
  owned_t spec(python::PyObject_CallMethod2(util.get(), "spec_from_file_location", "sO", name.c_str(), path.get()));
  if (!spec) return nullptr;
  // spec_from_file_location gives None for a file no loader takes.
  if (python::PyObject_HasAttrString(spec.get(), "loader") == 0) {
    python::PyErr_SetString(*python::PyExc_RuntimeError, "No module loader for this file");
    return nullptr;
  }
  owned_t loader(python::PyObject_GetAttrString(spec.get(), "loader"));
  if (!loader) return nullptr;
  owned_t module(python::PyObject_CallMethod2(util.get(), "module_from_spec", "O", spec.get()));
  if (!module) return nullptr;
  if (python::PyDict_SetItemString(modules, name.c_str(), module.get()) != 0) return nullptr;
  owned_t done(python::PyObject_CallMethod2(loader.get(), "exec_module", "O", module.get()));
  if (!done) {
    forget_module(modules, name);
    return nullptr;
  }
  if (image.file != file) {
    owned_t own(new_text(file.string()));
    if (!own || python::PyObject_SetAttrString(module.get(), "__file__", own.get()) != 0) python::PyErr_Clear();
  }
  if (compiled(file)) trenka::sys::plugin_mapped(file, image);
  trenka::log::write_format(trenka::log::info, "Plugin '{:s}' loaded", file.string());
  return module.release();
}

// module.function(*arguments); null with a Python error pending on failure.
PyObject* call(PyObject* module, const char* function, PyObject* arguments) {
  owned_t callable(python::PyObject_GetAttrString(module, function));
  if (!callable) return nullptr;
  return python::PyObject_Call(callable.get(), arguments, nullptr);
}

PyObject* call_no_arguments(PyObject* module, const char* function) {
  owned_t arguments(python::PyTuple_New(0));
  if (!arguments) return nullptr;
  return call(module, function, arguments.get());
}

PyObject* call_with_text(PyObject* module, const char* function, std::string_view text) {
  owned_t arguments(python::PyTuple_New(1));
  if (!arguments) return nullptr;
  PyObject* argument = new_text(text);
  if (argument == nullptr) return nullptr;
  python::PyTuple_SetItem(arguments.get(), 0, argument);  // steals the reference
  return call(module, function, arguments.get());
}

// The UTF-8 text of a str, strictly encoded; a plug-in that returns anything
// else breaks the contract.
std::string contract_text(PyObject* object, const std::filesystem::path& file, std::string_view what) {
  if (!PyUnicode_Check(object)) {
    throw std::runtime_error(trenka::format("Plugin '{:s}': {:s} is not a str", file.string(), what));
  }
  owned_t bytes(python::PyUnicode_AsEncodedString(object, "UTF-8", "strict"));
  if (!bytes) {
    python::PyErr_Clear();
    throw std::runtime_error(trenka::format("Plugin '{:s}': {:s} cannot be encoded as UTF-8", file.string(), what));
  }
  return python::PyBytes_AsString(bytes.get());
}

std::vector<std::string> contract_texts(PyObject* list, const std::filesystem::path& file, std::string_view what) {
  if (!PyList_Check(list)) {
    throw std::runtime_error(trenka::format("Plugin '{:s}': {:s}() did not return a list", file.string(), what));
  }
  std::vector<std::string> texts;
  const Py_ssize_t size = python::PyList_Size(list);
  for (Py_ssize_t i = 0; i < size; ++i) {
    texts.push_back(contract_text(python::PyList_GetItem(list, i), file, trenka::format("{:s}()[{:d}]", what, i)));
  }
  return texts;
}

constexpr std::array<const char*, 8> description_functions = {
    "plugin_author", "plugin_date", "plugin_doc", "plugin_ext", "plugin_name", "plugin_version", "config_keys",
    "config_hints"};

// The description of an imported plug-in; nullopt when one of its functions
// raised (the error is printed). Throws std::runtime_error when a result
// breaks the contract. The caller holds the interpreter lock.
std::optional<plugin_t> describe(PyObject* module, const std::filesystem::path& file) {
  const auto& functions = description_functions;
  std::array<owned_t, functions.size()> results;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    results[i].reset(call_no_arguments(module, functions[i]));
    if (!results[i]) {
      python::print_error();
      return std::nullopt;
    }
  }
  auto text = [&](std::size_t i) {
    return contract_text(results[i].get(), file, trenka::format("{:s}()", functions[i]));
  };
  plugin_t p;
  p.enabled = true;
  p.has_extension = true;
  p.author = text(0);
  p.date = text(1);
  p.html = text(2);
  p.extension = text(3);
  p.name = text(4);
  p.version = text(5);
  p.path = file.string();
  p.config_keys = contract_texts(results[6].get(), file, "config_keys");
  std::vector<std::string> hints = contract_texts(results[7].get(), file, "config_hints");
  if (hints.size() < p.config_keys.size()) {
    throw std::runtime_error(
        trenka::format("Plugin '{:s}': config_hints() is shorter than config_keys()", file.string()));
  }
  hints.resize(p.config_keys.size());
  p.config_hints = std::move(hints);
  p.config_types.assign(p.config_keys.size(), plugin_t::type_t::other);
  return p;
}

// What compatible() answered: a bool, or an int in the signed 32-bit range;
// anything else (another type, 2**200) is no answer.
enum class answer_t { refuses, accepts, invalid };

answer_t answer_of(PyObject* result) {
  if (!PyLong_Check(result)) return answer_t::invalid;
  const long long value = python::PyLong_AsLongLong(result);
  if (value == -1 && python::PyErr_Occurred() != nullptr) {
    python::PyErr_Clear();
    return answer_t::invalid;
  }
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return answer_t::invalid;
  }
  return value != 0 ? answer_t::accepts : answer_t::refuses;
}

// repr() of a result for a notice, cut to a line.
std::string shown(PyObject* object) {
  constexpr std::size_t longest = 80;
  owned_t text(python::PyObject_Repr(object));
  std::string out;
  if (text) {
    try {
      out = python::to_string(text.get());
    } catch (const std::exception&) {
    }
  }
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
  if (out.size() > longest) out = out.substr(0, longest) + "...";
  return out;
}

// The first of `names` that the module lacks as a function; null when it has
// them all. Looked up as a call would look it up.
template <typename Names>
const char* missing_function(PyObject* module, const Names& names) {
  for (const char* name : names) {
    owned_t function(python::PyObject_GetAttrString(module, name));
    if (!function) python::PyErr_Clear();
    if (!function || Py_TYPE(function.get())->tp_call == nullptr) return name;
  }
  return nullptr;
}

// What reading a file needs of a plug-in (terminate is optional).
constexpr std::array<const char*, 4> reader_functions = {"config_keys", "init", "list_names", "load"};
constexpr std::array<const char*, 1> asking_functions = {"compatible"};

// Adds a folder to sys.path unless it is there already.
void add_search_folder(const std::filesystem::path& folder) {
  PyObject* path = python::PySys_GetObject("path");
  owned_t text(new_text(folder.string()));
  if (path == nullptr || !text) {
    python::PyErr_Clear();
    return;
  }
  owned_t present(python::PyObject_CallMethod2(path, "__contains__", "O", text.get()));
  if (present && python::PyObject_IsTrue(present.get()) == 0) python::PyList_Append(path, text.get());
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
}

void report(const std::exception& e) {
  trenka::log::write(trenka::log::error, e.what());
  python::pyout(e.what());
}

// The program this process's interpreter runs as (sys.executable), for the
// check of extension modules; empty when it names none.
std::filesystem::path python_program() {
  const python::gil_lock_t lock;
  PyObject* executable = python::PySys_GetObject("executable");
  std::string program;
  if (executable != nullptr && PyUnicode_Check(executable)) {
    try {
      program = python::to_string(executable);
    } catch (const std::exception&) {
    }
  }
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
  return program;
}

// A compiled extension module is mapped by the dynamic loader like any
// library: it is imported by this Python in a process of its own first, and
// then imported here from its private copy. The copy is opened here first, as
// the import opens it, so that one that cannot be mapped (a cache on a noexec
// mount) gives way to the plug-in's own file; that handle stays open, and the
// import's own open finds the library mapped (modules are never unloaded).
// False when it must not be imported; otherwise `image` names the file to
// import, the plug-in file's version checked and whether it is the copy.
bool prepare_extension(const std::filesystem::path& file, trenka::sys::plugin_image_t& image) {
  if (!trenka::sys::plugin_rewritten(file).empty()) return false;
  const std::string name = module_name(file);
  {
    const python::gil_lock_t lock;
    owned_t known(imported_module(name));
    if (known) return true;  // the import hands it out as it is
  }
  const std::filesystem::path python = python_program();
  const auto check = [&](const std::filesystem::path& module) {
    return trenka::sys::extension_check(module, name, python);
  };
  const auto found = trenka::sys::plugin_checked_image(file, check);
  if (!found) return false;
  image = *found;
  if (image.copy) {
    std::string error;
    if (ombrix::os::open_library(image.file, {}, error) == nullptr) {
      trenka::sys::plugin_copy_unmapped(file, error, image);
    }
  }
  return true;
}

// The module of a plug-in file (a new reference) or null; `error` gets the
// console text of an import that failed, and stays empty otherwise.
PyObject* import_plugin(const std::filesystem::path& file, bool test_switch, std::string& error) {
  if (trenka::sys::plugin_kind(file) != plugin_kind_t::python || !python_bound()) return nullptr;
  if (test_switch && !trenka::sys::plugin_enabled(file)) return nullptr;
  if (!trenka::sys::plugin_trusted(file)) return nullptr;
  trenka::sys::plugin_image_t image{file, false, {}, {}};
  if (compiled(file) && !prepare_extension(file, image)) return nullptr;
  PyObject* module = nullptr;
  std::string why;
  {
    const python::gil_scope_t scope("plugin_import");
    module = import_file(file, image);
    if (module == nullptr && python::PyErr_Occurred() != nullptr) why = python::get_error();
  }
  if (module == nullptr) error = trenka::format("Error while loading Python file '{:s}':\n{:s}", file.string(), why);
  return module;
}

// A folder walk's import of an entry: regular Python plug-in files only. A
// file that does not import is named on the console once per version of it;
// later walks try it again, silently.
PyObject* walk_import(const std::filesystem::directory_entry& entry, bool test_switch) {
  if (trenka::sys::plugin_kind(entry.path()) != plugin_kind_t::python || !trenka::sys::plugin_entry_regular(entry)) {
    return nullptr;
  }
  std::string error;
  PyObject* module = import_plugin(entry.path(), test_switch, error);
  if (!error.empty() && trenka::sys::plugin_first_notice(entry.path(), "import")) python::pyout(error);
  return module;
}

// True, with one notice per version of the file, for a module in the folder
// that lacks a function the walk calls: a module that is no plug-in (json.py
// dropped there) is passed over.
template <typename Names>
bool stray(PyObject* module, const std::filesystem::path& file, const Names& names) {
  const char* missing = missing_function(module, names);
  if (missing == nullptr) return false;
  if (trenka::sys::plugin_first_notice(file, "stray")) {
    trenka::log::write_format(trenka::log::warn, "Plugin '{:s}' passed over: it has no function '{:s}'",
                              file.string(), missing);
  }
  return true;
}

// The description of the module imported from a plug-in file, read from its
// functions; nullopt when none was imported (nothing is imported here).
std::optional<plugin_t> describe_imported(const std::filesystem::path& file) {
  const python::gil_scope_t scope("plugin_list");
  owned_t module(imported_module(module_name(file)));
  if (!module) return std::nullopt;
  return describe(module.get(), file);
}

}  // namespace

PyObject* plugin_import(const std::filesystem::path& file, bool test_switch) {
  std::string error;
  PyObject* module = import_plugin(file, test_switch, error);
  if (!error.empty()) python::pyout(error);
  return module;
}

void* plugin_compatible(const std::filesystem::path& data) {
  const python::trace_scope_t trace("plugin_compatible");
  const auto& folder = trenka::sys::plugin_path();
  if (folder.empty() || !python_bound()) return nullptr;
  const std::string path = data.string();
  for (const auto& entry : trenka::sys::plugin_entries(folder)) {
    PyObject* imported = walk_import(entry, true);
    if (imported == nullptr) continue;
    const python::gil_scope_t scope("plugin_compatible");
    owned_t module(imported);
    try {
      if (stray(module.get(), entry.path(), asking_functions)) continue;
      owned_t result(call_with_text(module.get(), "compatible", path));
      if (!result) {
        python::print_error();
        continue;
      }
      const answer_t answer = answer_of(result.get());
      if (answer == answer_t::invalid) {
        trenka::log::write_format(trenka::log::warn,
                                  "Plugin '{:s}' passed over for '{:s}': compatible() returned {:s}, which is "
                                  "neither a bool nor an integer of 32 bits",
                                  entry.path().string(), path, shown(result.get()));
        continue;
      }
      if (answer == answer_t::refuses) continue;
      // A plug-in that accepts a file it cannot read is passed over for it,
      // so that the next reader gets its chance.
      if (const char* missing = missing_function(module.get(), reader_functions)) {
        trenka::log::write_format(trenka::log::warn,
                                  "Plugin '{:s}' passed over for '{:s}': Plugin does not implement '{:s}'",
                                  entry.path().string(), path, missing);
        continue;
      }
      return module.release();
    } catch (const std::exception& e) {
      report(e);
    }
  }
  return nullptr;
}

void* plugin_forced(const std::filesystem::path& file) {
  if (trenka::sys::plugin_kind(file) != plugin_kind_t::python || !python_bound()) return nullptr;
  {
    const python::gil_lock_t lock;
    add_search_folder(trenka::sys::plugin_file_path(file).parent_path());
  }
  return plugin_import(file, false);
}

std::vector<plugin_t> plugin_list() {
  const python::trace_scope_t trace("plugin_list");
  std::vector<plugin_t> result;
  const auto& folder = trenka::sys::plugin_path();
  if (folder.empty() || !python_bound()) return result;
  for (const auto& entry : trenka::sys::plugin_entries(folder)) {
    if (trenka::sys::plugin_kind(entry.path()) == plugin_kind_t::python && trenka::sys::plugin_entry_regular(entry)) {
      const auto running = [&] { return describe_imported(entry.path()); };
      if (auto changed = trenka::sys::plugin_changed_entry(entry.path(), running)) {
        result.push_back(std::move(*changed));
        continue;
      }
      if (!trenka::sys::plugin_enabled(entry.path())) {
        result.push_back(trenka::sys::plugin_switched_off(entry.path()));
        continue;
      }
    }
    PyObject* imported = walk_import(entry, false);
    if (imported == nullptr) continue;
    const python::gil_scope_t scope("plugin_list");
    owned_t module(imported);
    try {
      if (stray(module.get(), entry.path(), description_functions)) continue;
      if (auto p = describe(module.get(), entry.path())) {
        trenka::sys::plugin_remember(*p);
        result.push_back(std::move(*p));
      }
    } catch (const std::exception& e) {
      report(e);
    }
  }
  return result;
}

}  // namespace dovant::pyd

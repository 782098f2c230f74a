#include "base/python/wrap_object.h"

#include <algorithm>

#include "base/python/gil_scope.h"
#include "base/python/module_types.h"
#include "base/python/runtime.h"

namespace python {
namespace {

// UTF-8 text of a str (strict); false for anything else or a failed encoding.
bool utf8_text(PyObject* object, std::string& text) {
  if (object == nullptr || !PyUnicode_Check(object)) return false;
  PyObject* bytes = python::PyUnicode_AsEncodedString(object, "UTF-8", "strict");
  if (bytes == nullptr) {
    python::PyErr_Clear();
    return false;
  }
  text = python::PyBytes_AsString(bytes);
  python::Py_DecRef(bytes);
  return true;
}

// An integer attribute, or false (the error, if any, cleared).
bool integer_attribute(PyObject* object, const char* name, long long& value, bool is_unsigned) {
  if (python::PyObject_HasAttrString(object, name) == 0) return false;
  PyObject* attribute = python::PyObject_GetAttrString(object, name);
  if (attribute == nullptr) {
    python::PyErr_Clear();
    return false;
  }
  long long result = is_unsigned ? static_cast<long long>(python::PyLong_AsUnsignedLongLong(attribute))
                                 : python::PyLong_AsLongLong(attribute);
  python::Py_DecRef(attribute);
  if (python::PyErr_Occurred() != nullptr) {
    python::PyErr_Clear();
    return false;
  }
  value = result;
  return true;
}

}  // namespace

std::shared_ptr<IPythonWrapObject> make_wrapper(wrapper_kind_t, std::string_view name, std::string_view key,
                                                PyObject* object) {
  // Every kind is built as the plain wrapper until the module's TimeSeries and
  // Mesh records are shared with the host; only their data accessors differ.
  return std::make_shared<PythonWrapObject>(name, key, object);
}

PythonWrapObject::PythonWrapObject(std::string_view name, std::string_view key, PyObject* object)
    : PythonWrapObject(name, key, object, *std::make_unique<std::vector<PyObject*>>()) {}

PythonWrapObject::PythonWrapObject(std::string_view name, std::string_view key, PyObject* object,
                                   std::vector<PyObject*>& ancestors)
    : name_(name), key_(key), full_name_(name), main_name_(key), ref_(object) {
  if (object == nullptr) return;
  python::Py_IncRef(object);
  long long value = 0;
  if (integer_attribute(object, "id64", value, true)) id_ = static_cast<std::uint64_t>(value);
  if (integer_attribute(object, "flags", value, false)) flags_ = static_cast<std::int32_t>(value);

  if (std::find(ancestors.begin(), ancestors.end(), object) != ancestors.end()) return;
  if (python::PyObject_HasAttrString(object, "__dict__") == 0) return;
  PyObject* dict = python::PyObject_GetAttrString(object, "__dict__");
  if (dict == nullptr) {
    python::PyErr_Clear();
    return;
  }
  if (PyDict_Check(dict)) {
    ancestors.push_back(object);
    Py_ssize_t position = 0;
    PyObject* child_key = nullptr;
    PyObject* child_value = nullptr;
    while (python::PyDict_Next(dict, &position, &child_key, &child_value) != 0) {
      std::string text;
      if (!utf8_text(child_key, text)) continue;
      const std::string child_name = name_ + "." + text;
      children_.push_back(std::make_shared<PythonWrapObject>(child_name, text, child_value, ancestors));
    }
    ancestors.pop_back();
  }
  python::Py_DecRef(dict);
}

PythonWrapObject::~PythonWrapObject() {
  children_.clear();
  if (python::Py_DecRef == nullptr) return;  // the interpreter is gone
  gil_lock_t lock;
  ref_.set_first(nullptr);
  ref_.set_second(nullptr);
  if (ref_.object != nullptr) python::Py_DecRef(ref_.object);
  ref_.object = nullptr;
}

const char* PythonWrapObject::get_type_name() {
  if (ref_.object == nullptr) return nullptr;
  return Py_TYPE(ref_.object)->tp_name;
}

const char* PythonWrapObject::get_repr() {
  if (python::Py_DecRef == nullptr) return "n/a";
  gil_scope_t scope("get_repr");
  if (ref_.object == nullptr) return "null";
  ref_.set_first(nullptr);
  ref_.set_second(nullptr);
  PyObject* repr = python::PyObject_Repr(ref_.object);
  if (repr == nullptr) {
    print_error();
    return "n/a";
  }
  ref_.set_first(repr);
  PyObject* bytes = python::PyUnicode_AsEncodedString(repr, "UTF-8", "strict");
  if (bytes == nullptr) {
    print_error();
    return "n/a";
  }
  ref_.set_second(bytes);
  return python::PyBytes_AsString(bytes);
}

void PythonWrapObject::write_flags() {
  if (ref_.object == nullptr || python::PyObject_HasAttrString(ref_.object, "flags") == 0) return;
  PyObject* value = python::PyLong_FromLong(static_cast<std::int32_t>(flags_));
  if (value == nullptr || python::PyObject_SetAttrString(ref_.object, "flags", value) != 0) print_error();
  if (value != nullptr) python::Py_DecRef(value);
}

void PythonWrapObject::set_flag_on(std::int32_t bits) {
  flags_ |= static_cast<std::int64_t>(bits);
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("set_flag_on");
  write_flags();
}

void PythonWrapObject::set_flag_off(std::int32_t bits) {
  flags_ &= ~static_cast<std::int64_t>(bits);
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("set_flag_off");
  write_flags();
}

std::shared_ptr<IPythonWrapObject> PythonWrapObject::find_child_by_id(std::uint64_t id) {
  for (auto& child : children_) {
    if (child->get_id() == id) return child;
    if (auto found = child->find_child_by_id(id)) return found;
  }
  return nullptr;
}

std::shared_ptr<IPythonWrapObject> PythonWrapObject::find_child_by_name(const char* name) {
  const std::string_view wanted = name != nullptr ? name : "";
  for (auto& child : children_) {
    if (child->get_name() == wanted || child->get_key() == wanted) return child;
  }
  return nullptr;
}

PyObject* PythonWrapObject::call_method(const char* method) {
  if (ref_.object == nullptr) return nullptr;
  PyObject* result = python::PyObject_CallMethod2(ref_.object, method, nullptr);
  if (result == nullptr) print_error();
  return result;
}

PyObject* PythonWrapObject::call_method(const char* method, const char* format, double a, double b) {
  if (ref_.object == nullptr) return nullptr;
  PyObject* result = python::PyObject_CallMethod2(ref_.object, method, format, a, b);
  if (result == nullptr) print_error();
  return result;
}

std::vector<std::string> PythonWrapObject::call_get_path() {
  if (python::Py_DecRef == nullptr) return {};
  gil_scope_t scope("call_get_path");
  std::vector<std::string> paths;
  PyObject* result = call_method("get_path");
  if (result == nullptr) return paths;
  if (PyList_Check(result)) {
    const Py_ssize_t count = python::PyList_Size(result);
    for (Py_ssize_t i = 0; i < count; ++i) {
      std::string text;
      if (utf8_text(python::PyList_GetItem(result, i), text)) paths.push_back(std::move(text));
    }
  }
  python::Py_DecRef(result);
  return paths;
}

void PythonWrapObject::call_axpb(double a, double b) {
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("call_axpb");
  if (PyObject* result = call_method("axpb", "dd", a, b)) python::Py_DecRef(result);
}

void PythonWrapObject::call_aypb(double a, double b) {
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("call_aypb");
  if (PyObject* result = call_method("aypb", "dd", a, b)) python::Py_DecRef(result);
}

void PythonWrapObject::call_replace_xdata(PyObject* x) {
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("call_replace_xdata");
  if (ref_.object == nullptr) return;
  PyObject* result = python::PyObject_CallMethod2(ref_.object, "replace_xdata", "O", x);
  if (result == nullptr) {
    print_error();
  } else {
    python::Py_DecRef(result);
  }
}

void PythonWrapObject::call_rt_read() {
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("call_rt_read");
  if (PyObject* result = call_method("rt_read")) python::Py_DecRef(result);
}

void PythonWrapObject::call_rt_start() {
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("call_rt_start");
  if (PyObject* result = call_method("rt_start")) python::Py_DecRef(result);
}

void PythonWrapObject::call_rt_stop() {
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("call_rt_stop");
  if (PyObject* result = call_method("rt_stop")) python::Py_DecRef(result);
}

}  // namespace python

/*
 * Wraps objects of an embedded Python workspace as a tree of C++ wrappers for the host.
 * make_wrapper builds a top-level wrapper and queues it in a wrap_walk_t. run then pops wrappers
 * breadth first, and each add_children reads its object's __dict__, making one child per str key
 * and queueing it one level deeper until nothing waits. Each wrapper takes a reference to its
 * object when built and drops it under the interpreter lock when destroyed. The other methods call
 * Python methods under the lock, copy a flag word onto the module's own objects and share Array
 * buffers out of module records.
 */
#include "base/python/wrap_object.h"

#include <cstring>
#include <set>
#include <string>

#include "base/python/gil_scope.h"
#include "base/python/module_records.h"
#include "base/python/module_types.h"
#include "base/python/runtime.h"
#include "base/python/series_source.h"
#include "base/services/lasting.h"
#include "base/services/log.h"

namespace python {
namespace {

// An integer attribute, or false (the error, if any, cleared).
bool integer_attribute(PyObject* object, const char* name, long long& value, bool is_unsigned) {
  // HasAttr comes first so that a missing attribute gives false without raising; a getattr that
  // still fails has its error cleared below.
  if (python::PyObject_HasAttrString(object, name) == 0) return false;
  PyObject* attribute = python::PyObject_GetAttrString(object, name);
  if (attribute == nullptr) {
    python::PyErr_Clear();
    return false;
  }
  // An unsigned value is cast to long long so both cases share one out parameter, and the caller
  // casts it back; for example 2^63 passes through as a negative long long and comes out
  // unchanged.
  long long result = is_unsigned ? static_cast<long long>(python::PyLong_AsUnsignedLongLong(attribute))
                                 : python::PyLong_AsLongLong(attribute);
  // The attribute is released before the error test, so neither return path keeps it.
  python::Py_DecRef(attribute);
  // A failed conversion (not an int, out of range) shows only through PyErr_Occurred, because its
  // return value is also a valid number.
  if (python::PyErr_Occurred() != nullptr) {
    python::PyErr_Clear();
    return false;
  }
  value = result;
  return true;
}

// Deep attribute chains end here: a tree this deep is no use to anyone.
constexpr std::size_t max_depth = 16;

// Modules and types hold whole namespaces; they are shown, not walked.
bool walkable(PyObject* object) {
  // Types and modules both give false; modules are found by comparing the type's name, so any
  // object whose type is named "module" is skipped.
  if (PyType_Check(object)) return false;
  return std::strcmp(Py_TYPE(object)->tp_name, "module") != 0;
}

// The vector of the Array in a record's member, read under the interpreter
// lock (Python code may replace the member and free the Array meanwhile).
template <typename Record>
trenka::shared_vector<double> member_vector(PyObject* object, module_type_t kind, PyObject* Record::*member) {
  // A null Py_DecRef pointer means there is no interpreter to lock; the result is then an empty
  // vector, as it is for an object of the wrong kind.
  if (object == nullptr || python::Py_DecRef == nullptr) return {};
  gil_lock_t lock;
  // The kind is tested only once the lock is held, so the cast below is made on an object checked
  // in the same locked span.
  if (!is_module_object(object, kind)) return {};
  PyObject* array = reinterpret_cast<Record*>(object)->*member;
  if (!is_module_object(array, module_type_t::array)) return {};
  // The vector is copied out while the lock is still held, so it shares the buffer before the
  // Array can be freed.
  return reinterpret_cast<records::array_t*>(array)->data;
}

// A flag word that cannot be written (a subclass that made "flags" read-only)
// is logged once per type and otherwise ignored: the tree writes flags after
// every job, and the workspace's console is no place for it. The caller holds
// the interpreter lock, which guards the set.
void report_flags_failure(const char* type_name) {
  // The type names already reported, kept from one call to the next.
  static auto& reported = trenka::lasting<std::set<std::string>>();
  std::string error = python::PyErr_Occurred() != nullptr ? get_error() : std::string();
  // insert gives false for a name already in the set, so each type's failure is logged at most
  // once.
  if (!reported.insert(type_name).second) return;
  trenka::log::write_format(trenka::log::warn, "Cannot write the flags of a '{:s}' object: {:s}", type_name,
                            error);
}

}  // namespace

bool utf8_text(PyObject* object, std::string& text, const char* errors) {
  // Only str objects are encoded; bytes, None or null give false and leave the error state alone.
  if (object == nullptr || !PyUnicode_Check(object)) return false;
  PyObject* bytes = python::PyUnicode_AsEncodedString(object, "UTF-8", errors);
  if (bytes == nullptr) {
    python::PyErr_Clear();
    return false;
  }
  // The text is copied out before the bytes object is released; assigning from a char pointer
  // stops at the first NUL, so a str holding a NUL comes back cut there.
  text = python::PyBytes_AsString(bytes);
  python::Py_DecRef(bytes);
  return true;
}

std::vector<std::string> call_get_path(PyObject* object) {
  std::vector<std::string> paths;
  // With no interpreter or no object the list is empty and nothing is called.
  if (python::Py_DecRef == nullptr || object == nullptr) return paths;
  gil_scope_t scope("call_get_path");
  PyObject* result = python::PyObject_CallMethod2(object, "get_path", nullptr);
  if (result == nullptr) {
    print_error();
    return paths;
  }
  // A result that is not a list (a tuple, None) gives no paths and no error.
  if (PyList_Check(result)) {
    const Py_ssize_t count = python::PyList_Size(result);
    for (Py_ssize_t i = 0; i < count; ++i) {
      std::string text;
      // PyList_GetItem borrows, so items are not released; items that are not str are skipped, so
      // the output can be shorter than the list.
      if (utf8_text(python::PyList_GetItem(result, i), text, "surrogateescape")) paths.push_back(std::move(text));
    }
  }
  python::Py_DecRef(result);
  return paths;
}

void wrap_walk_t::run() {
  // add_children appends to the back while the front is popped, so every wrapper at depth n is
  // expanded before any at n + 1; this is what makes an object's first meeting its shortest path.
  while (!pending.empty()) {
    // The pair is copied out before pop_front destroys the front element.
    const auto [wrapper, depth] = pending.front();
    pending.pop_front();
    wrapper->add_children(*this, depth);
  }
}

std::shared_ptr<IPythonWrapObject> make_wrapper(wrapper_kind_t kind, std::string_view name, std::string_view key,
                                                PyObject* object) {
  wrap_walk_t walk;
  // The queueing overload expands nothing; run does all of it, so the returned wrapper has its
  // whole subtree once run returns.
  auto wrapper = make_wrapper(kind, name, key, object, walk);
  walk.run();
  return wrapper;
}

std::shared_ptr<IPythonWrapObject> make_wrapper(wrapper_kind_t kind, std::string_view name, std::string_view key,
                                                PyObject* object, wrap_walk_t& walk) {
  std::shared_ptr<PythonWrapObject> wrapper;
  switch (kind) {
    case wrapper_kind_t::timeseries:
      wrapper = std::make_shared<PythonWrapTimeSeries>(name, key, object);
      break;
    case wrapper_kind_t::mesh:
      wrapper = std::make_shared<PythonWrapMesh>(name, key, object);
      break;
    case wrapper_kind_t::plain:
      wrapper = std::make_shared<PythonWrapObject>(name, key, object);
      break;
  }
  // The queue holds a raw pointer, which stays valid only while the returned shared_ptr keeps the
  // wrapper, so run must end before the caller drops it.
  walk.pending.emplace_back(wrapper.get(), 0);
  return wrapper;
}

PythonWrapObject::PythonWrapObject(std::string_view name, std::string_view key, PyObject* object)
    : name_(name), key_(key), full_name_(name), main_name_(key), ref_(object) {
  if (object == nullptr) return;
  // The wrapper's own reference, dropped by the Py_DecRef in the destructor.
  python::Py_IncRef(object);
  long long value = 0;
  // id_ stays 0 when the object has no id64 or it is not a non-negative int.
  if (integer_attribute(object, "id64", value, true)) id_ = static_cast<std::uint64_t>(value);
  // Only the module's own types carry the tree's flag word; any other object's
  // "flags" (a numpy array's, a DataFrame's) means something else.
  if (carries_flags(object) && integer_attribute(object, "flags", value, false)) {
    // Otherwise flags_ keeps its default of 1; the value is cut to 32 bits, for example
    // 0x100000005 becomes 5.
    flags_ = static_cast<std::int32_t>(value);
  }
}

void PythonWrapObject::add_children(wrap_walk_t& walk, std::size_t depth) {
  PyObject* object = ref_.object;
  // The top-level wrapper is at depth 0, so with max_depth 16 the deepest wrappers expanded are at
  // depth 15, and their children at 16 stay without children.
  if (object == nullptr || depth >= max_depth || !walkable(object)) return;
  // An object already expanded by an earlier, shorter path gets no children here; this also ends
  // cycles such as an object that holds itself.
  if (walk.walked.count(object) != 0) return;
  // Objects without a __dict__ (ints, strs, instances with slots) have no children.
  if (python::PyObject_HasAttrString(object, "__dict__") == 0) return;
  PyObject* dict = python::PyObject_GetAttrString(object, "__dict__");
  if (dict == nullptr) {
    python::PyErr_Clear();
    return;
  }
  // A __dict__ attribute that is not a dict is released without children, and its object is not
  // recorded as walked.
  if (PyDict_Check(dict)) {
    // The wrapper holds the object, so no other object takes its address
    // while the walk lasts.
    walk.walked.insert(object);
    Py_ssize_t position = 0;
    PyObject* child_key = nullptr;
    PyObject* child_value = nullptr;
    // PyDict_Next yields a borrowed key and value; the child's constructor takes its own reference
    // to the value.
    while (python::PyDict_Next(dict, &position, &child_key, &child_value) != 0) {
      std::string text;
      // Keys that are not str are skipped.
      if (!utf8_text(child_key, text)) continue;
      // Names build up down the tree: a child "y" of "ws.x" is named "ws.x.y", while its key is
      // just "y".
      const std::string child_name = name_ + "." + text;
      std::shared_ptr<PythonWrapObject> child;
      // Below the top level only a TimeSeries gets a subclass; a nested Mesh is wrapped as a plain
      // object and returns no data.
      if (is_module_object(child_value, module_type_t::timeseries)) {
        child = std::make_shared<PythonWrapTimeSeries>(child_name, text, child_value);
      } else {
        child = std::make_shared<PythonWrapObject>(child_name, text, child_value);
      }
      // The child is queued even if its object was expanded elsewhere; its add_children then
      // returns at once.
      walk.pending.emplace_back(child.get(), depth + 1);
      children_.push_back(std::move(child));
    }
  }
  python::Py_DecRef(dict);
}

PythonWrapObject::~PythonWrapObject() {
  // Children are cleared first, so their destructors, each taking the lock, run before this one
  // takes it and never while it is held.
  children_.clear();
  if (python::Py_DecRef == nullptr) return;  // the interpreter is gone
  gil_lock_t lock;
  // The slots that get_repr fills are cleared under the lock before the object itself is released.
  ref_.set_first(nullptr);
  ref_.set_second(nullptr);
  if (ref_.object != nullptr) python::Py_DecRef(ref_.object);
  ref_.object = nullptr;
}

const char* PythonWrapObject::get_type_name() {
  // The name is read without the lock; it points into the type of the object that this wrapper
  // holds a reference to.
  if (ref_.object == nullptr) return nullptr;
  return Py_TYPE(ref_.object)->tp_name;
}

std::string PythonWrapObject::get_repr() {
  if (python::Py_DecRef == nullptr) return "n/a";
  gil_scope_t scope("get_repr");
  if (ref_.object == nullptr) return "null";
  // The slots from the previous call are cleared before a new repr is made.
  ref_.set_first(nullptr);
  ref_.set_second(nullptr);
  PyObject* repr = python::PyObject_Repr(ref_.object);
  if (repr == nullptr) {
    print_error();
    return "n/a";
  }
  // The repr and its bytes are kept in ref_'s two slots, and the std::string returned is copied
  // from the bytes.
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
  // Only the module objects that carry the flag word are written; for any other object flags_
  // stays a local value.
  if (!carries_flags(ref_.object)) return;
  // The low 32 bits as an unsigned value: the module's flag members take no
  // negative numbers, so bit 31 must not turn into a sign.
  PyObject* value = python::PyLong_FromUnsignedLongLong(static_cast<std::uint32_t>(flags_));
  // A flags_ of -1, which call_pattern sets when it fails, is sent as 4294967295; a failure to
  // make the int and a failed setattr both end in the one-time report.
  const bool written = value != nullptr && python::PyObject_SetAttrString(ref_.object, "flags", value) == 0;
  if (value != nullptr) python::Py_DecRef(value);
  // Reached only inside the gil_scope_t of set_flag_on or set_flag_off, which the report's set
  // needs.
  if (!written) report_flags_failure(Py_TYPE(ref_.object)->tp_name);
}

void PythonWrapObject::set_flag_on(std::int32_t bits) {
  // flags_ changes even with no interpreter, though the Python side is then not updated.
  flags_ |= static_cast<std::int64_t>(bits);
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("set_flag_on");
  write_flags();
}

void PythonWrapObject::set_flag_off(std::int32_t bits) {
  // The bits are widened before they are inverted, so a negative int32 such as -1 clears every bit
  // of the 64-bit word.
  flags_ &= ~static_cast<std::int64_t>(bits);
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("set_flag_off");
  write_flags();
}

std::shared_ptr<IPythonWrapObject> PythonWrapObject::find_child_by_id(std::uint64_t id) {
  // Depth first over the whole subtree, and the first match in children order wins; an id of 0
  // matches any child whose object had no id64.
  for (auto& child : children_) {
    if (child->get_id() == id) return child;
    if (auto found = child->find_child_by_id(id)) return found;
  }
  return nullptr;
}

std::shared_ptr<IPythonWrapObject> PythonWrapObject::find_child_by_name(const char* name) {
  // Only direct children are searched; a match on either the dotted name or the bare key counts,
  // and a null name is compared as the empty string.
  const std::string_view wanted = name != nullptr ? name : "";
  for (auto& child : children_) {
    if (child->get_name() == wanted || child->get_key() == wanted) return child;
  }
  return nullptr;
}

PyObject* PythonWrapObject::call_method(const char* method) {
  if (ref_.object == nullptr) return nullptr;
  // A null format calls the method with no arguments.
  PyObject* result = python::PyObject_CallMethod2(ref_.object, method, nullptr);
  if (result == nullptr) print_error();
  return result;
}

PyObject* PythonWrapObject::call_method(const char* method, const char* format, double a, double b) {
  if (ref_.object == nullptr) return nullptr;
  // format must describe exactly two doubles, as "dd" does in every caller.
  PyObject* result = python::PyObject_CallMethod2(ref_.object, method, format, a, b);
  if (result == nullptr) print_error();
  return result;
}

std::vector<std::string> PythonWrapObject::call_get_path() { return python::call_get_path(ref_.object); }

bool PythonWrapObject::find_source(std::uint64_t id, trenka::ilc::dto_source_t& source) {
  if (python::Py_DecRef == nullptr || ref_.object == nullptr) return false;
  gil_lock_t lock;
  return container_source(ref_.object, id, source);
}

void PythonWrapObject::call_axpb(double a, double b) {
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("call_axpb");
  // The result is discarded; a failure has already been printed by call_method.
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
  // "O" passes x as it is, and the caller keeps its own reference to x.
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

trenka::shared_vector<double> PythonWrapMesh::get_xdata() {
  // Each axis comes from its own member of the mesh record; a missing member or one that is not an
  // Array gives an empty vector.
  return member_vector(ref_.object, module_type_t::mesh, &records::mesh_t::xdata);
}

trenka::shared_vector<double> PythonWrapMesh::get_ydata() {
  return member_vector(ref_.object, module_type_t::mesh, &records::mesh_t::ydata);
}

trenka::shared_vector<double> PythonWrapMesh::get_zdata() {
  return member_vector(ref_.object, module_type_t::mesh, &records::mesh_t::zdata);
}

PythonWrapTimeSeries::PythonWrapTimeSeries(std::string_view name, std::string_view key, PyObject* object)
    : PythonWrapObject(name, key, object) {
  // The names are read once, when the wrapper is built, so a later rename on the Python side does
  // not show.
  read_names();
}

void PythonWrapTimeSeries::read_names() {
  if (ref_.object == nullptr) return;
  // An empty answer keeps the name or key given to the constructor.
  if (std::string full = ref_.call_text("get_full_name"); !full.empty()) full_name_ = std::move(full);
  if (std::string main = ref_.call_text("get_main_name"); !main.empty()) main_name_ = std::move(main);
}

bool PythonWrapTimeSeries::is_marked() {
  if (ref_.object == nullptr || python::Py_DecRef == nullptr) return false;
  gil_lock_t lock;
  if (!is_module_object(ref_.object, module_type_t::timeseries)) return false;
  constexpr std::uint64_t loadable = 0x80;
  // The record's flags are read directly, not through the attribute, and tested for the bit the
  // code names loadable.
  return (reinterpret_cast<records::timeseries_t*>(ref_.object)->flags & loadable) != 0;
}

trenka::shared_vector<double> PythonWrapTimeSeries::get_xdata() {
  return member_vector(ref_.object, module_type_t::timeseries, &records::timeseries_t::xdata);
}

trenka::shared_vector<double> PythonWrapTimeSeries::get_ydata() {
  return member_vector(ref_.object, module_type_t::timeseries, &records::timeseries_t::ydata);
}

std::int8_t PythonWrapTimeSeries::call_load() {
  if (python::Py_DecRef == nullptr) return -1;
  gil_scope_t scope("call_load");
  // load()'s result is ignored; success is judged from the record afterwards, still under the same
  // lock.
  if (PyObject* result = call_method("load")) python::Py_DecRef(result);
  if (!is_module_object(ref_.object, module_type_t::timeseries)) return -1;
  auto* record = reinterpret_cast<records::timeseries_t*>(ref_.object);
  // Both xdata and ydata must be Arrays and both must be non-empty; 0 only when load left two
  // filled Arrays, -1 otherwise.
  for (PyObject* member : {record->xdata, record->ydata}) {
    if (!is_module_object(member, module_type_t::array)) return -1;
  }
  for (PyObject* member : {record->xdata, record->ydata}) {
    if (reinterpret_cast<records::array_t*>(member)->data.size() == 0) return -1;
  }
  return 0;
}

void PythonWrapTimeSeries::call_pattern(double a, double b) {
  if (python::Py_DecRef == nullptr) return;
  gil_scope_t scope("call_pattern");
  PyObject* result = call_method("pattern", "dd", a, b);
  if (result == nullptr) {
    // -1 marks a failed call; it is stored only in flags_ and not written to the object.
    flags_ = -1;
    return;
  }
  const long long value = python::PyLong_AsLongLong(result);
  python::Py_DecRef(result);
  // -1 alone is a valid result; only together with a pending error is it a failure.
  if (value == -1 && python::PyErr_Occurred() != nullptr) {
    python::PyErr_Clear();
    flags_ = -1;
    return;
  }
  // Cut to 32 bits, as in the constructor's read.
  flags_ = static_cast<std::int32_t>(value);
}

}  // namespace python

#pragma once
// The view of one object of the Python workspace that the host hands out.
// The host builds one wrapper per top-level workspace object (`update`); a
// walk gives each wrapper one child per entry of its object's __dict__.
// A wrapper keeps its object alive; the data accessors read the module's
// records under the interpreter lock and hand out vectors that share the
// Arrays' buffers.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/python/capi.h"
#include "base/python/object_ref.h"
#include "base/services/ilc.h"
#include "base/services/shared_vector.h"

namespace python {

class IPythonWrapObject;
using wrap_list_t = std::vector<std::shared_ptr<IPythonWrapObject>>;

class IPythonWrapObject {
 public:
  IPythonWrapObject() = default;
  IPythonWrapObject(const IPythonWrapObject&) = default;
  IPythonWrapObject& operator=(const IPythonWrapObject&) = default;
  virtual ~IPythonWrapObject() = default;

  virtual bool is_marked() = 0;
  virtual std::string_view get_name() = 0;
  virtual std::string_view get_key() = 0;
  virtual std::string_view get_full_name() = 0;
  virtual std::string_view get_main_name() = 0;
  virtual const char* get_type_name() = 0;
  // A copy: another thread's get_repr cannot free it while it is used.
  virtual std::string get_repr() = 0;
  virtual std::uint64_t get_id() = 0;
  virtual PyObject* get_object() = 0;
  virtual trenka::shared_vector<double> get_xdata() = 0;
  virtual trenka::shared_vector<double> get_ydata() = 0;
  virtual trenka::shared_vector<double> get_zdata() = 0;
  virtual std::int64_t get_flags() = 0;
  virtual void set_flag_on(std::int32_t bits) = 0;
  virtual void set_flag_off(std::int32_t bits) = 0;
  virtual wrap_list_t::iterator children_begin() = 0;
  virtual wrap_list_t::iterator children_end() = 0;
  virtual std::shared_ptr<IPythonWrapObject> find_child_by_id(std::uint64_t id) = 0;
  virtual std::shared_ptr<IPythonWrapObject> find_child_by_name(const char* name) = 0;
  virtual std::vector<std::string> call_get_path() = 0;
  // When this object is a module Container whose own tree of module objects
  // holds the series of id `id` (group under group, whichever variable the
  // workspace walk met it by): true, with the container's opening and the
  // series' attribute path in `source`.
  virtual bool find_source(std::uint64_t id, trenka::ilc::dto_source_t& source) = 0;
  virtual std::int8_t call_load() = 0;
  virtual void call_pattern(double a, double b) = 0;
  virtual void call_axpb(double a, double b) = 0;
  virtual void call_aypb(double a, double b) = 0;
  virtual void call_replace_xdata(PyObject* x) = 0;
  virtual void call_rt_read() = 0;
  virtual void call_rt_start() = 0;
  virtual void call_rt_stop() = 0;
};

// UTF-8 text of a str (strict); false for anything else or a failed encoding.
// A path is encoded with "surrogateescape": the module hands a file name that
// is not UTF-8 back that way, and the bytes come back as they were.
bool utf8_text(PyObject* object, std::string& text, const char* errors = "strict");

// The texts of the list that the object's get_path() returns (empty, the
// error printed, when the call fails); the caller may hold the lock.
std::vector<std::string> call_get_path(PyObject* object);

// Which wrapper the host builds for a workspace object.
enum class wrapper_kind_t { plain, mesh, timeseries };

class PythonWrapObject;

// One walk of the workspace's objects, breadth first: the wrappers whose
// __dict__ waits, with their depth, and every object whose __dict__ was
// walked. Each object is expanded once, where it is met first (the shortest
// path from the workspace); met again by another path it is a row without
// children. So the number of wrappers stays proportional to the objects and
// their attributes, whatever links them.
struct wrap_walk_t {
  std::deque<std::pair<PythonWrapObject*, std::size_t>> pending;
  std::unordered_set<PyObject*> walked;

  // Walks until nothing waits.
  void run();
};

// Builds a wrapper (name, key, object) as one shared allocation, with its
// children walked. The caller holds the interpreter lock. With `walk`, the
// wrapper is only queued in it: several top-level wrappers share one walk.
std::shared_ptr<IPythonWrapObject> make_wrapper(wrapper_kind_t kind, std::string_view name, std::string_view key,
                                                PyObject* object);
std::shared_ptr<IPythonWrapObject> make_wrapper(wrapper_kind_t kind, std::string_view name, std::string_view key,
                                                PyObject* object, wrap_walk_t& walk);

// The wrapper of any object. It keeps its object alive (released under the
// interpreter lock); a walk adds its children to a bounded depth; modules and
// types are not walked.
class PythonWrapObject : public IPythonWrapObject {
 public:
  PythonWrapObject(std::string_view name, std::string_view key, PyObject* object);
  PythonWrapObject(const PythonWrapObject&) = delete;
  PythonWrapObject& operator=(const PythonWrapObject&) = delete;
  ~PythonWrapObject() override;

  bool is_marked() override { return false; }
  std::string_view get_name() override { return name_; }
  std::string_view get_key() override { return key_; }
  std::string_view get_full_name() override { return full_name_; }
  std::string_view get_main_name() override { return main_name_; }
  const char* get_type_name() override;
  std::string get_repr() override;
  std::uint64_t get_id() override { return id_; }
  PyObject* get_object() override { return ref_.object; }
  trenka::shared_vector<double> get_xdata() override { return {}; }
  trenka::shared_vector<double> get_ydata() override { return {}; }
  trenka::shared_vector<double> get_zdata() override { return {}; }
  std::int64_t get_flags() override { return flags_; }
  void set_flag_on(std::int32_t bits) override;
  void set_flag_off(std::int32_t bits) override;
  wrap_list_t::iterator children_begin() override { return children_.begin(); }
  wrap_list_t::iterator children_end() override { return children_.end(); }
  std::shared_ptr<IPythonWrapObject> find_child_by_id(std::uint64_t id) override;
  std::shared_ptr<IPythonWrapObject> find_child_by_name(const char* name) override;
  std::vector<std::string> call_get_path() override;
  bool find_source(std::uint64_t id, trenka::ilc::dto_source_t& source) override;
  std::int8_t call_load() override { return 0; }
  void call_pattern(double, double) override {}
  void call_axpb(double a, double b) override;
  void call_aypb(double a, double b) override;
  void call_replace_xdata(PyObject* x) override;
  void call_rt_read() override;
  void call_rt_start() override;
  void call_rt_stop() override;

  // One step of a walk: a child per entry of the object's __dict__, each
  // queued at `depth` + 1; nothing past the depth bound or for an object
  // the walk has expanded already.
  void add_children(wrap_walk_t& walk, std::size_t depth);

 protected:
  // Calls a method of the object; the result (new reference) or null with the
  // error printed. The caller holds the interpreter lock.
  PyObject* call_method(const char* method, const char* format, double a, double b);
  PyObject* call_method(const char* method);
  void write_flags();

  std::string name_;
  std::string key_;
  std::string full_name_;
  std::string main_name_;
  std::uint64_t id_ = 0;
  ObjectRef ref_;
  std::int64_t flags_ = 1;
  wrap_list_t children_;
};

// A module Mesh: marked, with x, y and z data.
class PythonWrapMesh : public PythonWrapObject {
 public:
  using PythonWrapObject::PythonWrapObject;
  bool is_marked() override { return true; }
  trenka::shared_vector<double> get_xdata() override;
  trenka::shared_vector<double> get_ydata() override;
  trenka::shared_vector<double> get_zdata() override;
};

// A module TimeSeries: its display names from the series, marked while it may
// load, load() and pattern() called through.
class PythonWrapTimeSeries : public PythonWrapObject {
 public:
  PythonWrapTimeSeries(std::string_view name, std::string_view key, PyObject* object);
  bool is_marked() override;
  trenka::shared_vector<double> get_xdata() override;
  trenka::shared_vector<double> get_ydata() override;
  std::int8_t call_load() override;
  void call_pattern(double a, double b) override;

 private:
  void read_names();
};

}  // namespace python

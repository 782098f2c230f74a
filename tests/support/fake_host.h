#pragma once
// An in-memory interpreter host for tests of code that reaches Python only
// through python::IPythonWrap and python::IPythonWrapObject (the charts, the
// workspace, the shell's Python bridge). No interpreter runs: objects are
// built by the test, results are scripted, and every call that would run or
// change Python is recorded (with the calling thread's name for runs).
// Records may be written from any thread; read them through the accessors,
// which copy under the lock.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/host.h"
#include "base/python/wrap_object.h"
#include "base/services/shared_vector.h"
#include "base/services/var.h"

namespace ombrix::test {

// The name of the calling thread ("" when it has none).
std::string current_thread_name();

// One call of an object's call_pattern, call_axpb, call_aypb, call_load,
// call_replace_xdata or call_rt_*.
struct object_call_t {
  std::string op;  // "pattern", "axpb", "aypb", "load", "replace_xdata", "rt_read", "rt_start", "rt_stop"
  double a = 0.0;
  double b = 0.0;
};

class FakeObject : public python::IPythonWrapObject {
 public:
  // Full and main name start as `name`; add_child makes them paths.
  explicit FakeObject(std::string name, std::string type_name = "Array", std::uint64_t id = 0);

  // A shared buffer holding `values`.
  static trenka::shared_vector<double> buffer(const std::vector<double>& values);
  // Makes `child` a member: its full name becomes "<full>.<name>" and its main
  // name this object's main name (for the child's children too).
  std::shared_ptr<FakeObject> add_child(std::shared_ptr<FakeObject> child);

  // What the accessors hand out; set by the test.
  std::string name;
  std::string key;
  std::string full_name;
  std::string main_name;
  std::string type_name;
  std::string repr;
  std::uint64_t id = 0;
  bool marked = false;
  trenka::shared_vector<double> x;
  trenka::shared_vector<double> y;
  trenka::shared_vector<double> z;
  python::wrap_list_t children;
  std::vector<std::string> path;
  // A container's own tree of series for find_source when it differs from
  // the rows the workspace walk gave it (`children`), and its opening (files
  // from `path` when none are set and nothing is lost).
  python::wrap_list_t own_members;
  trenka::ilc::dto_source_t opening;
  // What call_load returns, and what it does first (e.g. fill x and y).
  std::int8_t load_result = 0;
  std::function<void(FakeObject&)> on_load;

  std::vector<object_call_t> calls() const;
  int count_calls(std::string_view op) const;

  bool is_marked() override { return marked; }
  std::string_view get_name() override { return name; }
  std::string_view get_key() override { return key; }
  std::string_view get_full_name() override { return full_name; }
  std::string_view get_main_name() override { return main_name; }
  const char* get_type_name() override { return type_name.c_str(); }
  std::string get_repr() override { return repr; }
  std::uint64_t get_id() override { return id; }
  PyObject* get_object() override { return nullptr; }
  trenka::shared_vector<double> get_xdata() override { return x; }
  trenka::shared_vector<double> get_ydata() override { return y; }
  trenka::shared_vector<double> get_zdata() override { return z; }
  std::int64_t get_flags() override { return flags_.load(); }
  void set_flags(std::int64_t flags) { flags_.store(flags); }
  void set_flag_on(std::int32_t bits) override { flags_.fetch_or(static_cast<std::uint32_t>(bits)); }
  void set_flag_off(std::int32_t bits) override {
    flags_.fetch_and(~static_cast<std::int64_t>(static_cast<std::uint32_t>(bits)));
  }
  python::wrap_list_t::iterator children_begin() override { return children.begin(); }
  python::wrap_list_t::iterator children_end() override { return children.end(); }
  std::shared_ptr<IPythonWrapObject> find_child_by_id(std::uint64_t wanted) override;
  std::shared_ptr<IPythonWrapObject> find_child_by_name(const char* wanted) override;
  std::vector<std::string> call_get_path() override { return path; }
  bool find_source(std::uint64_t wanted, trenka::ilc::dto_source_t& source) override;
  std::int8_t call_load() override;
  void call_pattern(double a, double b) override { record({"pattern", a, b}); }
  void call_axpb(double a, double b) override { record({"axpb", a, b}); }
  void call_aypb(double a, double b) override { record({"aypb", a, b}); }
  void call_replace_xdata(PyObject*) override { record({"replace_xdata"}); }
  void call_rt_read() override { record({"rt_read"}); }
  void call_rt_start() override { record({"rt_start"}); }
  void call_rt_stop() override { record({"rt_stop"}); }

 private:
  void record(object_call_t call);
  void rename_below();

  std::atomic<std::int64_t> flags_{1};
  mutable std::mutex mutex_;
  std::vector<object_call_t> calls_;
};

// One run_text or run_file call.
struct run_call_t {
  std::string text;  // the text, or the path for run_file
  bool record = false;
  bool file = false;
  std::string thread;  // the calling thread's name
};

// One assign or set_attr call (values of an array call, or the one value).
struct assign_call_t {
  std::string name;
  std::string attribute;  // empty for assign
  std::vector<double> values;
};

class FakeHost : public python::IPythonWrap {
 public:
  FakeHost() = default;

  // Appends a top-level object (it is also what objects() lists).
  std::shared_ptr<FakeObject> add(std::shared_ptr<FakeObject> object);
  std::shared_ptr<FakeObject> add(std::string name, std::string type_name = "Array", std::uint64_t id = 0);

  // Scripted results.
  bool initialized = true;
  std::string initialize_error;  // initialize_full throws it when not empty
  std::int8_t update_result = 0;
  std::uint8_t assign_result = 0;
  std::uint8_t run_text_result = 0;
  std::int8_t run_file_result = 0;
  std::uint8_t run_assignment_result = 0;
  std::shared_ptr<FakeObject> container;
  // Results of evaluate by expression (255 for one not listed).
  std::map<std::string, var_t> evaluations;
  // Rows of evaluate_list by expression (one column each; 255 for one not listed).
  std::map<std::string, std::vector<var_t>> list_evaluations;
  // Written by write_script.
  std::string script;
  // Why script_variable names no variable for an object id; an id not listed
  // goes by the top-level object of that id, as a recorded line written for
  // it would bind it.
  std::map<std::uint64_t, std::string> script_lost;
  // Runs inside run_text / run_file after the call is recorded (e.g. to print
  // through the callbacks, or to block); its result replaces the scripted one.
  std::function<std::uint8_t(const run_call_t&)> on_run;

  std::vector<run_call_t> runs() const;
  std::vector<assign_call_t> assignments() const;
  std::vector<std::pair<std::string, std::string>> run_assignments() const;
  // Waits until at least `count` runs were recorded; false when `limit` passed first.
  bool wait_for_runs(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  int update_count() const { return updates_.load(); }
  int import_count() const { return imports_.load(); }
  // The lock depth: gil_ensure calls minus gil_release calls.
  int gil_depth() const { return gil_depth_.load(); }

  // Deliver text or a message through the callbacks the code under test set.
  void emit_stdout(std::string text);
  void emit_stderr(std::string text);
  void emit_message(std::shared_ptr<trenka::ilc::msgdata_t> message);

  int gil_ensure() override;
  void gil_release() override { --gil_depth_; }
  bool is_initialized() override { return initialized; }
  void initialize_full() override;
  void import_modules() override { ++imports_; }
  void set_callback_morvit(python::message_callback_t callback) override;
  void set_callback_stderr(python::text_callback_t callback) override;
  void set_callback_stdout(python::text_callback_t callback) override;
  std::shared_ptr<python::IPythonWrapObject> find_by_id(std::uint64_t id) override;
  std::shared_ptr<python::IPythonWrapObject> find_by_name(const char* name) override;
  std::shared_ptr<python::IPythonWrapObject> find_container() override { return container; }
  python::wrap_list_t& objects() override { return objects_; }
  std::int8_t update() override;
  std::uint8_t assign(std::string_view name, double* data, std::uint64_t count) override;
  std::uint8_t set_attr(std::string_view name, std::string_view attribute, double* data, std::uint64_t count) override;
  std::int8_t set_attr(std::string_view name, std::string_view attribute, double value) override;
  std::uint8_t evaluate_list(std::string_view name, std::string_view expression, var_t** values,
                             std::int32_t* dims) override;
  std::uint8_t evaluate(std::string_view name, std::string_view expression, var_t& value) override;
  std::uint8_t run_assignment(std::string_view name, std::string_view expression) override;
  std::int8_t run_file(std::string_view path) override;
  std::uint8_t run_text(std::string_view text, bool record) override;
  void write_script(FILE* stream, bool containers) override;
  std::string script_variable(std::uint64_t id, std::string& lost) override;

 private:
  std::uint8_t run(run_call_t call, std::uint8_t scripted);

  python::wrap_list_t objects_;
  std::atomic<int> updates_{0};
  std::atomic<int> imports_{0};
  std::atomic<int> gil_depth_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable ran_;
  std::vector<run_call_t> runs_;
  std::vector<assign_call_t> assignments_;
  std::vector<std::pair<std::string, std::string>> run_assignments_;
  python::text_callback_t stdout_;
  python::text_callback_t stderr_;
  python::message_callback_t message_;
};

}  // namespace ombrix::test

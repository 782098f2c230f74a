#pragma once
// Test support: an in-memory interpreter host that runs nothing. It records
// every run_text and run_file call with the name of the thread that made it
// (pthread_getname_np), answers with a preset code, and serves a workspace of
// fake objects that count their real-time calls. Tests install it in place of
// the process-wide host (selkar::Python::host_override) and may react to a
// statement through `on_run_text` (bind or drop an object, for instance).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/host.h"

namespace ombrix::test {

// One workspace object: a name, a Python type name and counters of the
// real-time calls made on it.
class FakeObject : public python::IPythonWrapObject {
 public:
  FakeObject(std::string name, std::string type) : name_(std::move(name)), type_(std::move(type)) {}

  bool is_marked() override { return false; }
  std::string_view get_name() override { return name_; }
  std::string_view get_key() override { return name_; }
  std::string_view get_full_name() override { return name_; }
  std::string_view get_main_name() override { return name_; }
  const char* get_type_name() override { return type_.c_str(); }
  std::string get_repr() override { return "<" + type_ + " " + name_ + ">"; }
  std::uint64_t get_id() override { return 0; }
  PyObject* get_object() override { return nullptr; }
  trenka::shared_vector<double> get_xdata() override { return {}; }
  trenka::shared_vector<double> get_ydata() override { return {}; }
  trenka::shared_vector<double> get_zdata() override { return {}; }
  std::int64_t get_flags() override { return 0; }
  void set_flag_on(std::int32_t) override {}
  void set_flag_off(std::int32_t) override {}
  python::wrap_list_t::iterator children_begin() override { return children_.begin(); }
  python::wrap_list_t::iterator children_end() override { return children_.end(); }
  std::shared_ptr<python::IPythonWrapObject> find_child_by_id(std::uint64_t) override { return nullptr; }
  std::shared_ptr<python::IPythonWrapObject> find_child_by_name(const char*) override { return nullptr; }
  std::vector<std::string> call_get_path() override { return {}; }
  std::int8_t call_load() override { return 0; }
  void call_pattern(double, double) override {}
  void call_axpb(double, double) override {}
  void call_aypb(double, double) override {}
  void call_replace_xdata(PyObject*) override {}
  void call_rt_read() override { ++rt_reads; }
  void call_rt_start() override { ++rt_starts; }
  void call_rt_stop() override { ++rt_stops; }

  int rt_starts = 0;
  int rt_reads = 0;
  int rt_stops = 0;

 private:
  std::string name_;
  std::string type_;
  python::wrap_list_t children_;
};

class RecordingHost : public python::IPythonWrap {
 public:
  struct call_t {
    std::string kind;  // "run_text" or "run_file"
    std::string text;  // the statement, or the file's path
    bool record = false;
    std::string thread;  // the calling thread's system name
  };

  // Recorded calls so far, in the order they arrived.
  std::vector<call_t> calls() const;
  // Waits until `n` calls arrived; false when they did not within a generous
  // bound (a stuck job), so a failing test ends instead of hanging.
  bool wait_for_calls(std::size_t n) const;

  // The workspace (any thread).
  std::shared_ptr<FakeObject> add_object(const std::string& name, const std::string& type);
  void remove_object(std::string_view name);

  int gil_ensure() override;
  void gil_release() override;
  bool is_initialized() override { return initialized; }
  void initialize_full() override;
  void import_modules() override {}
  void set_callback_morvit(python::message_callback_t) override {}
  void set_callback_stderr(python::text_callback_t callback) override { stderr_callback = std::move(callback); }
  void set_callback_stdout(python::text_callback_t callback) override { stdout_callback = std::move(callback); }
  std::shared_ptr<python::IPythonWrapObject> find_by_id(std::uint64_t) override { return nullptr; }
  std::shared_ptr<python::IPythonWrapObject> find_by_name(const char* name) override;
  std::shared_ptr<python::IPythonWrapObject> find_container() override;
  python::wrap_list_t& objects() override { return objects_; }
  std::int8_t update() override { return 0; }
  std::uint8_t assign(std::string_view, double* data, std::uint64_t) override;
  std::uint8_t set_attr(std::string_view, std::string_view, double* data, std::uint64_t) override;
  std::int8_t set_attr(std::string_view, std::string_view, double) override { return -1; }
  std::uint8_t evaluate_list(std::string_view, std::string_view, var_t**, std::int32_t*) override { return 255; }
  std::uint8_t evaluate(std::string_view, std::string_view, var_t&) override { return 255; }
  std::uint8_t run_assignment(std::string_view, std::string_view) override { return 255; }
  std::int8_t run_file(std::string_view path) override;
  std::uint8_t run_text(std::string_view text, bool record) override;
  void write_script(FILE*, bool) override {}

  // What the host does and answers.
  bool initialized = true;
  std::string start_failure;  // initialize_full throws std::runtime_error with it when set
  std::uint8_t run_text_code = 0;
  std::function<void(std::string_view text)> on_run_text;

  python::text_callback_t stdout_callback;
  python::text_callback_t stderr_callback;

 private:
  void record(call_t call);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<call_t> calls_;
  // objects() hands the list out under gil_ensure; the fake's "interpreter
  // lock" is this mutex, taken by every access.
  std::recursive_mutex workspace_;
  python::wrap_list_t objects_;
};

}  // namespace ombrix::test

#pragma once
// The interface through which the user interface and the module reach the
// embedded interpreter, and the process-wide host behind `python::wrap`.
// Result codes: 0 success; 13 the Python code raised (printed to sys.stderr
// and cleared); 255 (-1 where signed) Python not bound or the operation
// failed; 12 a value of a type that cannot be converted.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/python/wrap_object.h"
#include "base/services/ilc.h"
#include "base/services/var.h"

namespace trenka::ilc {
struct msgdata_t;
}

namespace python {

using text_callback_t = std::function<void(std::string)>;
using message_callback_t = std::function<void(std::shared_ptr<trenka::ilc::msgdata_t>)>;

class IPythonWrap {
 public:
  IPythonWrap() = default;
  IPythonWrap(const IPythonWrap&) = default;
  IPythonWrap& operator=(const IPythonWrap&) { return *this; }
  virtual ~IPythonWrap() = default;

  // Takes the interpreter lock for the calling thread; pair with gil_release
  // on the same thread.
  virtual int gil_ensure() = 0;
  virtual void gil_release() = 0;
  virtual bool is_initialized() = 0;
  // Application mode: loads and starts the runtime, then import_modules.
  // Throws std::runtime_error; after a failure Python is not bound.
  virtual void initialize_full() = 0;
  // Puts the program and plug-in folders on sys.path and imports ombrix into
  // the workspace (__main__). Throws std::runtime_error.
  virtual void import_modules() = 0;
  virtual void set_callback_morvit(message_callback_t callback) = 0;
  virtual void set_callback_stderr(text_callback_t callback) = 0;
  virtual void set_callback_stdout(text_callback_t callback) = 0;
  virtual std::shared_ptr<IPythonWrapObject> find_by_id(std::uint64_t id) = 0;
  virtual std::shared_ptr<IPythonWrapObject> find_by_name(const char* name) = 0;
  virtual std::shared_ptr<IPythonWrapObject> find_container() = 0;
  // The list as last rebuilt by update; read it under gil_ensure/gil_release.
  virtual wrap_list_t& objects() = 0;
  virtual std::int8_t update() = 0;
  // `data` is a malloc block of `count` doubles; the host owns it from the
  // call on: the new array object takes it over, or it is freed on failure.
  virtual std::uint8_t assign(std::string_view name, double* data, std::uint64_t count) = 0;
  virtual std::uint8_t set_attr(std::string_view name, std::string_view attribute, double* data,
                                std::uint64_t count) = 0;
  virtual std::int8_t set_attr(std::string_view name, std::string_view attribute, double value) = 0;
  // `values` receives an array made with new[] (release with delete[]);
  // `dims` receives rows and columns.
  virtual std::uint8_t evaluate_list(std::string_view name, std::string_view expression, var_t** values,
                                     std::int32_t* dims) = 0;
  virtual std::uint8_t evaluate(std::string_view name, std::string_view expression, var_t& value) = 0;
  virtual std::uint8_t run_assignment(std::string_view name, std::string_view expression) = 0;
  virtual std::int8_t run_file(std::string_view path) = 0;
  virtual std::uint8_t run_text(std::string_view text, bool record) = 0;
  virtual void write_script(FILE* stream, bool containers) = 0;
  // The name under which a workspace script written with containers knows
  // the series of id `id` when it belongs to a container whose variable came
  // to hold another object (the script opens that container again under the
  // next free name, e.g. "sortie_1.Altitude__m_"); empty for any other series.
  virtual std::string superseded_series_name(std::uint64_t) { return {}; }
  // The name under which the next workspace script written with containers
  // opens the files of `source` (files, plug-in and window) for a series that
  // no top-level container holds: the opening of a rebound container of the
  // same files, plug-in and window when there is one, else an opening of its
  // own named from the first file's stem ("ga_1"), free in the workspace and
  // among the other openings; empty when the host cannot open it. Openings
  // asked for are kept until begin_script and written by write_script before
  // the recorded commands, in one list with the rebound containers'.
  virtual std::string script_opening(const trenka::ilc::dto_source_t&) { return {}; }
  // Starts a workspace script (`containers`: a backup, which opens its
  // files): the openings the charts asked for last time are forgotten, an
  // opening whose name a variable took since moves to the next free name, and
  // which recorded lines the data part writes is decided, so that the charts
  // name what Python made as that part binds it.
  virtual void begin_script(bool) {}
  // The variable under which the next workspace script binds the object of
  // id `id` that Python made (a series or mesh no file holds): one whose
  // recorded line the data part writes as a statement. Empty, with the reason
  // in `lost`, when no such line stands for it.
  virtual std::string script_variable(std::uint64_t, std::string& lost) {
    lost = "it was made in Python and no variable holds it now";
    return {};
  }
};

// Holds a host's interpreter lock for a scope; nothing without a host.
class host_lock_t {
 public:
  explicit host_lock_t(IPythonWrap* host) : host_(host) {
    if (host_ != nullptr) host_->gil_ensure();
  }
  ~host_lock_t() {
    if (host_ != nullptr) host_->gil_release();
  }
  host_lock_t(const host_lock_t&) = delete;
  host_lock_t& operator=(const host_lock_t&) = delete;

 private:
  IPythonWrap* host_;
};

// The process-wide host; null after trenka::shut.
IPythonWrap* wrap();

// A valid Python identifier made from any text (file names, series names);
// dots are kept, so a dotted name stays an attribute path.
std::string make_identifier(std::string_view text);
// Whether Python itself takes `text` as an identifier (false without a runtime).
bool is_python_identifier(std::string_view text);
// Whether `text` is one of Python's hard keywords ("class", "None", ...).
bool is_python_keyword(std::string_view text);
// Whether a script may write `text` after a dot or bind it: an identifier that
// is no keyword. Plain ASCII names are judged without the interpreter.
bool is_attribute_name(std::string_view text);

}  // namespace python

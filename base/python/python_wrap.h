#pragma once
// The one implementation of IPythonWrap. Operations live in three files:
// python_wrap.cpp (start, import, callbacks, object list, run),
// python_wrap_values.cpp (assignments, evaluation, conversions),
// workspace_script.cpp (the data part of the workspace script) and
// script_lines.cpp (which recorded lines that part writes, and how).
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/python/host.h"
#include "base/python/object_ref.h"
#include "base/python/recorded_command.h"
#include "base/python/runtime.h"

namespace python {

class PythonWrap final : public IPythonWrap {
 public:
  PythonWrap() = default;
  ~PythonWrap() override;

  int gil_ensure() override;
  void gil_release() override;
  bool is_initialized() override;
  void initialize_full() override;
  void import_modules() override;
  void set_callback_morvit(message_callback_t callback) override;
  void set_callback_stderr(text_callback_t callback) override;
  void set_callback_stdout(text_callback_t callback) override;
  std::shared_ptr<IPythonWrapObject> find_by_id(std::uint64_t id) override;
  std::shared_ptr<IPythonWrapObject> find_by_name(const char* name) override;
  std::shared_ptr<IPythonWrapObject> find_container() override;
  wrap_list_t& objects() override { return objects_; }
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
  std::string superseded_series_name(std::uint64_t id) override;
  std::string script_opening(const trenka::ilc::dto_source_t& source) override;
  void begin_script(bool containers) override;
  std::string script_variable(std::uint64_t id, std::string& lost) override;

  // The recorded commands, oldest first; read under the interpreter lock.
  const std::vector<recorded_command_t>& history() const { return history_; }

  // The object a (dotted) name refers to, found through the workspace and
  // the attribute dictionaries (borrowed; null when none). The caller holds
  // the interpreter lock and keeps it while it uses the object.
  ObjectRef objectFromString(std::string_view name);

 private:
  // The namespace of __main__ (borrowed), looked up when import_modules did
  // not run. The caller holds the interpreter lock.
  PyObject* workspace();
  // A file the workspace script opens under a name of its own, one entry per
  // opening (files, plug-in and window), written before the recorded
  // commands:
  // - a file's container whose variable (`name`) came to hold another object
  //   while no other variable held it: its series go by `script_name` and
  //   their place below the container; kept for every later script;
  // - the file of series that no top-level container holds, asked for by the
  //   charts of one script (`asked`, `name` the first file's stem as an
  //   identifier); dropped when the next script begins.
  struct opening_t {
    std::string name;
    std::string script_name;
    trenka::ilc::dto_source_t source;  // files, plug-in and window
    bool asked = false;
    // Series id -> its name below the container (".Altitude__m_").
    std::vector<std::pair<std::uint64_t, std::string>> series;
    // The id64 of the container it opens again; 0 for an opening asked for.
    std::uint64_t id64 = 0;
  };
  // The recorded line of one variable as the data part writes it.
  struct script_line_t {
    std::string name;
    std::string type;       // "TimeSeries" or "Mesh"
    std::string statement;  // as written: names read replaced where needed
    std::string error;      // why the statement cannot be compiled
  };
  // What the next data part writes: the recorded lines in their order, the
  // variable that stands for each object Python made whose line is written,
  // and why the others are not restored.
  struct script_plan_t {
    bool containers = true;
    std::vector<script_line_t> lines;
    std::unordered_map<std::uint64_t, std::string> variables;
    std::unordered_map<std::uint64_t, std::string> lost;
    // The name whose recorded command made each object last, and the type
    // of what each top-level name holds now.
    std::unordered_map<std::uint64_t, std::string> made_by;
    std::unordered_map<std::string, std::string> holds;
  };
  // Decides the plan from the host's list, the openings and the history.
  // The caller holds the interpreter lock.
  script_plan_t plan_script(bool containers);
  // The plan begin_script made for the script being written, else a new one.
  script_plan_t& current_plan(bool containers);
  // The helper namespace of recorded_command.h, made on first use (borrowed;
  // null when it cannot be made). The caller holds the interpreter lock.
  PyObject* statement_helpers();
  // The record of a command about to run: what the names its written
  // statement reads hold. The caller holds the interpreter lock.
  recorded_command_t note_reads(std::string_view text, PyObject* dict);
  // Notes the file containers of `before` (the list of the previous update)
  // that no variable of `dict` holds any more while their own name is bound
  // to another object. The caller holds the interpreter lock.
  void note_superseded(const wrap_list_t& before, PyObject* dict);
  // "<base>_<k>" for the smallest k >= 1 that no workspace variable and no
  // other opening but `self` uses. The caller holds the interpreter lock.
  std::string free_script_name(const std::string& base, const opening_t* self);
  // Moves every opening whose name a workspace variable took to a free name.
  // The caller holds the interpreter lock.
  void free_taken_names();

  // Makes an ombrix.Array of the block and sets it as `attribute` of
  // `parent`; frees the block when no array took it over.
  std::uint8_t attach_array(PyObject* parent, const std::string& attribute, double* data, std::uint64_t count);

  wrap_list_t objects_;
  ObjectRef workspace_;
  ObjectRef module_;  // the imported module, held in `first`
  text_callback_t stderr_callback_;
  text_callback_t stdout_callback_;
  std::vector<recorded_command_t> history_;
  std::vector<opening_t> openings_;
  std::optional<script_plan_t> plan_;
  ObjectRef helpers_;  // the helper namespace, held in `first`
  runtime_t runtime_;
  PyTypeObject* module_type_ = nullptr;  // the runtime's module type
};

// Splits a dotted name at every "."; the scan stops at the first CR, LF or
// NUL. False (and no parts) for more than 63 parts.
bool split_name(std::string_view name, std::vector<std::string>& parts);

// Converts a Python float or int (exact types) into `value`: 0 when stored,
// 12 for any other object (the value is left as it was). The caller holds
// the interpreter lock.
std::uint8_t CastToVariant(ObjectRef ref, var_t& value);
// The array form: a float or int gives 1 by 1, a flat list one column, a list
// of lists a table (rows by the first row's length, row order).
std::uint8_t CastToVariant(ObjectRef ref, var_t** values, std::int32_t* dims);

}  // namespace python

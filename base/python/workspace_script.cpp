// The data part of the workspace script: the openings of files the script
// opens under names of its own, one per opening (files, plug-in, window), then
// one opening statement per container (and one merge per further file), then
// the recorded lines of the series and meshes (script_lines.cpp). Every
// statement sits in a guard of its own that, when it fails, says so and
// drops the name it binds. A file's container
// whose variable came to hold another object (a second file of the same stem
// opened) is opened under the next free name, and so is the file of series
// that the charts plot but no top-level container holds (opened in a loop,
// kept in a list, deleted), so that their charts come back too. Every text
// from outside (paths, plug-ins) is written as an escaped Python literal, and
// only names that are plain identifiers, not keywords and not the module
// itself are bound, so the script cannot be turned into other statements by a
// file name.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/python/gil_scope.h"
#include "base/python/module_records.h"
#include "base/python/module_types.h"
#include "base/python/object_ref.h"
#include "base/python/python_wrap.h"
#include "base/python/runtime.h"
#include "base/python/script_text.h"
#include "base/python/series_source.h"
#include "base/services/format.h"
#include "base/services/log.h"

namespace python {

namespace {

void put(FILE* stream, std::string_view text) {
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "write_script");
  }
}

// Statements in their guard, as lines of text.
std::string guard_text(const std::vector<std::string>& statements, const guard_report_t& report) {
  std::string text;
  for (const std::string& line : python_guard(statements, report)) text += line + "\n";
  return text;
}

// "<name> = ombrix.Container(...)" and a merge per further file, in a guard
// of their own: a file moved or deleted since says so, and the script goes on.
std::string opening_text(const std::string& name, const std::vector<std::string>& paths, const std::string& plugin,
                         double tini, double tend) {
  std::string open = trenka::format("{:s} = ombrix.Container(path={:s}", name, python_literal(paths.front()));
  if (!plugin.empty()) open += trenka::format(", plugin={:s}", python_literal(plugin));
  if (tini != std::numeric_limits<double>::lowest()) open += ", tini=" + python_number(tini);
  if (tend != std::numeric_limits<double>::max()) open += ", tend=" + python_number(tend);
  open += ")";
  std::vector<std::string> statements{std::move(open)};
  for (std::size_t i = 1; i < paths.size(); ++i)
    statements.push_back(trenka::format("{:s}.merge(path={:s})", name, python_literal(paths[i])));
  return "# opening ombrix.Container\n" + guard_text(statements, {"File", name, "not opened again", {}, true}) + "\n";
}

// The container record of a file's container; null for other objects and for
// a live source or the clipboard, which have no file to open again.
const records::container_t* file_container(IPythonWrapObject& object) {
  PyObject* o = object.get_object();
  if (!is_module_object(o, module_type_t::container)) return nullptr;
  const auto* record = reinterpret_cast<const records::container_t*>(o);
  return record->path.empty() ? nullptr : record;
}

// A file the script cannot open again: a comment line that names it and says
// why, and the same in the log.
void write_unnamed(FILE* stream, const std::string& file, const std::string& why) {
  trenka::log::write_format(trenka::log::warn, "Workspace script: '{:s}' is not opened again: {:s}", file, why);
  put(stream, python_comment(trenka::format("not opened again: '{:s}': {:s}", file, why)) + "\n\n");
}

void write_container(FILE* stream, IPythonWrapObject& object, const std::string& name) {
  const records::container_t* record = file_container(object);
  if (record == nullptr) return;
  const std::vector<std::string> paths = object.call_get_path();
  if (paths.empty() || paths.front().empty()) {
    write_unnamed(stream, record->path, trenka::format("the path of '{:s}' cannot be read", name));
    return;
  }
  put(stream, opening_text(name, paths, record->plugin, record->tini, record->tend));
}

// The text of the error a failed call left, which it clears. The caller
// holds the interpreter lock.
std::string failure() {
  std::string text = get_error();
  return text.empty() ? std::string("it cannot be compiled") : text;
}

// `text` as a Python str (owned; null with the error set).
owned_t python_text(const std::string& text) {
  return owned_t(python::PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
}

// Why `text` does not compile as a module; empty when it does. The caller
// holds the interpreter lock.
std::string compile_error(const std::string& text) {
  owned_t builtins(python::PyImport_ImportModule("builtins"));
  owned_t source = python_text(text);
  if (!builtins || !source) return failure();
  owned_t code(
      python::PyObject_CallMethod2(builtins.get(), "compile", "Oss", source.get(), "<recorded command>", "exec"));
  return code ? std::string() : failure();
}

// A recorded line as the script holds it: its statement in a guard of its
// own, so that a name the script never binds (a factor, an import, a helper
// function of the session) costs this series only. A statement that does not
// compile in its guard is written as comments and the line that says so, for
// the script is compiled whole before any of it runs.
std::string recorded_text(const std::string& statement, std::string error, const std::string& name,
                          std::string_view subject) {
  const guard_report_t report{subject, name, "not restored", {}, true};
  std::string text;
  if (error.empty()) {
    text = guard_text({statement}, report);
    error = compile_error(text);
    if (error.empty()) return text;
    // The statement's own error names its own line.
    if (std::string own = compile_error(statement); !own.empty()) error = std::move(own);
  }
  trenka::log::write_format(trenka::log::warn, "Workspace script: '{:s}' is not restored: {:s}", name, error);
  text.clear();
  for (const std::string& line : command_lines(statement)) text += python_comment(line) + "\n";
  return text + python_report(report, python_literal(error)) + "\n" + python_unbind(name) + "\n";
}

}  // namespace

bool bindable_name(const std::string& name) {
  return name != "ombrix" && !is_python_keyword(name) && is_python_identifier(name);
}

void PythonWrap::note_superseded(const wrap_list_t& before, PyObject* dict) {
  for (const auto& object : before) {
    const records::container_t* record = file_container(*object);
    if (record == nullptr) continue;
    const std::string name(object->get_name());
    PyObject* bound = python::PyDict_GetItemString(dict, name.c_str());
    // Deleted, or still held by its name: nothing was lost.
    if (bound == nullptr || bound == object->get_object()) continue;
    bool held = false;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (!held && python::PyDict_Next(dict, &position, &key, &value) != 0) held = value == object->get_object();
    if (held) continue;
    trenka::ilc::dto_source_t opening;
    if (!container_opening(object->get_object(), opening) || opening.paths.empty() || !bindable_name(name)) continue;
    auto same = std::find_if(openings_.begin(), openings_.end(),
                             [&](const opening_t& o) { return o.source.same_opening(opening); });
    if (same == openings_.end()) {
      opening_t entry;
      entry.name = name;
      entry.script_name = free_script_name(name, nullptr);
      entry.source = std::move(opening);
      openings_.push_back(std::move(entry));
      same = openings_.end() - 1;
    }
    // Kept for later scripts now, whoever asked for it first.
    same->asked = false;
    same->id64 = record->id64;
    // Its series by their place in its own tree, whichever variable the
    // workspace walk met them by.
    walk_members(object->get_object(), [&same](std::uint64_t id, const std::string& path) {
      same->series.emplace_back(id, "." + path);
      return false;
    });
  }
}

std::string PythonWrap::free_script_name(const std::string& base, const opening_t* self) {
  PyObject* dict = workspace();
  for (int k = 1;; ++k) {
    std::string chosen = trenka::format("{:s}_{:d}", base, k);
    if (dict != nullptr && python::PyDict_GetItemString(dict, chosen.c_str()) != nullptr) continue;
    const bool used = std::any_of(openings_.begin(), openings_.end(), [&](const opening_t& o) {
      return &o != self && o.script_name == chosen;
    });
    if (!used) return chosen;
  }
}

void PythonWrap::free_taken_names() {
  PyObject* dict = workspace();
  if (dict == nullptr) return;
  for (opening_t& entry : openings_) {
    // A variable bound to its name since takes it: the entry moves on.
    if (python::PyDict_GetItemString(dict, entry.script_name.c_str()) != nullptr)
      entry.script_name = free_script_name(entry.name, &entry);
  }
}

std::string PythonWrap::superseded_series_name(std::uint64_t id) {
  if (python::Py_DecRef == nullptr || id == 0) return {};
  gil_lock_t lock;
  for (const opening_t& entry : openings_) {
    for (const auto& [series_id, below] : entry.series) {
      if (series_id == id) return entry.script_name + below;
    }
  }
  return {};
}

std::string PythonWrap::script_opening(const trenka::ilc::dto_source_t& source) {
  if (python::Py_DecRef == nullptr || source.paths.empty() || source.paths.front().empty()) return {};
  gil_lock_t lock;
  const auto same = std::find_if(openings_.begin(), openings_.end(),
                                 [&](const opening_t& o) { return o.source.same_opening(source); });
  if (same != openings_.end()) return same->script_name;
  // The stem as one identifier: its dots would make an attribute path.
  std::string stem = std::filesystem::path(source.paths.front()).stem().string();
  std::replace(stem.begin(), stem.end(), '.', '_');
  opening_t entry;
  entry.name = make_identifier(stem);
  entry.script_name = free_script_name(entry.name, nullptr);
  if (!bindable_name(entry.script_name)) return {};
  entry.source.paths = source.paths;
  entry.source.plugin = source.plugin;
  entry.source.tini = source.tini;
  entry.source.tend = source.tend;
  entry.asked = true;
  openings_.push_back(std::move(entry));
  return openings_.back().script_name;
}

void PythonWrap::begin_script(bool containers) {
  if (python::Py_DecRef == nullptr) return;
  gil_lock_t lock;
  std::erase_if(openings_, [](const opening_t& o) { return o.asked; });
  free_taken_names();
  plan_ = plan_script(containers);
}

void PythonWrap::write_script(FILE* stream, bool containers) {
  if (python::Py_DecRef == nullptr || stream == nullptr) return;
  gil_scope_t scope("write_script");
  if (containers) free_taken_names();
  const script_plan_t plan = std::move(current_plan(containers));
  plan_.reset();
  // The files first: every recorded line may read them.
  if (containers) {
    for (const opening_t& entry : openings_) {
      const trenka::ilc::dto_source_t& o = entry.source;
      put(stream, opening_text(entry.script_name, o.paths, o.plugin, o.tini, o.tend));
    }
  }
  for (auto& object : objects_) {
    const char* type = object->get_type_name();
    if (type == nullptr) continue;
    const std::string_view type_name = type;
    if (type_name != "Container" && type_name != "TimeSeries" && type_name != "Mesh") continue;
    const std::string name(object->get_name());
    if (!bindable_name(name)) {
      trenka::log::write_format(trenka::log::warn, "Workspace script: '{:s}' cannot be bound by a script", name);
      if (const records::container_t* record = file_container(*object); containers && record != nullptr)
        write_unnamed(stream, record->path, trenka::format("its variable '{:s}' cannot be bound by a script", name));
      continue;
    }
    if (type_name == "Container" && containers) write_container(stream, *object, name);
  }
  // A mesh is rebuilt like a series: charts of the script plot it by name.
  for (const script_line_t& line : plan.lines) {
    put(stream, "# calculating ombrix." + line.type + "\n");
    put(stream, recorded_text(line.statement, line.error, line.name, line.type == "Mesh" ? "Mesh" : "Series"));
    put(stream, "\n");
  }
}

}  // namespace python

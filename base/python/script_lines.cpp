// Which recorded lines the data part of the workspace script writes, and how.
// A series or mesh variable's line is its newest recorded command that
// assigns it; it is written only while the variable still holds what that
// command made, and only against the objects the command read: a name that
// holds another object now (or whose own line is not written) is replaced by
// what the script calls the object it held then, a container's variable or
// opening or a file series' place, never by an object Python made. A line
// that cannot be written so is not restored, and neither is any line that
// reads its variable. The lines go in the order they were typed, each after
// the lines of the variables it reads.
#include <algorithm>
#include <unordered_set>

#include "base/python/gil_scope.h"
#include "base/python/module_records.h"
#include "base/python/module_types.h"
#include "base/python/python_wrap.h"
#include "base/python/script_text.h"
#include "base/python/series_source.h"
#include "base/services/format.h"

namespace python {
namespace {

struct held_t {
  std::uint64_t id = 0;
  module_type_t kind = module_type_t::array;
};

// A line the data part may write, until one of its reads says otherwise.
struct candidate_t {
  std::string name;
  std::string type;
  std::uint64_t id = 0;
  std::size_t typed = 0;
  std::string typed_text;  // the statement as it was typed
  std::string statement;   // as written
  std::string error;
  std::vector<std::pair<std::string, std::uint64_t>> reads;
  std::vector<std::string> after;
  std::string why;  // not empty once it is not written
  // The names replaced in the statement written, and why they cannot be.
  std::vector<std::pair<std::string, std::string>> replaced;
  bool rewritten = false;
  std::string unreplaced;
};

module_type_t kind_of(PyObject* object) {
  if (is_module_object(object, module_type_t::container)) return module_type_t::container;
  if (is_module_object(object, module_type_t::mesh)) return module_type_t::mesh;
  return module_type_t::timeseries;
}

std::string unrecorded(const std::string& name) {
  return trenka::format("'{:s}' was last set by a command the window does not record", name);
}

std::string stale(const std::string& name) {
  return trenka::format("it read '{:s}' when '{:s}' held another object, which the script does not bind", name, name);
}

// Whether a file's container: one the script can open again.
bool file_container(PyObject* object) {
  if (!is_module_object(object, module_type_t::container)) return false;
  return !reinterpret_cast<const records::container_t*>(object)->path.empty();
}

// The lines in typed order, each after the lines it reads; where that loops,
// the first line typed of those left goes next.
std::vector<candidate_t*> in_order(std::vector<candidate_t>& candidates) {
  std::vector<candidate_t*> left;
  for (candidate_t& c : candidates)
    if (c.why.empty()) left.push_back(&c);
  std::stable_sort(left.begin(), left.end(),
                   [](const candidate_t* a, const candidate_t* b) { return a->typed < b->typed; });
  std::vector<candidate_t*> ordered;
  std::unordered_set<std::string> written;
  while (!left.empty()) {
    auto next = std::find_if(left.begin(), left.end(), [&written](const candidate_t* c) {
      return std::all_of(c->after.begin(), c->after.end(),
                         [&written](const std::string& n) { return written.count(n) != 0; });
    });
    if (next == left.end()) next = left.begin();
    written.insert((*next)->name);
    ordered.push_back(*next);
    left.erase(next);
  }
  return ordered;
}

}  // namespace

PythonWrap::script_plan_t PythonWrap::plan_script(bool containers) {
  script_plan_t plan;
  plan.containers = containers;
  PyObject* helpers = statement_helpers();
  // What each variable a script may bind holds now, and what the script calls
  // the files' containers and series: a container's variable or opening, a
  // series' place below it.
  std::unordered_map<std::string, held_t> now;
  std::unordered_map<std::uint64_t, std::string> placed;
  std::vector<candidate_t> candidates;
  for (const auto& object : objects_) {
    const std::string name(object->get_name());
    PyObject* o = object->get_object();
    const std::uint64_t id = module_object_id(o);
    if (id == 0 || !bindable_name(name)) continue;
    const module_type_t kind = kind_of(o);
    now.emplace(name, held_t{id, kind});
    if (kind == module_type_t::container) {
      if (!file_container(o) || !placed.emplace(id, name).second) continue;
      walk_members(o, [&](std::uint64_t series, const std::string& path) {
        placed.emplace(series, name + "." + path);
        return false;
      });
    } else {
      candidate_t c;
      c.name = name;
      c.type = kind == module_type_t::mesh ? "Mesh" : "TimeSeries";
      c.id = id;
      candidates.push_back(std::move(c));
    }
  }
  if (containers) {
    for (const opening_t& entry : openings_) {
      if (entry.id64 != 0) placed.emplace(entry.id64, entry.script_name);
      for (const auto& [series, below] : entry.series) placed.emplace(series, entry.script_name + below);
    }
  }
  // Each name's newest recorded assignment, and the name whose command made
  // each object last.
  std::unordered_map<std::string, std::size_t> newest;
  for (std::size_t i = 0; i < history_.size(); ++i) {
    std::string leading = leading_name(history_[i].text);
    if (leading.empty()) continue;
    if (history_[i].made != 0) plan.made_by[history_[i].made] = leading;
    newest[std::move(leading)] = i;
  }
  for (candidate_t& c : candidates) {
    const auto found = newest.find(c.name);
    if (found == newest.end() || history_[found->second].made != c.id) {
      c.why = unrecorded(c.name);
      continue;
    }
    const recorded_command_t& command = history_[found->second];
    if (assignment_of(command.text, c.name) == assigns_t::augmented) {
      c.why = trenka::format("it was last changed in place by `{:s}`", command_lines(command.text).front());
      continue;
    }
    c.typed = found->second;
    c.typed_text = written_statement(helpers, command.text, c.error);
    c.statement = c.typed_text;
    c.reads = command.reads;
  }
  // A line that is not written takes the lines that read its variable with it.
  for (bool changed = true; changed;) {
    changed = false;
    std::unordered_set<std::string> written;
    for (const candidate_t& c : candidates)
      if (c.why.empty()) written.insert(c.name);
    for (candidate_t& c : candidates) {
      if (!c.why.empty()) continue;
      std::vector<std::pair<std::string, std::string>> replace;
      c.after.clear();
      for (const auto& [name, id] : c.reads) {
        const auto held = now.find(name);
        const bool same = held != now.end() && held->second.id == id && name != c.name;
        const auto place = placed.find(id);
        if (same && held->second.kind == module_type_t::container && place != placed.end() && place->second == name)
          continue;
        if (same && held->second.kind != module_type_t::container && written.count(name) != 0) {
          c.after.push_back(name);
          continue;
        }
        if (place != placed.end()) {
          replace.emplace_back(name, place->second);
          continue;
        }
        c.why = same ? trenka::format("it reads '{:s}', which is not restored", name) : stale(name);
        break;
      }
      // The parser runs again only when what is replaced changed.
      if (c.why.empty() && c.error.empty() && (!c.rewritten || replace != c.replaced)) {
        std::string out, blocked;
        c.rewritten = true;
        c.replaced = replace;
        c.unreplaced.clear();
        if (replace_names(helpers, c.typed_text, replace, out, blocked)) {
          c.statement = std::move(out);
        } else {
          c.unreplaced = blocked.empty() ? std::string("its names cannot be replaced")
                                         : trenka::format("it read '{:s}' when '{:s}' held another object, and binds "
                                                          "or reads '{:s}' in a scope of its own",
                                                          blocked, blocked, blocked);
        }
      }
      if (c.why.empty()) c.why = c.unreplaced;
      changed = changed || !c.why.empty();
    }
  }
  for (candidate_t* c : in_order(candidates)) {
    plan.variables.emplace(c->id, c->name);
    plan.lines.push_back({c->name, c->type, std::move(c->statement), std::move(c->error)});
  }
  for (const candidate_t& c : candidates) {
    if (c.why.empty() || placed.count(c.id) != 0) continue;
    plan.lost.emplace(c.id, c.why);
  }
  for (const auto& object : objects_) {
    const char* type = object->get_type_name();
    plan.holds.emplace(std::string(object->get_name()), type != nullptr ? type : "");
  }
  return plan;
}

PythonWrap::script_plan_t& PythonWrap::current_plan(bool containers) {
  if (!plan_ || plan_->containers != containers) plan_ = plan_script(containers);
  return *plan_;
}

std::string PythonWrap::script_variable(std::uint64_t id, std::string& lost) {
  lost.clear();
  if (python::Py_DecRef == nullptr) {
    lost = "Python is not running";
    return {};
  }
  gil_lock_t lock;
  const bool asked = plan_.has_value();
  const script_plan_t& plan = current_plan(asked ? plan_->containers : true);
  std::string name;
  if (const auto it = plan.variables.find(id); it != plan.variables.end()) {
    name = it->second;
  } else if (const auto why = plan.lost.find(id); why != plan.lost.end()) {
    lost = why->second;
  } else if (const auto made = plan.made_by.find(id); made != plan.made_by.end()) {
    // No variable holds it: say which one did.
    const std::string& holder = made->second;
    const auto now = plan.holds.find(holder);
    lost = now == plan.holds.end() ? trenka::format("'{:s}' holds it no more", holder)
                                   : trenka::format("'{:s}' holds another {:s} now", holder,
                                                    now->second == "TimeSeries" ? "series" : "object");
  } else {
    lost = "it was made in Python and no variable holds it now";
  }
  // Asked outside a script: nothing is kept for the next one.
  if (!asked) plan_.reset();
  return name;
}

}  // namespace python

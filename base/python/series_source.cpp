#include "base/python/series_source.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "base/python/host.h"
#include "base/python/module_records.h"
#include "base/python/module_types.h"
#include "base/python/script_text.h"
#include "base/python/wrap_object.h"

namespace python {
namespace {

// Group chains deeper than this are no file's.
constexpr std::size_t max_member_depth = 16;

// The attribute dictionary a module Container or TimeSeries keeps its series
// in (borrowed; null for other objects or while none was made).
PyObject* member_dict(PyObject* object) {
  if (is_module_object(object, module_type_t::container))
    return reinterpret_cast<records::container_t*>(object)->dict;
  if (is_module_object(object, module_type_t::timeseries))
    return reinterpret_cast<records::timeseries_t*>(object)->dict;
  return nullptr;
}

struct member_walk_t {
  const std::function<bool(std::uint64_t, const std::string&)>& visit;
  std::unordered_set<PyObject*> entered;

  // True once `visit` asked to stop.
  bool walk(PyObject* object, const std::string& prefix, std::size_t depth) {
    PyObject* dict = member_dict(object);
    if (dict == nullptr || !PyDict_Check(dict) || depth >= max_member_depth) return false;
    if (!entered.insert(object).second) return false;
    // A copy of the items: the checks below call into Python, which may
    // change the dictionary.
    std::vector<std::pair<std::string, PyObject*>> items;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (python::PyDict_Next(dict, &position, &key, &value) != 0) {
      std::string text;
      if (!is_module_object(value, module_type_t::timeseries) || !utf8_text(key, text)) continue;
      python::Py_IncRef(value);
      items.emplace_back(std::move(text), value);
    }
    bool stop = false;
    for (auto& [name, child] : items) {
      if (!stop && !is_python_keyword(name) && is_python_identifier(name)) {
        const std::string path = prefix.empty() ? name : prefix + "." + name;
        const auto id = reinterpret_cast<records::timeseries_t*>(child)->id64;
        stop = visit(id, path) || walk(child, path, depth + 1);
      }
      python::Py_DecRef(child);
    }
    return stop;
  }
};

}  // namespace

void walk_members(PyObject* container, const std::function<bool(std::uint64_t, const std::string&)>& visit) {
  if (python::Py_DecRef == nullptr || container == nullptr) return;
  member_walk_t walk{visit, {}};
  walk.walk(container, std::string(), 0);
}

std::string member_path(PyObject* container, std::uint64_t id) {
  std::string found;
  if (id == 0) return found;
  walk_members(container, [&](std::uint64_t member, const std::string& path) {
    if (member != id) return false;
    found = path;
    return true;
  });
  return found;
}

bool container_opening(PyObject* container, trenka::ilc::dto_source_t& opening) {
  if (python::Py_DecRef == nullptr || !is_module_object(container, module_type_t::container)) return false;
  const auto* record = reinterpret_cast<const records::container_t*>(container);
  opening.plugin = record->plugin;
  opening.tini = record->tini;
  opening.tend = record->tend;
  opening.paths.clear();
  opening.lost.clear();
  // Without a path it was opened on a live source (through its plug-in) or
  // on the clipboard's table.
  if (record->path.empty()) {
    opening.lost = record->plugin.empty() ? "it was read from the clipboard" : "it comes from a live source";
    return true;
  }
  opening.paths = call_get_path(container);
  if (opening.paths.empty() || opening.paths.front().empty()) {
    opening.paths.clear();
    opening.lost = "the path of its file cannot be read";
  }
  return true;
}

bool container_source(PyObject* container, std::uint64_t id, trenka::ilc::dto_source_t& source) {
  if (python::Py_DecRef == nullptr || !is_module_object(container, module_type_t::container)) return false;
  std::string path = member_path(container, id);
  if (path.empty()) return false;
  container_opening(container, source);
  source.member = std::move(path);
  return true;
}

}  // namespace python

#include "base/python/series_source.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "base/python/host.h"
#include "base/python/module_records.h"
#include "base/python/module_types.h"
#include "base/python/object_ref.h"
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

// A depth-first walk that calls `visit` for the series of id `wanted` (every
// series when 0). Only those series' keys and the keys of groups it enters are
// read as text, so a search costs a pass over the entries, not a text each.
struct member_walk_t {
  const std::function<bool(std::uint64_t, const std::string&)>& visit;
  std::uint64_t wanted = 0;
  std::unordered_set<PyObject*> entered;

  // True once `visit` asked to stop.
  bool walk(PyObject* object, const std::string& prefix, std::size_t depth) {
    PyObject* dict = member_dict(object);
    if (dict == nullptr || !PyDict_Check(dict) || depth >= max_member_depth) return false;
    if (!entered.insert(object).second) return false;
    // The entries that matter, held: reading keys below calls into Python.
    std::vector<std::pair<owned_t, owned_t>> kept;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (python::PyDict_Next(dict, &position, &key, &value) != 0) {
      if (!is_module_object(value, module_type_t::timeseries)) continue;
      const auto* record = reinterpret_cast<const records::timeseries_t*>(value);
      const bool match = wanted == 0 || record->id64 == wanted;
      const bool group = record->dict != nullptr && PyDict_Check(record->dict) && python::PyDict_Size(record->dict) > 0;
      if (!match && !group) continue;
      kept.emplace_back(hold(key), hold(value));
    }
    for (const auto& [name_object, child] : kept) {
      std::string name;
      if (!utf8_text(name_object.get(), name) || !is_attribute_name(name)) continue;
      const std::string path = prefix.empty() ? name : prefix + "." + name;
      const auto id = reinterpret_cast<const records::timeseries_t*>(child.get())->id64;
      if (((wanted == 0 || id == wanted) && visit(id, path)) || walk(child.get(), path, depth + 1)) return true;
    }
    return false;
  }
};

}  // namespace

void walk_members(PyObject* container, const std::function<bool(std::uint64_t, const std::string&)>& visit) {
  if (python::Py_DecRef == nullptr || container == nullptr) return;
  member_walk_t walk{visit, 0, {}};
  walk.walk(container, std::string(), 0);
}

std::string member_path(PyObject* container, std::uint64_t id) {
  std::string found;
  if (python::Py_DecRef == nullptr || container == nullptr || id == 0) return found;
  const std::function<bool(std::uint64_t, const std::string&)> keep = [&found](std::uint64_t, const std::string& path) {
    found = path;
    return true;
  };
  member_walk_t walk{keep, id, {}};
  walk.walk(container, std::string(), 0);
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

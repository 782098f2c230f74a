// ombrix.Container: type object, construction and clean-up, the mapping
// protocol and the text form. The methods are in container_methods.cpp.
//
//   tp_init -> Bank: file (built-in readers or a plug-in) or live source
//           -> tp_init_post: one TimeSeries attribute per new top-level series
//   tp_dealloc -> registry entry dropped; a live source's own object also
//                 ends the real-time connection
#include "module/api/container_type.h"

#include <structmember.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/python/series_source.h"
#include "base/services/ilc.h"
#include "base/services/num.h"
#include "base/services/rtd.h"
#include "module/api/array_type.h"
#include "module/api/bound_name.h"
#include "module/api/convert.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/api/timeseries_type.h"
#include "module/data/bank.h"
#include "module/data/container.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::fn {

namespace {

// Starting value of the writable flags member for every new object; neither init_container nor
// container_init_post changes it.
constexpr std::uint64_t flags_new_container = 9;
// How many samples each live series reserves when the caller passes no samples argument.
constexpr unsigned int default_samples = 300;
// A plugin text shorter than this (empty or one character) makes init_container read a file with
// the built-in readers. For a live source, any non-null plugin is used whatever its length.
constexpr std::size_t min_plugin_length = 2;

// No type check: valid only for objects laid out as ContainerObject. container_of is the checked
// form.
ContainerObject* record(PyObject* o) { return reinterpret_cast<ContainerObject*>(o); }

// Drops the registry's entry of the object's container.
void release_container(ContainerObject* self) {
  // A fresh or already released object holds nothing, so a second call returns at once.
  if (!self->held) return;
  // Clears the back pointer only when it still names this object, so a container bound to another
  // object keeps its owner.
  if (self->held->owner == self) self->held->owner = nullptr;
  // The registry's reference moves into gone, so the container is destroyed, if this was its last
  // reference, only when gone leaves scope after the lock is released.
  std::shared_ptr<Container> gone;
  if (rd::bank) {
    std::lock_guard<std::mutex> locked(rd::bank->lock);
    auto it = rd::bank->containers.find(self->held->id);
    // Erases only when the entry under this id is this same container; an entry that was replaced
    // under the same id stays.
    if (it != rd::bank->containers.end() && it->second == self->held) {
      gone = std::move(it->second);
      rd::bank->containers.erase(it);
    }
  }
  self->held.reset();
  self->container = nullptr;
  // Only the object that opened a live source sets live, so only it ends the real-time connection.
  if (self->live) {
    self->live = false;
    trenka::rtd::set_offline();
  }
}

// tp_alloc gives raw memory for the C++ members, so their constructors run here by placement new;
// dealloc_container runs the matching destructors.
PyObject* new_container(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* o = type->tp_alloc(type, 0);
  if (o == nullptr) return nullptr;
  ContainerObject* self = record(o);
  new (&self->path) std::string();
  new (&self->plugin) std::string();
  new (&self->held) std::shared_ptr<Container>();
  // A provisional id; container_init_post replaces it with the container's own id once a container
  // is bound.
  self->id64 = trenka::num::create_id();
  self->flags = flags_new_container;
  // Both window bounds start unbounded until init sets them.
  self->tini = no_tini;
  self->tend = no_tend;
  self->container = nullptr;
  self->live = false;
  return o;
}

void dealloc_container(PyObject* o) {
  trace_scope traced("tp_dealloc");
  ContainerObject* self = record(o);
  // tp_dealloc has no way to report an exception, so one from the release is dropped and the
  // remaining members are still freed.
  try {
    release_container(self);
  } catch (...) {
  }
  // The instance dictionary holds the TimeSeries attributes; clearing it drops this object's
  // references to them.
  Py_CLEAR(self->dict);
  self->path.~basic_string();
  self->plugin.~basic_string();
  self->held.~shared_ptr<Container>();
  Py_TYPE(o)->tp_free(o);
}

// Opens a file (through a plug-in when plugin has at least two characters) or, with no path, a
// live source named by plugin, and both paths end in container_init_post. Calling __init__ again
// on the same object first releases the container it held.
int init_container(PyObject* o, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> int {
        static const char* keywords[] = {"path", "plugin", "tini", "tend", "realtime", "samples", nullptr};
        std::optional<std::string> path_text;
        std::optional<std::string> plugin_text;
        double tini = no_tini;
        double tend = no_tend;
        unsigned char realtime = 0;
        unsigned int samples = default_samples;
        // Every argument is optional. Path and plugin go through optional_path_argument, so they
        // arrive as file-system bytes, and an omitted one stays empty.
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O&O&ddbI", const_cast<char**>(keywords), optional_path_argument,
                                         &path_text, optional_path_argument, &plugin_text, &tini, &tend, &realtime,
                                         &samples))
          return -1;
        const char* path = path_text ? path_text->c_str() : nullptr;
        const char* plugin = plugin_text ? plugin_text->c_str() : nullptr;
        // A NaN bound would make every window test false.
        if (!(tini < tend)) {
          raise_error(PyExc_ValueError, "{:s}", "Final time must be greater than initial time");
          return -1;
        }
        ContainerObject* self = record(o);
        // Checked before release_container, so a call made before module initialisation leaves the
        // object as it was.
        if (!rd::bank) throw std::runtime_error("The module is not initialised");
        // The old container is dropped before the new one opens, so a failed open leaves the
        // object empty, not holding its previous container.
        release_container(self);
        if (path != nullptr) {
          const bool with_plugin = plugin != nullptr && std::strlen(plugin) >= min_plugin_length;
          std::shared_ptr<Container> made = with_plugin
                                                ? rd::bank->create_container_from_file(path, std::string_view(plugin))
                                                : rd::bank->create_container_from_file(path, true);
          // Any pending Python error is set aside while app_error reports, then restored. Only
          // when none was pending does a generic error naming the path get raised.
          if (!made) {
            PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
            PyErr_Fetch(&type, &value, &traceback);
            app_error("File is not compatible!");
            PyErr_Restore(type, value, traceback);
            if (!PyErr_Occurred()) raise_error(PyExc_Exception, "Error while loading file '{:s}'", path);
            return -1;
          }
          self->held = std::move(made);
          self->container = self->held.get();
          self->path = path;
          self->tini = tini;
          self->tend = tend;
          // The plugin text is kept even when it was too short to select a plug-in.
          if (plugin != nullptr) self->plugin = plugin;
          return container_init_post(o);
        }
        // Without a path, only realtime together with a plugin gives a live source; every other
        // combination is refused.
        if (realtime == 0 || plugin == nullptr) {
          raise_error(PyExc_Exception, "{:s}", "Must provide path!");
          return -1;
        }
        std::shared_ptr<Container> made = rd::bank->create_container_from_realtime(plugin);
        if (!made) {
          PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
          PyErr_Fetch(&type, &value, &traceback);
          app_error("Error with real-time data connection!");
          PyErr_Restore(type, value, traceback);
          return -1;
        }
        self->held = std::move(made);
        self->container = self->held.get();
        // Every series of the family that is still alive reserves room for samples values before
        // the connection goes online.
        for (const auto& [name, weak] : self->held->family) {
          if (auto s = weak.lock()) s->rt_reserve(samples);
        }
        trenka::rtd::set_online();
        // Set only after going online; release_container reads this flag to go offline again.
        self->live = true;
        self->plugin = plugin;
        // No window: the whole range, as a replayed script would give.
        self->tini = no_tini;
        self->tend = no_tend;
        return container_init_post(o);
      },
      -1);
}

// An object that never opened a source, or was released, shows as empty. Otherwise it shows the
// count of entries in the family map.
PyObject* repr_container(PyObject* o) {
  ContainerObject* self = record(o);
  if (!self->held) return PyUnicode_FromString("Empty container");
  return PyUnicode_FromFormat("%zu variables", self->held->family.size());
}

Py_ssize_t container_length(PyObject* o) {
  ContainerObject* self = record(o);
  // The same count that repr shows, and 0 for an empty object.
  return self->held ? static_cast<Py_ssize_t>(self->held->family.size()) : 0;
}

// Returns a new reference to the series' own Python object. KeyError covers a non-existent name, a
// series that has no owner object and an empty container alike.
PyObject* container_subscript(PyObject* o, PyObject* key) {
  return guard(
      [&]() -> PyObject* {
        if (!PyUnicode_Check(key)) return raise_error(PyExc_TypeError, "{:s}", "Key must be a string");
        const std::string name = unicode_to_string(key);
        ContainerObject* self = record(o);
        if (self->held) {
          if (std::shared_ptr<TimeSeries> s = self->held->find(name).lock()) {
            if (s->owner != nullptr) {
              auto* found = reinterpret_cast<PyObject*>(s->owner);
              Py_INCREF(found);
              return found;
            }
          }
        }
        return raise_error(PyExc_KeyError, "'{:s}' is not a valid key for this Container", name);
      },
      static_cast<PyObject*>(nullptr));
}

// Used for both item assignment and deletion, so both are refused.
int container_assign(PyObject*, PyObject*, PyObject*) {
  raise_error(PyExc_NotImplementedError, "{:s}", "This operation is not allowed");
  return -1;
}

// The slots in order: length, subscript, assignment.
PyMappingMethods mapping = {container_length, container_subscript, container_assign};

// Made on first use, like the instance dictionary of a Python class.
PyGetSetDef getsets[] = {{"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, "__dict__", nullptr},
                         {nullptr, nullptr, nullptr, nullptr, nullptr}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// id64 is read-only from Python; flags is writable.
PyMemberDef members[] = {{"id64", T_ULONGLONG, offsetof(ContainerObject, id64), READONLY, "id64"},
                         {"flags", T_ULONGLONG, offsetof(ContainerObject, flags), 0, "flags"},
                         {nullptr, 0, 0, 0, nullptr}};
#pragma GCC diagnostic pop

// Two series whose names make one identifier: the later takes the name, and
// the earlier moves to the first free "<name>_<n>" (n from 2), so that it
// stays alive and reachable by its own name.
int keep_displaced(PyObject* o, const std::string& attribute) {
  PyObject* dict = record(o)->dict;
  // With no dictionary yet, no attribute can be displaced.
  if (dict == nullptr) return 0;
  PyObject* earlier = PyDict_GetItemString(dict, attribute.c_str());
  // Only an existing TimeSeries is moved. Any other value under the name is simply overwritten by
  // the caller's set.
  if (earlier == nullptr || timeseries_of(earlier) == nullptr) return 0;
  // Example: with 'speed' and 'speed_2' both taken, the earlier series is also bound as 'speed_3'.
  // The result is 0 or PyDict_SetItemString's -1.
  for (int n = 2;; ++n) {
    const std::string moved = attribute + "_" + std::to_string(n);
    if (PyDict_GetItemString(dict, moved.c_str()) == nullptr) return PyDict_SetItemString(dict, moved.c_str(), earlier);
  }
}

// The container's opening as it stands now becomes one record for the
// series of its tree that read its newest reader: at construction all of
// them; after a merge the series it added and those it merged the new file
// into, so that the record names every file they read. The other series keep
// the record they have (naming the files they read), and series made in
// Python and put into the container get none.
void note_opening(PyObject* o) {
  const ContainerObject* self = record(o);
  // Without a reader or a registry there is no opening to record.
  if (!self->held || self->held->readers.empty() || !rd::bank) return;
  auto opening = std::make_shared<trenka::ilc::dto_source_t>();
  if (!python::container_opening(o, *opening)) return;
  // One shared, immutable record is given to every matching series.
  const std::shared_ptr<const trenka::ilc::dto_source_t> shared = std::move(opening);
  const std::shared_ptr<rd::Reader>& newest = self->held->readers.back();
  python::walk_members(o, [&](std::uint64_t id, const std::string& path) {
    const std::shared_ptr<TimeSeries> s = rd::bank->find(id);
    const std::shared_ptr<const TimeSeries> reading = s ? rd::reading_series(*s) : nullptr;
    // A series matches when the series it reads from lists the newest reader. Failed bank lookups
    // and series with nothing to read are skipped.
    if (reading && std::find(reading->readers.begin(), reading->readers.end(), newest) != reading->readers.end()) {
      s->opening = shared;
      s->member = path;
    }
    return false;
  });
}

}  // namespace

extern PyMethodDef container_methods[];

ContainerObject* container_of(PyObject* o) {
  // An exact type match, so a null pointer or any other type gives null.
  return o != nullptr && Py_IS_TYPE(o, &container_type) ? record(o) : nullptr;
}

int container_init_post(PyObject* o) {
  trace_scope traced("tp_init_post");
  return guard(
      [&]() -> int {
        ContainerObject* self = record(o);
        // An empty object is left as it is and counts as success.
        if (!self->held) return 0;
        // Set again here because the clipboard creator assigns only held.
        self->container = self->held.get();
        self->held->owner = self;
        // From here the object's id64 follows the container's id, replacing the provisional one.
        self->id64 = self->held->id;
        // A copy of the map: making a series object may run code that changes it.
        const series_map_t family = self->held->family;
        std::string renamed;
        for (const auto& [name, weak] : family) {
          std::shared_ptr<TimeSeries> s = weak.lock();
          // Series that already have an owner object are skipped, so only series without one get
          // an attribute.
          if (!s || s->owner != nullptr) continue;
          // Each TimeSeries is built from the series id and the object's window, which is
          // unbounded for a live source.
          PyObject* made = PyObject_CallFunction(reinterpret_cast<PyObject*>(&timeseries_type), "Kdd",
                                                 static_cast<unsigned long long>(s->id), self->tini, self->tend);
          if (made == nullptr) return -1;
          const std::string attribute = bound_name(&container_type, self->dict, s->main_name, renamed);
          // keep_displaced runs first, so an earlier series bound under the same name survives
          // under a suffix before the set overwrites the name.
          const int set = keep_displaced(o, attribute) == 0 ? PyObject_SetAttrString(o, attribute.c_str(), made) : -1;
          Py_DECREF(made);
          // A failure stops the loop; attributes already set stay bound.
          if (set != 0) return -1;
        }
        if (!renamed.empty()) {
          notice("File '{:s}': names a Container has already are bound with a suffix: {:s}", self->path, renamed);
        }
        // Runs only after every new attribute is bound.
        note_opening(o);
        return 0;
      },
      -1);
}

namespace {

// The dictionary offset gives each object the instance dictionary that holds the series
// attributes. The flags carry no Py_TPFLAGS_BASETYPE, so Python code cannot subclass the type.
PyTypeObject make_container_type() {
  PyTypeObject t = blank_type();
  t.tp_name = "Container";
  t.tp_basicsize = sizeof(ContainerObject);
  t.tp_dealloc = dealloc_container;
  t.tp_repr = repr_container;
  t.tp_as_mapping = &mapping;
  t.tp_getattro = PyObject_GenericGetAttr;
  t.tp_setattro = PyObject_GenericSetAttr;
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc = "ombrix Container object";
  t.tp_methods = container_methods;
  t.tp_members = members;
  t.tp_getset = getsets;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  t.tp_dictoffset = offsetof(ContainerObject, dict);
#pragma GCC diagnostic pop
  t.tp_init = init_container;
  t.tp_new = new_container;
  return t;
}

}  // namespace

// Filled by make_container_type during static initialisation.
PyTypeObject container_type = make_container_type();

}  // namespace morvit::fn

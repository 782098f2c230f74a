#pragma once
// The object records of the module's types, read and written directly by the
// module, the data layer and the Python host. Their layouts are fixed here once;
// the asserts below catch any drift.
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/python/module_records.h"
#include "base/services/shared_vector.h"

namespace morvit {

class TimeSeries;
class Container;

// ombrix.Array
struct ArrayObject {
  PyObject_HEAD
  std::uint64_t reserved;              // copied by the copy constructor and clone only
  trenka::shared_vector<double> data;  // the elements; copies share the buffer
  // The registration id of the series whose object took this Array as its own
  // x or y at a load; 0 for any other Array. Not copied with the elements.
  std::uint64_t series_id;
};

// ombrix.TimeSeries
struct TimeSeriesObject {
  PyObject_HEAD
  PyObject* dict;      // __dict__: the child series attributes
  std::uint64_t id64;  // key of the series registration
  std::uint64_t flags;
  PyObject* xdata;  // ombrix.Array or null
  PyObject* ydata;  // ombrix.Array or null
  // The series behind the object; shared, so that a copy never outlives it.
  std::shared_ptr<TimeSeries> series;
  char* script;  // owned, C heap: the expression that made the object
};

// ombrix.Mesh
struct MeshObject {
  PyObject_HEAD
  std::uint64_t id64;
  std::uint64_t flags;
  PyObject* xdata;  // owned Arrays
  PyObject* ydata;
  PyObject* zdata;
};

// ombrix.Container
struct ContainerObject {
  PyObject_HEAD
  PyObject* dict;  // __dict__: the top-level series attributes
  std::uint64_t id64;
  std::uint64_t flags;
  std::string path;    // as given to the constructor
  std::string plugin;  // as given to the constructor; empty when none
  double tini;
  double tend;
  Container* container;  // the data-layer container, kept alive by `held`
  std::shared_ptr<Container> held;
  bool live;  // this object opened the live source
};

// Bits of TimeSeriesObject::flags.
inline constexpr std::uint64_t flag_pattern_mask = 0x07;
inline constexpr std::uint64_t flag_has_children = 0x08;
inline constexpr std::uint64_t flag_loadable = 0x80;
inline constexpr std::uint64_t flag_from_id = 0x100;
inline constexpr std::uint64_t flag_load_attempted = 0x200;
inline constexpr std::uint64_t flags_new_series = 0x81;

// The module's type objects, set by the module when it registers its types.
// Records are read only after the object's type was checked against these, so a
// foreign class with the same type name is never read as one of ours.
struct record_types_t {
  PyTypeObject* array = nullptr;
  PyTypeObject* timeseries = nullptr;
  PyTypeObject* mesh = nullptr;
  PyTypeObject* container = nullptr;
};
extern record_types_t record_types;

// The Array record of o, or null when o is not an ombrix.Array.
ArrayObject* as_array(PyObject* o);

// Layout checks: these records are shared by separately built code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(trenka::shared_vector<double>) == 40);
static_assert(offsetof(ArrayObject, reserved) == sizeof(PyObject));
static_assert(offsetof(ArrayObject, data) == sizeof(PyObject) + 8);
static_assert(offsetof(ArrayObject, series_id) == sizeof(PyObject) + 48);
static_assert(sizeof(ArrayObject) == sizeof(PyObject) + 56);

static_assert(offsetof(TimeSeriesObject, dict) == sizeof(PyObject));
static_assert(offsetof(TimeSeriesObject, id64) == sizeof(PyObject) + 8);
static_assert(offsetof(TimeSeriesObject, flags) == sizeof(PyObject) + 16);
static_assert(offsetof(TimeSeriesObject, xdata) == sizeof(PyObject) + 24);
static_assert(offsetof(TimeSeriesObject, ydata) == sizeof(PyObject) + 32);
static_assert(offsetof(TimeSeriesObject, series) == sizeof(PyObject) + 40);
static_assert(offsetof(TimeSeriesObject, script) == sizeof(PyObject) + 56);
static_assert(sizeof(TimeSeriesObject) == sizeof(PyObject) + 64);

static_assert(offsetof(MeshObject, id64) == sizeof(PyObject));
static_assert(offsetof(MeshObject, flags) == sizeof(PyObject) + 8);
static_assert(offsetof(MeshObject, xdata) == sizeof(PyObject) + 16);
static_assert(offsetof(MeshObject, ydata) == sizeof(PyObject) + 24);
static_assert(offsetof(MeshObject, zdata) == sizeof(PyObject) + 32);
static_assert(sizeof(MeshObject) == sizeof(PyObject) + 40);

static_assert(offsetof(ContainerObject, dict) == sizeof(PyObject));
static_assert(offsetof(ContainerObject, id64) == sizeof(PyObject) + 8);
static_assert(offsetof(ContainerObject, flags) == sizeof(PyObject) + 16);
static_assert(offsetof(ContainerObject, path) == sizeof(PyObject) + 24);
static_assert(offsetof(ContainerObject, plugin) == sizeof(PyObject) + 24 + sizeof(std::string));
static_assert(offsetof(ContainerObject, tini) == sizeof(PyObject) + 24 + 2 * sizeof(std::string));
static_assert(offsetof(ContainerObject, tend) == sizeof(PyObject) + 32 + 2 * sizeof(std::string));
static_assert(offsetof(ContainerObject, container) == sizeof(PyObject) + 40 + 2 * sizeof(std::string));

// The host reads these fields through its own view of the records.
#define OMBRIX_SAME_FIELD(ours, theirs, field) \
  static_assert(offsetof(ours, field) == offsetof(python::records::theirs, field))
OMBRIX_SAME_FIELD(ArrayObject, array_t, data);
OMBRIX_SAME_FIELD(TimeSeriesObject, timeseries_t, id64);
OMBRIX_SAME_FIELD(TimeSeriesObject, timeseries_t, flags);
OMBRIX_SAME_FIELD(TimeSeriesObject, timeseries_t, xdata);
OMBRIX_SAME_FIELD(TimeSeriesObject, timeseries_t, ydata);
OMBRIX_SAME_FIELD(MeshObject, mesh_t, flags);
OMBRIX_SAME_FIELD(MeshObject, mesh_t, xdata);
OMBRIX_SAME_FIELD(MeshObject, mesh_t, ydata);
OMBRIX_SAME_FIELD(MeshObject, mesh_t, zdata);
OMBRIX_SAME_FIELD(ContainerObject, container_t, plugin);
OMBRIX_SAME_FIELD(ContainerObject, container_t, tini);
OMBRIX_SAME_FIELD(ContainerObject, container_t, tend);
#undef OMBRIX_SAME_FIELD
#pragma GCC diagnostic pop

}  // namespace morvit

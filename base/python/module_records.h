#pragma once
// The parts of the module's object records that the host reads directly. The
// module checks at compile time that its own records keep these offsets; the
// host reads a record only after checking the object's type (module_types.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/python/capi.h"
#include "base/services/shared_vector.h"

namespace python::records {

struct array_t {
  PyObject_HEAD
  std::uint64_t reserved;
  trenka::shared_vector<double> data;
};

// Bits of a series' flag word that the module sets when Python changes the x
// or the y of a series read from a source (loaded or not): a script that
// opens the source again draws the series as loaded.
inline constexpr std::uint64_t flag_x_changed_in_python = 0x400;
inline constexpr std::uint64_t flag_y_changed_in_python = 0x800;

struct timeseries_t {
  PyObject_HEAD
  PyObject* dict;
  std::uint64_t id64;
  std::uint64_t flags;
  PyObject* xdata;
  PyObject* ydata;
};

struct mesh_t {
  PyObject_HEAD
  std::uint64_t id64;
  std::uint64_t flags;
  PyObject* xdata;
  PyObject* ydata;
  PyObject* zdata;
};

struct container_t {
  PyObject_HEAD
  PyObject* dict;
  std::uint64_t id64;
  std::uint64_t flags;
  std::string path;
  std::string plugin;
  double tini;
  double tend;
};

}  // namespace python::records

// The sequence and mapping protocols of ombrix.TimeSeries: samples by index as
// (x, y) tuples, child series by name.
#include <memory>
#include <optional>
#include <string>

#include "module/api/convert.h"
#include "module/api/guard.h"
#include "module/api/owned.h"
#include "module/api/timeseries_type.h"
#include "module/data/buffers/own_buffers.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::fn {

namespace {

TimeSeriesObject* record(PyObject* o) { return reinterpret_cast<TimeSeriesObject*>(o); }

Py_ssize_t length(PyObject* o) {
  return guard(
      [&]() -> Py_ssize_t {
        if (!reload_if_unloaded(o)) return -1;
        ArrayObject* ya = as_array(record(o)->ydata);
        return ya != nullptr ? static_cast<Py_ssize_t>(ya->data.size()) : 0;
      },
      Py_ssize_t{-1});
}

// Both arrays, or null with "Data not loaded". A series that memory pressure
// unloaded is read again first.
bool loaded_arrays(PyObject* o, ArrayObject*& xa, ArrayObject*& ya) {
  if (!reload_if_unloaded(o)) return false;
  xa = as_array(record(o)->xdata);
  ya = as_array(record(o)->ydata);
  if (xa != nullptr && ya != nullptr) return true;
  raise_error(PyExc_Exception, "{:s}", "Data not loaded");
  return false;
}

// The index within both arrays, or -1 with IndexError. Negative indexes count
// from the end when `from_end` is set.
Py_ssize_t checked_index(ArrayObject* xa, ArrayObject* ya, Py_ssize_t i, bool from_end) {
  const auto n = static_cast<Py_ssize_t>(std::min(xa->data.size(), ya->data.size()));
  if (i < 0 && from_end) i += static_cast<Py_ssize_t>(ya->data.size());
  if (i < 0 || i >= n) {
    raise_error(PyExc_IndexError, "{:s}", "Index out of bounds");
    return -1;
  }
  return i;
}

PyObject* item_at(PyObject* o, Py_ssize_t i, bool from_end) {
  ArrayObject* xa = nullptr;
  ArrayObject* ya = nullptr;
  if (!loaded_arrays(o, xa, ya)) return nullptr;
  i = checked_index(xa, ya, i, from_end);
  if (i < 0) return nullptr;
  return Py_BuildValue("(dd)", xa->data[static_cast<std::uint64_t>(i)], ya->data[static_cast<std::uint64_t>(i)]);
}

// An item of an (x, y) tuple: any scalar an Array write takes; other objects
// count as 0.0.
double pair_item(PyObject* item) { return is_scalar(item) ? scalar_of(item) : 0.0; }

int assign_at(PyObject* o, Py_ssize_t i, PyObject* value, bool from_end) {
  if (value == nullptr) {
    raise_error(PyExc_NotImplementedError, "{:s}", "This operation is not allowed");
    return -1;
  }
  ArrayObject* xa = nullptr;
  ArrayObject* ya = nullptr;
  if (!loaded_arrays(o, xa, ya)) return -1;
  i = checked_index(xa, ya, i, from_end);
  if (i < 0) return -1;
  const auto k = static_cast<std::uint64_t>(i);
  // The values are converted before anything is written: a conversion may
  // run Python code or fail.
  if (is_scalar(value)) {
    const double y = scalar_of(value);
    if (!loaded_arrays(o, xa, ya) || checked_index(xa, ya, i, false) < 0) return -1;
    note_modified(o);
    own_before_write(*ya);
    ya->data[k] = y;
    return 0;
  }
  if (PyTuple_Check(value) && PyTuple_GET_SIZE(value) == 2) {
    const double x = pair_item(PyTuple_GET_ITEM(value, 0));
    const double y = pair_item(PyTuple_GET_ITEM(value, 1));
    if (!loaded_arrays(o, xa, ya) || checked_index(xa, ya, i, false) < 0) return -1;
    note_modified(o);
    own_before_write(*xa);
    own_before_write(*ya);
    xa->data[k] = x;
    ya->data[k] = y;
    return 0;
  }
  raise_error(PyExc_TypeError, "{:s}", "Unsupported type");
  return -1;
}

PyObject* sequence_item(PyObject* o, Py_ssize_t i) {
  // The runtime has already counted a negative index from the end.
  return guard([&] { return item_at(o, i, false); }, static_cast<PyObject*>(nullptr));
}

int sequence_assign(PyObject* o, Py_ssize_t i, PyObject* value) {
  return guard([&] { return assign_at(o, i, value, false); }, -1);
}

PyObject* child_by_name(PyObject* o, PyObject* key) {
  const std::string name = unicode_to_string(key);
  TimeSeriesObject* self = record(o);
  if (self->series) {
    if (std::shared_ptr<TimeSeries> child = self->series->find(name).lock()) {
      if (child->owner != nullptr) {
        auto* found = reinterpret_cast<PyObject*>(child->owner);
        Py_INCREF(found);
        return found;
      }
    }
  }
  return raise_error(PyExc_KeyError, "'{:s}' is not a valid key for this TimeSeries", name);
}

// The index an integer key names: an int or any object with __index__
// (numpy's integers); empty for other keys. An integer beyond the machine's
// range names an index no series reaches.
std::optional<Py_ssize_t> integer_key(PyObject* key) {
  if (!PyLong_Check(key) && !PyIndex_Check(key)) return std::nullopt;
  const owned_t index(PyNumber_Index(key));
  if (index.get() == nullptr) {
    // numpy's bool has the slot and refuses to be an index.
    PyErr_Clear();
    return std::nullopt;
  }
  const Py_ssize_t i = PyLong_AsSsize_t(index.get());
  if (i == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return PY_SSIZE_T_MAX;
  }
  return i;
}

PyObject* mapping_subscript(PyObject* o, PyObject* key) {
  return guard(
      [&]() -> PyObject* {
        if (const std::optional<Py_ssize_t> i = integer_key(key)) return item_at(o, *i, true);
        if (PyUnicode_Check(key)) return child_by_name(o, key);
        return raise_error(PyExc_TypeError, "{:s}", "Key must be a string");
      },
      static_cast<PyObject*>(nullptr));
}

int mapping_assign(PyObject* o, PyObject* key, PyObject* value) {
  return guard(
      [&]() -> int {
        if (const std::optional<Py_ssize_t> i = integer_key(key)) return assign_at(o, *i, value, true);
        raise_error(PyExc_NotImplementedError, "{:s}", "This operation is not allowed");
        return -1;
      },
      -1);
}

}  // namespace

PySequenceMethods timeseries_sequence = {
    length, nullptr, nullptr, sequence_item, nullptr, sequence_assign, nullptr, nullptr, nullptr, nullptr,
};

PyMappingMethods timeseries_mapping = {length, mapping_subscript, mapping_assign};

}  // namespace morvit::fn

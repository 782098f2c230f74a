// ombrix.TimeSeries: type object, construction, destruction, loading, members
// and the text form. The sequence and mapping protocols and the helpers for
// other functions are in timeseries_access.cpp.
//
//   tp_new  -> id, flags 0x81, "ts{:05d}"
//   tp_init -> (none | name | copy | x, y | id, tini, tend) -> tp_init_post
//   tp_init_post -> series window, one attribute per child (recursive)
//   load    -> series' load when the arrays are absent or were emptied, or a
//              member the user set is to be taken (user_members.h)
#include "module/api/timeseries_type.h"

#include <structmember.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "base/services/format.h"
#include "base/services/num.h"
#include "base/services/str.h"
#include "base/services/tag.h"
#include "base/services/timer.h"
#include "module/api/array_engine.h"
#include "module/api/array_type.h"
#include "module/api/bound_name.h"
#include "module/api/convert.h"
#include "module/api/guard.h"
#include "module/api/native_waits.h"
#include "module/api/timeseries_analysis.h"
#include "module/data/bank.h"
#include "module/data/buffers/changed_marks.h"
#include "module/data/buffers/user_members.h"
#include "module/data/buffers/written_buffers.h"
#include "module/data/readers/reader_detached.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::fn {

namespace {

constexpr std::size_t random_name_length = 8;
constexpr Py_ssize_t max_init_args = 3;

// Plain names: "ts" and the counter's new value. Changed under the
// interpreter lock only.
std::uint64_t name_counter = 0;

TimeSeriesObject* record(PyObject* o) { return reinterpret_cast<TimeSeriesObject*>(o); }

char* heap_text(std::string_view text) {
  char* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (p == nullptr) throw std::bad_alloc();
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  return p;
}

// Forgets the registration under the object's id64 when this object is the
// one it serves; a copy or a second object over the same id leaves it alone.
void release_registration(TimeSeriesObject* self) {
  std::shared_ptr<TimeSeries> s = rd::bank ? rd::bank->find(self->id64) : nullptr;
  const bool owner = s && s->owner == self;
  if (self->series && self->series->owner == self) self->series->owner = nullptr;
  if (!owner) return;
  s->owner = nullptr;
  for (const auto& reader : s->readers) {
    auto* detached = dynamic_cast<rd::ReaderDetached*>(reader.get());
    if (detached != nullptr && detached->series_object == self) detached->series_object = nullptr;
  }
  rd::bank->erase(self->id64);
}

void register_detached(TimeSeriesObject* self, std::string_view name) {
  if (!rd::bank) throw std::runtime_error("The module is not initialised");
  release_registration(self);
  self->id64 = rd::bank->insert_detached(name, self);
}

PyObject* new_timeseries(PyTypeObject* type, PyObject*, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        PyObject* o = type->tp_alloc(type, 0);
        if (o == nullptr) return nullptr;
        TimeSeriesObject* self = record(o);
        new (&self->series) std::shared_ptr<TimeSeries>();
        self->id64 = trenka::num::create_id();
        self->flags = flags_new_series;
        self->xdata = nullptr;
        self->ydata = nullptr;
        self->script = nullptr;
        try {
          self->script = heap_text(trenka::format("ts{:05d}", ++name_counter));
        } catch (...) {
          Py_DECREF(o);
          throw;
        }
        return o;
      },
      static_cast<PyObject*>(nullptr));
}

void dealloc_timeseries(PyObject* o) {
  trace_scope traced("tp_dealloc");
  TimeSeriesObject* self = record(o);
  try {
    release_registration(self);
  } catch (...) {
  }
  Py_CLEAR(self->dict);
  Py_CLEAR(self->xdata);
  Py_CLEAR(self->ydata);
  self->series.~shared_ptr<TimeSeries>();
  std::free(self->script);
  self->script = nullptr;
  Py_TYPE(o)->tp_free(o);
}

// Two lists or two tuples of one length: a detached series holding them.
int init_from_sequences(TimeSeriesObject* self, PyObject* x, PyObject* y) {
  const bool lists = PyList_Check(x) && PyList_Check(y);
  const bool tuples = !lists && PyTuple_Check(x) && PyTuple_Check(y);
  if (!lists && !tuples) {
    raise_error(PyExc_TypeError, "{:s}", "Constructor has invalid argument type");
    return -1;
  }
  if (PySequence_Fast_GET_SIZE(x) != PySequence_Fast_GET_SIZE(y)) {
    raise_error(PyExc_ValueError, "{:s}",
                lists ? "Both lists must have the same size" : "Both tuples must have the same size");
    return -1;
  }
  PyObject* xa = array_from_sequence(x);
  if (xa == nullptr) return -1;
  PyObject* ya = array_from_sequence(y);
  if (ya == nullptr) {
    Py_DECREF(xa);
    return -1;
  }
  self->series.reset();
  Py_XSETREF(self->xdata, xa);
  Py_XSETREF(self->ydata, ya);
  register_detached(self, trenka::str::random(random_name_length));
  return 0;
}

// A new series over the same sources, names and gains, not yet registered.
std::shared_ptr<TimeSeries> twin_of(const TimeSeries& s) {
  auto twin = std::make_shared<TimeSeries>(s.main_name, s.full_name);
  twin->derived = s.derived;
  twin->readers = s.readers;
  twin->x_gain = s.x_gain;
  twin->y_gain = s.y_gain;
  twin->x_offset = s.x_offset;
  twin->y_offset = s.y_offset;
  return twin;
}

// (id, tini, tend): the object of a registered series.
int init_from_id(PyObject* o, PyObject* args) {
  TimeSeriesObject* self = record(o);
  PyObject* first = PyTuple_GET_ITEM(args, 0);
  if (!PyLong_Check(first)) {
    raise_error(PyExc_TypeError, "{:s}", "Constructor has invalid argument type");
    return -1;
  }
  const std::uint64_t id = u64_of(first);
  const double tini = float_of(PyTuple_GET_ITEM(args, 1));
  const double tend = float_of(PyTuple_GET_ITEM(args, 2));
  // A NaN bound would make every window test false.
  if (!(tini < tend)) {
    raise_error(PyExc_ValueError, "{:s}", "Final time must be greater than initial time");
    return -1;
  }
  release_registration(self);
  self->id64 = id;
  self->flags |= flag_from_id;
  self->series = rd::bank ? rd::bank->find(id) : nullptr;
  if (!self->series) {
    raise_error(PyExc_ValueError, "{:s}", "Invalid id");
    return -1;
  }
  const bool same_window = self->series->tini == tini && self->series->tend == tend;
  if (self->series->owner != nullptr && self->series->owner != self && !same_window) {
    // The series already shows in another object, with that object's window:
    // this one reads the same sources through a series of its own.
    std::shared_ptr<TimeSeries> twin = twin_of(*self->series);
    self->id64 = rd::bank->insert(twin);
    self->series = std::move(twin);
  }
  return timeseries_init_post(o, tini, tend);
}

int init_timeseries(PyObject* o, PyObject* args, PyObject*) {
  trace_scope traced("tp_init");
  return guard(
      [&]() -> int {
        TimeSeriesObject* self = record(o);
        const Py_ssize_t n = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
        if (n == 0) {
          register_detached(self, trenka::str::random(random_name_length));
          return 0;
        }
        if (n > max_init_args) {
          raise_error(PyExc_ValueError, "{:s}", "Constructor does not take more than three arguments");
          return -1;
        }
        if (n == 2) return init_from_sequences(self, PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1));
        if (n == 3) return init_from_id(o, args);
        PyObject* first = PyTuple_GET_ITEM(args, 0);
        if (PyUnicode_Check(first)) {
          register_detached(self, unicode_to_string(first));
          return timeseries_init_post(o, no_tini, no_tend);
        }
        if (TimeSeriesObject* other = timeseries_of(first)) {
          if (other == self) return 0;
          self->series = other->series;
          self->flags = other->flags;
          Py_XINCREF(other->xdata);
          Py_XSETREF(self->xdata, other->xdata);
          Py_XINCREF(other->ydata);
          Py_XSETREF(self->ydata, other->ydata);
          return 0;
        }
        raise_error(PyExc_TypeError, "{:s}", "Constructor has invalid argument type");
        return -1;
      },
      -1);
}

PyObject* repr_timeseries(PyObject* o) {
  return guard(
      [&]() -> PyObject* {
        TimeSeriesObject* self = record(o);
        ArrayObject* xa = as_array(self->xdata);
        ArrayObject* ya = as_array(self->ydata);
        if (xa == nullptr || ya == nullptr) return PyUnicode_FromString("ombrix.TimeSeries hasn't been loaded yet");
        if (xa->data.empty() || ya->data.empty()) return PyUnicode_FromString("ombrix.TimeSeries is empty");
        constexpr std::uint64_t bytes_per_kb = 1024;
        const std::uint64_t kb = (xa->data.capacity() + ya->data.capacity()) * sizeof(double) / bytes_per_kb;
        const std::string text = trenka::format("{} elements, {}kB", ya->data.size(), kb);
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* text_result(const std::string& text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* get_full_name(PyObject* o, PyObject*) {
  TimeSeriesObject* self = record(o);
  return text_result(self->series ? self->series->full_name : std::string());
}

PyObject* get_main_name(PyObject* o, PyObject*) {
  TimeSeriesObject* self = record(o);
  return text_result(self->series ? self->series->main_name : std::string());
}

PyObject* get_script(PyObject* o, PyObject*) {
  TimeSeriesObject* self = record(o);
  return PyUnicode_FromString(self->script != nullptr ? self->script : "");
}

PyObject* load_method(PyObject* o, PyObject*) { return timeseries_load(o); }

// Methods taking keywords go through a plain function-pointer cast.
template <PyObject* (*Method)(PyObject*, PyObject*, PyObject*)>
PyCFunction with_keywords() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Method));
}

PyMethodDef methods[] = {
    {"get_full_name", get_full_name, METH_NOARGS, "Return variable's unformatted name"},
    {"get_main_name", get_main_name, METH_NOARGS, "Return variable's unformatted name"},
    {"get_fs", timeseries_get_fs, METH_NOARGS, "Return estimated sampling frequency in hertz"},
    {"get_ts", timeseries_get_ts, METH_NOARGS, "Return estimated sampling period in seconds"},
    {"get_script", get_script, METH_NOARGS, "Return re-built creation script [beta]"},
    {"axpb", timeseries_axpb, METH_VARARGS, "Apply gain and offset to x-axis values, as in A*X + B"},
    {"aypb", timeseries_aypb, METH_VARARGS, "Apply gain and offset to y-axis values, as in A*Y + B"},
    {"avg", timeseries_avg, METH_NOARGS,
     "Return ombrix.TimeSeries' average value. The logic uses ZOH to interpolate between samples"},
    {"max", timeseries_max, METH_NOARGS, "Return ombrix.TimeSeries' maximum y-value"},
    {"min", timeseries_min, METH_NOARGS, "Return ombrix.TimeSeries' minimum y-value"},
    {"sum", timeseries_sum, METH_NOARGS, "Return ombrix.TimeSeries' values sum"},
    {"tag", timeseries_tag, METH_VARARGS, "Return tag associated with ombrix.TimeSeries"},
    {"time_bt", timeseries_time_bt, METH_VARARGS,
     "Return total time in which y-axis values are between the specified limits"},
    {"time_eq", timeseries_time_eq, METH_VARARGS, "Return total time in which y-axis values are equal to the argument"},
    {"time_gt", timeseries_time_gt, METH_VARARGS,
     "Return total time in which y-axis values are greater than the argument"},
    {"time_lt", timeseries_time_lt, METH_VARARGS,
     "Return total time in which y-axis values are less than the argument"},
    {"time_ne", timeseries_time_ne, METH_VARARGS,
     "Return total time in which y-axis values are not equal to the argument"},
    {"index", with_keywords<timeseries_index>(), METH_VARARGS | METH_KEYWORDS,
     "Return sample index that match the search criteria"},
    {"inspect", timeseries_inspect, METH_NOARGS, "Print internal information for debugging"},
    {"load", load_method, METH_NOARGS, "Load data from source"},
    {"pattern", timeseries_pattern, METH_VARARGS, "Detect pattern and return flags"},
    {"slice", with_keywords<timeseries_slice>(), METH_VARARGS | METH_KEYWORDS,
     "Extract subsequence delimited by time arguments"},
    {"sort", timeseries_sort, METH_NOARGS, "Sort samples chronologically (i.e. by x-axis values)"},
    {nullptr, nullptr, 0, nullptr}};

// xdata and ydata take an ombrix.Array, None or a deletion: the rest of the
// module and the host read these members as Array records.
template <PyObject* TimeSeriesObject::*Field>
PyObject* get_array(PyObject* o, void*) {
  if (!reload_if_unloaded(o)) return nullptr;
  PyObject* value = record(o)->*Field;
  if (value == nullptr) Py_RETURN_NONE;
  Py_INCREF(value);
  // A sample index not built yet is built in the array itself, handed out
  // to be read: the copies its reads take then share that one buffer. The
  // array is held and its series pinned meanwhile, so that memory pressure
  // run by the build leaves both alone.
  if (ArrayObject* a = as_array(value); a != nullptr && a->data.deferred()) {
    const bool built = guard(
        [&] {
          pin_for_operation(record(o)->series);
          (void)a->data.data();
          return true;
        },
        false);
    if (!built) {
      Py_DECREF(value);
      return nullptr;
    }
  }
  return value;
}

template <PyObject* TimeSeriesObject::*Field>
int set_array(PyObject* o, PyObject* value, void*) {
  if (value != nullptr && value != Py_None && as_array(value) == nullptr) {
    raise_error(PyExc_TypeError, "{:s}", "Value must be an ombrix.Array");
    return -1;
  }
  PyObject* held = value == Py_None ? nullptr : value;
  Py_XINCREF(held);
  Py_XSETREF(record(o)->*Field, held);
  if (held != nullptr) mark_changed(*record(o), Field == &TimeSeriesObject::xdata ? &TimeSeries::x : &TimeSeries::y);
  return 0;
}

PyGetSetDef getsets[] = {
    // Made on first use, so that vars() of a series without children works.
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, "__dict__", nullptr},
    {"xdata", get_array<&TimeSeriesObject::xdata>, set_array<&TimeSeriesObject::xdata>, "xdata", nullptr},
    {"ydata", get_array<&TimeSeriesObject::ydata>, set_array<&TimeSeriesObject::ydata>, "ydata", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
PyMemberDef members[] = {{"id64", T_ULONGLONG, offsetof(TimeSeriesObject, id64), READONLY, "id64"},
                         {"flags", T_ULONGLONG, offsetof(TimeSeriesObject, flags), 0, "flags"},
                         {nullptr, 0, 0, 0, nullptr}};
#pragma GCC diagnostic pop

}  // namespace

// The sequence and mapping protocols (timeseries_access.cpp).
extern PySequenceMethods timeseries_sequence;
extern PyMappingMethods timeseries_mapping;
extern PyNumberMethods timeseries_number;
PyObject* timeseries_richcompare(PyObject* a, PyObject* b, int code);

TimeSeriesObject* timeseries_of(PyObject* o) {
  return o != nullptr && PyObject_TypeCheck(o, &timeseries_type) ? record(o) : nullptr;
}

void set_script(PyObject* o, std::string_view text) {
  TimeSeriesObject* self = record(o);
  char* made = heap_text(text);
  std::free(self->script);
  self->script = made;
}

int timeseries_init_post(PyObject* o, double tini, double tend) {
  trace_scope traced("tp_init_post");
  return guard(
      [&]() -> int {
        TimeSeriesObject* self = record(o);
        if (self->series) {
          // The first object over a series is its own; a second one over the
          // same id neither replaces nor ends that registration.
          if (self->series->owner == nullptr) self->series->owner = self;
          self->series->tini = tini;
          self->series->tend = tend;
        }
        std::shared_ptr<TimeSeries> s = rd::bank ? rd::bank->find(self->id64) : nullptr;
        if (!s) return 0;
        // A copy of the map: making a child may run code that changes it.
        const series_map_t children = s->children;
        std::string renamed;
        for (const auto& [name, weak] : children) {
          std::shared_ptr<TimeSeries> child = weak.lock();
          if (!child) continue;
          PyObject* made = PyObject_CallFunction(reinterpret_cast<PyObject*>(&timeseries_type), "Kdd",
                                                 static_cast<unsigned long long>(child->id), tini, tend);
          if (made == nullptr) return -1;
          self->flags |= flag_has_children;
          const std::string attribute = bound_name(&timeseries_type, self->dict, child->main_name, renamed);
          const int set = PyObject_SetAttrString(o, attribute.c_str(), made);
          Py_DECREF(made);
          if (set != 0) return -1;
        }
        if (!renamed.empty()) {
          notice("Series '{:s}': names a TimeSeries has already are bound with a suffix: {:s}", s->full_name,
                 renamed);
        }
        return 0;
      },
      -1);
}

namespace {

// Arrays absent, emptied by memory pressure, or left empty by a failed read:
// the series is read again.
bool needs_arrays(TimeSeriesObject* self) {
  ArrayObject* xa = as_array(self->xdata);
  ArrayObject* ya = as_array(self->ydata);
  const bool absent = self->xdata == nullptr || self->ydata == nullptr;
  const bool emptied = xa != nullptr && ya != nullptr && xa->data.empty() && ya->data.empty();
  return absent || emptied;
}

// The sources give the axis the user did not set, when the series holds none.
bool reads_sources(TimeSeriesObject* self) {
  const TimeSeries& s = *self->series;
  const bool both_set = set_by_user(*self, &TimeSeries::x) != nullptr && set_by_user(*self, &TimeSeries::y) != nullptr;
  return !both_set && (s.x.empty() || s.y.empty());
}

enum class load_t { done, failed, members_differ };

// Sets the error of the first axis without samples; false when none is empty.
bool empty_axis(bool x_empty, bool y_empty) {
  if (x_empty) raise_error(PyExc_Exception, "{:s}", "X-Axis data is empty");
  if (!x_empty && y_empty) raise_error(PyExc_Exception, "{:s}", "Y-Axis data is empty");
  return x_empty || y_empty;
}

// The load; a failure sets the Python error.
load_t load_object(PyObject* o) {
  TimeSeriesObject* self = record(o);
  if (!self->series) return load_t::done;
  // Loaded now or before, it stays loaded until the calling operation is over.
  pin_for_operation(self->series);
  const bool kept = holds_user_member(*self);
  if (!kept && !needs_arrays(self)) return load_t::done;
  std::shared_ptr<TimeSeries> s = self->series;
  const std::string name = s->main_name;
  trenka::utc::Timer timer(name, "load");
  if ((self->flags & flag_loadable) == 0) {
    raise_error(PyExc_Exception, "{:s}", "ombrix.TimeSeries object is not loadable");
    return load_t::failed;
  }
  self->flags |= flag_load_attempted;
  s->stamp = std::chrono::steady_clock::now();
  if (reads_sources(self)) {
    try {
      s->load();
      // Fresh from the sources: no write through an Array has reached them.
      forget_written(s->x.stored());
      forget_written(s->y.stored());
      trenka::tag::load();
    } catch (const python_error_t&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw;  // MemoryError, by the translator
    } catch (const std::exception& e) {
      raise_error(PyExc_Exception, "{:s}", e.what());
      return load_t::failed;
    }
  }
  if (kept) {
    // The sources gave nothing for the other axis: the members stay as set.
    const bool x_read = set_by_user(*self, &TimeSeries::x) == nullptr;
    const bool y_read = set_by_user(*self, &TimeSeries::y) == nullptr;
    if (empty_axis(x_read && s->x.empty(), y_read && s->y.empty())) return load_t::failed;
    try {
      take_user_members(*s, *self);
    } catch (const members_differ_t& e) {
      raise_error(PyExc_ValueError, "{:s}", e.what());
      return load_t::members_differ;
    }
  }
  // The object's own arrays: a write through them reaches the series.
  PyObject* x = array_from_vector(s->x);
  if (x != nullptr) as_array(x)->series_id = s->id;
  Py_XSETREF(self->xdata, x);
  PyObject* y = array_from_vector(s->y);
  if (y != nullptr) as_array(y)->series_id = s->id;
  Py_XSETREF(self->ydata, y);
  return empty_axis(s->x.empty(), s->y.empty()) ? load_t::failed : load_t::done;
}

}  // namespace

PyObject* timeseries_load(PyObject* o, PyObject*) {
  trace_scope traced("load");
  return guard(
      [&]() -> PyObject* {
        if (load_object(o) != load_t::done) return nullptr;
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

bool load_or_leave_out(PyObject* o) {
  trace_scope traced("load");
  const load_t result = guard([&] { return load_object(o); }, load_t::failed);
  if (result == load_t::done) return true;
  if (result == load_t::members_differ) throw python_error_t{};
  clear_unless_interrupt();
  return false;
}

void timeseries_load_many(const std::vector<PyObject*>& objects) {
  std::vector<std::shared_ptr<TimeSeries>> list;
  for (PyObject* o : objects) {
    TimeSeriesObject* self = record(o);
    if (!self->series || (self->flags & flag_loadable) == 0 || self->series->loaded()) continue;
    if ((needs_arrays(self) || holds_user_member(*self)) && reads_sources(self)) list.push_back(self->series);
  }
  if (list.size() < 2) return;
  try {
    load_batch(list);
  } catch (const python_error_t&) {
    PyErr_Clear();
  } catch (const std::exception&) {
  }
  for (const std::shared_ptr<TimeSeries>& s : list) {
    if (!s->loaded()) continue;
    pin_for_operation(s);
    forget_written(s->x.stored());
    forget_written(s->y.stored());
    trenka::tag::load();
  }
}

bool reload_if_unloaded(PyObject* o) {
  TimeSeriesObject* self = record(o);
  // Kept loaded for the calling operation, which may build x in place.
  pin_for_operation(self->series);
  if (!self->series || (self->flags & flag_load_attempted) == 0) return true;
  if (self->xdata != nullptr && self->ydata != nullptr) return true;
  // A member the user set reads as set until a load takes it.
  if (holds_user_member(*self)) return true;
  PyObject* loaded = timeseries_load(o);
  if (loaded == nullptr) return false;
  Py_DECREF(loaded);
  return true;
}

void note_modified(PyObject* o) {
  TimeSeriesObject* self = record(o);
  if (self->series) self->series->modified = true;
}

PyObject* create_timeseries() {
  PyObject* o = timeseries_type.tp_new(&timeseries_type, nullptr, nullptr);
  if (o == nullptr) return nullptr;
  if (timeseries_type.tp_init(o, nullptr, nullptr) != 0) {
    Py_DECREF(o);
    return raise_error(PyExc_Exception, "{:s}", "Internal error while creating ombrix.TimeSeries");
  }
  return o;
}

PyObject* create_timeseries_like(PyObject* source) {
  TimeSeriesObject* src = timeseries_of(source);
  if (src == nullptr) return raise_error(PyExc_TypeError, "{:s}", "Argument must be a ombrix.TimeSeries object");
  PyObject* loaded = timeseries_load(source);
  if (loaded == nullptr) return nullptr;
  Py_DECREF(loaded);
  return guard(
      [&]() -> PyObject* {
        ArrayObject* sx = as_array(src->xdata);
        ArrayObject* sy = as_array(src->ydata);
        const std::uint64_t n = sy != nullptr ? sy->data.size() : 0;
        PyObject* made = create_timeseries();
        if (made == nullptr) return nullptr;
        try {
          vector_t x;
          x.resize(n);
          const std::uint64_t copied = sx != nullptr ? std::min(n, sx->data.size()) : 0;
          if (copied != 0) std::memcpy(x.data(), sx->data.data(), copied * sizeof(double));
          vector_t y;
          y.resize(n);
          TimeSeriesObject* self = record(made);
          Py_XSETREF(self->xdata, array_from_vector(std::move(x)));
          Py_XSETREF(self->ydata, array_from_vector(std::move(y)));
        } catch (...) {
          Py_DECREF(made);
          throw;
        }
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* check_timeseries(PyObject* o) {
  if (o == nullptr) return raise_error(PyExc_ValueError, "{:s}", "Missing ombrix.TimeSeries object");
  // The exact type: a subclass may carry a layout of its own making.
  if (!Py_IS_TYPE(o, &timeseries_type))
    return raise_error(PyExc_TypeError, "{:s}", "Argument must be a ombrix.TimeSeries object");
  PyObject* loaded = timeseries_load(o);
  if (loaded == nullptr) return nullptr;
  Py_DECREF(loaded);
  return o;
}

double as_double(PyObject* o) {
  if (PyFloat_Check(o)) return PyFloat_AS_DOUBLE(o);
  if (PyLong_Check(o)) {
    const double v = PyLong_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return 0.0;
    }
    return v;
  }
  return 0.0;
}

namespace {

PyTypeObject make_timeseries_type() {
  PyTypeObject t = blank_type();
  t.tp_name = "TimeSeries";
  t.tp_basicsize = sizeof(TimeSeriesObject);
  t.tp_dealloc = dealloc_timeseries;
  t.tp_repr = repr_timeseries;
  t.tp_as_sequence = &timeseries_sequence;
  t.tp_as_mapping = &timeseries_mapping;
  t.tp_as_number = &timeseries_number;
  t.tp_richcompare = timeseries_richcompare;
  t.tp_getattro = PyObject_GenericGetAttr;
  t.tp_setattro = PyObject_GenericSetAttr;
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  t.tp_doc = "ombrix TimeSeries object";
  t.tp_methods = methods;
  t.tp_members = members;
  t.tp_getset = getsets;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  t.tp_dictoffset = offsetof(TimeSeriesObject, dict);
#pragma GCC diagnostic pop
  t.tp_init = init_timeseries;
  t.tp_new = new_timeseries;
  return t;
}

}  // namespace

PyTypeObject timeseries_type = make_timeseries_type();

}  // namespace morvit::fn

// The methods of ombrix.Container: paths and size, gain and offset, merging
// another file, splitting by events, a new time axis and the live controls.
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/services/str.h"
#include "module/api/container_type.h"
#include "module/api/convert.h"
#include "module/api/guard.h"
#include "module/api/identifier.h"
#include "module/api/keyword_method.h"
#include "module/api/messages.h"
#include "module/api/timeseries_type.h"
#include "module/data/bank.h"
#include "module/data/buffers/axpb.h"
#include "module/data/buffers/changed_marks.h"
#include "module/data/buffers/own_buffers.h"
#include "module/data/container.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::fn {

namespace {

// The length of the random prefix that split uses when no prefix is given.
constexpr std::size_t random_prefix_length = 4;
// The default maximum number of events split accepts before it refuses.
constexpr unsigned long long default_limit = 10;

// Views the object as a ContainerObject, so it must only be given an ombrix.Container.
ContainerObject* record(PyObject* o) { return reinterpret_cast<ContainerObject*>(o); }

// The live top-level series, in the family map's order.
std::vector<std::shared_ptr<TimeSeries>> top_level(const ContainerObject* self) {
  // An empty container gives an empty list. Series that are already destroyed are skipped, so the
  // count can be below get_size.
  std::vector<std::shared_ptr<TimeSeries>> found;
  if (!self->held) return found;
  for (const auto& [name, weak] : self->held->family) {
    if (auto s = weak.lock()) found.push_back(std::move(s));
  }
  return found;
}

// The objects of a series and of its children whose x was replaced.
void mark_x_replaced(const TimeSeries& s) {
  mark_changed(s, &TimeSeries::x);
  for (const auto& [name, weak] : s.children) {
    // Recurses through every child that is still alive.
    if (auto child = weak.lock()) mark_x_replaced(*child);
  }
}

PyObject* get_path(PyObject* o, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        ContainerObject* self = record(o);
        const std::vector<std::string> paths = self->held ? self->held->get_paths() : std::vector<std::string>{};
        PyObject* list = PyList_New(0);
        if (list == nullptr) return nullptr;
        for (const auto& path : paths) {
          // Paths are decoded with surrogateescape, so bytes that are not valid UTF-8 become lone
          // surrogates instead of causing a failure.
          PyObject* text = PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "surrogateescape");
          // On any failure, both the partial list and the text are released, and the error stays
          // set.
          if (text == nullptr || PyList_Append(list, text) != 0) {
            Py_XDECREF(text);
            Py_DECREF(list);
            return nullptr;
          }
          Py_DECREF(text);
        }
        return list;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* get_size(PyObject* o, PyObject*) {
  ContainerObject* self = record(o);
  // Counts every entry of the family map, including expired series, and gives 0 for an empty
  // container. It runs outside guard because nothing here throws a C++ exception.
  return PyLong_FromSize_t(self->held ? self->held->family.size() : 0);
}

template <bool OnX>
PyObject* gain_offset(PyObject* o, PyObject* args) {
  // OnX true is axpb and works on x, while false is aypb and works on y.
  constexpr const char* name = OnX ? "axpb" : "aypb";
  trace_scope traced(name);
  return guard(
      [&]() -> PyObject* {
        refuse_when_online(name);
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        // Exactly two positional arguments are needed, gain a and offset b.
        if (n != 2) return raise_error(PyExc_ValueError, "Function '{:s}' takes 2 arguments ({:d} given)", name, n);
        const double a = float_of(PyTuple_GET_ITEM(args, 0));
        const double b = float_of(PyTuple_GET_ITEM(args, 1));
        // Series of the container may share one buffer (one time column):
        // each buffer is changed once, so that every series gets the pair
        // once. A buffer shared beyond the container is copied first.
        const std::vector<std::shared_ptr<TimeSeries>> family = top_level(record(o));
        std::vector<TimeSeries*> group;
        for (const auto& s : family) group.push_back(s.get());
        constexpr series_field_t field = OnX ? &TimeSeries::x : &TimeSeries::y;
        own_field(group, field);
        // Holds the addresses of buffers already changed. For example, three series sharing one
        // time column change that column once, yet each series still records a and b.
        std::unordered_set<const double*> done;
        for (const auto& s : family) {
          // Taken after own_field, so v.data() is the address of the buffer the series now owns.
          trenka::shared_vector<double>& v = (*s).*field;
          (OnX ? s->x_gain : s->y_gain) = a;
          (OnX ? s->x_offset : s->y_offset) = b;
          // Loaded or not: a later read applies the pair.
          mark_changed(*s, field);
          // A series that is not loaded only records the pair.
          if (v.empty()) continue;
          s->modified = true;  // applied pairs compose; a read from the sources would differ
          if (done.insert(v.data()).second) apply_axpb(v, a, b);
        }
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* merge(PyObject* o, PyObject* args, PyObject* kwargs) {
  trace_scope traced("merge");
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("merge");
        static const char* keywords[] = {"path", nullptr};
        std::string path;
        // On a parse failure, path_argument or the parser has set the error, so nullptr is
        // returned directly.
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&", const_cast<char**>(keywords), path_argument, &path))
          return nullptr;
        ContainerObject* self = record(o);
        // An empty container ignores the call and reads no file.
        if (!self->held) Py_RETURN_NONE;
        self->held->insert_reader(rd::bank->create_reader_from_file(path), true);
        // container_init_post runs again after the reader is added, as create_from_clipboard does
        // after it attaches a container.
        if (container_init_post(o) != 0) return nullptr;
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

// x[0], every rising edge from exactly zero strictly inside, x[n-1].
std::vector<double> boundaries(const trenka::shared_vector<double>& x, const trenka::shared_vector<double>& y) {
  // Only the first min(x, y) samples are used, and no samples give no boundaries. For example, x =
  // 0..5 with y = 0,1,1,0,1,0 gives 0, 1, 4, 5. With one sample, x[0] appears twice.
  std::vector<double> b;
  const std::uint64_t n = std::min(x.size(), y.size());
  if (n == 0) return b;
  b.push_back(x[0]);
  // The loop stops before the last index, so a rising edge there is not counted.
  for (std::uint64_t i = 1; i + 1 < n; ++i) {
    if (y[i] != 0.0 && y[i - 1] == 0.0) b.push_back(x[i]);
  }
  b.push_back(x[n - 1]);
  return b;
}

// Binds a piece in __main__, warning when it replaces a variable.
void bind_piece(const std::string& name, PyObject* piece) {
  // PyImport_AddModule and PyModule_GetDict return borrowed references, so nothing here is
  // released.
  PyObject* main = PyImport_AddModule("__main__");
  if (main == nullptr) throw python_error_t{};
  PyObject* globals = PyModule_GetDict(main);
  // If the warnings filter turns the RuntimeWarning into an error, the piece is not bound and the
  // error propagates.
  if (PyDict_GetItemString(globals, name.c_str()) != nullptr &&
      PyErr_WarnFormat(PyExc_RuntimeWarning, 1, "split replaces the variable '%s'", name.c_str()) != 0)
    throw python_error_t{};
  // The dictionary takes its own reference, so the caller still releases piece.
  if (PyDict_SetItemString(globals, name.c_str(), piece) != 0) throw python_error_t{};
}

PyObject* split(PyObject* o, PyObject* args, PyObject* kwargs) {
  trace_scope traced("split");
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("split");
        ContainerObject* self = record(o);
        if (!self->held)
          return raise_error(PyExc_NotImplementedError, "{:s}", "This function cannot be used with empty containers.");
        static const char* keywords[] = {"event", "prefix", "as_tuple", "limit", nullptr};
        PyObject* event = nullptr;
        const char* prefix = nullptr;
        int as_tuple = 0;
        unsigned long long limit = default_limit;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|siK", const_cast<char**>(keywords), &event, &prefix,
                                         &as_tuple, &limit))
          return nullptr;
        // check_timeseries sets a TypeError-style error itself when event is not a TimeSeries.
        if (check_timeseries(event) == nullptr) return nullptr;
        const TimeSeriesObject* ts = timeseries_of(event);
        ArrayObject* xa = as_array(ts->xdata);
        ArrayObject* ya = as_array(ts->ydata);
        // If either x or y is not loaded there are no boundaries, which ends up as the "No event"
        // error.
        const std::vector<double> b =
            (xa != nullptr && ya != nullptr) ? boundaries(xa->data, ya->data) : std::vector<double>{};
        // The inner boundaries are the events. For example, [0, 1, 4, 5] gives 2 events and 3
        // pieces.
        const std::uint64_t edges = b.size() >= 2 ? b.size() - 2 : 0;
        if (edges > limit)
          return raise_error(PyExc_Exception, "Number of detected events ({:d}) exceeds the limit ({:d})", edges,
                             limit);
        if (edges == 0) return raise_error(PyExc_Exception, "{:s}", "No event has been detected");
        // python_identifier turns the prefix, given or random, into the variable name's base.
        const std::string base =
            python_identifier(prefix != nullptr ? std::string(prefix) : trenka::str::random(random_prefix_length));
        PyObject* tuple = as_tuple != 0 ? PyTuple_New(static_cast<Py_ssize_t>(b.size() - 1)) : nullptr;
        if (as_tuple != 0 && tuple == nullptr) return nullptr;
        for (std::size_t i = 1; i < b.size(); ++i) {
          // Each piece is a new Container built from the same path and plugin with the two
          // neighbouring boundary times.
          PyObject* piece = PyObject_CallFunction(reinterpret_cast<PyObject*>(&container_type), "ssdd",
                                                  self->path.c_str(), self->plugin.c_str(), b[i - 1], b[i]);
          if (piece == nullptr) {
            Py_XDECREF(tuple);
            return nullptr;
          }
          if (tuple != nullptr) {
            // PyTuple_SET_ITEM steals the reference, so the piece is not released here. On a later
            // failure, releasing the tuple releases it.
            PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i - 1), piece);
            continue;
          }
          try {
            // Pieces are numbered from 1, for example base_1, base_2 and base_3 for three pieces.
            bind_piece(trenka::fmt_ns::format("{:s}_{:d}", base, i), piece);
          } catch (...) {
            Py_DECREF(piece);
            throw;
          }
          Py_DECREF(piece);
        }
        if (tuple != nullptr) return tuple;
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* replace_xdata(PyObject* o, PyObject* args) {
  trace_scope traced("replace_xdata");
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("replace_xdata");
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        if (n != 1)
          return raise_error(PyExc_ValueError, "Function '{:s}' takes 1 arguments ({:d} given)", "replace_xdata", n);
        PyObject* source = PyTuple_GET_ITEM(args, 0);
        if (check_timeseries(source) == nullptr) return nullptr;
        ArrayObject* ya = as_array(timeseries_of(source)->ydata);
        if (ya == nullptr) return raise_error(PyExc_Exception, "{:s}", "Data not loaded");
        // The y-values of the given series become the new x for the whole container.
        const trenka::shared_vector<double> y = ya->data;
        // Values must strictly increase. For example, 0, 1, 1 fails at index 2, while an empty or
        // single-value series passes.
        for (std::uint64_t i = 1; i < y.size(); ++i) {
          if (y[i] <= y[i - 1])
            return raise_error(PyExc_ValueError, "{:s}",
                               "Values must be strictly increasing, i.e, any value at index 'k' is bigger than the "
                               "one at 'k-1'");
        }
        // Each live top-level series takes the new x, and it and all its children are then marked
        // as changed.
        for (const auto& s : top_level(record(o))) {
          s->replace_xdata(y);
          mark_x_replaced(*s);
        }
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

// The live controls turn data-layer failures into RuntimeError.
template <typename Step>
PyObject* live_call(PyObject* o, Step step) {
  return guard(
      [&]() -> PyObject* {
        ContainerObject* self = record(o);
        // On an empty container, step is not called and None is returned.
        if (!self->held) Py_RETURN_NONE;
        try {
          step(*self);
        } catch (const python_error_t&) {
          throw;
        } catch (const std::exception& e) {
          return raise_error(PyExc_RuntimeError, "{:s}", e.what());
        }
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* rt_read(PyObject* o, PyObject*) {
  return live_call(o, [](ContainerObject& self) {
    // rt_read refreshes each live top-level series, while start and stop act on the container as a
    // whole.
    for (const auto& s : top_level(&self)) s->rt_read();
  });
}

PyObject* rt_start(PyObject* o, PyObject*) {
  return live_call(o, [](ContainerObject& self) { self.held->rt_start(); });
}

PyObject* rt_stop(PyObject* o, PyObject*) {
  return live_call(o, [](ContainerObject& self) { self.held->rt_stop(); });
}

}  // namespace

// merge and split go through with_keywords so they accept keyword arguments. The all-null entry
// ends the table.
PyMethodDef container_methods[] = {
    {"get_path", get_path, METH_NOARGS, "Return container's list of paths"},
    {"get_size", get_size, METH_NOARGS, "Return container's children count"},
    {"axpb", gain_offset<true>, METH_VARARGS, "Apply gain and offset to x-axis values, as in A*X + B"},
    {"aypb", gain_offset<false>, METH_VARARGS, "Apply gain and offset to y-axis values, as in A*Y + B"},
    {"merge", with_keywords<merge>(), METH_VARARGS | METH_KEYWORDS, "Merge another file into this Container"},
    {"split", with_keywords<split>(), METH_VARARGS | METH_KEYWORDS, "Split into other Containers"},
    {"replace_xdata", replace_xdata, METH_VARARGS, "Replace current time values by a TimeSeries y-axis values"},
    {"rt_read", rt_read, METH_NOARGS, "Refresh data received from connection (real-time only)"},
    {"rt_start", rt_start, METH_NOARGS, "Start data acquisition (real-time only)"},
    {"rt_stop", rt_stop, METH_NOARGS, "Stop data acquisition (real-time only)"},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace morvit::fn

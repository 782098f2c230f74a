// The measuring methods of ombrix.TimeSeries.
//
// Methods that load (avg, max, min, sum, index, slice, sort) run the full load
// first and fail with its error; get_fs, get_ts and pattern try a load and go on
// without it; the rest work on the arrays as they are. Every method reads the
// arrays through pinned copies of their vectors, so memory pressure during an
// allocation never frees what is being read, and no method reads past the
// shorter of x and y.
#include "module/api/timeseries_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/dsp_stats.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/tag.h"
#include "base/services/timer.h"
#include "module/api/array_engine.h"
#include "module/api/convert.h"
#include "module/api/estimate_period.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/api/timeseries_type.h"
#include "module/data/buffers/axpb.h"
#include "module/data/buffers/changed_marks.h"
#include "module/data/buffers/own_buffers.h"
#include "module/data/buffers/records.h"
#include "module/data/buffers/user_members.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::fn {

namespace {

constexpr std::uint64_t estimate_samples = 10;
constexpr std::uint64_t code_general = 1;
constexpr std::uint64_t code_unit_span = 2;
constexpr std::uint64_t code_constant = 4;
constexpr std::uint64_t low_word = 0xFFFFFFFFULL;
constexpr Py_ssize_t pattern_args = 2;
constexpr const char* empty_text = "ombrix.TimeSeries object is empty";

TimeSeriesObject* record(PyObject* o) { return reinterpret_cast<TimeSeriesObject*>(o); }

// A copy of the array's vector (one more holder of its buffer); empty for an
// absent array.
vector_t pinned(PyObject* array) {
  ArrayObject* a = as_array(array);
  return a != nullptr ? a->data : vector_t{};
}

[[noreturn]] void fail(PyObject* type, std::string_view text) {
  raise_error(type, "{:s}", text);
  throw python_error_t{};
}

// The full load; its failure is the caller's.
void load_or_throw(PyObject* o) {
  PyObject* r = timeseries_load(o);
  if (r == nullptr) throw python_error_t{};
  Py_DECREF(r);
}

// A load attempt whose outcome does not matter: the caller checks the arrays.
void try_load(PyObject* o) {
  if (!record(o)->series) return;
  PyObject* r = timeseries_load(o);
  if (r != nullptr)
    Py_DECREF(r);
  else
    PyErr_Clear();
}

PyObject* float_result(double v) { return PyFloat_FromDouble(v); }

// Sampling period ---------------------------------------------------------

double sampling_period(PyObject* o) {
  try_load(o);
  TimeSeriesObject* self = record(o);
  if (self->xdata == nullptr) fail(PyExc_Exception, empty_text);
  const vector_t x = pinned(self->xdata);
  const std::uint64_t n = x.size();
  if (n == 0) fail(PyExc_Exception, empty_text);
  if (n < 2) fail(PyExc_ValueError, "At least two samples are needed to estimate the sampling period");
  if (x[1] == x[0]) return x[n - 1] - x[n - 2];
  if (n >= estimate_samples) return estimate_period(x.data());
  return x[1] - x[0];
}

// Gain and offset ---------------------------------------------------------

template <bool OnX>
PyObject* gain_offset(PyObject* o, PyObject* args) {
  constexpr const char* name = OnX ? "axpb" : "aypb";
  return guard(
      [&]() -> PyObject* {
        refuse_when_online(name);
        const Py_ssize_t given = PyTuple_GET_SIZE(args);
        if (given != 2)
          return raise_error(PyExc_ValueError, "Function '{:s}' takes 2 arguments ({:d} given)", name, given);
        const double a = float_of(PyTuple_GET_ITEM(args, 0));
        const double b = float_of(PyTuple_GET_ITEM(args, 1));
        TimeSeriesObject* self = record(o);
        // A member the user set becomes the series' own first, so that the
        // pair applies to it; the stored pair is for what the sources give.
        if (self->series && holds_user_member(*self)) load_or_throw(o);
        if (const std::shared_ptr<TimeSeries> s = self->series) {
          // The pair is applied again by every later read of the source: the
          // values change, loaded or not.
          (OnX ? s->x_gain : s->y_gain) = a;
          (OnX ? s->x_offset : s->y_offset) = b;
          constexpr series_field_t field = OnX ? &TimeSeries::x : &TimeSeries::y;
          mark_changed(*self, field);
          mark_changed(*s, field);
          vector_t& v = OnX ? s->x : s->y;
          if (!v.empty()) {
            // Pairs applied to loaded samples compose, the stored one does
            // not: a read from the sources would differ.
            s->modified = true;
            if constexpr (OnX) {
              s->own_x();
            } else {
              s->own_y();
            }
            apply_axpb(v, a, b);
          }
        } else if (ArrayObject* own = as_array(OnX ? self->xdata : self->ydata)) {
          own_before_write(*own);
          apply_axpb(own->data, a, b);
        }
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

// Extremes ------------------------------------------------------------------

// The y values of a loaded series; "No data" without any.
vector_t loaded_y(PyObject* o) {
  load_or_throw(o);
  TimeSeriesObject* self = record(o);
  if (self->ydata == nullptr) fail(PyExc_ValueError, "No data");
  return pinned(self->ydata);
}

// NaN samples are passed over, as the statistics do; a series of NaN only
// gives NaN. The extreme comes from one pass over lanes.
template <bool Largest>
PyObject* extreme(PyObject* o, const char* name) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online(name);
        const vector_t y = loaded_y(o);
        const std::uint64_t n = y.size();
        if (n == 0) return raise_error(PyExc_ValueError, "{:s}", "No data");
        const double best = Largest ? trenka::dsp::largest(y.data(), 0, n) : trenka::dsp::smallest(y.data(), 0, n);
        // Equal values differ only as zeros of two signs: the last largest and
        // the first smallest is the one given.
        if (best == 0.0) {
          const double* ys = y.data();
          if (Largest) {
            for (std::uint64_t i = n; i-- > 0;)
              if (ys[i] == 0.0) return float_result(ys[i]);
          } else {
            for (std::uint64_t i = 0; i < n; ++i)
              if (ys[i] == 0.0) return float_result(ys[i]);
          }
        }
        return float_result(best);
      },
      static_cast<PyObject*>(nullptr));
}

// Time in a condition --------------------------------------------------------

enum class level_t { eq, gt, lt, ne };

// The time in which the held value meets the condition: each interval
// counts for the sample at its start.
template <level_t Kind>
double time_at_level(const double* x, const double* y, std::uint64_t n, double level) {
  double total = 0.0;
  for (std::uint64_t i = 1; i < n; ++i) {
    const double v = y[i - 1];
    bool hit = false;
    if constexpr (Kind == level_t::eq) hit = v == level;
    if constexpr (Kind == level_t::gt) hit = v > level;
    if constexpr (Kind == level_t::lt) hit = v < level;
    if constexpr (Kind == level_t::ne) hit = v != level;
    if (hit) total += x[i] - x[i - 1];
  }
  return total;
}

// Time with the value strictly between the limits; each interval counts for
// the sample at its end.
double time_between(const double* x, const double* y, std::uint64_t n, double lower, double upper) {
  double total = 0.0;
  for (std::uint64_t i = 1; i < n; ++i) {
    if (lower < y[i] && y[i] < upper) total += x[i] - x[i - 1];
  }
  return total;
}

// Wrong argument counts and mismatched arrays give None, the way callers of
// these methods test for "no answer". The series is read first, as for the
// average: one not read yet, or unloaded under memory pressure, has no arrays.
template <typename Compute>
PyObject* time_method(PyObject* o, PyObject* args, const char* refusal_name, Py_ssize_t expected, Compute compute) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online(refusal_name);
        if (PyTuple_GET_SIZE(args) != expected) Py_RETURN_NONE;
        load_or_throw(o);
        TimeSeriesObject* self = record(o);
        const vector_t x = pinned(self->xdata);
        const vector_t y = pinned(self->ydata);
        if (x.size() != y.size()) Py_RETURN_NONE;
        double limits[2] = {0.0, 0.0};
        for (Py_ssize_t k = 0; k < expected; ++k) limits[k] = float_of(PyTuple_GET_ITEM(args, k));
        const std::uint64_t n = y.size();
        if (n < 2) return float_result(0.0);
        return float_result(compute(x.data(), y.data(), n, limits[0], limits[1]));
      },
      static_cast<PyObject*>(nullptr));
}

template <level_t Kind>
PyObject* level_method(PyObject* o, PyObject* args) {
  return time_method(o, args, "time_impl", 1,
                     [](const double* x, const double* y, std::uint64_t n, double level, double) {
                       return time_at_level<Kind>(x, y, n, level);
                     });
}

// Search ---------------------------------------------------------------------

enum class op_t { lt, le, eq, ne, gt, ge };

op_t op_of(const char* text) {
  if (text == nullptr) return op_t::eq;
  const std::string_view t(text);
  if (iequals(t, "lt")) return op_t::lt;
  if (iequals(t, "le")) return op_t::le;
  if (iequals(t, "ne")) return op_t::ne;
  if (iequals(t, "gt")) return op_t::gt;
  if (iequals(t, "ge")) return op_t::ge;
  return op_t::eq;
}

bool meets(double v, op_t op, double value) {
  switch (op) {
    case op_t::lt:
      return v < value;
    case op_t::le:
      return v <= value;
    case op_t::ne:
      return v != value;
    case op_t::gt:
      return v > value;
    case op_t::ge:
      return v >= value;
    case op_t::eq:
      break;
  }
  return v == value;
}

// The report ----------------------------------------------------------------

void inspect_values(const vector_t& v, char axis, bool increasing_test) {
  const std::uint64_t n = v.size();
  if (increasing_test) {
    bool increasing = true;
    const double* vs = v.data();
    for (std::uint64_t i = 1; i < n && increasing; ++i) increasing = vs[i] > vs[i - 1];
    notice("{:s}", increasing ? "X-axis values are strictly increasing" : "X-axis values are not strictly increasing");
  }
  std::uint64_t infinite = 0;
  std::uint64_t nans = 0;
  for (const double value : v) {
    if (std::isinf(value)) ++infinite;
    if (std::isnan(value)) ++nans;
  }
  notice("{:d} out of {:d} {:c}-axis values are inf", infinite, n, axis);
  notice("{:d} out of {:d} {:c}-axis values are NaN", nans, n, axis);
  if (nans != 0 || n == 0) return;
  const auto [lowest, highest] = std::minmax_element(v.begin(), v.end());
  notice("Minimum value in {:c}-axis is {}", axis, *lowest);
  notice("Maximum value in {:c}-axis is {}", axis, *highest);
}

// Sorting --------------------------------------------------------------------

// Ascending x, NaN last: a strict weak order even with NaN times.
bool time_before(double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

struct keyed_t {
  double x;
  std::uint64_t index;
};

}  // namespace

std::uint64_t pattern2(const double* x, const double* y, std::uint64_t n, double tini, double tend) {
  trace_scope traced("pattern2");
  if (n == 0) return code_general;
  std::uint64_t first = 0;
  std::uint64_t last = n - 1;
  if (tini != tend) {
    first = static_cast<std::uint64_t>(std::upper_bound(x, x + n, tini) - x);
    last = static_cast<std::uint64_t>(std::upper_bound(x, x + n, tend) - x);
  }
  // From the infinities, so that no finite value is out of reach.
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  for (std::uint64_t i = first; i < last; ++i) {
    if (y[i] < lowest) lowest = y[i];
    if (y[i] > highest) highest = y[i];
  }
  const double range = highest - lowest;
  if (range == 0.0) return code_constant;
  if (range == 1.0) return code_unit_span;
  return code_general;
}

PyObject* timeseries_get_fs(PyObject* o, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("get_fs");
        return float_result(1.0 / sampling_period(o));
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* timeseries_get_ts(PyObject* o, PyObject*) {
  return guard([&]() -> PyObject* { return float_result(sampling_period(o)); }, static_cast<PyObject*>(nullptr));
}

PyObject* timeseries_axpb(PyObject* o, PyObject* args) { return gain_offset<true>(o, args); }

PyObject* timeseries_aypb(PyObject* o, PyObject* args) { return gain_offset<false>(o, args); }

PyObject* timeseries_avg(PyObject* o, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("avg");
        load_or_throw(o);
        TimeSeriesObject* self = record(o);
        const vector_t x = pinned(self->xdata);
        const vector_t y = pinned(self->ydata);
        const std::uint64_t n = std::min(x.size(), y.size());
        if (n < 2) return float_result(0.0);
        const double span = x[x.size() - 1] - x[0];
        // No time passes: there is no average to give.
        if (span == 0.0) return float_result(std::numeric_limits<double>::quiet_NaN());
        const double* xs = x.data();
        const double* ys = y.data();
        double total = 0.0;
        for (std::uint64_t i = 1; i < n; ++i) total += (xs[i] - xs[i - 1]) * ys[i - 1] / span;
        return float_result(total);
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* timeseries_max(PyObject* o, PyObject*) { return extreme<true>(o, "max"); }

PyObject* timeseries_min(PyObject* o, PyObject*) { return extreme<false>(o, "min"); }

PyObject* timeseries_sum(PyObject* o, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("sum");
        const vector_t y = loaded_y(o);
        return float_result(array_sum(y.begin(), y.end(), 0.0));
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* timeseries_tag(PyObject* o, PyObject* args) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("tag");
        const Py_ssize_t given = PyTuple_GET_SIZE(args);
        if (given != 1)
          return raise_error(PyExc_ValueError, "Function '{:s}' takes 1 arguments ({:d} given)", "tag", given);
        const std::shared_ptr<TimeSeries> s = record(o)->series;
        if (!s || s->main_name.empty())
          return raise_error(PyExc_Exception, "{:s}", "ombrix.TimeSeries does not have a name associated to it");
        PyObject* value = PyTuple_GET_ITEM(args, 0);
        if (!PyFloat_Check(value) && !PyLong_Check(value))
          return raise_error(PyExc_ValueError, "{:s}", "Argument must be a numeric value");
        const std::string text = trenka::tag::get(s->main_name, float_of(value));
        const std::string& shown = text.empty() ? std::string("n/a") : text;
        return PyUnicode_FromStringAndSize(shown.data(), static_cast<Py_ssize_t>(shown.size()));
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* timeseries_time_bt(PyObject* o, PyObject* args) { return time_method(o, args, "time_bt", 2, time_between); }

PyObject* timeseries_time_eq(PyObject* o, PyObject* args) { return level_method<level_t::eq>(o, args); }

PyObject* timeseries_time_gt(PyObject* o, PyObject* args) { return level_method<level_t::gt>(o, args); }

PyObject* timeseries_time_lt(PyObject* o, PyObject* args) { return level_method<level_t::lt>(o, args); }

PyObject* timeseries_time_ne(PyObject* o, PyObject* args) { return level_method<level_t::ne>(o, args); }

PyObject* timeseries_index(PyObject* o, PyObject* args, PyObject* kwargs) {
  trace_scope traced("index");
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("index");
        static const char* keywords[] = {"", "op", nullptr};
        double value = 0.0;
        const char* op_text = nullptr;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "d|s", const_cast<char**>(keywords), &value, &op_text))
          return nullptr;
        load_or_throw(o);
        const op_t op = op_of(op_text);
        const vector_t y = pinned(record(o)->ydata);
        const double* ys = y.data();
        for (std::uint64_t i = 0; i < y.size(); ++i) {
          if (meets(ys[i], op, value)) return PyLong_FromUnsignedLongLong(i);
        }
        return raise_error(PyExc_ValueError, "{:s}", "Could not find sample that match the criteria");
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* timeseries_inspect(PyObject* o, PyObject*) {
  trace_scope traced("inspect");
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("inspect");
        TimeSeriesObject* self = record(o);
        if (const std::shared_ptr<TimeSeries> s = self->series) {
          notice("{:s}", "TimeSeries was created from file");
          notice("Full name is {:s}", s->full_name);
          notice("Main name is {:s}", s->main_name);
        } else {
          notice("{:s}", "TimeSeries was not created from file");
        }
        if (self->xdata != nullptr)
          inspect_values(pinned(self->xdata), 'x', true);
        else
          notice("{:s}", "No data for the x-axis");
        if (self->ydata != nullptr)
          inspect_values(pinned(self->ydata), 'y', false);
        else
          notice("{:s}", "No data for the y-axis");
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* timeseries_pattern(PyObject* o, PyObject* args) {
  trace_scope traced("pattern1");
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("pattern");
        try_load(o);
        TimeSeriesObject* self = record(o);
        if (self->xdata == nullptr) return raise_error(PyExc_Exception, "{:s}", empty_text);
        const vector_t x = pinned(self->xdata);
        const vector_t y = pinned(self->ydata);
        if (x.size() != y.size()) {
          trenka::log::write_format(trenka::log::error, "Inconsistent sizes: xsize {}, ysize {}", x.size(), y.size());
          return PyLong_FromLong(static_cast<long>(code_general));
        }
        if (PyTuple_GET_SIZE(args) != pattern_args) {
          notice("{:s}", "Invalid argument count");
          return PyLong_FromLong(static_cast<long>(code_general));
        }
        const std::string name = self->series ? self->series->main_name : std::string("n/a");
        trenka::utc::Timer timer(name, "pattern");
        const double tini = float_of(PyTuple_GET_ITEM(args, 0));
        const double tend = float_of(PyTuple_GET_ITEM(args, 1));
        const std::uint64_t code = pattern2(x.data(), y.data(), y.size(), tini, tend);
        self->flags = (self->flags & ~flag_pattern_mask) | code;
        return PyLong_FromUnsignedLongLong(self->flags & low_word);
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* timeseries_slice(PyObject* o, PyObject* args, PyObject* kwargs) {
  trace_scope traced("slice");
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("slice");
        static const char* keywords[] = {"tini", "tend", nullptr};
        double tini = 0.0;
        double tend = 0.0;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "dd", const_cast<char**>(keywords), &tini, &tend))
          return nullptr;
        load_or_throw(o);
        TimeSeriesObject* self = record(o);
        const vector_t x = pinned(self->xdata);
        const vector_t y = pinned(self->ydata);
        if (x.size() != y.size())
          return raise_error(PyExc_ValueError, "Inconsistent sizes: xsize {}, ysize {}", x.size(), y.size());
        const std::uint64_t n = x.size();
        if (n == 0) return raise_error(PyExc_ValueError, "{:s}", "Invalid time limits");
        const double* first = x.data();
        const double* last = first + n;
        const auto i0 = std::min<std::uint64_t>(std::lower_bound(first, last, tini) - first, n - 1);
        const auto i1 = std::min<std::uint64_t>(std::upper_bound(first, last, tend) - first, n - 1);
        if (i0 > i1) return raise_error(PyExc_ValueError, "{:s}", "Invalid time limits");
        const std::uint64_t count = i1 - i0 + 1;
        vector_t sx;
        sx.assign(count, x.data() + i0);
        vector_t sy;
        sy.assign(count, y.data() + i0);
        PyObject* made = create_timeseries();
        if (made == nullptr) return nullptr;
        TimeSeriesObject* result = record(made);
        Py_XSETREF(result->xdata, array_from_vector(std::move(sx)));
        Py_XSETREF(result->ydata, array_from_vector(std::move(sy)));
        if (result->xdata == nullptr || result->ydata == nullptr) {
          Py_DECREF(made);
          return nullptr;
        }
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* timeseries_sort(PyObject* o, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("sort");
        load_or_throw(o);
        TimeSeriesObject* self = record(o);
        ArrayObject* xa = as_array(self->xdata);
        ArrayObject* ya = as_array(self->ydata);
        if (xa == nullptr || ya == nullptr) Py_RETURN_NONE;
        if (xa->data.size() != ya->data.size())
          return raise_error(PyExc_ValueError, "Inconsistent sizes: xsize {}, ysize {}", xa->data.size(),
                             ya->data.size());
        own_before_write(*xa);
        own_before_write(*ya);
        const vector_t x = xa->data;
        const vector_t y = ya->data;
        // Plain std::vector scratch: no budget accounting, so no memory
        // pressure can empty the arrays while they are rewritten. Each time
        // travels with its index, so the sort reads its keys in order.
        const std::uint64_t n = x.size();
        std::vector<keyed_t> order(n);
        const double* xs = x.data();
        for (std::uint64_t i = 0; i < n; ++i) order[i] = {xs[i], i};
        // Stable: samples with equal times keep their order on every platform.
        std::stable_sort(order.begin(), order.end(),
                         [](const keyed_t& a, const keyed_t& b) { return time_before(a.x, b.x); });
        std::vector<double> sorted(n);
        note_modified(o);
        for (std::uint64_t i = 0; i < n; ++i) sorted[i] = order[i].x;
        xa->data.assign(n, sorted.data());
        const double* ys = y.data();
        for (std::uint64_t i = 0; i < n; ++i) sorted[i] = ys[order[i].index];
        ya->data.assign(n, sorted.data());
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn

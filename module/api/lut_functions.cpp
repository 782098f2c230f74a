// ombrix.lut1d and ombrix.lut2d: new series made by applying a lookup table to
// the values of existing series.
#include <algorithm>
#include <string_view>

#include "base/services/format.h"
#include "base/services/num.h"
#include "module/api/array_engine.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/lut_tables.h"
#include "module/api/messages.h"
#include "module/api/timeseries_ops.h"
#include "module/api/timeseries_type.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

// The flag is written as a Python literal so that the recorded script reads as a valid call.
std::string_view flag_text(int clip) { return clip != 0 ? "True" : "False"; }

using ts_ops::pinned_samples;
using pinned_t = ts_ops::samples_t;

// The sample "at t" of one input while t only grows: the first sample at or
// after t, else the last one. Needs n > 0.
class cursor_t {
 public:
  // last_ is n - 1, which wraps around to the largest value when n is 0; lut2d therefore refuses
  // inputs without samples before it builds any cursor.
  explicit cursor_t(const pinned_t& s) : x_(s.x.data()), y_(s.y.data()), last_(s.n - 1) {}
  double at(double t) {
    while (i_ < last_ && x_[i_] < t) ++i_;
    return y_[i_];
  }

 private:
  const double* x_;
  const double* y_;
  std::uint64_t last_;
  std::uint64_t i_ = 0;
};

// Checks and loads both inputs, in2 even when in1 failed; the error of the
// later failure stays in force.
bool check_both(PyObject* in1, PyObject* in2) {
  const bool first = check_timeseries(in1) != nullptr;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* trace = nullptr;
  // Fetching saves the first error and clears it, so that in2 is checked with no error pending.
  if (!first) PyErr_Fetch(&type, &value, &trace);
  const bool second = check_timeseries(in2) != nullptr;
  // The saved error is restored only when in2 passed; otherwise the error from in2 is already set
  // and the saved one is released.
  if (!first && second) {
    PyErr_Restore(type, value, trace);
  } else {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
  }
  return first && second;
}

}  // namespace

PyObject* lut1d(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("lut1d");
        // The empty keyword name makes the series argument positional-only.
        static const char* keywords[] = {"", "bp", "val", "clip", nullptr};
        PyObject* series = nullptr;
        PyObject* bp = nullptr;
        PyObject* val = nullptr;
        // The "p" format stores 1 or 0 from the argument's truth value; when clip is omitted it
        // stays 1.
        int clip = 1;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|p", const_cast<char**>(keywords), &series, &bp, &val,
                                         &clip))
          return nullptr;
        // The table is built before the series is checked, so a bad bp or val is reported first.
        const lut1d_table_t table = lut1d_table(bp, val);
        if (!table.ok) return nullptr;
        if (check_timeseries(series) == nullptr) return nullptr;
        // Pinned first, so that making the result can't unload the input.
        const pinned_t in = pinned_samples(series);
        ts_ops::result_holder r{create_timeseries_like(series)};
        if (r.r == nullptr) return nullptr;
        set_script(r.r, trenka::format("ombrix.lut1d({:s}, bp={:s}, val={:s}, clip={:s})", ts_ops::name_of(series),
                                       list_text(table.bp), list_text(table.val), flag_text(clip)));
        ArrayObject* out = as_array(timeseries_of(r.r)->ydata);
        // Taking the smaller length keeps both the reads and the writes within bounds if the
        // result and the input differ in length.
        const std::uint64_t n = std::min<std::uint64_t>(out->data.size(), in.y.size());
        const double* y = in.y.data();
        double* v = out->data.data();
        const double* bps = table.bp.data();
        const double* vals = table.val.data();
        const std::size_t size = table.bp.size();
        // The clip choice is made once, outside the loop, rather than once per sample.
        if (clip != 0) {
          for (std::uint64_t i = 0; i < n; ++i) v[i] = trenka::num::interpolate1d_clip(y[i], bps, vals, size);
        } else {
          for (std::uint64_t i = 0; i < n; ++i) v[i] = trenka::num::interpolate1d_extend(y[i], bps, vals, size);
        }
        return r.release();
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* lut2d(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("lut2d");
        static const char* keywords[] = {"in1", "in2", "bp1", "bp2", "val", "clip", nullptr};
        PyObject* in1 = nullptr;
        PyObject* in2 = nullptr;
        PyObject* bp1 = nullptr;
        PyObject* bp2 = nullptr;
        PyObject* val = nullptr;
        int clip = 1;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOOO|p", const_cast<char**>(keywords), &in1, &in2, &bp1, &bp2,
                                         &val, &clip))
          return nullptr;
        const lut2d_table_t table = lut2d_table(bp1, bp2, val);
        if (!table.ok) return nullptr;
        // Both inputs are checked and loaded even when the first one fails.
        if (!check_both(in1, in2)) return nullptr;
        // Pinned first, so that making the result can't unload the inputs.
        const pinned_t a = pinned_samples(in1);
        const pinned_t b = pinned_samples(in2);
        // The merged series supplies the x axis at which both inputs are sampled.
        ts_ops::result_holder r{create_timeseries_merged(in1, in2)};
        if (r.r == nullptr) return nullptr;
        const std::size_t rows = table.bp1.size();
        const std::size_t cols = table.bp2.size();
        set_script(r.r, trenka::format("ombrix.lut2d(in1={:s}, in2={:s}, bp1={:s}, bp2={:s}, val={:s}, clip={:s})",
                                       ts_ops::name_of(in1), ts_ops::name_of(in2), list_text(table.bp1),
                                       list_text(table.bp2), matrix_text(table.val, rows, cols), flag_text(clip)));
        // The merge refuses inputs without samples; the cursors need one each.
        if (a.n == 0 || b.n == 0)
          return raise_error(PyExc_ValueError, "{:s}", "ombrix.TimeSeries object has no samples");
        const TimeSeriesObject* made = timeseries_of(r.r);
        const vector_t axis = as_array(made->xdata)->data;
        ArrayObject* out = as_array(made->ydata);
        // As in lut1d, taking the smaller length bounds the loop by both the axis and the output.
        const std::uint64_t n = std::min(axis.size(), out->data.size());
        const double* t = axis.data();
        double* v = out->data.data();
        // Each cursor looks up its own input at the merged times. Its forward-only scan gives the
        // sample at each time only if the axis never decreases.
        cursor_t u(a);
        cursor_t w(b);
        const double* xs = table.bp1.data();
        const double* ys = table.bp2.data();
        const double* zs = table.val.data();
        // The in1 value is looked up along bp1, which gives the rows of val, and the in2 value
        // along bp2, which gives the columns.
        if (clip != 0) {
          for (std::uint64_t i = 0; i < n; ++i)
            v[i] = trenka::num::interpolate2d_clip(u.at(t[i]), w.at(t[i]), xs, ys, zs, rows, cols);
        } else {
          for (std::uint64_t i = 0; i < n; ++i)
            v[i] = trenka::num::interpolate2d_extend(u.at(t[i]), w.at(t[i]), xs, ys, zs, rows, cols);
        }
        return r.release();
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn

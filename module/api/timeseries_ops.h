#pragma once
// The drivers behind the operators of ombrix.TimeSeries and the element math
// functions. Each takes an operator record (the element kernel and the text
// written into the result's name) and gives a new reference, NotImplemented,
// or null with the Python error set.
//
//   binary_op          series op series  on the union of both time axes, each
//                                        operand held at its last sample
//                      series op number, number op series  on the series' axis
//   binary_inplace_op  writes into the left series' y array (pairs by index
//                      with a series; a buffer others share is copied first),
//                      then gives a new series holding a copy of the new values
//   unary_op           f(y) on the series' axis
//
// The kernels are functors so that the loops inline them.
#include <Python.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/services/format.h"
#include "module/api/array_engine.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/api/timeseries_type.h"
#include "module/data/buffers/own_buffers.h"
#include "module/data/buffers/records.h"
#include "module/data/buffers/written_buffers.h"

namespace morvit::fn {

template <typename K>
struct operator_t {
  K kernel;
  std::string_view text;
};

namespace ts_ops {

// A loaded series' samples, pinned for the whole operation.
struct samples_t {
  vector_t x;
  vector_t y;
  std::uint64_t n = 0;  // pairs usable: min of both counts
};

// The series itself (borrowed) when o is one by type name, else null.
TimeSeriesObject* series_operand(PyObject* o);
// A scalar operand (is_scalar: Python's and numpy's numbers) → its value;
// false for any other kind. A complex number raises TypeError (throws).
bool number_operand(PyObject* o, double& value);
// Loads o (throws python_error_t on failure) and pins its arrays.
samples_t loaded_samples(PyObject* o);
// Pins o's arrays as they are (no load).
samples_t pinned_samples(PyObject* o);
// The name text of a series (its script).
std::string_view name_of(PyObject* o);
// Replaces r's y by v.
void set_y(PyObject* r, vector_t v);
// A new series whose x is the merged union of a's and b's axes, y not set yet
// (the caller sets it). Throws python_error_t with the error set.
PyObject* merged_result(const samples_t& a, const samples_t& b);
// The same-axis pass (split_pass) walks its shares in blocks that stay in
// cache.
inline constexpr std::uint64_t axis_block = 2048;
// False when a and b cannot pair up on one axis: counts differ, no samples, or
// the first or last values differ (checked before any allocation).
bool may_share_axis(const samples_t& a, const samples_t& b);
// Checks one block [lo, hi) of a's and b's axes for one strictly ascending
// axis (the same buffer, or equal in bits; NaN fails) and copies a's values of
// the block into out.
bool same_axis_block(const double* ax, const double* bx, std::uint64_t lo, std::uint64_t hi, double* out);
// A new series whose x is the given axis, y not set yet (the caller sets it).
PyObject* axis_result(vector_t x);
// A new series on the source's axis (its first n x values, n = its y count), y
// not set yet (the caller sets it). Throws python_error_t with the error set.
PyObject* like_result(PyObject* source);
// Drops the new reference r when the body throws.
struct result_holder {
  PyObject* r;
  ~result_holder() { Py_XDECREF(r); }
  PyObject* release() {
    PyObject* o = r;
    r = nullptr;
    return o;
  }
};

// a op b when both pair up on one axis: the merged axis is then a's own and
// sample k of each operand meets sample k of the other. Shares of the axis are
// checked, copied and combined by a few threads, block by block, so each input
// is read once while it is in cache. Null (no error) when the axes differ.
template <typename K>
PyObject* same_axis_op(PyObject* a, PyObject* b, const samples_t& sa, const samples_t& sb, const operator_t<K>& op) {
  const std::uint64_t n = sa.n;
  if (!may_share_axis(sa, sb)) return nullptr;
  // Two sample indexes not built yet are one ascending axis: the result's x
  // is that index too, and no axis is read.
  const bool index = sa.x.deferred() && sa.x.same_buffer(sb.x);
  std::optional<result_block> x;
  if (!index) x.emplace(n);
  result_block y(n);
  double* px = index ? nullptr : x->data();
  double* py = y.data();
  const double* ax = index ? nullptr : sa.x.data();
  const double* bx = index ? nullptr : sb.x.data();
  const double* ay = sa.y.data();
  const double* by = sb.y.data();
  std::atomic<bool> differ{false};
  split_pass(n, [&](std::uint64_t first, std::uint64_t end) {
    for (std::uint64_t lo = first; lo < end && !differ.load(std::memory_order_relaxed); lo += axis_block) {
      const std::uint64_t hi = std::min(end, lo + axis_block);
      if (!index && !same_axis_block(ax, bx, lo, hi, px)) differ = true;
      for (std::uint64_t k = lo; k < hi; ++k) py[k] = op.kernel(ay[k], by[k]);
    }
  });
  if (differ) return nullptr;
  result_holder r{axis_result(index ? vector_t::index(n) : x->take())};
  set_script(r.r, trenka::format("({:s}) {:s} ({:s})", name_of(a), op.text, name_of(b)));
  set_y(r.r, y.take());
  return r.release();
}

template <typename K>
PyObject* series_with_series(PyObject* a, PyObject* b, const operator_t<K>& op) {
  const samples_t sa = loaded_samples(a);
  const samples_t sb = loaded_samples(b);
  if (PyObject* same = same_axis_op(a, b, sa, sb, op)) return same;
  result_holder r{merged_result(sa, sb)};
  set_script(r.r, trenka::format("({:s}) {:s} ({:s})", name_of(a), op.text, name_of(b)));
  ArrayObject* rx = as_array(reinterpret_cast<TimeSeriesObject*>(r.r)->xdata);
  const vector_t axis = rx->data;
  const std::uint64_t n = axis.size();
  result_block out(n);
  double* py = out.data();
  const double* t = axis.data();
  const double* ax = sa.x.data();
  const double* ay = sa.y.data();
  const double* bx = sb.x.data();
  const double* by = sb.y.data();
  const std::uint64_t la = sa.n - 1, lb = sb.n - 1;
  std::uint64_t ia = 0, ib = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const double tk = t[k];
    while (ia < la && ax[ia + 1] <= tk) ++ia;
    while (ib < lb && bx[ib + 1] <= tk) ++ib;
    py[k] = op.kernel(ay[ia], by[ib]);
  }
  set_y(r.r, out.take());
  return r.release();
}

template <typename K>
PyObject* series_with_number(PyObject* a, double v, const operator_t<K>& op) {
  result_holder r{like_result(a)};
  set_script(r.r, trenka::format("({:s}) {:s} {:f}", name_of(a), op.text, v));
  const samples_t sa = loaded_samples(a);
  set_y(r.r, binary_scalar(sa.y, v, op.kernel));
  return r.release();
}

template <typename K>
PyObject* number_with_series(double v, PyObject* b, const operator_t<K>& op) {
  result_holder r{like_result(b)};
  set_script(r.r, trenka::format("{:f} {:s} ({:s})", v, op.text, name_of(b)));
  const samples_t sb = loaded_samples(b);
  set_y(r.r, scalar_binary(v, sb.y, op.kernel));
  return r.release();
}

// Writes f(a.y[k], other(k)) into a's y array, then gives the new series. As
// every writer does, it takes a copy first when another series or a source
// (a file's time column, the shared sample index) holds the buffer: the write
// reaches a and the holders of a's array, no one else.
template <typename K, typename Other>
PyObject* inplace_into(PyObject* a, std::string name, Other other, K k) {
  result_holder r{like_result(a)};
  set_script(r.r, name);
  ArrayObject* ya = as_array(timeseries_of(a)->ydata);
  if (ya == nullptr) {
    set_y(r.r, vector_t{});
    return r.release();
  }
  note_modified(a);
  own_before_write(*ya);
  note_written(ya->data);
  const vector_t y = ya->data;
  double* p = y.data();
  const std::uint64_t n = y.size();
  for (std::uint64_t i = 0; i < n; ++i) p[i] = k(p[i], other(i));
  set_y(r.r, copy_of(y));
  return r.release();
}

// Throws when b has fewer samples than a: in-place pairs samples by index.
void check_paired(const samples_t& a, const samples_t& b);

}  // namespace ts_ops

template <typename K>
PyObject* binary_op(PyObject* a, PyObject* b, const operator_t<K>& op) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("binary_op");
        double v = 0.0;
        if (ts_ops::series_operand(a) != nullptr) {
          if (ts_ops::series_operand(b) != nullptr) return ts_ops::series_with_series(a, b, op);
          if (ts_ops::number_operand(b, v)) return ts_ops::series_with_number(a, v, op);
        }
        if (ts_ops::series_operand(b) != nullptr && ts_ops::number_operand(a, v))
          return ts_ops::number_with_series(v, b, op);
        Py_RETURN_NOTIMPLEMENTED;
      },
      static_cast<PyObject*>(nullptr));
}

template <typename K>
PyObject* binary_inplace_op(PyObject* a, PyObject* b, const operator_t<K>& op) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("binary_inplace_op");
        if (ts_ops::series_operand(a) == nullptr) Py_RETURN_NOTIMPLEMENTED;
        double v = 0.0;
        if (ts_ops::series_operand(b) != nullptr) {
          // b's values stay pinned as they are now, even when a's buffer
          // is b's and a takes a copy before writing.
          const ts_ops::samples_t sb = ts_ops::loaded_samples(b);
          ts_ops::check_paired(ts_ops::loaded_samples(a), sb);
          const double* q = sb.y.data();
          return ts_ops::inplace_into(
              a, trenka::format("{:s} {:s} ({:s})", ts_ops::name_of(a), op.text, ts_ops::name_of(b)),
              [q](std::uint64_t i) { return q[i]; }, op.kernel);
        }
        if (ts_ops::number_operand(b, v)) {
          return ts_ops::inplace_into(
              a, trenka::format("{:s} {:s} {:f}", ts_ops::name_of(a), op.text, v), [v](std::uint64_t) { return v; },
              op.kernel);
        }
        Py_RETURN_NOTIMPLEMENTED;
      },
      static_cast<PyObject*>(nullptr));
}

// a must be a series (callers check).
template <typename F>
PyObject* unary_op(PyObject* a, const operator_t<F>& op) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("unary_op");
        ts_ops::result_holder r{ts_ops::like_result(a)};
        set_script(r.r, trenka::format("{:s}({:s})", op.text, ts_ops::name_of(a)));
        const ts_ops::samples_t sa = ts_ops::loaded_samples(a);
        ts_ops::set_y(r.r, unary(sa.y, op.kernel));
        return r.release();
      },
      static_cast<PyObject*>(nullptr));
}

// A new series on the merged axis of a and b (both loaded, each with at least
// one sample), y all zeros; null with the error set.
PyObject* create_timeseries_merged(PyObject* a, PyObject* b);

}  // namespace morvit::fn

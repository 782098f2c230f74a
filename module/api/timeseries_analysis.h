#pragma once
// The measuring methods of ombrix.TimeSeries: sampling period, gain and offset,
// average, extremes, sum, tags, time in a condition, search, the debugging
// report, pattern detection, slicing and sorting. Each is a method slot: a new
// reference, or null with the Python error set.
#include <Python.h>

#include <cstdint>

namespace morvit::fn {

PyObject* timeseries_get_fs(PyObject* self, PyObject* unused);
PyObject* timeseries_get_ts(PyObject* self, PyObject* unused);
PyObject* timeseries_axpb(PyObject* self, PyObject* args);
PyObject* timeseries_aypb(PyObject* self, PyObject* args);
PyObject* timeseries_avg(PyObject* self, PyObject* unused);
PyObject* timeseries_max(PyObject* self, PyObject* unused);
PyObject* timeseries_min(PyObject* self, PyObject* unused);
PyObject* timeseries_sum(PyObject* self, PyObject* unused);
PyObject* timeseries_tag(PyObject* self, PyObject* args);
PyObject* timeseries_time_bt(PyObject* self, PyObject* args);
PyObject* timeseries_time_eq(PyObject* self, PyObject* args);
PyObject* timeseries_time_gt(PyObject* self, PyObject* args);
PyObject* timeseries_time_lt(PyObject* self, PyObject* args);
PyObject* timeseries_time_ne(PyObject* self, PyObject* args);
PyObject* timeseries_index(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* timeseries_inspect(PyObject* self, PyObject* unused);
PyObject* timeseries_pattern(PyObject* self, PyObject* args);
PyObject* timeseries_slice(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* timeseries_sort(PyObject* self, PyObject* unused);

// The pattern code of the samples with tini < x <= tend (x ascending), or of
// y[0] .. y[n-2] when tini equals tend: 4 constant, 2 spanning exactly 1,
// 1 anything else (also nothing examined).
std::uint64_t pattern2(const double* x, const double* y, std::uint64_t n, double tini, double tend);

}  // namespace morvit::fn

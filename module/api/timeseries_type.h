#pragma once
// ombrix.TimeSeries: one signal as two Arrays (x, y), either given from Python
// or backed by a data-layer series that is read on first use.
//
// Helpers for the rest of the module: make a result series, take a series
// argument, load one.
#include <Python.h>

#include <string_view>
#include <vector>

#include "module/data/buffers/records.h"

namespace morvit::fn {

extern PyTypeObject timeseries_type;

// The record of an ombrix.TimeSeries (or of a subclass), or null.
TimeSeriesObject* timeseries_of(PyObject* o);

// A new plain series: new id, flags 0x81, a new "ts" name, no arrays, a
// detached registration. Null with the error set.
PyObject* create_timeseries();
// A new series with x copied from source's first n x values and n zeros in
// y (n = the source's y count); the source is loaded first.
PyObject* create_timeseries_like(PyObject* source);
// The object itself (borrowed), loaded; null with the error set for null,
// another type or a failed load.
PyObject* check_timeseries(PyObject* o);
// A float or int by its value; anything else 0.0, without an error.
double as_double(PyObject* o);
// The load method: a new reference to None, or null with the error set.
PyObject* timeseries_load(PyObject* self, PyObject* unused = nullptr);
// The load for an operation that leaves out series it cannot read: true when
// loaded; false, with the error cleared, when the read failed. A member the
// user set of another length than the other member is the caller's error, as
// is an interrupt: python_error_t with the error set.
bool load_or_leave_out(PyObject* self);
// Reads the series of several objects that need a load in one batch, so
// that series of one reader are read together; their load then takes the
// samples. Failures are left for each object's own load to report.
void timeseries_load_many(const std::vector<PyObject*>& objects);
// An object that was loaded and lost its arrays to memory pressure is read
// again on access; one holding a member the user set is not (a load takes
// it). False with the error set when that read fails.
bool reload_if_unloaded(PyObject* self);
// Marks the object's series as changed in memory: it is never unloaded again.
void note_modified(PyObject* self);
// The second construction stage: the series' window and one attribute per
// child series. 0, or -1 with the error set.
int timeseries_init_post(PyObject* self, double tini, double tend);
// Replaces the object's name (its creation expression).
void set_script(PyObject* self, std::string_view text);

}  // namespace morvit::fn

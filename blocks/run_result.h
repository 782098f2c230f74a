#pragma once
// The object a run hands to Python: an ombrix.Result holding one
// ombrix.TimeSeries per to_workspace block. The series hold the run's own
// buffers: the module, once loaded, registers how it makes a series of two
// sample vectors, so no sample passes through a Python object.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/capi.h"
#include "base/services/shared_vector.h"

namespace trenka::exec {

struct recorded_t {
  std::string_view name;  // the block's name
  const trenka::shared_vector<double>* t;
  const trenka::shared_vector<double>* v;
};

// A new ombrix.TimeSeries holding x and y (shared, not copied), or null with
// the error set. Called with the interpreter lock held.
using series_maker_t = PyObject* (*)(trenka::shared_vector<double> x,
                                     trenka::shared_vector<double> y);
// Registered by the module when it is loaded; null unregisters.
void set_series_maker(series_maker_t maker);
// The registered maker, or null while the module is not loaded.
series_maker_t series_maker();

// The attribute names of the series: each block name made an identifier,
// dots included, and never a name ombrix.Result has (__x__, flags); a name already taken
// gets "_1", "_2", ... appended.
std::vector<std::string> result_names(std::span<const std::string_view> names);

// A new ombrix.Result with the series set as its attributes (a new
// reference); null, with the error printed, when the module is not there or
// a series cannot be made. The caller holds the interpreter lock.
PyObject* make_result(std::span<const recorded_t> recorded);

}  // namespace trenka::exec

#pragma once
// The object a run hands to Python: an ombrix.Result holding one
// ombrix.TimeSeries per to_workspace block.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/capi.h"

namespace trenka::exec {

struct recorded_t {
  std::string_view name;  // the block's name
  const std::vector<double>* t;
  const std::vector<double>* v;
};

// The attribute names of the series: each block name made an identifier,
// dots included, and never a name of the form __x__; a name already taken
// gets "_1", "_2", ... appended.
std::vector<std::string> result_names(std::span<const std::string_view> names);

// A new ombrix.Result with the series set as its attributes (a new
// reference); null, with the error printed, when the module's types are not
// there or a series cannot be made. The caller holds the interpreter lock.
PyObject* make_result(std::span<const recorded_t> recorded);

}  // namespace trenka::exec

/*
 * Builds the Python object a run returns: it imports the ombrix module, makes an empty Result, and
 * then, for each recorded block, turns its time and value vectors into float lists, wraps them in
 * a TimeSeries and sets that as an attribute. result_names first turns the block names into
 * distinct attribute names in the same order, so names[i] belongs to recorded[i]. Each step runs
 * only when the one before it succeeded. Every temporary Python reference is released on each
 * path, only the finished Result goes to the caller, and any failure prints the Python error and
 * yields null.
 */
#include "platform/blocks/run_result.h"

#include <algorithm>
#include <unordered_set>

#include "base/python/host.h"

namespace trenka::exec {

namespace {

// The size check keeps "__" and "___" out, since in those the leading and trailing "__" would
// overlap.
bool special(const std::string& name) {
  return name.size() >= 4 && name.starts_with("__") && name.ends_with("__");
}

// A list of floats (a new reference), or null with the error set.
PyObject* float_list(const std::vector<double>& values) {
  PyObject* list = python::PyList_New(static_cast<Py_ssize_t>(values.size()));
  if (list == nullptr) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* number = python::PyFloat_FromDouble(values[i]);
    // PyList_SetItem stole each earlier number, so releasing the list also releases the items
    // already set.
    if (number == nullptr) {
      python::Py_DecRef(list);
      return nullptr;
    }
    python::PyList_SetItem(list, static_cast<Py_ssize_t>(i), number);  // steals
  }
  return list;
}

// type(*arguments) as a new reference; steals the references in `arguments`.
PyObject* call(PyObject* type, PyObject* first, PyObject* second) {
  PyObject* arguments = nullptr;
  // Both given makes a 2-tuple and both null makes an empty one; with exactly one given, arguments
  // stays null, that one is released and null is returned.
  if (first != nullptr && second != nullptr) {
    arguments = python::PyTuple_New(2);
    if (arguments != nullptr) {
      python::PyTuple_SetItem(arguments, 0, first);
      python::PyTuple_SetItem(arguments, 1, second);
      // The tuple now owns both, so they are cleared to keep the releases below from dropping them
      // again; if PyTuple_New failed they are still set and are released there.
      first = second = nullptr;
    }
  } else if (first == nullptr && second == nullptr) {
    arguments = python::PyTuple_New(0);
  }
  if (first != nullptr) python::Py_DecRef(first);
  if (second != nullptr) python::Py_DecRef(second);
  if (arguments == nullptr) return nullptr;
  PyObject* made = python::PyObject_Call(type, arguments, nullptr);
  // PyObject_Call does not steal the tuple, so it is released whether or not the call succeeded.
  python::Py_DecRef(arguments);
  return made;
}

// Sets one series on `result`; false with the error set.
bool attach(PyObject* result, PyObject* series_type, const std::string& name, const recorded_t& r) {
  PyObject* x = float_list(*r.t);
  // y is made only when x was; if either fails, x is released here.
  PyObject* y = x != nullptr ? float_list(*r.v) : nullptr;
  if (y == nullptr) {
    if (x != nullptr) python::Py_DecRef(x);
    return false;
  }
  // call steals x and y, including on failure.
  PyObject* series = call(series_type, x, y);
  if (series == nullptr) return false;
  const int set = python::PyObject_SetAttrString(result, name.c_str(), series);
  // Setting the attribute adds its own reference, so the local one is dropped.
  python::Py_DecRef(series);
  return set == 0;
}

}  // namespace

std::vector<std::string> result_names(std::span<const std::string_view> names) {
  std::vector<std::string> out;
  std::unordered_set<std::string> taken;
  for (const std::string_view name : names) {
    // Dots become underscores, so "a.b" and "a_b" share the base "a_b" and the second becomes
    // "a_b_1". A dunder like "__x__" is never kept and becomes "__x___1".
    std::string base = python::make_identifier(name);
    std::replace(base.begin(), base.end(), '.', '_');
    std::string chosen = base;
    for (unsigned k = 1; special(chosen) || taken.contains(chosen); ++k) {
      chosen = base + "_" + std::to_string(k);
    }
    taken.insert(chosen);
    out.push_back(std::move(chosen));
  }
  return out;
}

PyObject* make_result(std::span<const recorded_t> recorded) {
  PyObject* module = python::PyImport_ImportModule("ombrix");
  if (module == nullptr) {
    python::PyErr_Print();
    return nullptr;
  }
  PyObject* result_type = python::PyObject_GetAttrString(module, "Result");
  PyObject* series_type =
      result_type != nullptr ? python::PyObject_GetAttrString(module, "TimeSeries") : nullptr;
  python::Py_DecRef(module);
  // Result is called with no arguments, and only once both types were found.
  PyObject* result = series_type != nullptr ? call(result_type, nullptr, nullptr) : nullptr;
  if (result != nullptr) {
    std::vector<std::string_view> block_names;
    for (const recorded_t& r : recorded) block_names.push_back(r.name);
    const std::vector<std::string> names = result_names(block_names);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      // The first series that cannot be set discards the partly filled Result.
      if (attach(result, series_type, names[i], recorded[i])) continue;
      python::Py_DecRef(result);
      result = nullptr;
      break;
    }
  }
  if (result_type != nullptr) python::Py_DecRef(result_type);
  if (series_type != nullptr) python::Py_DecRef(series_type);
  // Covers every failure after the import; a failed import already printed and returned.
  if (result == nullptr) python::PyErr_Print();
  return result;
}

}  // namespace trenka::exec

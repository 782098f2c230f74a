/*
 * Builds the Python ombrix.Result that a run returns. It imports the ombrix module, calls Result
 * with no arguments and sets one attribute per recorded block, each made by the series maker the
 * module registered. The maker is held in an atomic pointer, so registering it and reading it need
 * no lock. Attribute names come from result_names; names changed because they clash with Result's
 * own names are reported to the log and to Python's stdout.
 */
#include "blocks/run_result.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include <fmt/format.h>

#include "base/python/host.h"
#include "base/services/log.h"

namespace trenka::exec {

namespace {

std::atomic<series_maker_t> registered_maker{nullptr};

// A name ombrix.Result has already: a special name or its flag word.
bool special(const std::string& name) {
  // A special name needs at least four characters, so "__" or "___" don't count; "__init__" and
  // "flags" do.
  return (name.size() >= 4 && name.starts_with("__") && name.ends_with("__")) || name == "flags";
}

// type() as a new reference, or null with the error set.
PyObject* call(PyObject* type) {
  PyObject* arguments = python::PyTuple_New(0);
  if (arguments == nullptr) return nullptr;
  PyObject* made = python::PyObject_Call(type, arguments, nullptr);
  python::Py_DecRef(arguments);
  return made;
}

// Sets one series on `result`; false with the error set.
bool attach(PyObject* result, series_maker_t maker, const std::string& name, const recorded_t& r) {
  // The series reference is released once it is set, because the attribute holds its own
  // reference.
  PyObject* series = maker(*r.t, *r.v);
  if (series == nullptr) return false;
  const int set = python::PyObject_SetAttrString(result, name.c_str(), series);
  python::Py_DecRef(series);
  return set == 0;
}

}  // namespace

std::vector<std::string> result_names(std::span<const std::string_view> names) {
  std::vector<std::string> out;
  std::unordered_set<std::string> taken;
  for (const std::string_view name : names) {
    std::string base = python::make_identifier(name);
    std::replace(base.begin(), base.end(), '.', '_');
    std::string chosen = base;
    // Tries base, then base_1, base_2 and so on until the name is neither special nor taken.
    // Blocks "x", "x" and "x_1" give x, x_1 and x_1_1, and "flags" gives flags_1.
    for (unsigned k = 1; special(chosen) || taken.contains(chosen); ++k) {
      chosen = base + "_" + std::to_string(k);
    }
    taken.insert(chosen);
    out.push_back(std::move(chosen));
  }
  return out;
}

void set_series_maker(series_maker_t maker) { registered_maker.store(maker); }

series_maker_t series_maker() { return registered_maker.load(); }

PyObject* make_result(std::span<const recorded_t> recorded) {
  const series_maker_t maker = series_maker();
  // The module is imported only when a maker is registered, since no series could be made
  // otherwise.
  PyObject* module = maker != nullptr ? python::PyImport_ImportModule("ombrix") : nullptr;
  if (module == nullptr) {
    python::PyErr_Print();
    return nullptr;
  }
  PyObject* result_type = python::PyObject_GetAttrString(module, "Result");
  python::Py_DecRef(module);
  PyObject* result = result_type != nullptr ? call(result_type) : nullptr;
  if (result != nullptr) {
    std::vector<std::string_view> block_names;
    for (const recorded_t& r : recorded) block_names.push_back(r.name);
    const std::vector<std::string> names = result_names(block_names);
    std::string renamed;
    // Derives each base name again so that only renames caused by Result's own names are reported,
    // not suffixes added for duplicates; a block "flags" is reported as 'flags' as 'flags_1'.
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string base = python::make_identifier(block_names[i]);
      std::replace(base.begin(), base.end(), '.', '_');
      if (!special(base)) continue;
      renamed += fmt::format("{:s}'{:s}' as '{:s}'", renamed.empty() ? "" : ", ", base, names[i]);
    }
    if (!renamed.empty()) {
      const std::string text =
          fmt::format("Names a Result has already are bound with a suffix: {:s}", renamed);
      log::write(log::info, text);
      python::PySys_WriteStdout("%s\n", text.c_str());
    }
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      // On the first attribute that fails, the partly filled result is released and null is
      // returned, with the error printed below.
      if (attach(result, maker, names[i], recorded[i])) continue;
      python::Py_DecRef(result);
      result = nullptr;
      break;
    }
  }
  if (result_type != nullptr) python::Py_DecRef(result_type);
  if (result == nullptr) python::PyErr_Print();
  return result;
}

}  // namespace trenka::exec

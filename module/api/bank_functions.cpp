// The module functions that look the Bank up: containers compatible with a
// file, and series by regular expression.
#include <string>

#include "module/api/container_type.h"
#include "module/api/convert.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/data/bank.h"
#include "module/data/container.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::fn {

namespace {

// The ratio merge_into_compatible passes to find_compatible; find_by_ratio takes its ratio from
// the caller instead.
constexpr double merge_ratio = 0.1;

// Every entry point reaches the Bank through here, so a call made before rd::bank is set throws
// std::runtime_error out of the lambda into guard instead of dereferencing null.
rd::Bank& bank() {
  if (!rd::bank) throw std::runtime_error("The module is not initialised");
  return *rd::bank;
}

// Returns a new reference to the Python object owning the container. Returns null with no error
// set when there is no container or it has no Python owner, and callers read that as nothing
// found.
PyObject* object_of(const std::shared_ptr<Container>& c) {
  if (!c || c->owner == nullptr) return nullptr;
  auto* o = reinterpret_cast<PyObject*>(c->owner);
  Py_INCREF(o);
  return o;
}

// The pattern: the first positional argument, a str.
std::string pattern_of(PyObject* args) {
  // Rejects a missing tuple, an empty one and a non-str first item. The error is set before
  // python_error_t is thrown, so the message survives the unwinding.
  if (args == nullptr || PyTuple_GET_SIZE(args) < 1 || !PyUnicode_Check(PyTuple_GET_ITEM(args, 0))) {
    raise_error(PyExc_Exception, "{:s}", "No regular expression provided");
    throw python_error_t{};
  }
  return unicode_to_string(PyTuple_GET_ITEM(args, 0));
}

// Shared by find_series and list_series, so both report a failed search the same way, with the
// pattern in the text.
PyObject* no_match(const std::string& pattern) {
  return raise_error(PyExc_Exception, "No variable matched the regular expression {}", pattern);
}

}  // namespace

PyObject* find_by_ratio(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"path", "ratio", nullptr};
        std::string path;
        double ratio = 0.0;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&d", const_cast<char**>(keywords), path_argument, &path,
                                         &ratio))
          return nullptr;
        std::shared_ptr<Container> found = bank().find_compatible(path, ratio);
        // find_compatible can leave a Python error set rather than throw. It is checked before the
        // result is turned into None, so an error is never hidden behind a None return.
        if (PyErr_Occurred()) return nullptr;
        if (PyObject* o = object_of(found)) return o;
        // No compatible container, or one without a Python object, gives None rather than an
        // error.
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* merge_into_compatible(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("merge");
        static const char* keywords[] = {"path", nullptr};
        std::string path;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&", const_cast<char**>(keywords), path_argument, &path))
          return nullptr;
        std::shared_ptr<Container> found = bank().find_compatible(path, merge_ratio);
        // Any error left by the search is dropped, since the missing target is reported just below
        // with the path in the message.
        PyErr_Clear();
        PyObject* target = object_of(found);
        if (target == nullptr)
          return raise_error(PyExc_Exception, "There's no container compatible with '{:s}'", path);
        PyObject* method = PyObject_GetAttrString(target, "merge");
        // Forwards the caller's own args and kwargs to the target's merge, so
        // merge_into_compatible("a.dat") becomes target.merge("a.dat").
        PyObject* done = method != nullptr ? PyObject_Call(method, args, kwargs) : nullptr;
        Py_XDECREF(method);
        // When merge fails, the reference object_of took is released and merge's error stays set.
        if (done == nullptr) {
          Py_DECREF(target);
          return nullptr;
        }
        // merge's result is dropped, and the caller receives the container itself through the
        // reference object_of took.
        Py_DECREF(done);
        return target;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* find_series(PyObject*, PyObject* args, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        const std::string pattern = pattern_of(args);
        std::shared_ptr<TimeSeries> s = bank().find_regex(pattern.c_str());
        // A matching series that has no Python owner is reported as no match.
        if (!s || s->owner == nullptr) return no_match(pattern);
        auto* o = reinterpret_cast<PyObject*>(s->owner);
        Py_INCREF(o);
        return o;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* list_series(PyObject*, PyObject* args, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        const std::string pattern = pattern_of(args);
        PyObject* list = PyList_New(0);
        if (list == nullptr) return nullptr;
        for (const auto& s : bank().list_regex(pattern.c_str())) {
          // Owner-less series are skipped. PyList_Append adds its own reference to each owner, so
          // the Bank's ownership is not taken.
          if (s->owner == nullptr) continue;
          if (PyList_Append(list, reinterpret_cast<PyObject*>(s->owner)) != 0) {
            Py_DECREF(list);
            return nullptr;
          }
        }
        // An empty result is raised as an error, matching find_series, whether nothing matched or
        // every match lacked an owner.
        if (PyList_GET_SIZE(list) == 0) {
          Py_DECREF(list);
          return no_match(pattern);
        }
        return list;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn

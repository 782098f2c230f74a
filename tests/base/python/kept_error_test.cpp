// The error pending when a destructor's Python call starts is the one pending
// after it, whatever the call raised or cleared meanwhile, and no reference
// to it is kept or lost.
#include "base/python/kept_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "base/python/capi.h"
#include "base/python/gil_scope.h"
#include "base/python/runtime.h"
#include "tests/base/python/python_session.h"

namespace {

struct kept_case_t {
  const char* name;
  bool pending;  // an error is on its way out when the scope starts
  // What the call in the scope does to the error state.
  std::function<void()> call;
};

void PrintTo(const kept_case_t& c, std::ostream* os) { *os << c.name; }

class KeptError : public ::testing::TestWithParam<kept_case_t> {};

PyObject* value_error() { return python::PyObject_GetAttrString(python::PyImport_AddModule("builtins"), "ValueError"); }

TEST_P(KeptError, ThePendingErrorComesBackAsItWas) {
  OMBRIX_USE_SESSION();
  ombrix::test::python_session();
  const python::gil_lock_t lock;
  PyObject* type = value_error();
  ASSERT_NE(type, nullptr);
  PyObject* arguments = python::PyTuple_New(1);
  python::PyTuple_SetItem(arguments, 0, python::PyUnicode_FromString("the caller's own text"));
  PyObject* error = python::PyObject_Call(type, arguments, nullptr);
  ASSERT_NE(error, nullptr);
  const Py_ssize_t before = Py_REFCNT(error);
  if (GetParam().pending) {
    python::Py_IncRef(type);
    python::Py_IncRef(error);
    python::PyErr_Restore(type, error, nullptr);  // takes both references
  }
  {
    const python::kept_error_t kept;
    EXPECT_EQ(python::PyErr_Occurred(), nullptr);  // the call starts clean
    GetParam().call();
  }
  if (GetParam().pending) {
    ASSERT_NE(python::PyErr_Occurred(), nullptr);
    EXPECT_EQ(python::get_error(), "the caller's own text");
  } else {
    EXPECT_EQ(python::PyErr_Occurred(), nullptr);
  }
  EXPECT_EQ(Py_REFCNT(error), before);
  python::Py_DecRef(error);
  python::Py_DecRef(arguments);
  python::Py_DecRef(type);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptError,
    ::testing::Values(
        kept_case_t{"nothing_raised", true, [] {}},
        kept_case_t{"raised_and_cleared", true,
                    [] {
                      python::PyErr_SetString(*python::PyExc_RuntimeError, "terminate failed");
                      python::PyErr_Clear();
                    }},
        kept_case_t{"raised_and_left", true,
                    [] { python::PyErr_SetString(*python::PyExc_RuntimeError, "terminate failed"); }},
        kept_case_t{"python_code_that_raises", true,
                    [] {
                      const int code = python::PyRun_SimpleStringFlags("raise KeyError('inside')", nullptr);
                      EXPECT_NE(code, 0);
                    }},
        kept_case_t{"none_pending_and_raised_meanwhile", false,
                    [] { python::PyErr_SetString(*python::PyExc_RuntimeError, "terminate failed"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

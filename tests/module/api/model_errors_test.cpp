// The Python error of every meta-processing code, the ones the block library
// never gives among them.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "module/api/model_type.h"

namespace {

// A result code, a pointer to the PyExc_ variable holding the expected exception type, and the
// expected message.
struct code_case_t {
  int code;
  PyObject** type;
  std::string text;
};

class ProcessingError : public ::testing::TestWithParam<code_case_t> {
 protected:
  // Starts the interpreter once for the suite unless it is already running; the 0 argument skips
  // installing Python's signal handlers.
  static void SetUpTestSuite() {
    if (!Py_IsInitialized()) Py_InitializeEx(0);
  }
};

TEST_P(ProcessingError, RaisesTheCodesTypeAndText) {
  const code_case_t& c = GetParam();
  // The call leaves a pending Python error instead of returning one; PyErr_Fetch takes it and
  // clears the error indicator, so the next case starts with none pending.
  morvit::fn::raise_processing_error(static_cast<result_t>(c.code));
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  ASSERT_NE(type, nullptr);
  // Exactly the type: a ValueError is also an Exception.
  EXPECT_EQ(type, *c.type) << c.code;
  // PyObject_Str on the exception value gives its message text.
  PyObject* shown = PyObject_Str(value);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(std::string(PyUnicode_AsUTF8(shown)), c.text) << c.code;
  // PyErr_Fetch hands over new references, released here; Py_XDECREF because value and traceback
  // may be null.
  Py_XDECREF(shown);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
}

// Codes without a message of their own, including 5, 8 and any outside 1 to 15, all raise a plain
// Exception with this text.
const std::string unknown = "Unknown error during meta-processing";

INSTANTIATE_TEST_SUITE_P(
    Codes, ProcessingError,
    ::testing::Values(code_case_t{1, &PyExc_Exception, "Algebraic loop detected"},
                      code_case_t{2, &PyExc_Exception, "Disconnected 'cast' block"},
                      code_case_t{3, &PyExc_Exception, "Disconnected 'from' block"},
                      code_case_t{4, &PyExc_Exception, "Disconnected 'goto' block"},
                      code_case_t{5, &PyExc_Exception, unknown}, code_case_t{6, &PyExc_Exception, "Disconnected port"},
                      code_case_t{7, &PyExc_ValueError, "Invalid 'target' value: it's used by another block"},
                      code_case_t{8, &PyExc_Exception, unknown},
                      code_case_t{9, &PyExc_ValueError, "Dimensions mismatch"},
                      code_case_t{10, &PyExc_ValueError, "Inports count must be equal to or less than 8"},
                      code_case_t{11, &PyExc_ValueError, "Invalid properties value"},
                      code_case_t{12, &PyExc_ValueError, "Invalid Python expression (type-cast error)"},
                      code_case_t{13, &PyExc_RuntimeError, "Invalid Python expression (evaluation error)"},
                      code_case_t{14, &PyExc_ValueError, "Sampling period must be greater than zero"},
                      code_case_t{15, &PyExc_ValueError, "Initial time must be less than final time"},
                      code_case_t{16, &PyExc_Exception, unknown}, code_case_t{127, &PyExc_Exception, unknown},
                      code_case_t{-1, &PyExc_Exception, unknown}, code_case_t{-128, &PyExc_Exception, unknown}),
    [](const ::testing::TestParamInfo<code_case_t>& info) {
      // gtest names allow only letters, digits and underscores, so a negative code is spelled with
      // minus instead of a sign.
      const int code = info.param.code;
      return (code < 0 ? "minus" : "code") + std::to_string(code < 0 ? -code : code);
    });

}  // namespace

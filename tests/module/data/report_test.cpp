#include "module/data/report.h"

#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "module/data/reader.h"
#include "tests/module/data/embedded_python.h"

namespace morvit::test {

namespace {

class EmbeddedPython : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!Py_IsInitialized()) Py_InitializeEx(0);
  }
};

const ::testing::Environment* const python_environment =
    ::testing::AddGlobalTestEnvironment(new EmbeddedPython);

}  // namespace

void capture_stdout() {
  ASSERT_EQ(PyRun_SimpleString("import io, sys\nsys.stdout = io.StringIO()\n"), 0);
}

std::string captured_stdout() {
  PyObject* main = PyImport_AddModule("__main__");
  PyObject* globals = PyModule_GetDict(main);
  PyObject* text = PyRun_String("sys.stdout.getvalue()", Py_eval_input, globals, globals);
  if (text == nullptr) {
    PyErr_Clear();
    return {};
  }
  std::string out = PyUnicode_AsUTF8(text);
  Py_DECREF(text);
  return out;
}

namespace {

TEST(Notice, PrintsTheWholeLineOnThePythonConsole) {
  capture_stdout();
  const std::string long_name(3000, 'p');
  notice("Using column '{:s}' as time vector", long_name);
  EXPECT_EQ(captured_stdout(), "Using column '" + long_name + "' as time vector\n");
}

TEST(RaiseError, SetsThePythonErrorAndReturnsNull) {
  PyObject* result = raise_error(PyExc_ValueError, "Function '{:s}' takes 2 arguments ({:d} given)", "axpb", 3);
  EXPECT_EQ(result, nullptr);
  ASSERT_TRUE(PyErr_Occurred());
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
  PyObject *type, *value, *trace;
  PyErr_Fetch(&type, &value, &trace);
  PyObject* text = PyObject_Str(value);
  EXPECT_STREQ(PyUnicode_AsUTF8(text), "Function 'axpb' takes 2 arguments (3 given)");
  Py_XDECREF(text);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
}

TEST(Join, DottedNames) {
  EXPECT_EQ(rd::Reader::join("", "Alt"), "Alt");
  EXPECT_EQ(rd::Reader::join("GPS", "Alt"), "GPS.Alt");
}

}  // namespace

}  // namespace morvit::test

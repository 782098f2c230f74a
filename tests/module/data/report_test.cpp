/*
 * Tests the reporting routines against an embedded Python interpreter. A gtest environment starts
 * the interpreter once. capture_stdout swaps Python's sys.stdout for a StringIO, and
 * captured_stdout reads it back. The tests check that notice prints whole lines there, that
 * deferred_notices_t holds notices until the outermost deferral ends, that raise_error sets a
 * Python exception and returns null, and that with the log threshold at Trace each routine logs
 * its line at its own severity.
 */
#include "module/data/report.h"

#include <Python.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/services/app.h"
#include "base/services/sys.h"
#include "module/data/readers/reader.h"
#include "tests/module/data/embedded_python.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

class EmbeddedPython : public ::testing::Environment {
 public:
  void SetUp() override {
    // The argument 0 skips registering Python's signal handlers.
    if (!Py_IsInitialized()) Py_InitializeEx(0);
  }
};

// Registering at static initialisation makes gtest run SetUp before any test; gtest owns the
// environment.
const ::testing::Environment* const python_environment =
    ::testing::AddGlobalTestEnvironment(new EmbeddedPython);

}  // namespace

void capture_stdout() {
  // Each call installs a fresh StringIO, so text captured by earlier calls is dropped.
  ASSERT_EQ(PyRun_SimpleString("import io, sys\nsys.stdout = io.StringIO()\n"), 0);
}

std::string captured_stdout() {
  PyObject* main = PyImport_AddModule("__main__");
  PyObject* globals = PyModule_GetDict(main);
  // Evaluated in __main__, where the capture imported sys; if that fails, the error is cleared and
  // an empty string is returned.
  PyObject* text = PyRun_String("sys.stdout.getvalue()", Py_eval_input, globals, globals);
  if (text == nullptr) {
    PyErr_Clear();
    return {};
  }
  // The UTF-8 buffer belongs to `text`, so it is copied before the reference is released.
  std::string out = PyUnicode_AsUTF8(text);
  Py_DECREF(text);
  return out;
}

namespace {

TEST(Notice, PrintsTheWholeLineOnThePythonConsole) {
  capture_stdout();
  const std::string long_name(3000, 'p');
  // A 3000-character name checks that the printed line is not cut short.
  notice("Using column '{:s}' as time vector", long_name);
  EXPECT_EQ(captured_stdout(), "Using column '" + long_name + "' as time vector\n");
}

TEST(Notice, WaitsForTheOutermostDeferralToEnd) {
  capture_stdout();
  {
    const deferred_notices_t outer;
    notice("first {:d}", 1);
    {
      const deferred_notices_t inner;
      notice("second {:d}", 2);
    }
    // Nothing is printed while the outer deferral is alive, even after the inner one ends.
    EXPECT_EQ(captured_stdout(), "");
  }
  EXPECT_EQ(captured_stdout(), "first 1\nsecond 2\n");
  notice("third");
  EXPECT_EQ(captured_stdout(), "first 1\nsecond 2\nthird\n");
}

TEST(RaiseError, SetsThePythonErrorAndReturnsNull) {
  PyObject* result = raise_error(PyExc_ValueError, "Function '{:s}' takes 2 arguments ({:d} given)", "axpb", 3);
  EXPECT_EQ(result, nullptr);
  ASSERT_TRUE(PyErr_Occurred());
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
  PyObject *type, *value, *trace;
  // PyErr_Fetch takes the error out of the interpreter and hands over its three references, which
  // are released below.
  PyErr_Fetch(&type, &value, &trace);
  PyObject* text = PyObject_Str(value);
  EXPECT_STREQ(PyUnicode_AsUTF8(text), "Function 'axpb' takes 2 arguments (3 given)");
  Py_XDECREF(text);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
}

// With the log at its lowest threshold, each routine writes its line at its
// own severity.
TEST(Report, WritesEachLineAtItsSeverity) {
  // The config with log level Trace is written before init_pyd so that the log starts at that
  // threshold.
  ombrix::test::write_file(ombrix::test::home() / ".ombrix" / "config.dat", R"({"general": {"log": "Trace"}})");
  trenka::init_pyd();
  capture_stdout();
  {
    trace_scope traced("insert_reader");
    notice("Using column '{:s}' as time vector", "t");
  }
  raise_error(PyExc_Exception, "Invalid regular expression: {:s}", "[");
  // The pending exception is cleared so it does not carry into later tests.
  PyErr_Clear();
  const std::filesystem::path log = trenka::sys::log_path();
  trenka::shut();
  // The log is read only after trenka::shut.
  const std::string text = ombrix::test::read_file(log);
  const std::vector<std::string> expected = {
      " ## trace ## insert_reader [enter]\n",
      " ## info ## Using column 't' as time vector\n",
      " ## trace ## insert_reader [leave]\n",
      " ## warn ## Invalid regular expression: [\n",
  };
  std::size_t from = 0;
  for (const std::string& line : expected) {
    // Expected lines must appear in this order; other log lines may come between them.
    const std::size_t at = text.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "in\n" << text;
    from = at + line.size();
  }
}

TEST(Join, DottedNames) {
  // An empty prefix gives the name alone, without a dot.
  EXPECT_EQ(rd::Reader::join("", "Alt"), "Alt");
  EXPECT_EQ(rd::Reader::join("GPS", "Alt"), "GPS.Alt");
}

}  // namespace

}  // namespace morvit::test

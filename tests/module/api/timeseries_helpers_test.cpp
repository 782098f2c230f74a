// The helpers through which module functions take and make series:
// check_timeseries, create_timeseries, create_timeseries_like, as_double, and
// the Bank registration that follows an object's life.
#include <Python.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "module/api/array_type.h"
#include "module/api/timeseries_type.h"
#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/series.h"

namespace {

class EmbeddedPython : public ::testing::Environment {
 public:
  // Readies both types and records them in record_types, which the helpers consult to recognize
  // arrays and series.
  void SetUp() override {
    if (!Py_IsInitialized()) Py_InitializeEx(0);
    ASSERT_EQ(PyType_Ready(&morvit::fn::array_type), 0);
    ASSERT_EQ(PyType_Ready(&morvit::fn::timeseries_type), 0);
    morvit::record_types.array = &morvit::fn::array_type;
    morvit::record_types.timeseries = &morvit::fn::timeseries_type;
  }
};

const ::testing::Environment* const python_environment = ::testing::AddGlobalTestEnvironment(new EmbeddedPython);

// A pending Python error of `type` whose text is `text`; the error is cleared.
void expect_error(PyObject* type, const std::string& text) {
  ASSERT_TRUE(PyErr_ExceptionMatches(type));
  PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
  // PyErr_Fetch takes the error out of the interpreter, so nothing is left pending for the next
  // check.
  PyErr_Fetch(&t, &v, &tb);
  PyObject* s = PyObject_Str(v);
  EXPECT_EQ(std::string(PyUnicode_AsUTF8(s)), text);
  Py_XDECREF(s);
  Py_XDECREF(t);
  Py_XDECREF(v);
  Py_XDECREF(tb);
}

class SeriesHelpers : public ::testing::Test {
 protected:
  // Each test gets an empty bank so registrations can be checked by id; TearDown also clears any
  // error a failed assertion left pending.
  void SetUp() override {
    saved_ = std::move(morvit::rd::bank);
    morvit::rd::bank = std::make_unique<morvit::rd::Bank>();
  }
  void TearDown() override {
    PyErr_Clear();
    morvit::rd::bank = std::move(saved_);
  }

  // A series from two lists, through the type as Python would call it.
  PyObject* from_lists(const char* x, const char* y) {
    // Each expression is evaluated in the shared globals dict; "N" hands the results to the tuple,
    // and a failed evaluation makes made null, which callers assert against.
    PyObject* args = Py_BuildValue("(NN)", PyRun_String(x, Py_eval_input, globals(), nullptr),
                                   PyRun_String(y, Py_eval_input, globals(), nullptr));
    PyObject* made = PyObject_Call(reinterpret_cast<PyObject*>(&morvit::fn::timeseries_type), args, nullptr);
    Py_DECREF(args);
    return made;
  }
  static PyObject* globals() {
    // Created on first use and kept for the rest of the process.
    static PyObject* g = PyDict_New();
    return g;
  }

 private:
  std::unique_ptr<morvit::rd::Bank> saved_;
};

TEST_F(SeriesHelpers, CheckRefusesNullAndOtherTypes) {
  // A null argument and an object of another type fail with different exception types and texts.
  EXPECT_EQ(morvit::fn::check_timeseries(nullptr), nullptr);
  expect_error(PyExc_ValueError, "Missing ombrix.TimeSeries object");
  PyObject* number = PyLong_FromLong(3);
  EXPECT_EQ(morvit::fn::check_timeseries(number), nullptr);
  expect_error(PyExc_TypeError, "Argument must be a ombrix.TimeSeries object");
  Py_DECREF(number);
}

TEST_F(SeriesHelpers, CreatedSeriesIsRegisteredUntilFreed) {
  // A fresh series is expected to carry flags 0x81, no x data and no series; its bank entry lasts
  // only as long as the object, since the final Py_DECREF removes its id.
  PyObject* made = morvit::fn::create_timeseries();
  ASSERT_NE(made, nullptr);
  auto* record = reinterpret_cast<morvit::TimeSeriesObject*>(made);
  EXPECT_EQ(record->flags, 0x81u);
  EXPECT_EQ(record->xdata, nullptr);
  EXPECT_FALSE(record->series);
  const std::uint64_t id = record->id64;
  ASSERT_TRUE(morvit::rd::bank->find(id));
  EXPECT_EQ(morvit::fn::check_timeseries(made), made);
  Py_DECREF(made);
  EXPECT_FALSE(morvit::rd::bank->find(id));
}

TEST_F(SeriesHelpers, LikeCopiesXAndZeroesY) {
  PyObject* source = from_lists("[0.0, 1.5, 3.0]", "[5.0, 6.0, 7.0]");
  ASSERT_NE(source, nullptr);
  PyObject* made = morvit::fn::create_timeseries_like(source);
  ASSERT_NE(made, nullptr);
  auto* s = reinterpret_cast<morvit::TimeSeriesObject*>(source);
  auto* r = reinterpret_cast<morvit::TimeSeriesObject*>(made);
  const auto& sx = morvit::as_array(s->xdata)->data;
  const auto& x = morvit::as_array(r->xdata)->data;
  const auto& y = morvit::as_array(r->ydata)->data;
  ASSERT_EQ(x.size(), 3u);
  ASSERT_EQ(y.size(), 3u);
  // The copied x must live in its own buffer rather than share the source's, and the new series
  // gets an id of its own.
  EXPECT_NE(x.data(), sx.data());
  for (std::uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(x[i], sx[i]);
    EXPECT_EQ(y[i], 0.0);
  }
  EXPECT_NE(r->id64, s->id64);
  Py_DECREF(made);
  Py_DECREF(source);
}

struct double_case_t {
  const char* expression;
  double value;
};

class AsDouble : public ::testing::TestWithParam<double_case_t> {};

TEST_P(AsDouble, TakesNumbersOnly) {
  PyObject* g = PyDict_New();
  PyObject* o = PyRun_String(GetParam().expression, Py_eval_input, g, g);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(morvit::fn::as_double(o), GetParam().value);
  EXPECT_EQ(PyErr_Occurred(), nullptr);
  Py_DECREF(o);
  Py_DECREF(g);
}

// Non-numbers give 0.0, as does an integer too large for a double (10**400); True counts as 1.0,
// and in every case no error is left pending.
INSTANTIATE_TEST_SUITE_P(Values, AsDouble,
                         ::testing::Values(double_case_t{"2.5", 2.5}, double_case_t{"-7", -7.0},
                                           double_case_t{"True", 1.0}, double_case_t{"'a'", 0.0},
                                           double_case_t{"None", 0.0}, double_case_t{"10**400", 0.0}));

}  // namespace

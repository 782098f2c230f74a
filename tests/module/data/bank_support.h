#pragma once
// Shared set-up of the tests that open sources through the Bank: a started base
// library, a fresh Bank and archive registry, and helpers to read results.
#include <Python.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/services/app.h"
#include "module/data/bank.h"
#include "module/data/container.h"
#include "module/data/readers/archives.h"
#include "module/data/series.h"
#include "tests/module/data/fake_reader.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

class BankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trenka::init_pyd();
    rd::archives = std::make_unique<rd::archive_map_t>();
    rd::bank = std::make_unique<rd::Bank>();
    PyErr_Clear();
  }
  void TearDown() override {
    PyErr_Clear();
    rd::archives.reset();
    rd::bank.reset();
    trenka::shut();
  }
};

// The text of the pending Python error (cleared); empty when there is none.
inline std::string take_python_error() {
  if (!PyErr_Occurred()) return {};
  PyObject *type, *value, *trace;
  PyErr_Fetch(&type, &value, &trace);
  std::string text;
  if (PyObject* s = value ? PyObject_Str(value) : nullptr) {
    text = PyUnicode_AsUTF8(s);
    Py_DECREF(s);
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
  return text;
}

// The top-level series of a container, loaded; fails the test when absent.
inline std::shared_ptr<TimeSeries> loaded_series(Container& c, const std::string& name) {
  auto s = c.find(name).lock();
  EXPECT_TRUE(s) << "no series " << name;
  if (s) {
    EXPECT_EQ(s->load(), 0) << name;
  }
  return s;
}

inline std::filesystem::path fixture(const std::string& writer, const std::string& name) {
  return ombrix::test::fixtures_dir() / writer / name;
}

}  // namespace morvit::test

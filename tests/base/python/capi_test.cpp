/*
 * Tests python::capi::bind and python::capi::clear with a fake lookup that never calls anything. A
 * lookup that lacks one name must make bind throw and leave the whole table unbound. A full lookup
 * must fill the table under the runtime's names in a fixed order, and clear must empty it again.
 * Both tests share the process-wide table, so they skip when an interpreter is already bound.
 */
#include "base/python/capi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// Distinct fake addresses; nothing is ever called through them.
char fake_entries[128];

// One case: the runtime name the lookup reports as absent.
struct missing_case_t {
  const char* missing;
};

// Lets gtest print a case as its missing name in failure output.
void PrintTo(const missing_case_t& c, std::ostream* os) { *os << c.missing; }

class CapiBinding : public ::testing::TestWithParam<missing_case_t> {};

// These tests bind fake addresses and clear the table again: they must not
// run while an interpreter is bound in the process.
#define OMBRIX_NEEDS_UNBOUND_TABLE() \
  if (python::Py_DecRef != nullptr) GTEST_SKIP() << "an interpreter is bound in this process"

TEST_P(CapiBinding, MissingNameBindsNothing) {
  OMBRIX_NEEDS_UNBOUND_TABLE();
  int next = 0;
  const std::string missing = GetParam().missing;
  // Null only for the case's name; every other name gets the next slot of fake_entries, wrapping
  // at 128 so any number of names fits.
  auto lookup = [&](const char* name) -> void* {
    if (missing == name) return nullptr;
    return &fake_entries[next++ % sizeof(fake_entries)];
  };
  try {
    python::capi::bind(lookup);
    FAIL() << "binding succeeded without " << missing;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Could not load function '" + missing + "'");
  }
  // Whichever name was missing, entries looked up before it are unbound again and complete() is
  // false.
  EXPECT_EQ(python::Py_DecRef, nullptr);
  EXPECT_EQ(python::PyErr_Clear, nullptr);
  EXPECT_EQ(python::PyObject_CallMethod2, nullptr);
  EXPECT_EQ(python::PyRun_StringFlags, nullptr);
  EXPECT_FALSE(python::capi::complete());
}

// Py_DecRef is the first name looked up, so its case fails before anything is bound; each case's
// test name is its missing name.
INSTANTIATE_TEST_SUITE_P(Table, CapiBinding,
                         ::testing::Values(missing_case_t{"Py_DecRef"}, missing_case_t{"PyDict_Next"},
                                           missing_case_t{"PyObject_CallMethod"}, missing_case_t{"PyRun_StringFlags"},
                                           missing_case_t{"PyList_Type"}),
                         [](const auto& info) { return std::string(info.param.missing); });

TEST(CapiBindingAll, EveryEntryBoundUnderItsRuntimeName) {
  OMBRIX_NEEDS_UNBOUND_TABLE();
  std::string seen;
  // Each name maps to the slot at its own length, so an entry's address shows which name filled
  // it.
  python::capi::bind([&](const char* name) -> void* {
    seen += name;
    seen += ' ';
    return &fake_entries[std::strlen(name) % sizeof(fake_entries)];
  });
  EXPECT_TRUE(python::capi::complete());
  // The entries ending in 2 are filled from the plain runtime names.
  EXPECT_EQ(reinterpret_cast<void*>(python::Py_BuildValue2), &fake_entries[std::strlen("Py_BuildValue")]);
  EXPECT_EQ(reinterpret_cast<void*>(python::PyArg_ParseTuple2), &fake_entries[std::strlen("PyArg_ParseTuple")]);
  // The lookups begin with these four names in this order, and these three are later asked for one
  // after another.
  EXPECT_EQ(seen.rfind("Py_DecRef Py_IncRef PyExc_Exception PyExc_RuntimeError ", 0), 0u);
  EXPECT_NE(seen.find(" PyObject_Call PyObject_CallMethod PyRun_StringFlags "), std::string::npos);
  // Function and data entries alike are null after clear, so the next test sees an unbound table.
  python::capi::clear();
  EXPECT_EQ(python::Py_DecRef, nullptr);
  EXPECT_EQ(python::PyList_Type, nullptr);
  EXPECT_FALSE(python::capi::complete());
}

}  // namespace

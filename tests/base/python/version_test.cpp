/*
 * Table-driven check of python::parse_minor_version: it gives the number after the first dot, the
 * sole number when there is no dot, and 0 when that part is not numeric.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/python/runtime.h"

namespace {

struct version_case_t {
  const char* name;
  std::string text;
  int minor;
};

// Makes gtest show a case by its name, not its raw bytes.
void PrintTo(const version_case_t& c, std::ostream* os) { *os << c.name; }

class MinorVersion : public ::testing::TestWithParam<version_case_t> {};

TEST_P(MinorVersion, IsTheSecondNumber) { EXPECT_EQ(python::parse_minor_version(GetParam().text), GetParam().minor); }

// The lambda names each instance after its case, as Table/MinorVersion.IsTheSecondNumber/full.
INSTANTIATE_TEST_SUITE_P(Table, MinorVersion,
                         ::testing::Values(version_case_t{"full", "3.11.9 (main, Apr 28 2025) [GCC 12.2.0]", 11},
                                           version_case_t{"other_minor", "3.12.1 (main)", 12},
                                           version_case_t{"two_parts", "3.11", 11}, version_case_t{"no_dot", "4", 4},
                                           version_case_t{"not_a_number", "3.x.1", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

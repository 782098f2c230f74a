/*
 * Tests rd::unique_name, which takes a name and a predicate saying whether a name is taken. A free
 * name is kept; otherwise the lowest free "_N" suffix, counting from 2, is appended to the whole
 * name.
 */
#include "module/data/readers/unique_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace morvit::test {

namespace {

struct unique_case_t {
  const char* label;
  std::string name;
  std::set<std::string> taken;
  std::string expected;
};

class UniqueName : public ::testing::TestWithParam<unique_case_t> {};

TEST_P(UniqueName, GivesTheFirstFreeSuffix) {
  const unique_case_t& c = GetParam();
  // The predicate looks the name up in the case's set of taken names.
  EXPECT_EQ(rd::unique_name(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueName,
    ::testing::Values(unique_case_t{"free_name_stays", "a", {"b"}, "a"},
                      unique_case_t{"first_repeat", "a", {"a"}, "a_2"},
                      unique_case_t{"skips_taken_suffixes", "a", {"a", "a_2", "a_3"}, "a_4"},
                      unique_case_t{"fills_a_gap", "a", {"a", "a_3"}, "a_2"},
                      unique_case_t{"suffix_of_a_suffixed_name", "a_2", {"a_2"}, "a_2_2"},
                      unique_case_t{"empty_name", "", {""}, "_2"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

}  // namespace morvit::test

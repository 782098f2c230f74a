/*
 * Tests rd::unique_name against a set of names taken so far: a name that is free is kept as given,
 * and a taken one gets the first free suffix, _2, then _3 and so on.
 */
#include "module/data/unique_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace morvit::test {

namespace {

struct names_case_t {
  const char* name;
  std::vector<std::string> given;
  std::vector<std::string> listed;
};

class UniqueNames : public ::testing::TestWithParam<names_case_t> {};

// Names taken in order: a repeat gets the first free numbered suffix.
TEST_P(UniqueNames, RepeatsGetTheFirstFreeSuffix) {
  std::set<std::string> taken;
  std::vector<std::string> listed;
  for (const std::string& n : GetParam().given) {
    // The result joins taken right away, so later names see it. In RepeatOfARenamed the renamed
    // second "a" has taken a_2, so the given a_2 becomes a_2_2; a repeated empty name becomes _2.
    listed.push_back(rd::unique_name(n, [&](const std::string& c) { return taken.count(c) > 0; }));
    taken.insert(listed.back());
  }
  EXPECT_EQ(listed, GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(Cases, UniqueNames,
                         ::testing::Values(names_case_t{"AllDifferent", {"a", "b", "c"}, {"a", "b", "c"}},
                                           names_case_t{"Repeats", {"a", "a", "a"}, {"a", "a_2", "a_3"}},
                                           names_case_t{"SuffixTakenAlready", {"a", "a_2", "a"}, {"a", "a_2", "a_3"}},
                                           names_case_t{"RepeatOfARenamed", {"a", "a", "a_2"}, {"a", "a_2", "a_2_2"}},
                                           names_case_t{"EmptyNames", {"", ""}, {"", "_2"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace morvit::test

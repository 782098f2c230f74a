/*
 * Tests result_names, which turns arbitrary signal names into unique identifiers. Going by the
 * cases, names that are not identifiers are rewritten with underscores, and a name already taken
 * by an earlier result or by a reserved name gets a numbered suffix, skipping suffixes that are
 * themselves taken.
 */
#include "blocks/run_result.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct NamesCase {
  std::string label;
  std::vector<std::string_view> names;
  std::vector<std::string> want;
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.label; }

class ResultNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ResultNames, AreUniqueIdentifiers) {
  EXPECT_EQ(trenka::exec::result_names(GetParam().names), GetParam().want);
}

// The cases cover clashes created by the rewriting, an input that already holds a suffix, reserved
// names such as flags, and empty names.
INSTANTIATE_TEST_SUITE_P(
    Names, ResultNames,
    ::testing::Values(NamesCase{"plain", {"speed", "alt"}, {"speed", "alt"}},
                      NamesCase{"clash", {"a b", "a-b", "a_b"}, {"a_b", "a_b_1", "a_b_2"}},
                      NamesCase{"taken_suffix", {"x_1", "x", "x"}, {"x_1", "x", "x_2"}},
                      NamesCase{"dots", {"a.b"}, {"a_b"}},
                      NamesCase{
                          "special", {"__dict__", "__class__"}, {"__dict___1", "__class___1"}},
                      NamesCase{"flags", {"flags", "flags_1"}, {"flags_1", "flags_1_1"}},
                      NamesCase{"quotes", {"\"); system(\""}, {"___system_"}},
                      NamesCase{"empty", {"", ""}, {"_", "__1"}}),
    [](const auto& info) { return info.param.label; });

}  // namespace

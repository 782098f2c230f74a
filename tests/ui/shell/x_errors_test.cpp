// Which X errors the window survives: a missing window that another client
// made (a drag source or a selection requestor gone away); everything else,
// its own windows included, ends the program.
#include "ui/shell/x_errors.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using selkar::x_errors::verdict_t;

// The protocol's error codes (X.h's names clash with the test framework's).
constexpr int BadWindow = 3;
constexpr int BadAtom = 5;
constexpr int BadMatch = 8;
constexpr int BadDrawable = 9;
constexpr int BadAlloc = 11;

// A client whose ids are 0x00400000 | (bits of 0x001fffff).
constexpr unsigned long base = 0x00400000;
constexpr unsigned long mask = 0x001fffff;

struct judge_case_t {
  const char* name;
  int code;
  unsigned long resource;
  verdict_t verdict;
};

void PrintTo(const judge_case_t& c, std::ostream* os) { *os << c.name; }

class Judge : public ::testing::TestWithParam<judge_case_t> {};

TEST_P(Judge, IgnoresOnlyOtherClientsMissingWindows) {
  const judge_case_t& c = GetParam();
  EXPECT_EQ(selkar::x_errors::judge(c.code, c.resource, base, mask), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Judge,
    ::testing::Values(judge_case_t{"drag_source_gone", BadWindow, 0x00a00007, verdict_t::ignore},
                      judge_case_t{"client_just_below", BadWindow, 0x003fffff, verdict_t::ignore},
                      judge_case_t{"client_just_above", BadWindow, 0x00600000, verdict_t::ignore},
                      judge_case_t{"own_window", BadWindow, 0x00400012, verdict_t::fatal},
                      judge_case_t{"own_last_id", BadWindow, 0x005fffff, verdict_t::fatal},
                      judge_case_t{"no_window_at_all", BadWindow, 0, verdict_t::fatal},
                      judge_case_t{"other_error_on_foreign_window", BadMatch, 0x00a00007, verdict_t::fatal},
                      judge_case_t{"foreign_drawable", BadDrawable, 0x00a00007, verdict_t::fatal},
                      judge_case_t{"out_of_memory", BadAlloc, 0x00400012, verdict_t::fatal},
                      judge_case_t{"bad_atom", BadAtom, 0x00a00007, verdict_t::fatal}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XErrors, LinesNameTheErrorTheRequestAndTheResource) {
  EXPECT_EQ(selkar::x_errors::describe(verdict_t::ignore, "BadWindow (invalid Window parameter) (3)",
                                       "X_SendEvent (25.0)", 0x00a00007),
            "X error BadWindow (invalid Window parameter) (3) on X_SendEvent (25.0) about window 0xa00007, which "
            "another program made: ignored");
  EXPECT_EQ(selkar::x_errors::describe(verdict_t::fatal, "BadAlloc (insufficient resources for operation) (11)",
                                       "X_CreatePixmap (53.0)", 0x00400012),
            "Fatal X error BadAlloc (insufficient resources for operation) (11) on X_CreatePixmap (53.0) about "
            "resource 0x400012");
}

}  // namespace

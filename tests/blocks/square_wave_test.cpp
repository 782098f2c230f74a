// The square wave's plan and its steps: whole multiples of ts count steps,
// other times switch at the first step at or after each edge, and on or off
// times of 0 (or not finite) give constants or one pulse.
#include "blocks/square_wave.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

namespace {

using trenka::exec::square_t;
using mode_t = square_t::mode_t;

constexpr double inf = std::numeric_limits<double>::infinity();

struct PlanCase {
  std::string label;
  double on;
  double off;
  double ts;
  mode_t mode;
  std::string steps;  // the first steps, '1' on
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.label; }

class SquarePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SquarePlan, StepsFromTheCounter) {
  const PlanCase& c = GetParam();
  const square_t s = trenka::exec::square_plan(c.on, c.off, c.ts);
  EXPECT_EQ(s.mode, c.mode);
  std::string got;
  for (std::uint64_t k = 0; k < c.steps.size(); ++k) got += trenka::exec::square_on(s, k, c.ts) ? '1' : '0';
  EXPECT_EQ(got, c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, SquarePlan,
    ::testing::Values(
        // 0.05 / 0.01 is 5 within rounding: five on, five off, at every step.
        PlanCase{"five_five", 0.05, 0.05, 0.01, mode_t::counts, "111110000011111000001111100000"},
        // 0.7 / 0.1 is 6.999999999999999.
        PlanCase{"seven_three", 0.7, 0.3, 0.1, mode_t::counts, "11111110001111111000"},
        PlanCase{"one_one", 0.001, 0.001, 0.001, mode_t::counts, "1010101010"},
        PlanCase{"off_rounding_to_none", 0.02, 1e-13, 0.01, mode_t::counts, "1111111111"},
        // Edges at 0, 0.025, 0.06, 0.085, 0.12: on from the step at or after each.
        PlanCase{"two_and_a_half", 0.025, 0.035, 0.01, mode_t::edges, "1110001110001110"},
        // On intervals [0.024 m, 0.024 m + 0.004): only those holding a step show.
        PlanCase{"short_pulses", 0.004, 0.02, 0.01, mode_t::edges, "1000010000001000010000001"},
        PlanCase{"on_zero", 0.0, 0.05, 0.01, mode_t::off, "00000"},
        PlanCase{"off_zero", 0.05, 0.0, 0.01, mode_t::on, "11111"},
        PlanCase{"both_zero", 0.0, 0.0, 0.01, mode_t::on, "11111"},
        PlanCase{"on_negative", -1.0, 3.0, 0.01, mode_t::off, "00000"},
        PlanCase{"on_forever", inf, 1.0, 0.01, mode_t::edges, "11111"},
        PlanCase{"one_pulse", 0.03, inf, 0.01, mode_t::edges, "11100000"}),
    [](const auto& info) { return info.param.label; });

// Far into a run the counter still gives whole pulses, where k * ts has long
// lost the step's fraction.
TEST(SquarePlan, CountsHoldFarIntoARun) {
  const square_t s = trenka::exec::square_plan(0.05, 0.03, 0.01);
  ASSERT_EQ(s.mode, mode_t::counts);
  for (std::uint64_t k = 4'000'000'000'000ULL; k < 4'000'000'000'016ULL; ++k) {
    EXPECT_EQ(trenka::exec::square_on(s, k, 0.01), k % 8 < 5) << k;
  }
}

}  // namespace

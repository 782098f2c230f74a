// The simulation at any start time: a workspace input started at its first
// stamp with its own period plays sample k at step k, a run from one stamp
// to another has a step on each, and a square wave counts steps, at Unix
// time as from 0. Stamps are the doubles nearest to their decimal texts, as
// readers give them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/blocks/kind_cases.h"
#include "tests/blocks/model_builder.h"

namespace {

using blocks_test::ModelBuilder;
using blocks_test::t;

constexpr std::uint64_t source = 1;
constexpr std::uint64_t sink = 2;

// The double nearest first_ms + k * period_ms milliseconds past `seconds`.
double stamp(std::int64_t seconds, std::int64_t first_ms, std::int64_t period_ms, std::int64_t k) {
  const std::int64_t ms = first_ms + k * period_ms;
  const std::string text = std::to_string(seconds + ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
  return std::strtod(text.c_str(), nullptr);
}

struct ReplayCase {
  std::string label;
  std::int64_t seconds;
  std::int64_t period_ms;
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.label; }

class Replay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(Replay, StepKPlaysSampleK) {
  const ReplayCase& c = GetParam();
  constexpr std::int64_t n = 400;
  // Every millisecond of the first tenth of a second as the first stamp.
  for (std::int64_t first = 0; first < 100; ++first) {
    std::vector<double> x;
    std::vector<double> y;
    for (std::int64_t k = 0; k < n; ++k) {
      x.push_back(stamp(c.seconds, first, c.period_ms, k));
      y.push_back(static_cast<double>(k));
    }
    ModelBuilder m;
    m.times(x.front(), x.back(), static_cast<double>(c.period_ms) / 1000.0);
    m.add_series(source, x, y).add("to_workspace", sink).link(source, sink);
    const std::vector<double> played = m.run(sink);
    ASSERT_EQ(played, y) << "first stamp at " << first << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, Replay,
                         ::testing::Values(ReplayCase{"unix_100Hz", 1714989600, 10},
                                           ReplayCase{"unix_50Hz", 1714989600, 20},
                                           ReplayCase{"unix_1kHz", 1714989600, 1},
                                           ReplayCase{"unix_10Hz", 1714989600, 100},
                                           ReplayCase{"zero_100Hz", 0, 10},
                                           ReplayCase{"near_1970_1kHz", 36000, 1}),
                         [](const auto& info) { return info.param.label; });

TEST(SquareWave, CountsStepsFromAnyStart) {
  for (const double ti : {0.0, 1714989600.347, 1e9 + 0.5}) {
    ModelBuilder m;
    m.times(ti, ti + 29.99, 0.01);
    m.add("squarewave", source, 0,
          {{"timeOn", t("0.05")}, {"timeOff", t("0.05")}, {"valueOn", t("1")}, {"valueOff", t("0")}});
    m.add("to_workspace", sink).link(source, sink);
    const std::vector<double> got = m.run(sink);
    ASSERT_EQ(got.size(), 3000u) << ti;
    for (std::size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], k % 10 < 5 ? 1.0 : 0.0) << ti << " step " << k;
  }
}

}  // namespace

// The stateful blocks against the module's own signal kernels on the same
// samples: a block fed a series sample by sample gives what the module's
// function gives on the whole series.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "module/api/signal_kernels.h"
#include "module/data/readers/bit_kernels.h"
#include "tests/blocks/model_builder.h"

namespace {

using blocks_test::ModelBuilder;
namespace signal = morvit::fn::signal;

// Each run covers times 0 to 63 at a step of 1, so it has exactly one step per sample.
constexpr std::size_t samples = 64;
constexpr std::uint64_t tested = 10;
constexpr std::uint64_t sink = 30;

// One oracle case: the block kind and its properties, the generator for the input samples, and the
// module function applied to the same series.
struct OracleCase {
  std::string label;
  const char* type;
  std::vector<std::pair<const char*, var_t>> props;
  std::function<double(std::mt19937_64&)> draw;  // one input sample
  // The module's result on the whole series.
  std::function<std::vector<double>(const std::vector<double>& x, const std::vector<double>& y)>
      oracle;
};

// Lets gtest print a case as its label.
void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.label; }

template <typename Kernel>
std::vector<double> apply(const Kernel& kernel, const std::vector<double>& x,
                          const std::vector<double>& y) {
  // The kernel writes y.size() outputs from raw pointers, so x must hold at least as many stamps
  // as y.
  std::vector<double> out(y.size());
  kernel(x.data(), y.data(), out.data(), y.size());
  return out;
}

// Gives 0 or 1 from the low bit of each draw, which suits the two-level debounce.
double bit(std::mt19937_64& g) { return static_cast<double>(g() % 2); }
// Gives nine levels from -2 to 2 in halves. All of them, and their sums, are exact doubles, so
// results can be compared with ==.
double level(std::mt19937_64& g) { return std::uniform_int_distribution<int>(-4, 4)(g) * 0.5; }
// Keeps the top 44 bits of the draw. That is below 2^53, so the word is an exact double for
// unpack's bit fields.
double word(std::mt19937_64& g) { return static_cast<double>(g() >> 20); }

// One sample per step at x = 0, 1, 2, ...
void draw_series(std::uint64_t seed, const std::function<double(std::mt19937_64&)>& draw,
                 std::vector<double>& x, std::vector<double>& y) {
  // A fixed seed gives the same series on every run, so a failure can be repeated.
  std::mt19937_64 g(seed);
  for (std::size_t i = 0; i < samples; ++i) {
    x.push_back(static_cast<double>(i));
    y.push_back(draw(g));
  }
}

// The debounce properties are given once as text and once as numbers, so both forms reach the
// block.
std::vector<OracleCase> oracle_cases() {
  return {
      {"debounce",
       "debounce",
       {{"rise", var_t("3")}, {"fall", var_t("2")}},
       bit,
       [](const auto& x, const auto& y) {
         return apply(signal::debounce_kernel{3.0, 2.0}, x, y);
       }},
      {"debounce_zero_fall",
       "debounce",
       {{"rise", var_t(0.0)}, {"fall", var_t(0.0)}},
       bit,
       [](const auto& x, const auto& y) {
         return apply(signal::debounce_kernel{0.0, 0.0}, x, y);
       }},
      {"hysteresis",
       "hysteresis",
       {{"valueOn", var_t("1.0")}, {"valueOff", var_t("-0.5")}},
       level,
       [](const auto& x, const auto& y) {
         return apply(signal::hysteresis_kernel{1.0, -0.5}, x, y);
       }},
      {"delta",
       "delta",
       {},
       level,
       [](const auto& x, const auto& y) { return apply(signal::diff_kernel{}, x, y); }},
      {"unpack",
       "unpack",
       {{"msb", var_t(13u)}, {"lsb", var_t(5u)}, {"coeffA", var_t(0.5)}, {"coeffB", var_t(-3.0)}},
       word,
       [](const auto&, const auto& y) {
         std::vector<double> out;
         // Unpack has no kernel. It is compared with bits_unsigned applied to each sample using
         // the same msb, lsb and coefficients; the stamps are not used.
         for (double v : y) out.push_back(morvit::bits_unsigned(v, 13, 5, 0.5, -3.0));
         return out;
       }},
  };
}

class ExecOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(ExecOracle, MatchesTheModuleKernel) {
  const auto& c = GetParam();
  std::vector<double> x;
  std::vector<double> y;
  // Seed 2024 is shared by all parameterised cases.
  draw_series(2024, c.draw, x, y);
  ModelBuilder m;
  m.times(0, static_cast<double>(samples - 1), 1).add_series(1, x, y);
  // Source 1 drives the tested block's port 0, and the sink records its output.
  m.add(c.type, tested, 0, c.props).link(1, tested).add("to_workspace", sink).link(tested, sink);
  // The comparison is exact, sample for sample, against the module's whole-series result.
  EXPECT_EQ(m.run(sink), c.oracle(x, y));
}

INSTANTIATE_TEST_SUITE_P(Kernels, ExecOracle, ::testing::ValuesIn(oracle_cases()),
                         [](const auto& info) { return info.param.label; });

// Input 1 (the starting value) and input 2 (the reset) both come from constant 0. The acc
// therefore never resets and must equal the running sum from accumulate_kernel. The half-step
// levels keep every partial sum exact.
TEST(ExecOracle, AccWithoutResetAccumulates) {
  std::vector<double> x;
  std::vector<double> y;
  draw_series(7, level, x, y);
  ModelBuilder m;
  m.times(0, static_cast<double>(samples - 1), 1).add_series(1, x, y);
  m.add("constant", 2, 0, {{"expression", var_t(0.0)}});
  m.add("acc", tested).link(1, tested, 0, 0).link(2, tested, 0, 1).link(2, tested, 0, 2);
  m.add("to_workspace", sink).link(tested, sink);
  EXPECT_EQ(m.run(sink), apply(signal::accumulate_kernel{}, x, y));
}

}  // namespace

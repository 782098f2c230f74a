/*
 * Builds block models with ModelBuilder, runs them through trenka exec models and checks the
 * samples a to_workspace sink collects. The ExecKinds suite puts one block of each kind at id
 * tested and feeds input i from a series at first_source + i, sampled at t = 0, 1, 2 and so on. It
 * compares each step's output with a value worked out by hand, where an expected NaN matches a
 * NaN. Other tests cover exact time steps, routing through goto/from and a subsystem, enabled
 * subsystems, a display block's last value, and the checks that build and run make.
 */
#include "platform/blocks/exec_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/blocks/result_text.h"
#include "tests/platform/blocks/model_builder.h"

namespace {

using blocks_test::ModelBuilder;
using prop_list = std::vector<std::pair<const char*, var_t>>;

// Block ids: the block under test, the first input series (further inputs take the ids after it)
// and the sink.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();
constexpr std::uint64_t tested = 100;
constexpr std::uint64_t first_source = 200;
constexpr std::uint64_t sink = 300;

// The time points 0..n-1, one for each step of a run with ts 1.
std::vector<double> steps(std::size_t n) {
  std::vector<double> t;
  for (std::size_t i = 0; i < n; ++i) t.push_back(static_cast<double>(i));
  return t;
}

std::vector<double> run(ModelBuilder& m, std::uint64_t id = sink) { return m.run(id); }

// Comparison is exact; an expected NaN needs only a NaN in got, because NaN never compares equal
// to anything.
void expect_samples(const std::vector<double>& got, const std::vector<double>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << "step " << i << ": " << got[i];
    } else {
      EXPECT_EQ(got[i], expected[i]) << "step " << i;
    }
  }
}

// At least two samples each: a run needs ti < tf.
struct KindCase {
  std::string label;
  const char* type;
  prop_list props;
  std::vector<std::vector<double>> inputs;  // one sequence per input, one sample per step
  // Its size n sets the run: times 0..n-1 with a step of 1.
  std::vector<double> expected;
};

// gtest prints a case by its label.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

var_t t(const char* text) { return var_t(text); }

// Expected draws of the random block: the 53 high bits of each 64-bit mt19937_64 value are scaled
// into [0, 1), then into [lo, hi).
std::vector<double> random_oracle(std::uint64_t seed, double lo, double hi, std::size_t n) {
  std::mt19937_64 engine(seed);
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = static_cast<double>(engine() >> 11) * 0x1.0p-53;
    out.push_back(lo + u * (hi - lo));
  }
  return out;
}

// Worked examples: squarewave with timeOn 2 and timeOff 1 gives 1,1,-1 and repeats. max and min
// keep the running extreme over all steps so far. cast_int8 wraps 200 to -56 but gives 127 for
// -129. memory outputs the previous input, starting at 0.
std::vector<KindCase> kind_cases() {
  const double pi = std::numbers::pi;
  // acc adds its first input to a sum that starts at its second input, and a 1 on its third input
  // resets the sum to the second input: 11, 13, 10, 14. unpack takes bits 7..4 of 0xAB, which are
  // 10, as 2*10+1 = 21. lut2d at (0.5, 1) lies halfway between 1 and 11, which gives 6.
  return {
      {"constant", "constant", {{"expression", t("2.5")}}, {}, {2.5, 2.5, 2.5}},
      {"time", "time", {}, {}, {0, 1, 2, 3}},
      {"sinewave",
       "sinewave",
       {{"frequency", t("0.25")}, {"phase", t("90")}},
       {},
       {std::sin(2.0 * pi * 0.25 * 0.0 + 90.0 * pi / 180.0),
        std::sin(2.0 * pi * 0.25 * 1.0 + 90.0 * pi / 180.0),
        std::sin(2.0 * pi * 0.25 * 2.0 + 90.0 * pi / 180.0)}},
      {"squarewave",
       "squarewave",
       {{"timeOn", t("2")}, {"timeOff", t("1")}, {"valueOn", t("1")}, {"valueOff", t("-1")}},
       {},
       {1, 1, -1, 1, 1, -1}},
      {"step",
       "step",
       {{"initialValue", t("0")}, {"finalValue", t("1")}, {"stepTime", t("2")}},
       {},
       {0, 0, 1, 1}},
      {"random",
       "random",
       {{"min", t("-2")}, {"max", t("3")}, {"seed", var_t(42u)}},
       {},
       random_oracle(42, -2, 3, 5)},
      {"abs", "abs", {}, {{-1.5, 2, -0.0}}, {1.5, 2, 0}},
      {"sin", "sin", {}, {{0, 0.5, 1}}, {std::sin(0.0), std::sin(0.5), std::sin(1.0)}},
      {"cos", "cos", {}, {{0, 0.5, 1}}, {std::cos(0.0), std::cos(0.5), std::cos(1.0)}},
      {"tan", "tan", {}, {{0, 0.5, 1}}, {std::tan(0.0), std::tan(0.5), std::tan(1.0)}},
      {"asin", "asin", {}, {{0, 0.5, 2}}, {std::asin(0.0), std::asin(0.5), nan_value}},
      {"acos", "acos", {}, {{0, 0.5, 1}}, {std::acos(0.0), std::acos(0.5), 0.0}},
      {"atan", "atan", {}, {{0, 0.5, 1}}, {std::atan(0.0), std::atan(0.5), std::atan(1.0)}},
      {"sqrt", "sqrt", {}, {{4, 2, -1}}, {2, std::sqrt(2.0), nan_value}},
      {"log", "log", {}, {{1, std::exp(2.0), 0}}, {0, std::log(std::exp(2.0)), -inf_value}},
      {"pow", "pow", {}, {{2, 3, 4}, {3, 2, 0.5}}, {8, 9, 2}},
      {"mod", "mod", {}, {{7, -7, 1}, {3, 3, 0}}, {1, -1, nan_value}},
      {"divide", "divide", {}, {{1, 1, -1}, {4, 0, 0}}, {0.25, inf_value, -inf_value}},
      {"add", "add", {}, {{1, 2}, {10, 20}, {100, 200}}, {111, 222}},
      {"add_one_input", "add", {}, {{1, 2}}, {1, 2}},
      {"subtract", "subtract", {}, {{100, 200}, {1, 2}, {10, 20}}, {89, 178}},
      {"multiply", "multiply", {}, {{2, 3}, {4, 5}, {0.5, 2}}, {4, 30}},
      {"max", "max", {}, {{1, 3, 2, 5, 4}}, {1, 3, 3, 5, 5}},
      {"min", "min", {}, {{3, 1, 2, 0, 4}}, {3, 1, 1, 0, 0}},
      {"poly1st", "poly1st", {{"coeffA", t("2")}, {"coeffB", t("1")}}, {{0, 1, 2}}, {1, 3, 5}},
      {"lerp", "lerp", {{"coeffA", t("0")}, {"coeffB", t("2")}}, {{0, 0.5, 1}}, {0, 1, 2}},
      {"not", "not", {}, {{0, 2, nan_value}}, {1, 0, 0}},
      {"and", "logical", {{"operator", t("and")}}, {{0, 1, 1, 0}, {0, 0, 1, 1}}, {0, 0, 1, 0}},
      {"or", "logical", {{"operator", t("or")}}, {{0, 1, 1, 0}, {0, 0, 1, 1}}, {0, 1, 1, 1}},
      {"nand", "logical", {{"operator", t("nand")}}, {{0, 1, 1, 0}, {0, 0, 1, 1}}, {1, 1, 0, 1}},
      {"nor", "logical", {{"operator", t("nor")}}, {{0, 1, 1, 0}, {0, 0, 1, 1}}, {1, 0, 0, 0}},
      {"eq", "relational", {{"operator", t("eq")}}, {{1, 2, 3}, {2, 2, 2}}, {0, 1, 0}},
      {"ge", "relational", {{"operator", t("ge")}}, {{1, 2, 3}, {2, 2, 2}}, {0, 1, 1}},
      {"gt", "relational", {{"operator", t("gt")}}, {{1, 2, 3}, {2, 2, 2}}, {0, 0, 1}},
      {"le", "relational", {{"operator", t("le")}}, {{1, 2, 3}, {2, 2, 2}}, {1, 1, 0}},
      {"lt", "relational", {{"operator", t("lt")}}, {{1, 2, 3}, {2, 2, 2}}, {1, 0, 0}},
      {"ne", "relational", {{"operator", t("ne")}}, {{1, 2, 3}, {2, 2, 2}}, {1, 0, 1}},
      {"if", "if", {}, {{1, 0, 0.5}, {5, 5, 5}, {7, 7, 7}}, {5, 7, 5}},
      {"switch",
       "switch",
       {},
       {{0, 1, 2, -1, 1.7}, {9, 9, 9, 9, 9}, {10, 10, 10, 10, 10}, {11, 11, 11, 11, 11}},
       {10, 11, 9, 9, 11}},
      {"clamp", "clamp", {}, {{-5, 0.5, 5}, {0, 0, 0}, {1, 1, 1}}, {0, 0.5, 1}},
      {"cast_bool", "cast", {{"type", t("bool")}}, {{0, 0.1, -3}}, {0, 1, 1}},
      {"cast_int8", "cast", {{"type", t("int8")}}, {{200, -129, 3.9, -3.9}}, {-56, 127, 3, -3}},
      {"cast_uint8", "cast", {{"type", t("uint8")}}, {{-1, 256.5, 255}}, {255, 0, 255}},
      {"cast_int16", "cast", {{"type", t("int16")}}, {{40000, nan_value}}, {40000 - 65536, 0}},
      {"cast_uint16", "cast", {{"type", t("uint16")}}, {{-2, 70000}}, {65534, 70000 - 65536}},
      {"cast_int32", "cast", {{"type", t("int32")}}, {{4294967295.0, -1.5}}, {-1, -1}},
      {"cast_uint32", "cast", {{"type", t("uint32")}}, {{-1, 4294967296.0}}, {4294967295.0, 0}},
      {"cast_int64", "cast", {{"type", t("int64")}}, {{-7.9, 0x1p63}}, {-7, -0x1p63}},
      {"cast_uint64", "cast", {{"type", t("uint64")}}, {{-1, 0x1p64}}, {18446744073709551615.0, 0}},
      {"cast_flt32",
       "cast",
       {{"type", t("flt32")}},
       {{0.1, -2.5}},
       {static_cast<double>(0.1f), -2.5}},
      {"cast_flt64", "cast", {{"type", t("flt64")}}, {{0.1, 1e300}}, {0.1, 1e300}},
      {"unpack",
       "unpack",
       {{"msb", t("7")}, {"lsb", t("4")}, {"coeffA", t("2")}, {"coeffB", t("1")}},
       {{0xAB, -1, nan_value, 0x1p64}},
       {21, 31, nan_value, nan_value}},
      {"unpack_whole_word",
       "unpack",
       {{"msb", t("63")}, {"lsb", t("0")}, {"coeffA", t("1")}, {"coeffB", t("0")}},
       {{-1, 5}},
       {18446744073709551615.0, 5}},
      {"memory", "memory", {}, {{1, 2, 3}}, {0, 1, 2}},
      {"delta", "delta", {}, {{1, 4, 9}}, {1, 3, 5}},
      {"acc", "acc", {}, {{1, 2, 3, 4}, {10, 10, 10, 10}, {0, 0, 1, 0}}, {11, 13, 10, 14}},
      {"debounce",
       "debounce",
       {{"rise", t("2")}, {"fall", t("1")}},
       {{0, 1, 1, 1, 0, 0, 1, 0}},
       {0, 0, 0, 1, 1, 0, 0, 1}},
      {"hysteresis",
       "hysteresis",
       {{"valueOn", t("1")}, {"valueOff", t("0")}},
       {{0.5, 1.5, 0.5, -0.5, 0.5}},
       {0, 1, 1, 0, 0}},
      {"lut1d",
       "lut1d",
       {{"bp1", t("[0, 1, 2]")}, {"out", t("[0, 10, 20]")}},
       {{0.5, 3, -1}},
       {5, 20, 0}},
      {"lut2d",
       "lut2d",
       {{"bp1", t("[0, 1]")}, {"bp2", t("[0, 1, 2]")}, {"out", t("[[0, 1, 2], [10, 11, 12]]")}},
       {{0.5, 1, -1}, {1, 2, 0.5}},
       {6, 12, 0.5}},
  };
}

class ExecKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ExecKinds, OutputSequence) {
  const auto& c = GetParam();
  // The run covers n steps from 0 to n-1, so a case needs at least two samples to give ti < tf.
  const std::size_t n = c.expected.size();
  ModelBuilder m;
  m.times(0, static_cast<double>(n - 1), 1);
  auto p = std::make_shared<trenka::PropertiesBlock>();
  p->id = tested;
  // n_in must equal the number of input sequences, and port i takes sequence i.
  p->n_in = c.inputs.size();
  for (const auto& [key, value] : c.props) p->properties[key].value = value;
  ASSERT_EQ(m.meta->insert_block(trenka::factory::create(c.type, p)), 0);
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    m.add_series(first_source + i, steps(n), c.inputs[i]);
    m.link(first_source + i, tested, 0, static_cast<std::int16_t>(i));
  }
  m.add("to_workspace", sink).link(tested, sink);
  expect_samples(run(m), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExecKinds, ::testing::ValuesIn(kind_cases()),
                         [](const auto& info) { return info.param.label; });

// Over 0..1 with ts 0.1 there are 11 samples, each exactly k * 0.1 from the step index, which a
// running sum of 0.1 need not match.
TEST(Exec, StepsAreComputedNotAccumulated) {
  ModelBuilder m;
  m.times(0, 1, 0.1);
  m.add("time", 1).add("to_workspace", sink).link(1, sink);
  const auto v = run(m);
  ASSERT_EQ(v.size(), 11u);
  for (std::size_t k = 0; k < v.size(); ++k) EXPECT_EQ(v[k], 0.0 + static_cast<double>(k) * 0.1);
}

TEST(Exec, SourcesRoutedThroughPortsAndTargets) {
  // series -> goto "a"; from "a" -> subsystem (inport -> poly1st -> outport) -> sink.
  ModelBuilder m;
  m.times(0, 3, 1);
  m.add_series(1, {0.5, 2.5}, {7, 9});
  m.add("goto", 2, 0, {{"target", t("a")}}).add("from", 3, 0, {{"target", t("a")}}).link(1, 2);
  m.add("subsys", 4).add("inport", 5, 4, {{"portNumber", var_t(0)}});
  // poly1st with coeffA 1 and coeffB 100 adds 100. The series samples 7 (at 0.5) and 9 (at 2.5)
  // come out as 107 and 109, and the first sample serves before 0.5.
  m.add("poly1st", 6, 4, {{"coeffA", t("1")}, {"coeffB", t("100")}});
  m.add("outport", 7, 4, {{"portNumber", var_t(0)}}).link(5, 6).link(6, 7);
  m.link(3, 4).add("to_workspace", sink).link(4, sink);
  // The sample at or before t, the first one before the series starts.
  expect_samples(run(m), {107, 107, 107, 109});
}

TEST(Exec, DisabledSubsystemHoldsItsOutput) {
  ModelBuilder m;
  m.times(0, 9, 1);
  m.add_series(1, steps(10), {1, 1, 1, 0, 0, 0, 0, 1, 1, 1});
  m.add("subsys", 2).add("enable", 3, 2).add("time", 4, 2).add("acc", 8, 2);
  m.add("constant", 9, 2, {{"expression", t("0")}});
  m.add("outport", 5, 2, {{"portNumber", var_t(0)}})
      .add("outport", 10, 2, {{"portNumber", var_t(1)}});
  // Port -1 of the subsystem is its enable input, and the series turns it off for steps 3 to 6.
  m.link(4, 5).link(1, 2, 0, -1);
  // A counter inside counts only the enabled steps.
  m.add("constant", 11, 2, {{"expression", t("1")}})
      .link(11, 8, 0, 0)
      .link(9, 8, 0, 1)
      .link(9, 8, 0, 2);
  m.link(8, 10);
  m.add("to_workspace", sink)
      .link(2, sink, 0, 0)
      .add("to_workspace", sink + 1)
      .link(2, sink + 1, 1, 0);
  // While disabled, the time output holds 2 and then goes on with 7, 8 and 9. The counter holds 3
  // and then goes on with 4, 5 and 6.
  expect_samples(run(m, sink), {0, 1, 2, 2, 2, 2, 2, 7, 8, 9});
  expect_samples(run(m, sink + 1), {1, 2, 3, 3, 3, 3, 3, 4, 5, 6});
}

// The display block keeps its last input: after a run over 0..4, port 0 reads 4.0 as a double,
// while a read of port 5, past its one input, leaves the var_t as it was.
TEST(Exec, ValueBlocksGiveTheLastInputs) {
  ModelBuilder m;
  m.times(0, 4, 1);
  m.add("time", 1).add("display", 2).link(1, 2);
  auto exec = trenka::create_empty_exec_model();
  exec->set_properties(m.props);
  ASSERT_EQ(m.meta->build(exec.get()), 0);
  ASSERT_EQ(exec->run(), 0);
  bool seen = false;
  for (auto it = exec->begin(); it != exec->end(); ++it) {
    if ((*it)->id() != 2) continue;
    seen = true;
    ASSERT_EQ((*it)->input_count(), 1u);
    var_t value;
    (*it)->read(0, value);
    EXPECT_EQ(value.kind, var_t::k_double);
    EXPECT_EQ(static_cast<double>(value), 4.0);
    var_t untouched("kept");
    (*it)->read(5, untouched);
    EXPECT_STREQ(untouched.value.text, "kept");
  }
  EXPECT_TRUE(seen);
}

TEST(Exec, BuildChecksTheModelFirst) {
  ModelBuilder m;
  m.add("abs", 1).add("display", 2).link(1, 2);  // abs has no input
  auto exec = trenka::create_empty_exec_model();
  // build checks the model before making anything: an abs with no input gives disconnected_port
  // and leaves the exec model with nothing to run, and a null exec model is refused.
  EXPECT_EQ(m.meta->build(exec.get()), trenka::result::disconnected_port);
  EXPECT_NE(exec->run(), 0);  // nothing built
  EXPECT_NE(m.meta->build(nullptr), 0);
}

TEST(Exec, RunChecksTheTimes) {
  ModelBuilder m;
  m.add("time", 1).add("display", 2).link(1, 2);
  auto exec = trenka::create_empty_exec_model();
  exec->set_properties(m.props);
  ASSERT_EQ(m.meta->build(exec.get()), 0);
  // The times are read when run is called, not at build, so changing them after a good build is
  // enough to make run fail.
  m.props->set("ts", var_t(-1.0));
  EXPECT_EQ(exec->run(), trenka::result::bad_sampling_period);
  // 0..1e12 at 1e-3 would be about 1e15 steps, which run refuses.
  m.times(0, 1e12, 1e-3);
  EXPECT_NE(exec->run(), 0);  // too many steps
}

}  // namespace

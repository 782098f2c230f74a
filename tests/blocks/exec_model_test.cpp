/*
 * Tests the simulation by building small models and checking either what a to_workspace sink
 * records or the codes that build and run return. The parameterised suite takes each case from
 * kind_cases and wires one tested block to one from_workspace source per input. Each source plays
 * its sequence at steps 0, 1, 2, and so on. The single tests cover how time steps are computed,
 * routing through goto/from and subsystem ports, a disabled subsystem holding its outputs, reading
 * the last inputs of a display block, and build or run refusing a bad model or bad times.
 */
#include "blocks/exec_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "blocks/result_text.h"
#include "tests/blocks/kind_cases.h"
#include "tests/blocks/model_builder.h"

namespace {

using blocks_test::kind_cases;
using blocks_test::KindCase;
using blocks_test::ModelBuilder;
using blocks_test::nan_value;
using blocks_test::t;

// The ids are spread apart so that the source ids first_source + i stay clear of the tested block
// and the sink for up to 100 inputs.
constexpr std::uint64_t tested = 100;
constexpr std::uint64_t first_source = 200;
constexpr std::uint64_t sink = 300;

// Gives the stamps 0 to n-1, which match times(0, n-1, 1), so that sample i plays at step i.
std::vector<double> steps(std::size_t n) {
  std::vector<double> t;
  for (std::size_t i = 0; i < n; ++i) t.push_back(static_cast<double>(i));
  return t;
}

std::vector<double> run(ModelBuilder& m, std::uint64_t id = sink) { return m.run(id); }

// NaN never compares equal, so an expected NaN is matched with isnan. Every other sample must be
// exactly equal.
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

class ExecKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ExecKinds, OutputSequence) {
  const auto& c = GetParam();
  const std::size_t n = c.expected.size();
  ModelBuilder m;
  // Both ends of the time range are steps, so three expected samples give times(0, 2, 1) and the
  // steps 0, 1 and 2. Each case has at least two samples, so n - 1 is positive.
  m.times(0, static_cast<double>(n - 1), 1);
  auto p = std::make_shared<trenka::PropertiesBlock>();
  p->id = tested;
  // Setting n_in to the number of sequences overrides the kind's default count, so add_one_input
  // gets a one-input add. For sources it stays 0, which keeps the kind's own count.
  p->n_in = c.inputs.size();
  for (const auto& [key, value] : c.props) p->properties[key].value = value;
  // The block is built here rather than with m.add, because m.add leaves n_in at 0 unless a count
  // is passed.
  ASSERT_EQ(m.meta->insert_block(trenka::factory::create(c.type, p)), 0);
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    m.add_series(first_source + i, steps(n), c.inputs[i]);
    // Source i feeds the tested block's input port i from its output port 0.
    m.link(first_source + i, tested, 0, static_cast<std::int16_t>(i));
  }
  m.add("to_workspace", sink).link(tested, sink);
  expect_samples(run(m), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExecKinds, ::testing::ValuesIn(kind_cases()),
                         [](const auto& info) { return info.param.label; });

// A run from 0 to 1 at 0.1 has 11 steps. Each step must equal k * 0.1 exactly, which holds only if
// the time is computed from the step index; adding 0.1 repeatedly drifts from k * 0.1.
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
  // The series has only two samples, at x = 0.5 and x = 2.5, so steps 0 to 3 probe values before,
  // between and after its stamps.
  m.add_series(1, {0.5, 2.5}, {7, 9});
  // Goto and from share the target "a", so block 3 carries the series without a link between them.
  m.add("goto", 2, 0, {{"target", t("a")}}).add("from", 3, 0, {{"target", t("a")}}).link(1, 2);
  m.add("subsys", 4).add("inport", 5, 4, {{"portNumber", var_t(0)}});
  // At step 0 the source gives 7, the sample before the series starts, and 1 * 7 + 100 = 107.
  // Steps 1 and 2 still see 7. Step 3 sees the 9 stamped at 2.5, giving 109.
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
  // Inside subsystem 2: enable 3, time 4 and acc 8. The enable series turns the subsystem off for
  // steps 3 to 6.
  m.add("subsys", 2).add("enable", 3, 2).add("time", 4, 2).add("acc", 8, 2);
  m.add("constant", 9, 2, {{"expression", t("0")}});
  m.add("outport", 5, 2, {{"portNumber", var_t(0)}})
      .add("outport", 10, 2, {{"portNumber", var_t(1)}});
  // Port -1 is how this test feeds the series to the subsystem's enable.
  m.link(4, 5).link(1, 2, 0, -1);
  // A counter inside counts only the enabled steps.
  m.add("constant", 11, 2, {{"expression", t("1")}})
      .link(11, 8, 0, 0)
      .link(9, 8, 0, 1)
      .link(9, 8, 0, 2);
  // The acc adds input 0 each enabled step, starting from input 1 (0), and input 2 (0) never
  // resets it. The count is therefore 1, 2, 3, held at 3 while disabled, then 4, 5, 6.
  m.link(8, 10);
  // The first sink records the subsystem's output 0 (time), which holds 2 while disabled and then
  // shows the absolute time 7, 8, 9. The second sink records output 1 (the counter).
  m.add("to_workspace", sink)
      .link(2, sink, 0, 0)
      .add("to_workspace", sink + 1)
      .link(2, sink + 1, 1, 0);
  expect_samples(run(m, sink), {0, 1, 2, 2, 2, 2, 2, 7, 8, 9});
  expect_samples(run(m, sink + 1), {1, 2, 3, 3, 3, 3, 3, 4, 5, 6});
}

TEST(Exec, ValueBlocksGiveTheLastInputs) {
  ModelBuilder m;
  m.times(0, 4, 1);
  m.add("time", 1).add("display", 2).link(1, 2);
  // The exec model is built by hand because a display records no series; its inputs are read
  // straight from the exec block.
  auto exec = trenka::create_empty_exec_model();
  exec->set_properties(m.props);
  ASSERT_EQ(m.meta->build(exec.get()), 0);
  ASSERT_EQ(exec->run(), 0);
  bool seen = false;
  // The walk looks for the display, id 2. After a run over times 0 to 4 its last input is the time
  // 4.
  for (auto it = exec->begin(); it != exec->end(); ++it) {
    if ((*it)->id() != 2) continue;
    seen = true;
    ASSERT_EQ((*it)->input_count(), 1u);
    var_t value;
    (*it)->read(0, value);
    EXPECT_EQ(value.kind, var_t::k_double);
    EXPECT_EQ(static_cast<double>(value), 4.0);
    // Reading port 5, which the display lacks, must leave the variable as it was.
    var_t untouched("kept");
    (*it)->read(5, untouched);
    EXPECT_STREQ(untouched.value.text, "kept");
  }
  EXPECT_TRUE(seen);
}

// The abs has nothing on its input, so build returns disconnected_port. The exec model then holds
// nothing, and a run fails. Building into a null model is also refused.
TEST(Exec, BuildChecksTheModelFirst) {
  ModelBuilder m;
  m.add("abs", 1).add("display", 2).link(1, 2);  // abs has no input
  auto exec = trenka::create_empty_exec_model();
  EXPECT_EQ(m.meta->build(exec.get()), trenka::result::disconnected_port);
  EXPECT_NE(exec->run(), 0);  // nothing built
  EXPECT_NE(m.meta->build(nullptr), 0);
}

// The times are read when run is called, not when the model is built: a negative ts set after a
// good build gives bad_sampling_period.
TEST(Exec, RunChecksTheTimes) {
  ModelBuilder m;
  m.add("time", 1).add("display", 2).link(1, 2);
  auto exec = trenka::create_empty_exec_model();
  exec->set_properties(m.props);
  ASSERT_EQ(m.meta->build(exec.get()), 0);
  m.props->set("ts", var_t(-1.0));
  EXPECT_EQ(exec->run(), trenka::result::bad_sampling_period);
  // 0 to 1e12 at 1e-3 would be about 1e15 steps, which run must refuse.
  m.times(0, 1e12, 1e-3);
  EXPECT_NE(exec->run(), 0);  // too many steps
}

}  // namespace

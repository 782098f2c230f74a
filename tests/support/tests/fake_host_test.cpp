/*
 * Tests the FakeHost and FakeObject doubles themselves, so that the tests built on them rest on
 * checked behaviour. Covered are naming and lookup of nested objects, data buffers shared between
 * copies, the flag word, scripted results for load, runs, evaluate and write_script, and the
 * records of calls, runs and assignments. Each test builds its own host or objects, so no state
 * passes from one test to the next.
 */
#include "tests/support/fake_host.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace ombrix::test {
namespace {

// The dotted name is resolved from the top-level object, while find_child_by_name finds the leaf
// by its key "N1 %"; objects() holds only the one top-level object, not its descendants.
TEST(FakeHost, ChildrenTakePathNamesAndAreFoundByDottedName) {
  FakeHost host;
  auto top = host.add("flight", "Container", 1);
  auto group = top->add_child(std::make_shared<FakeObject>("engine", "Container", 2));
  auto leaf = group->add_child(std::make_shared<FakeObject>("n1", "TimeSeries", 3));
  leaf->key = "N1 %";

  EXPECT_EQ(leaf->get_full_name(), "flight.engine.n1");
  EXPECT_EQ(leaf->get_main_name(), "flight");
  EXPECT_EQ(host.find_by_name("flight.engine.n1"), leaf);
  EXPECT_EQ(host.find_by_name("flight"), top);
  EXPECT_EQ(host.find_by_name("flight.engine.missing"), nullptr);
  EXPECT_EQ(host.find_by_name("nothing"), nullptr);
  EXPECT_EQ(group->find_child_by_name("N1 %"), leaf);
  EXPECT_EQ(host.find_by_id(3), leaf);
  EXPECT_EQ(host.find_by_id(9), nullptr);
  EXPECT_EQ(host.objects().size(), 1u);
  EXPECT_STREQ(leaf->get_type_name(), "TimeSeries");
}

// The group is placed under its parent only after it got its own child, and the grandchild's full
// name still follows, so placing a parent reaches children added earlier.
TEST(FakeHost, ChildrenAddedBeforeTheParentIsPlacedAreRenamed) {
  auto group = std::make_shared<FakeObject>("engine");
  auto leaf = group->add_child(std::make_shared<FakeObject>("n1"));
  auto top = std::make_shared<FakeObject>("flight");
  top->add_child(group);
  EXPECT_EQ(leaf->get_full_name(), "flight.engine.n1");
  EXPECT_EQ(leaf->get_main_name(), "flight");
}

// get_xdata returns storage shared with series.x, so a later write through series.x is seen
// through the copy; an unset z buffer comes back empty.
TEST(FakeHost, BuffersAreSharedWithEveryCopy) {
  FakeObject series("s");
  series.x = FakeObject::buffer({1.0, 2.0, 3.0});
  auto copy = series.get_xdata();
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy.data(), series.x.data());
  series.x[1] = 7.0;
  EXPECT_EQ(copy[1], 7.0);
  EXPECT_TRUE(series.get_zdata().empty());
}

// A new object starts with the flag word 1; set_flag_off clears only the named bits, and set_flags
// replaces the whole word, including a bit above 32 that must survive.
TEST(FakeHost, FlagWordSetsAndClearsBits) {
  FakeObject series("s");
  EXPECT_EQ(series.get_flags(), 1);
  series.set_flag_on(0x6);
  EXPECT_EQ(series.get_flags(), 0x7);
  series.set_flag_off(0x3);
  EXPECT_EQ(series.get_flags(), 0x4);
  series.set_flags(int64_t{1} << 40);
  series.set_flag_off(0x1);
  EXPECT_EQ(series.get_flags(), int64_t{1} << 40);
}

// on_load runs inside call_load and may change the object, here filling y, before the scripted
// load_result is returned.
TEST(FakeHost, LoadIsScriptedAndCallsAreRecorded) {
  FakeObject series("s");
  series.load_result = -1;
  series.on_load = [](FakeObject& self) { self.y = FakeObject::buffer({4.0}); };
  EXPECT_EQ(series.call_load(), -1);
  EXPECT_EQ(series.get_ydata().size(), 1u);
  series.call_pattern(1.0, 2.0);
  series.call_axpb(3.0, 4.0);
  series.call_aypb(5.0, 6.0);
  const auto calls = series.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].op, "load");
  EXPECT_EQ(calls[1].op, "pattern");
  EXPECT_EQ(calls[2].op, "axpb");
  EXPECT_EQ(calls[3].op, "aypb");
  EXPECT_EQ(calls[3].a, 5.0);
  EXPECT_EQ(calls[3].b, 6.0);
  EXPECT_EQ(series.count_calls("axpb"), 1);
}

TEST(FakeHost, RunsRecordTextFlagAndThreadName) {
  FakeHost host;
  host.run_text_result = 13;
  std::thread worker([&] {
    // Thread names are set so each recorded run can be checked for the name of the thread it ran
    // on.
    pthread_setname_np(pthread_self(), "python-run");
    EXPECT_EQ(host.run_text("print('a')", true), 13);
  });
  worker.join();
  ASSERT_TRUE(host.wait_for_runs(1));
  pthread_setname_np(pthread_self(), "ui-thread");
  // run_file returns 0 although run_text_result is 13, and records its path as the run's text with
  // `file` set.
  EXPECT_EQ(host.run_file("/tmp/x.py"), 0);
  const auto runs = host.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "print('a')");
  EXPECT_TRUE(runs[0].record);
  EXPECT_FALSE(runs[0].file);
  EXPECT_EQ(runs[0].thread, "python-run");
  EXPECT_EQ(runs[1].text, "/tmp/x.py");
  EXPECT_TRUE(runs[1].file);
  EXPECT_EQ(runs[1].thread, "ui-thread");
}

TEST(FakeHost, RunHookPrintsThroughTheCallbackAndSetsTheResult) {
  FakeHost host;
  std::string out;
  host.set_callback_stdout([&](std::string text) { out += text; });
  // The hook's return value becomes run_text's result, and what it emits reaches the stdout
  // callback before run_text returns.
  host.on_run = [&](const run_call_t& call) -> std::uint8_t {
    host.emit_stdout("ran " + call.text);
    return 255;
  };
  EXPECT_EQ(host.run_text("x = 1", false), 255);
  EXPECT_EQ(out, "ran x = 1");
}

TEST(FakeHost, AssignTakesTheBlockAndRecordsItsValues) {
  FakeHost host;
  // The block is allocated with malloc and not freed here, since assign takes it over; the
  // recorded values are its contents.
  auto* block = static_cast<double*>(std::malloc(2 * sizeof(double)));
  block[0] = 1.5;
  block[1] = -2.0;
  EXPECT_EQ(host.assign("a", block, 2), 0);
  EXPECT_EQ(host.set_attr("a", "scale", 3.0), 0);
  const auto calls = host.assignments();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].values, (std::vector<double>{1.5, -2.0}));
  EXPECT_EQ(calls[1].attribute, "scale");
}

TEST(FakeHost, EvaluationsAreScripted) {
  FakeHost host;
  var_t value;
  // An expression with no scripted value gives 255; once a value is scripted under the same
  // expression text, evaluate returns 0 and fills `value`.
  EXPECT_EQ(host.evaluate("n", "len(n)", value), 255);
  host.evaluations["len(n)"] = var_t(std::int32_t{4});
  EXPECT_EQ(host.evaluate("n", "len(n)", value), 0);
  EXPECT_EQ(value, var_t(std::int32_t{4}));
}

TEST(FakeHost, WriteScriptWritesTheScriptedText) {
  FakeHost host;
  host.script = "a = 1\n";
  char buffer[32] = {};
  // fmemopen writes into the zeroed buffer, so after fclose it holds exactly what write_script
  // wrote, followed by a terminating zero.
  FILE* stream = fmemopen(buffer, sizeof buffer, "w");
  ASSERT_NE(stream, nullptr);
  host.write_script(stream, true);
  std::fclose(stream);
  EXPECT_STREQ(buffer, "a = 1\n");
}

}  // namespace
}  // namespace ombrix::test

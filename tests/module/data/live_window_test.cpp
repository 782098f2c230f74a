/*
 * Tests the live path of TimeSeries. rt_reserve sizes x and y to a window, and each rt_read takes
 * the reader's new samples and slides them into the end of that window. The window is written in
 * place, so a copy held elsewhere sees it. A read takes samples only once the series has an owner
 * whose flags mark a load attempt. Samples whose x and y lengths differ, or empty samples, make
 * the read fail. Reserve and read both pass down to child series.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/series.h"
#include "tests/module/data/fake_reader.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;

// One case: the window size, the x of each successive read (y derived as x + 100), and the
// expected window afterwards.
struct live_case_t {
  const char* name;
  std::uint64_t window;
  std::vector<doubles> reads;  // x of each read; y is x + 100
  doubles x;                   // the window after the last read
  doubles y;
};

class LiveWindow : public ::testing::TestWithParam<live_case_t> {
 protected:
  void SetUp() override { rd::bank = std::make_unique<rd::Bank>(); }
  void TearDown() override { rd::bank.reset(); }
};

TEST_P(LiveWindow, SlidesOverTheNewSamples) {
  const live_case_t& c = GetParam();
  // The source starts empty; each loop pass replaces the samples for "v", so every read returns
  // only that batch.
  auto source = std::make_shared<FakeReader>(std::map<std::string, samples_t>{});
  auto s = std::make_shared<TimeSeries>("v", "v");
  s->add_reader(source);
  TimeSeriesObject owner{};
  // Both flags are set because a read without the load attempt flag takes nothing (see LiveRead).
  owner.flags = flags_new_series | flag_load_attempted;
  s->owner = &owner;
  s->rt_reserve(c.window);
  // Taken after rt_reserve, so it holds the window buffer itself; the last check proves the reads
  // never replaced that buffer.
  const trenka::shared_vector<double> shown = s->x;  // a chart's copy
  for (const doubles& read : c.reads) {
    doubles y;
    for (double v : read) y.push_back(v + 100);
    source->set("v", {read, y});
    EXPECT_EQ(s->rt_read(), status_ok);
  }
  EXPECT_EQ(values(s->x), c.x);
  EXPECT_EQ(values(s->y), c.y);
  // Written in place: every holder of the buffer sees the window.
  EXPECT_EQ(shown.data(), s->x.data());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveWindow,
    ::testing::Values(
        live_case_t{"first_read", 5, {{10, 11}}, {10, 10, 10, 10, 11}, {0, 0, 0, 110, 111}},
        live_case_t{"second_read", 5, {{10, 11}, {12, 13}}, {10, 10, 11, 12, 13}, {0, 110, 111, 112, 113}},
        live_case_t{"more_than_the_window", 5, {{10, 11}, {12, 13}, {14, 15, 16, 17, 18, 19, 20}},
                    {16, 17, 18, 19, 20}, {116, 117, 118, 119, 120}},
        live_case_t{"time_starting_at_zero", 5, {{0, 1}, {2, 3}}, {0, 0, 1, 2, 3}, {0, 100, 101, 102, 103}},
        live_case_t{"filled_exactly", 3, {{1, 2, 3}}, {1, 2, 3}, {101, 102, 103}}),
    [](const auto& info) { return std::string(info.param.name); });

class LiveRead : public ::testing::Test {
 protected:
  void SetUp() override { rd::bank = std::make_unique<rd::Bank>(); }
  void TearDown() override { rd::bank.reset(); }
};

TEST_F(LiveRead, TakesSamplesOnlyAfterTheObjectWasLoaded) {
  auto source = std::make_shared<FakeReader>(std::map<std::string, samples_t>{{"v", {{1}, {2}}}});
  auto s = std::make_shared<TimeSeries>("v", "v");
  s->add_reader(source);
  s->rt_reserve(2);
  EXPECT_EQ(s->rt_read(), status_ok);  // no owner
  TimeSeriesObject owner{};
  owner.flags = flags_new_series;
  s->owner = &owner;
  EXPECT_EQ(s->rt_read(), status_ok);  // not loaded yet
  // No load reached the reader: neither a series without an owner nor one not yet loaded reads.
  EXPECT_EQ(source->loads, 0);
  owner.flags |= flag_load_attempted;
  EXPECT_EQ(s->rt_read(), status_ok);
  // Window 2, one sample at time 1: the front is filled with that time, as in the window cases.
  EXPECT_EQ(values(s->x), (doubles{1, 1}));
}

TEST_F(LiveRead, BadSamplesChangeNothing) {
  // Two x values against one y: the lengths differ, so the read fails and the window keeps its
  // zeros.
  auto source = std::make_shared<FakeReader>(std::map<std::string, samples_t>{{"v", {{1, 2}, {2}}}});
  auto s = std::make_shared<TimeSeries>("v", "v");
  s->add_reader(source);
  TimeSeriesObject owner{};
  owner.flags = flag_load_attempted;
  s->owner = &owner;
  s->rt_reserve(3);
  EXPECT_EQ(s->rt_read(), status_failed);
  EXPECT_EQ(values(s->x), (doubles{0, 0, 0}));
  source->set("v", {{}, {}});
  EXPECT_EQ(s->rt_read(), status_failed);
}

TEST_F(LiveRead, ReserveAndReadReachTheChildren) {
  auto source = std::make_shared<FakeReader>(std::map<std::string, samples_t>{{"v.c", {{4}, {5}}}});
  auto s = std::make_shared<TimeSeries>("v", "v");
  // The parent is registered and has no reader or owner; only the child can read.
  rd::bank->insert(s);
  auto c = s->child("c", "v.c");
  c->add_reader(source);
  TimeSeriesObject owner{};
  owner.flags = flag_load_attempted;
  c->owner = &owner;
  // Reserving on the parent sizes the child's window as well.
  s->rt_reserve(2);
  EXPECT_EQ(c->x.size(), 2u);
  s->rt_read();
  EXPECT_EQ(values(c->x), (doubles{4, 4}));
  // As in the windows above, the front y stays 0 while x there repeats the first time.
  EXPECT_EQ(values(c->y), (doubles{0, 5}));
}

}  // namespace

}  // namespace morvit::test

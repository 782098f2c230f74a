/*
 * Tests how a TimeSeries loads through fake readers, using a fresh rd::bank for each test. The
 * cases cover a load that happens lazily and only once, samples from several readers merged by x,
 * and a cut to a tini/tend window with x shifted to zero. They also check that gain and offset are
 * applied once, and that shared reader vectors and unstored index vectors are copied before a
 * write. Each series comes from the fixture's series helper, which registers it in the bank before
 * its readers are added. The Merge, Window and GainOnce suites share this fixture, so every case
 * starts with an empty bank.
 */
#include "module/data/series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "module/data/bank.h"
#include "module/data/container.h"
#include "tests/module/data/embedded_python.h"
#include "tests/module/data/fake_reader.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;

class SeriesTest : public ::testing::Test {
 protected:
  // Each test gets a bank of its own, so ids and children registered by one test never reach the
  // next; TearDown drops it again.
  void SetUp() override { rd::bank = std::make_unique<rd::Bank>(); }
  void TearDown() override { rd::bank.reset(); }

  // A registered series named "v" over the given readers.
  std::shared_ptr<TimeSeries> series(std::vector<std::shared_ptr<rd::Reader>> readers) {
    // Both names are "v", the same key under which reader() stores its samples.
    auto s = std::make_shared<TimeSeries>("v", "v");
    rd::bank->insert(s);
    for (auto& r : readers) s->add_reader(r);
    return s;
  }
};

// keeps selects a FakeReader that holds its own vectors and hands out shared copies, so a test can
// later check that the reader's data was left alone.
std::shared_ptr<FakeReader> reader(doubles x, doubles y, bool keeps = false) {
  return std::make_shared<FakeReader>(std::map<std::string, samples_t>{{"v", {std::move(x), std::move(y)}}}, keeps);
}

// The second load returns status_ok without asking the reader again, so the reader's load count
// stays at 1.
TEST_F(SeriesTest, LoadsLazilyAndOnlyOnce) {
  auto r = reader({0, 1, 2}, {5, 6, 7});
  auto s = series({r});
  EXPECT_FALSE(s->loaded());
  EXPECT_EQ(r->loads, 0);
  EXPECT_EQ(s->load(), status_ok);
  EXPECT_EQ(values(s->x), (doubles{0, 1, 2}));
  EXPECT_EQ(values(s->y), (doubles{5, 6, 7}));
  EXPECT_EQ(s->load(), status_ok);
  EXPECT_EQ(r->loads, 1);
}

// One merge case: the samples each reader gives in order, the expected load status, and the x and
// y the series holds afterwards. When the second source's sizes differ, the series keeps only the
// first source's {0,1}/{10,11}.
struct merge_case_t {
  const char* name;
  std::vector<samples_t> sources;
  std::uint8_t status;
  doubles x;
  doubles y;
};

class Merge : public SeriesTest, public ::testing::WithParamInterface<merge_case_t> {};

TEST_P(Merge, MergesSourcesByX) {
  const merge_case_t& c = GetParam();
  std::vector<std::shared_ptr<rd::Reader>> readers;
  for (const auto& s : c.sources) readers.push_back(reader(s.x, s.y));
  auto s = series(readers);
  EXPECT_EQ(s->load(), c.status);
  EXPECT_EQ(values(s->x), c.x);
  EXPECT_EQ(values(s->y), c.y);
  // A series that holds samples is never read again.
  if (!c.x.empty()) {
    EXPECT_EQ(s->load(), status_ok);
  }
}

// Worked example of equal_x_keep_reader_order: x {0,1,2} and {1,1.5} merge to {0,1,1,1.5,2}, and
// the two samples at x=1 keep reader order, so 11 comes before 21. three_sources interleaves three
// readers the same way, and its tie at x=3 puts the first reader's 4 before the third reader's 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, Merge,
    ::testing::Values(
        merge_case_t{"equal_x_keep_reader_order",
                     {{{0, 1, 2}, {10, 11, 12}}, {{1, 1.5}, {21, 22}}},
                     status_ok,
                     {0, 1, 1, 1.5, 2},
                     {10, 11, 21, 22, 12}},
        merge_case_t{
            "second_source_sizes_differ", {{{0, 1}, {10, 11}}, {{0, 1, 2}, {20, 21}}}, status_failed, {0, 1}, {10, 11}},
        merge_case_t{"one_source_gives_nothing", {{{}, {}}}, status_failed, {}, {}},
        merge_case_t{"no_source_gives_anything", {{{}, {}}, {{}, {}}}, status_failed, {}, {}},
        merge_case_t{"three_sources",
                     {{{0, 3}, {1, 4}}, {{1}, {2}}, {{2, 3}, {3, 5}}},
                     status_ok,
                     {0, 1, 2, 3, 3},
                     {1, 2, 3, 4, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no reader at all, load fails and the series stays unloaded.
TEST_F(SeriesTest, NoReaderGivesFailure) {
  auto s = series({});
  EXPECT_EQ(s->load(), status_failed);
  EXPECT_FALSE(s->loaded());
}

// A window to cut x 0..5 to, and the expected x and y afterwards; no_tini or no_tend leaves that
// side open.
struct window_case_t {
  const char* name;
  double tini;
  double tend;
  doubles x;
  doubles y;
};

class Window : public SeriesTest, public ::testing::WithParamInterface<window_case_t> {};

TEST_P(Window, CutsAndShiftsToZero) {
  const window_case_t& c = GetParam();
  auto s = series({reader({0, 1, 2, 3, 4, 5}, {10, 11, 12, 13, 14, 15})});
  s->tini = c.tini;
  s->tend = c.tend;
  s->load();
  EXPECT_EQ(values(s->x), c.x);
  EXPECT_EQ(values(s->y), c.y);
}

// Worked example: two_to_four keeps x 2, 3 and 4 (y 12..14) and shifts x by -2 to {0,1,2}. A
// window of 1.5..3.5 gives the same samples, since it keeps the sample at 4, one past tend. A tini
// past the last sample keeps every sample and shifts x so that the last one sits at 0, which gives
// -5..0. A window before the start keeps only the first sample.
INSTANTIATE_TEST_SUITE_P(
    Cases, Window,
    ::testing::Values(window_case_t{"two_to_four", 2, 4, {0, 1, 2}, {12, 13, 14}},
                      window_case_t{"between_samples_keeps_one_past_tend", 1.5, 3.5, {0, 1, 2}, {12, 13, 14}},
                      window_case_t{"start_only", 3, no_tend, {0, 1, 2}, {13, 14, 15}},
                      window_case_t{"end_only", no_tini, 1, {0, 1}, {10, 11}},
                      window_case_t{"past_the_end_cuts_nothing", 10, no_tend, {-5, -4, -3, -2, -1, 0},
                                    {10, 11, 12, 13, 14, 15}},
                      window_case_t{"past_the_end_to_the_largest_double", 10, 1e300, {-5, -4, -3, -2, -1, 0},
                                    {10, 11, 12, 13, 14, 15}},
                      window_case_t{"from_the_last_sample_keeps_it", 5, no_tend, {0}, {15}},
                      window_case_t{"before_the_start_keeps_the_first_sample", -10, -5, {0}, {10}},
                      window_case_t{"none", no_tini, no_tend, {0, 1, 2, 3, 4, 5}, {10, 11, 12, 13, 14, 15}}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives x as the sample index, not stored, and fixed y.
class IndexReader : public rd::Reader {
 public:
  // The base gets an empty argument and scan does nothing, so the series sees only what load
  // writes.
  explicit IndexReader(doubles y) : rd::Reader({}), y_(std::move(y)) {}
  void scan() override {}
  void load(rd::rto_t& request) override {
    // x is the shared, unstored index of length y.size(), not a vector of its own; the tests below
    // see it as x.deferred().
    request.x = trenka::shared_vector<double>::index(y_.size());
    request.y = vec(y_);
  }

 private:
  doubles y_;
};

// The same windows over the index a reader does not store: the same samples,
// and x stays unstored while it starts at 0.
TEST_P(Window, CutsAnUnstoredIndexAlike) {
  const window_case_t& c = GetParam();
  auto s = series({std::make_shared<IndexReader>(doubles{10, 11, 12, 13, 14, 15})});
  s->tini = c.tini;
  s->tend = c.tend;
  s->load();
  // x may stay deferred only when the kept x starts at 0; the past_the_end cases, which start at
  // -5, must have written a stored x.
  EXPECT_EQ(s->x.deferred(), !c.x.empty() && c.x.front() == 0);
  EXPECT_EQ(values(s->x), c.x);
  EXPECT_EQ(values(s->y), c.y);
}

TEST_F(SeriesTest, GainOnAnUnstoredIndexWritesAnIndexOfItsOwn) {
  auto s = series({std::make_shared<IndexReader>(doubles{10, 20, 30})});
  auto other = series({std::make_shared<IndexReader>(doubles{1, 2, 3})});
  // With gain 2 and offset 1 the index 0,1,2 becomes 1,3,5. The other series reads the same shared
  // index and must still see 0,1,2, so the gain has to write into a vector that belongs to s.
  s->x_gain = 2.0;
  s->x_offset = 1.0;
  ASSERT_EQ(s->load(), status_ok);
  ASSERT_EQ(other->load(), status_ok);
  EXPECT_EQ(values(s->x), (doubles{1, 3, 5}));
  EXPECT_EQ(values(other->x), (doubles{0, 1, 2}));
}

TEST_F(SeriesTest, AWriteIntoAnUnstoredIndexStaysInItsSeries) {
  auto a = series({std::make_shared<IndexReader>(doubles{10, 20, 30, 40})});
  auto b = series({std::make_shared<IndexReader>(doubles{1, 2, 3, 4})});
  ASSERT_EQ(a->load(), status_ok);
  ASSERT_EQ(b->load(), status_ok);
  // b reads its x first: the one shared index of length 4.
  EXPECT_EQ(values(b->x), (doubles{0, 1, 2, 3}));
  // own_x gives a a stored x of its own, so the write at index 1 changes neither b's x nor the
  // shared index that index(4) returns.
  a->own_x();
  EXPECT_FALSE(a->x.deferred());
  a->x[1] = 9.0;
  EXPECT_EQ(values(a->x), (doubles{0, 9, 2, 3}));
  EXPECT_EQ(values(b->x), (doubles{0, 1, 2, 3}));
  EXPECT_EQ(values(trenka::shared_vector<double>::index(4)), (doubles{0, 1, 2, 3}));
}

struct gain_case_t {
  const char* name;
  bool keeps;  // the reader keeps its vectors and hands out shared copies
  // Window start; no_tini means no cut.
  double tini;
};

class GainOnce : public SeriesTest, public ::testing::WithParamInterface<gain_case_t> {};

// After x and y are reset and loaded again, the values must equal the first load's. That means
// gain and offset are applied once to fresh reader data, not a second time to values already
// scaled. With a keeping reader, its own vectors must still hold the raw samples afterwards.
TEST_P(GainOnce, ReloadGivesTheFirstLoadsValues) {
  const gain_case_t& c = GetParam();
  auto r = reader({1, 2, 3, 4}, {10, 20, 30, 40}, c.keeps);
  auto s = series({r});
  s->x_gain = 2.0;
  s->x_offset = 1.0;
  s->y_gain = 0.5;
  s->y_offset = -1.0;
  s->tini = c.tini;
  ASSERT_EQ(s->load(), status_ok);
  const doubles first_x = values(s->x);
  const doubles first_y = values(s->y);
  // Unloaded the way memory pressure does it, then loaded again.
  s->x.reset();
  s->y.reset();
  ASSERT_EQ(s->load(), status_ok);
  EXPECT_EQ(values(s->x), first_x);
  EXPECT_EQ(values(s->y), first_y);
  // The reset makes the series read from the reader again, so there are two reader loads in all.
  EXPECT_EQ(r->loads, 2);
  if (c.keeps) {
    EXPECT_EQ(r->kept_x("v"), (doubles{1, 2, 3, 4}));
    EXPECT_EQ(r->kept_y("v"), (doubles{10, 20, 30, 40}));
  }
}

// kept_vectors_with_window adds a cut, so the window and the scaling together must also leave the
// reader's vectors untouched.
INSTANTIATE_TEST_SUITE_P(Cases, GainOnce,
                         ::testing::Values(gain_case_t{"fresh_vectors", false, no_tini},
                                           gain_case_t{"kept_vectors", true, no_tini},
                                           gain_case_t{"kept_vectors_with_window", true, 5.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Worked example: x 1,2 become 2*x+1 = 3,5, and y 10,20 become 0.5*y-1 = 4,9.
TEST_F(SeriesTest, GainAndOffsetAreApplied) {
  auto s = series({reader({1, 2}, {10, 20})});
  s->x_gain = 2.0;
  s->x_offset = 1.0;
  s->y_gain = 0.5;
  s->y_offset = -1.0;
  s->load();
  EXPECT_EQ(values(s->x), (doubles{3, 5}));
  EXPECT_EQ(values(s->y), (doubles{4, 9}));
}

TEST_F(SeriesTest, InPlaceChangesOfALoadedSeriesNeverReachAKeepingReader) {
  auto r = reader({1, 2}, {10, 20}, true);
  auto s = series({r});
  s->load();
  // own_y and own_x detach the series' vectors from the reader's shared copies before the writes,
  // so the reader still holds 10,20 and 1,2.
  s->own_y();
  s->y[0] = 99;
  s->own_x();
  s->x[0] = 99;
  EXPECT_EQ(r->kept_y("v"), (doubles{10, 20}));
  EXPECT_EQ(r->kept_x("v"), (doubles{1, 2}));
  EXPECT_EQ(s->y[0], 99);
}

// Two values into a three-sample x: both are copied into the existing buffer (data() is
// unchanged), the third x of 2 stays, and the size mismatch is printed as 3 x 2.
TEST_F(SeriesTest, ReplaceXdataCopiesWhatFits) {
  auto s = series({reader({0, 1, 2}, {5, 6, 7})});
  s->load();
  const trenka::shared_vector<double> before = s->x;
  capture_stdout();
  s->replace_xdata(vec({10, 20}));
  EXPECT_EQ(values(s->x), (doubles{10, 20, 2}));
  EXPECT_EQ(s->x.data(), before.data());
  EXPECT_EQ(captured_stdout(), "Inconsistent x-values vector sizes for v: 3 x 2\n");
}

// An unloaded series stays unloaded (never an x without a y); its load and
// its children's take the new x.
TEST_F(SeriesTest, ReplaceXdataOfAnUnloadedSeriesWaitsForTheLoad) {
  auto s = series({reader({0, 1, 2}, {5, 6, 7})});
  auto c = s->child("c", "v.c");
  c->add_reader(std::make_shared<FakeReader>(std::map<std::string, samples_t>{{"v.c", {{0, 1, 2}, {1, 1, 1}}}}));
  const trenka::shared_vector<double> v = vec({7, 8, 9});
  s->replace_xdata(v);
  EXPECT_FALSE(s->loaded());
  EXPECT_FALSE(c->loaded());
  ASSERT_EQ(s->load(), status_ok);
  EXPECT_EQ(values(s->x), (doubles{7, 8, 9}));
  EXPECT_EQ(values(s->y), (doubles{5, 6, 7}));
  // The loaded x holds its own copy of v's values. modified marks that the series now holds
  // samples its readers no longer give.
  EXPECT_FALSE(s->x.same_buffer(v));
  ASSERT_EQ(c->load(), status_ok);
  EXPECT_EQ(values(c->x), (doubles{7, 8, 9}));
  EXPECT_EQ(values(c->y), (doubles{1, 1, 1}));
  // Taken once: the series holds samples its sources no longer give.
  EXPECT_TRUE(s->modified);
}

// child makes the child once and registers it in the bank with a nonzero id. A second call with
// the same main name returns that child, even with another full name. find gives a weak pointer,
// which is expired for an unknown name.
TEST_F(SeriesTest, ChildIsFoundOrMadeAndRegistered) {
  auto s = series({});
  auto c = s->child("c", "v.c");
  EXPECT_EQ(c->main_name, "c");
  EXPECT_EQ(c->full_name, "v.c");
  EXPECT_NE(c->id, 0u);
  EXPECT_EQ(rd::bank->find(c->id), c);
  EXPECT_EQ(s->child("c", "other"), c);
  EXPECT_EQ(s->find("c").lock(), c);
  EXPECT_TRUE(s->find("d").expired());
  EXPECT_EQ(s->children.count("d"), 0u);  // find inserts nothing
}

// Erasing the child's id from the bank expires the series' weak entry, and child then makes and
// registers a new series with a new id rather than returning null.
TEST_F(SeriesTest, AGoneChildIsReplacedByANewSeries) {
  auto s = series({});
  const std::uint64_t old_id = s->child("c", "v.c")->id;
  rd::bank->erase(old_id);
  EXPECT_TRUE(s->find("c").expired());
  auto c = s->child("c", "v.c");
  ASSERT_TRUE(c);
  EXPECT_NE(c->id, old_id);
  EXPECT_EQ(s->find("c").lock(), c);
}

// After two add_reader calls, a derived series holds just one reader.
TEST_F(SeriesTest, ADerivedSeriesTakesOneReaderOnly) {
  auto s = series({});
  s->derived = true;
  s->add_reader(reader({0}, {1}));
  s->add_reader(reader({0}, {2}));
  EXPECT_EQ(s->readers.size(), 1u);
}

}  // namespace

}  // namespace morvit::test

/*
 * Tests a reader whose series data come straight from a TimeSeriesObject's x and y arrays instead
 * of from a file. Each test points the object at fake arrays and registers it with
 * insert_detached. It then finds the series by the returned id and loads it. The fixture makes a
 * fresh global bank before each test and drops it afterwards, so ids and series do not carry over
 * between tests.
 */
#include "module/data/readers/reader_detached.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/series.h"
#include "tests/module/data/fake_reader.h"
#include "tests/module/data/fake_records.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;

class Detached : public ::testing::Test {
 protected:
  // rd::bank is a global, so it is rebuilt here for every test and reset in TearDown.
  void SetUp() override { rd::bank = std::make_unique<rd::Bank>(); }
  void TearDown() override { rd::bank.reset(); }
  fake_types types_;
};

TEST_F(Detached, HandsOutTheObjectsArraysShared) {
  fake_array xa(types_.array(), vec({0, 1}));
  fake_array ya(types_.array(), vec({5, 6}));
  TimeSeriesObject object{};
  object.xdata = xa.object();
  object.ydata = ya.object();
  const std::uint64_t id = rd::bank->insert_detached("made", &object);
  auto s = rd::bank->find(id);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->id, id);
  EXPECT_EQ(s->main_name, "made");
  EXPECT_EQ(s->full_name, "made");
  EXPECT_EQ(s->owner, &object);
  ASSERT_EQ(s->load(), status_ok);
  // This compares data pointers, not values: with no gain or trimming, x is expected to use the
  // array's own storage.
  EXPECT_EQ(s->x.data(), xa.record()->data.data());
  EXPECT_EQ(values(s->y), (doubles{5, 6}));
}

TEST_F(Detached, GainGoesIntoTheSeriesNotIntoThePythonArrays) {
  fake_array xa(types_.array(), vec({0, 1}));
  fake_array ya(types_.array(), vec({5, 6}));
  TimeSeriesObject object{};
  object.xdata = xa.object();
  object.ydata = ya.object();
  auto s = rd::bank->find(rd::bank->insert_detached("made", &object));
  s->y_gain = 2.0;
  // With tini at 1, only the sample at x = 1 is expected to remain: its x comes out as 0, and its
  // y is 6 times the gain of 2, which is 12.
  s->tini = 1.0;
  ASSERT_EQ(s->load(), status_ok);
  EXPECT_EQ(values(s->x), (doubles{0}));
  EXPECT_EQ(values(s->y), (doubles{12}));
  // The source arrays keep their values, so the gain and trimming act on buffers owned by the
  // series.
  EXPECT_EQ(values(xa.record()->data), (doubles{0, 1}));
  EXPECT_EQ(values(ya.record()->data), (doubles{5, 6}));
}

TEST_F(Detached, SomethingElseThanArraysGivesNothing) {
  fake_array xa(types_.array(), vec({0, 1}));
  PyTypeObject foreign{};
  fake_array impostor(&foreign, vec({5, 6}));  // same layout, another type
  TimeSeriesObject object{};
  object.xdata = xa.object();
  object.ydata = impostor.object();
  auto s = rd::bank->find(rd::bank->insert_detached("made", &object));
  // A matching memory layout is not enough: a y array with another type object fails the load, and
  // so does a null ydata.
  EXPECT_EQ(s->load(), status_failed);
  object.ydata = nullptr;
  EXPECT_EQ(s->load(), status_failed);
  // A reader built with no object leaves the request empty and reports that it cannot be reloaded.
  rd::ReaderDetached none(nullptr);
  rd::rto_t request;
  none.load(request);
  EXPECT_TRUE(request.x.empty());
  EXPECT_FALSE(none.reloadable());
}

}  // namespace

}  // namespace morvit::test

/*
 * Tests how a Container takes readers. Inserting a reader scans it once and builds a tree of names
 * split at dots. When registration is asked for, each node also goes into the global bank as a
 * series that loads lazily through its readers. A second reader keeps the existing names and their
 * ids and is added to them, and paths are listed in reader order. rt_start and rt_stop do nothing
 * without a reader or with a reader that is not a live source.
 */
#include "module/data/container.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "module/data/bank.h"
#include "module/data/readers/archives.h"
#include "module/data/readers/live_source.h"
#include "tests/module/data/fake_reader.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;

class ContainerTest : public ::testing::Test {
 protected:
  // A fresh bank for each test, so that series registered by one test are never found by the next;
  // TearDown drops it so nothing outlives the test.
  void SetUp() override { rd::bank = std::make_unique<rd::Bank>(); }
  void TearDown() override { rd::bank.reset(); }
};

// The reader does not keep its samples, so every load gets fresh vectors; the path is what
// get_paths later reports.
std::shared_ptr<FakeReader> file(std::map<std::string, samples_t> data, std::string path = "/data/run.csv") {
  return std::make_shared<FakeReader>(std::move(data), false, std::move(path));
}

TEST_F(ContainerTest, BuildsTheFamilyTreeFromTheEntries) {
  Container c;
  EXPECT_NE(c.id, 0u);
  // "GPS.Alt" and "GPS.Lat" share the top entry GPS, so the family has two roots (GPS, Speed)
  // while the bank counts four series.
  auto r = file({{"GPS.Alt", {{0, 1}, {100, 101}}}, {"GPS.Lat", {{0, 1}, {1, 2}}}, {"Speed", {{0}, {3}}}});
  c.insert_reader(r, true);
  EXPECT_EQ(r->scans, 1);
  ASSERT_EQ(c.family.size(), 2u);
  auto gps = c.find("GPS").lock();
  ASSERT_TRUE(gps);
  EXPECT_EQ(gps->full_name, "GPS");
  auto alt = gps->find("Alt").lock();
  ASSERT_TRUE(alt);
  EXPECT_EQ(alt->full_name, "GPS.Alt");
  EXPECT_EQ(alt->readers.size(), 1u);
  EXPECT_EQ(rd::bank->find(alt->id), alt);
  EXPECT_EQ(rd::bank->series.size(), 4u);  // GPS, GPS.Alt, GPS.Lat, Speed
  // Series load lazily through the reader.
  EXPECT_EQ(r->loads, 0);
  EXPECT_EQ(alt->load(), status_ok);
  EXPECT_EQ(values(alt->y), (doubles{100, 101}));
}

TEST_F(ContainerTest, WithoutRegistrationOnlyTheNamesAreNoted) {
  Container c;
  // With registration off, only the family's names are filled: find returns expired pointers and
  // the bank stays empty.
  c.insert_reader(file({{"A", {{0}, {1}}}, {"B.C", {{0}, {1}}}}), false);
  EXPECT_EQ(c.family.size(), 2u);
  EXPECT_TRUE(c.find("A").expired());
  EXPECT_TRUE(c.find("B").expired());
  EXPECT_TRUE(rd::bank->series.empty());
}

TEST_F(ContainerTest, ANullReaderChangesNothing) {
  Container c;
  c.insert_reader(nullptr, true);
  EXPECT_TRUE(c.readers.empty());
}

TEST_F(ContainerTest, MergingAFileAddsItsReaderToExistingNames) {
  Container c;
  c.insert_reader(file({{"Alt", {{0, 2}, {10, 12}}}}), true);
  auto alt = c.find("Alt").lock();
  const std::uint64_t alt_id = alt->id;
  // Alt keeps its id and gains the second reader. Its load then combines both readers' samples: x
  // {0, 2} and {1} give {0, 1, 2}, with y following.
  c.insert_reader(file({{"Alt", {{1}, {11}}}, {"New", {{0}, {1}}}}, "/data/more.csv"), true);
  EXPECT_EQ(c.readers.size(), 2u);
  EXPECT_EQ(c.find("Alt").lock()->id, alt_id);
  EXPECT_EQ(alt->readers.size(), 2u);
  auto added = c.find("New").lock();
  ASSERT_TRUE(added);
  EXPECT_NE(added->id, alt_id);
  EXPECT_EQ(alt->load(), status_ok);
  EXPECT_EQ(values(alt->x), (doubles{0, 1, 2}));
  EXPECT_EQ(values(alt->y), (doubles{10, 11, 12}));
}

TEST_F(ContainerTest, PathsFollowTheReaders) {
  Container c;
  c.insert_reader(file({{"A", {{0}, {1}}}}, "/data/one.csv"), true);
  c.insert_reader(file({{"A", {{0}, {1}}}}, "/data/two.csv"), true);
  EXPECT_EQ(c.get_paths(), (std::vector<std::string>{"/data/one.csv", "/data/two.csv"}));
}

// Both a reader, holding no samples, and a live source that counts its start and stop calls.
class CountingLiveSource : public FakeReader, public rd::LiveSource {
 public:
  CountingLiveSource() : FakeReader({}) {}
  void start() override { ++starts; }
  void stop() override { ++stops; }
  int starts = 0;
  int stops = 0;
};

TEST_F(ContainerTest, StartsAndStopsALiveFirstReaderOnly) {
  Container c;
  c.rt_start();  // no reader: nothing happens
  auto live = std::make_shared<CountingLiveSource>();
  c.insert_reader(live, true);
  c.rt_start();
  c.rt_stop();
  EXPECT_EQ(live->starts, 1);
  EXPECT_EQ(live->stops, 1);
  Container plain;
  plain.insert_reader(file({{"A", {{0}, {1}}}}), true);
  plain.rt_start();  // not live: nothing happens
}

}  // namespace

}  // namespace morvit::test

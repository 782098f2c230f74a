/*
 * Tests Container::unpack with a FakeReader: series named as Source in the selected preset's
 * unpack table get derived children whose values come from bit fields of the source's values. Each
 * test builds a fresh bank and starts the services in SetUp, and TearDown drops the bank before
 * shutting down. use_table writes the table as a TSV file and saves a config that selects it.
 * Loading a child loads its source; a child whose source has been erased from the bank fails to
 * load.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/services/app.h"
#include "base/services/config.h"
#include "module/data/bank.h"
#include "module/data/container.h"
#include "module/data/readers/reader_unpacked.h"
#include "tests/module/data/fake_reader.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;

// The unpack table only grows within a process, so every test names its own
// source series.
class Unpack : public ::testing::Test {
 protected:
  void SetUp() override {
    trenka::init_pyd();
    // rd::bank is global, so each test replaces it with a fresh one.
    rd::bank = std::make_unique<rd::Bank>();
  }
  void TearDown() override {
    rd::bank.reset();
    trenka::shut();
  }

  // Names `table` (TSV lines after the header) as the selected preset's unpack file.
  void use_table(const std::string& table) {
    const auto path = ombrix::test::home() / "unpack.tsv";
    ombrix::test::write_file(path, "Source\tTarget\tMSB\tLSB\tGain\tBias\tNote\tType\tBase\n" + table);
    trenka::config::config_t cfg;
    // A single preset whose "unpack" entry holds the table path, selected as preset 0, then saved.
    cfg.presets.push_back({"test", {{"unpack", path.string()}}});
    cfg.preset = 0;
    trenka::config::save_unsafe(cfg);
  }
};

TEST_F(Unpack, CutsDerivedChildrenOutOfTheSource) {
  use_table(
      "Raw1\tHigh\t7\t4\t1\t0\tn\tUSGN\t0\n"
      "Raw1\tSigned\t15\t8\t1\t0\tn\t2C\t8\n"
      "Other1\tNope\t7\t0\t1\t0\n");
  Container c;
  auto reader = std::make_shared<FakeReader>(
      std::map<std::string, samples_t>{{"Raw1", {{0, 1, 2}, {0xAB, 0x80, 0x7F}}}, {"Plain1", {{0}, {1}}}});
  c.insert_reader(reader, true);
  c.unpack();
  auto raw = c.find("Raw1").lock();
  ASSERT_TRUE(raw);
  auto high = raw->find("High").lock();
  ASSERT_TRUE(high);
  EXPECT_TRUE(high->derived);
  EXPECT_EQ(high->full_name, "Raw1.High");
  ASSERT_EQ(high->readers.size(), 1u);
  // Plain1 is named in no row, so it gets no children.
  EXPECT_TRUE(c.find("Plain1").lock()->children.empty());

  EXPECT_EQ(high->load(), status_ok);
  EXPECT_EQ(values(high->x), (doubles{0, 1, 2}));
  // Bits 7 to 4, unsigned: 0xAB is 1010 1011, giving 1010 = 10; 0x80 gives 8; 0x7F gives 7.
  EXPECT_EQ(values(high->y), (doubles{10, 8, 7}));
  // The source was loaded on the way and stays so.
  EXPECT_TRUE(raw->loaded());

  // msb 15, lsb 8 with base 8: bits 7..0 as two's complement.
  auto sign = raw->find("Signed").lock();
  ASSERT_TRUE(sign);
  EXPECT_EQ(sign->load(), status_ok);
  EXPECT_EQ(values(sign->y), (doubles{-85, -128, 127}));
}

TEST_F(Unpack, ASecondUnpackAddsNothing) {
  use_table("Raw2\tHigh\t7\t4\t1\t0\n");
  Container c;
  c.insert_reader(std::make_shared<FakeReader>(std::map<std::string, samples_t>{{"Raw2", {{0}, {0xAB}}}}), true);
  c.unpack();
  // Unpacking twice must leave the child with one reader, not two.
  c.unpack();
  auto high = c.find("Raw2").lock()->find("High").lock();
  ASSERT_TRUE(high);
  EXPECT_EQ(high->readers.size(), 1u);
}

TEST_F(Unpack, AGoneSourceGivesNothing) {
  use_table("Raw3\tHigh\t7\t4\t1\t0\n");
  Container c;
  c.insert_reader(std::make_shared<FakeReader>(std::map<std::string, samples_t>{{"Raw3", {{0}, {0xAB}}}}), true);
  c.unpack();
  auto raw = c.find("Raw3").lock();
  auto high = raw->find("High").lock();
  // Erasing the source's bank entry and dropping the local pointer leaves the child's reader
  // unable to reload.
  rd::bank->erase(raw->id);
  raw.reset();
  EXPECT_FALSE(high->readers.front()->reloadable());
  EXPECT_EQ(high->load(), status_failed);
  EXPECT_FALSE(high->loaded());
}

TEST_F(Unpack, ASeriesTheTableDoesNotNameGetsNoChildren) {
  // No table row names Raw4.
  Container c;
  c.insert_reader(std::make_shared<FakeReader>(std::map<std::string, samples_t>{{"Raw4", {{0}, {1}}}}), true);
  c.unpack();
  EXPECT_TRUE(c.find("Raw4").lock()->children.empty());
}

}  // namespace

}  // namespace morvit::test

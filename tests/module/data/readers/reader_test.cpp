/*
 * Checks Reader::check_time, which leaves an accepted time vector untouched and otherwise
 * overwrites the shared buffer with the indexes 0..n-1, printing a two-line notice that names the
 * file. The cases show that a repeated value and an empty vector pass, while a fall, a single
 * value, a constant run or a NaN fail.
 */
#include "module/data/readers/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/module/data/embedded_python.h"
#include "tests/module/data/fake_reader.h"

namespace morvit::test {

namespace {

struct time_case_t {
  const char* name;
  std::vector<double> x;
  bool passes;
};

// Builds 600 rising values 0..599 followed by 3, so a check limited to the first 512 samples would
// miss the fall.
std::vector<double> falls_late() {
  std::vector<double> x;
  for (int i = 0; i < 600; ++i) x.push_back(i);
  x.push_back(3.0);  // a fall far past the first 512 samples
  return x;
}

class CheckTime : public ::testing::TestWithParam<time_case_t> {};

TEST_P(CheckTime, KeepsRisingTimeAndReplacesTheRest) {
  const time_case_t& c = GetParam();
  FakeReader reader({}, false, "/data/run.csv");
  trenka::shared_vector<double> x = vec(c.x);
  capture_stdout();
  reader.check_time(x);  // works on the shared buffer
  if (c.passes) {
    EXPECT_EQ(values(x), c.x);
    EXPECT_EQ(captured_stdout(), "");
  } else {
    std::vector<double> indexes;
    // For n samples the replacement is 0, 1, ..., n-1.
    for (std::size_t i = 0; i < c.x.size(); ++i) indexes.push_back(static_cast<double>(i));
    EXPECT_EQ(values(x), indexes);
    EXPECT_EQ(captured_stdout(),
              "The source provided an invalid time vector\n"
              "A strictly increasing vector of indexes will be used instead for file '/data/run.csv'\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckTime,
    ::testing::Values(time_case_t{"repeated_value", {0, 1, 1, 2}, true},
                      time_case_t{"falls", {0, 2, 1}, false},
                      time_case_t{"single_value", {5}, false},
                      time_case_t{"constant", {3, 3, 3}, false},
                      time_case_t{"nan", {0, NAN, 2}, false},
                      time_case_t{"falls_after_512", falls_late(), false},
                      time_case_t{"empty", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckTime, PassesASampleIndexWithoutBuildingIt) {
  FakeReader reader({}, false, "/data/run.csv");
  // index(1000) is a deferred index vector; check_time returns false for it, prints nothing and
  // leaves it deferred.
  const trenka::shared_vector<double> x = trenka::shared_vector<double>::index(1000);
  capture_stdout();
  EXPECT_FALSE(reader.check_time(x));
  EXPECT_TRUE(x.deferred());
  EXPECT_EQ(captured_stdout(), "");
}

}  // namespace

}  // namespace morvit::test

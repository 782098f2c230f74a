/*
 * Checks three tick-label formatters through parameterised cases. format_tick_log10 turns a value
 * into a power-of-ten label only when truncating its log10 toward zero lands on a whole decade,
 * and returns an empty label for everything else. format_tick_time is tested twice with the same
 * cases: once with the format passed in, and once through the global selkar::tb4::time_format.
 * format_tick_number writes a value with as many decimals as its resolution needs. Each case table
 * prints its cases by name or value, so a failure names the exact input.
 */
#include "ui/charts/tick_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "ui/workspace/tb4.h"

namespace {

using selkar::tb4::ch::format_tick_log10;
using selkar::tb4::ch::format_tick_number;
using selkar::tb4::ch::format_tick_time;

// One log10 case: the input value and the exact label string expected for it, where empty means no
// label.
struct LogCase {
  double value;
  std::string label;
};

// Without this, googletest prints failing parameters as raw bytes; with it a failure reads as
// value -> 'label'.
std::ostream& operator<<(std::ostream& os, const LogCase& c) { return os << c.value << " -> '" << c.label << "'"; }

class TickLog10 : public ::testing::TestWithParam<LogCase> {};

// The second argument is fixed at 0.5 for every case, so only the value decides the label.
TEST_P(TickLog10, LabelsWholeDecadesOnly) { EXPECT_EQ(format_tick_log10(GetParam().value, 0.5), GetParam().label); }

constexpr double inf = std::numeric_limits<double>::infinity();

// Values just off a decade land on different sides of the truncation, so 1000.01 is labelled but
// 999.999999 is not. Zero, negatives, both infinities and NaN must all give an empty label.
INSTANTIATE_TEST_SUITE_P(Cases, TickLog10,
                         ::testing::Values(LogCase{1000.0, "10\u00b3"}, LogCase{1.0, "10\u2070"}, LogCase{20.0, ""},
                                           // log10 is -4.3e-7, whose truncation toward zero is 0.
                                           LogCase{0.999999, "10\u2070"},
                                           // log10 is 2.9999999996, truncated to 2.
                                           LogCase{999.999999, ""}, LogCase{1000.01, "10\u00b3"},
                                           LogCase{0.01, "10\u207b\u00b2"}, LogCase{0.1, "10\u207b\u00b9"},
                                           LogCase{1e10, "10\u00b9\u2070"},
                                           LogCase{1e-300, "10\u207b\u00b3\u2070\u2070"},
                                           LogCase{1e45, "10\u2074\u2075"}, LogCase{1e67, "10\u2076\u2077"},
                                           LogCase{1e89, "10\u2078\u2079"}, LogCase{0.0, ""}, LogCase{-100.0, ""},
                                           LogCase{inf, ""}, LogCase{-inf, ""},
                                           LogCase{std::numeric_limits<double>::quiet_NaN(), ""}));

struct TimeCase {
  const char* name;
  // The cases use 0 for a plain number, 1 for hh:mm:ss, 2 for Unix time and 3 for GPS time; 7
  // shows that an unlisted format falls back to the number form.
  int time_format;
  double value;
  double resolution;
  std::string text;
};

// Printing only the name keeps failure output short; the instantiation lambda reuses the same name
// as the test suffix.
std::ostream& operator<<(std::ostream& os, const TimeCase& c) { return os << c.name; }

class TickTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TickTime, WritesTheTimeFormatsText) {
  const auto& c = GetParam();
  EXPECT_EQ(format_tick_time(c.value, c.resolution, c.time_format), c.text);
}

TEST_P(TickTime, FollowsTheGlobalTimeFormat) {
  const auto& c = GetParam();
  // The global is put back before the check, so later tests see the format they started with.
  const int kept = selkar::tb4::time_format;
  selkar::tb4::time_format = c.time_format;
  const std::string text = format_tick_time(c.value, c.resolution);
  selkar::tb4::time_format = kept;
  EXPECT_EQ(text, c.text);
}

// Unix 1e9 is 2001-09-09 01:46:40 UTC; GPS time 1.3e9 (after the last leap
// second) is Unix 1.3e9 + 315964800 - 18.
INSTANTIATE_TEST_SUITE_P(Cases, TickTime,
                         ::testing::Values(TimeCase{"number", 0, 1.25, 0.05, "1.25"},
                                           TimeCase{"number_coarse", 0, 1234.5, 100, "1234"},
                                           TimeCase{"unknown_format_is_a_number", 7, 2.5, 0.5, "2.5"},
                                           TimeCase{"hhmmss", 1, 3725.5, 0.1, "01:02:05.5"},
                                           TimeCase{"hhmmss_whole", 1, 59.0, 1, "00:00:59"},
                                           TimeCase{"unixtime", 2, 1e9, 1, "2001-Sep-09 01:46:40"},
                                           TimeCase{"gpstime", 3, 1.3e9, 1, "2021-Mar-17 07:06:22"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
  const char* name;
  double value;
  double resolution;
  std::string text;
};

class TickNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TickNumber, WritesTheValueAtTheResolution) {
  EXPECT_EQ(format_tick_number(GetParam().value, GetParam().resolution), GetParam().text);
}

// The cases fix the decimal count for steps that are not powers of ten. At step 2.5, 2.5 prints as
// "2.5" but 5.0 keeps one decimal as "5.0". 2e-7 switches to exponent form. A sum of -1e-17 must
// print as "0.0", not with a minus sign.
INSTANTIATE_TEST_SUITE_P(Cases, TickNumber,
                         ::testing::Values(NumberCase{"tenths", 0.5, 0.1, "0.5"},
                                           NumberCase{"hundredths", 0.25, 0.05, "0.25"},
                                           NumberCase{"negative_whole", -3.0, 1.0, "-3"},
                                           NumberCase{"coarse", 42.0, 10.0, "42"},
                                           NumberCase{"very_fine", 2e-7, 1e-7, "2.0e-07"},
                                           NumberCase{"step_of_two_and_a_half", 2.5, 2.5, "2.5"},
                                           NumberCase{"negative_two_and_a_half", -2.5, 2.5, "-2.5"},
                                           NumberCase{"whole_tick_of_a_half_step", 5.0, 2.5, "5.0"},
                                           NumberCase{"quarter_step", 0.75, 0.25, "0.75"},
                                           NumberCase{"eighth_step", 0.375, 0.125, "0.375"},
                                           NumberCase{"twelve_and_a_half", 37.5, 12.5, "37.5"},
                                           NumberCase{"right_column_spacing", 61.0625, 2.65, "61.06"},
                                           NumberCase{"sum_a_hair_below_zero", -1e-17, 0.1, "0.0"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

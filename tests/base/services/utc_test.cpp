/*
 * Tests for the utc service, which reads time texts into seconds and writes seconds back as
 * labels. guess_type picks a layout for a text, and to_double reads a text under a given layout;
 * the narrower readers to_double_as_hh_mm_ss_xxx and to_double_as_unixtime report through an ok
 * flag whether the whole text matched. Labels render clock, Unix and GPS seconds at a resolution,
 * and gmtime and mkgmtime convert between Unix seconds and calendar fields. Many cases run under
 * ZoneGuard in a zone 5:30 east of UTC, so a UTC result that followed the local zone would shift
 * and fail. The stamps of the current time are expected to follow that zone.
 */
#include "base/services/utc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <thread>

namespace {

using trenka::utc::type_t;
// NaN marks the texts from which to_double should read nothing. expect_same compares NaN through
// isnan, because NaN never equals itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs a test in a time zone of its own; labels in UTC must not follow it.
class ZoneGuard {
 public:
  // Saves any TZ already set so that the destructor can restore it. tzset makes the C library read
  // TZ again at once, both here and on restore.
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was unset beforehand, so the destructor unsets TZ instead of setting an empty
  // value.
  std::optional<std::string> old_;
};

// Five and a half hours east of UTC, no daylight saving.
constexpr char kEastZone[] = "IST-5:30";
// 5 * 3600 + 30 * 60 = 19800 seconds. Subtracting it turns a local reading back into UTC.
constexpr std::int64_t kEastOffset = 5 * 3600 + 30 * 60;

// EXPECT_DOUBLE_EQ fails when comparing NaN with NaN, so an expected NaN is checked with isnan
// instead.
void expect_same(double expected, double actual) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_DOUBLE_EQ(expected, actual);
  }
}

// ---- guess_type -------------------------------------------------------------

struct GuessCase {
  const char* text;
  type_t type;
};

class GuessType : public testing::TestWithParam<GuessCase> {};

TEST_P(GuessType, Kind) {
  EXPECT_EQ(GetParam().type, trenka::utc::guess_type(GetParam().text)) << GetParam().text;
}

// By these cases a datetime is year first, with - or / between the date fields, a space or T
// before the clock, and an optional fraction, Z or numeric offset. Mixed date separators, a dashed
// clock and day-first dates are unknown. Clock texts need two-digit fields. With four colon
// fields, two or three leading day digits choose the dd or ddd type, and any fraction digits
// choose an _xxx type. Leading spaces, one-digit fields and plain numbers are unknown.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GuessType,
    testing::Values(
        GuessCase{"2024-01-02 03:04:05.678", type_t::datetime},
        GuessCase{"2024-01-02 03:04:05.678901", type_t::datetime},
        GuessCase{"2024/01/02 03:04:05:678", type_t::datetime},
        // ISO texts without a 3-digit fraction
        GuessCase{"2024-01-02 03:04:05", type_t::datetime},
        GuessCase{"2024-01-02T03:04:05Z", type_t::datetime},
        GuessCase{"2024-01-02 03:04:05.5", type_t::datetime},
        GuessCase{"2024-01-02 03:04:05.67", type_t::datetime},
        GuessCase{"2024-01/02 03:04:05", type_t::unknown},
        GuessCase{"2024-01-02 03:04:05+01:00", type_t::datetime},
        GuessCase{"2024-01-02T03:04:05.250+02:00", type_t::datetime},
        GuessCase{"2024-01-02T03:04:05-05:00", type_t::datetime},
        // Day first: another layout, though its separators may stand alike.
        GuessCase{"02.10.2024 03:04:05", type_t::unknown}, GuessCase{"02/10/2024 03:04:05", type_t::unknown},
        GuessCase{"02/01/2024 03:04:05", type_t::unknown},
        GuessCase{"2024-01-02 03-04-05", type_t::unknown},
        GuessCase{"123:04:05:06", type_t::ddd_hh_mm_ss},
        GuessCase{"123:04:05:06.789", type_t::ddd_hh_mm_ss_xxx},
        GuessCase{"12:04:05:06", type_t::dd_hh_mm_ss},
        GuessCase{"12:04:05:06.7", type_t::dd_hh_mm_ss_xxx},
        GuessCase{"12:04:05:06.789", type_t::dd_hh_mm_ss_xxx},
        GuessCase{"04:05:06", type_t::hh_mm_ss}, GuessCase{"04:05:06.7", type_t::hh_mm_ss_xxx},
        GuessCase{"04:05:06.78", type_t::hh_mm_ss_xxx},
        GuessCase{"04:05:06.789", type_t::hh_mm_ss_xxx}, GuessCase{"04:05", type_t::mm_ss},
        GuessCase{"04:05.5", type_t::mm_ss_xxx}, GuessCase{"04:05.678", type_t::mm_ss_xxx},
        GuessCase{"04:05.6789012345", type_t::mm_ss_xxx}, GuessCase{"2024", type_t::unknown},
        GuessCase{"1:2:3", type_t::unknown}, GuessCase{"12:34:5", type_t::unknown},
        GuessCase{"04:05:", type_t::unknown}, GuessCase{"12.5", type_t::unknown},
        GuessCase{"", type_t::unknown}, GuessCase{" 04:05:06", type_t::unknown}));

// ---- to_double ----------------------------------------------------------------

struct ToDoubleCase {
  const char* text;
  type_t type;
  double seconds;
};

class ToDouble : public testing::TestWithParam<ToDoubleCase> {};

TEST_P(ToDouble, Seconds) {
  // SCOPED_TRACE tags failures inside expect_same with the text, since expect_same has no text of
  // its own.
  SCOPED_TRACE(GetParam().text);
  expect_same(GetParam().seconds, trenka::utc::to_double(GetParam().text, GetParam().type));
}

// Under a clock type each field is multiplied out: 01:02:03 gives 3600 + 120 + 3 = 3723. Under
// unknown, or under a type value such as 42 that names no layout, the text is read as one number.
// A leading space gives NaN and 0x10 reads only its 0. Overflow gives infinity and underflow gives
// a zero that keeps its sign. A text too short for its clock layout gives NaN.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ToDouble,
    testing::Values(
        ToDoubleCase{"01:02:03", type_t::hh_mm_ss, 3723},
        ToDoubleCase{"02:03.25", type_t::mm_ss_xxx, 123.25},
        ToDoubleCase{"12.5", type_t::unknown, 12.5},
        ToDoubleCase{"123:04:05:06", type_t::ddd_hh_mm_ss, 123 * 86400.0 + 4 * 3600 + 5 * 60 + 6},
        ToDoubleCase{"123:04:05:06.5", type_t::ddd_hh_mm_ss_xxx,
                     123 * 86400.0 + 4 * 3600 + 5 * 60 + 6.5},
        ToDoubleCase{"12:04:05:06", type_t::dd_hh_mm_ss, 12 * 86400.0 + 4 * 3600 + 5 * 60 + 6},
        ToDoubleCase{"12:04:05:06.25", type_t::dd_hh_mm_ss_xxx,
                     12 * 86400.0 + 4 * 3600 + 5 * 60 + 6.25},
        ToDoubleCase{"04:05:06.125", type_t::hh_mm_ss_xxx, 4 * 3600 + 5 * 60 + 6.125},
        ToDoubleCase{"04:05", type_t::mm_ss, 245},
        ToDoubleCase{"59:59.999", type_t::mm_ss_xxx, 3599.999},
        // the number from position 0: sign, exponent, "inf", rest ignored
        ToDoubleCase{"-1.5e3", type_t::unknown, -1500}, ToDoubleCase{"+2.5", type_t::unknown, 2.5},
        ToDoubleCase{".5", type_t::unknown, 0.5}, ToDoubleCase{"12.5xyz", type_t::unknown, 12.5},
        ToDoubleCase{"1e", type_t::unknown, 1}, ToDoubleCase{"inf", type_t::unknown, kInf},
        ToDoubleCase{"-1e400", type_t::unknown, -kInf},
        ToDoubleCase{"123456789e310", type_t::unknown, kInf},
        ToDoubleCase{"000.0012e400", type_t::unknown, kInf},
        ToDoubleCase{"1e99999999999999999999", type_t::unknown, kInf},
        ToDoubleCase{"-0.001e-99999999999999999999", type_t::unknown, -0.0},
        ToDoubleCase{"1e-400", type_t::unknown, 0},
        ToDoubleCase{"0.000000000000000000001e-310", type_t::unknown, 0},
        ToDoubleCase{"0x10", type_t::unknown, 0}, ToDoubleCase{"3.5", static_cast<type_t>(42), 3.5},
        // nothing readable, or a text too short for its layout
        ToDoubleCase{"abc", type_t::unknown, kNaN}, ToDoubleCase{"", type_t::unknown, kNaN},
        ToDoubleCase{" 12.5", type_t::unknown, kNaN}, ToDoubleCase{"+-3", type_t::unknown, kNaN},
        ToDoubleCase{"04:05:xx", type_t::hh_mm_ss_xxx, kNaN},
        ToDoubleCase{"04:05", type_t::hh_mm_ss, kNaN},
        ToDoubleCase{"04:05:06", type_t::ddd_hh_mm_ss, kNaN},
        ToDoubleCase{"0", type_t::mm_ss, kNaN},
        ToDoubleCase{"2024-01-02 03:04:0", type_t::datetime, 0},
        ToDoubleCase{"", type_t::datetime, 0}));

// Rows printed by utc_cases.py (Python's datetime; the fraction as an exact decimal).
struct DatetimeCase {
  const char* text;
  double seconds;
};

class DatetimeText : public testing::TestWithParam<DatetimeCase> {};

TEST_P(DatetimeText, MatchesPythonDatetime) {
  // The texts carry no zone or carry their own offset, so the result must not move with the 5:30
  // zone set here. For example, 2024-01-02 03:04:05 read as UTC is 1704164645.
  const ZoneGuard zone(kEastZone);
  const std::string_view text = GetParam().text;
  EXPECT_EQ(type_t::datetime, trenka::utc::guess_type(text)) << text;
  // A few ulps of a Unix time; a misread fraction is off by milliseconds at least.
  EXPECT_NEAR(GetParam().seconds, trenka::utc::to_double(text, type_t::datetime), 1e-6) << text;
}

// A numeric offset is subtracted: 03:04:05+01:00 is 02:04:05 UTC, so 1704164645 - 3600 =
// 1704161045, and +0100 without a colon reads the same. A colon before the fraction, as in 05:250,
// reads as .250. A trailing Z adds nothing, and a fraction before the epoch moves forward, so
// 23:59:59.500 is -0.5.
INSTANTIATE_TEST_SUITE_P(Oracle, DatetimeText,
                         testing::Values(DatetimeCase{"2024-01-02 03:04:05.678", 1704164645.678},
                                         DatetimeCase{"2024-01-02 03:04:05", 1704164645.0},
                                         DatetimeCase{"2024-01-02T03:04:05.5", 1704164645.5},
                                         DatetimeCase{"2024-01-02 03:04:05.50", 1704164645.5},
                                         DatetimeCase{"2024-01-02 03:04:05.123456",
                                                      1704164645.123456},
                                         DatetimeCase{"2024-01-02 03:04:05.678Z", 1704164645.678},
                                         DatetimeCase{"2024-01-02T03:04:05Z", 1704164645.0},
                                         DatetimeCase{"2024-01-02 03:04:05:250", 1704164645.25},
                                         DatetimeCase{"2024/02/29 23:59:59.999", 1709251199.999},
                                         DatetimeCase{"1970-01-01 00:00:00.000", 0.0},
                                         DatetimeCase{"1969-12-31 23:59:59.500", -0.5},
                                         DatetimeCase{"2000-02-29 12:00:00", 951825600.0},
                                         DatetimeCase{"2100-03-01 00:00:00.001", 4107542400.001},
                                         DatetimeCase{"2038-01-19 03:14:08.000", 2147483648.0},
                                         // A numeric offset: the instant in UTC.
                                         DatetimeCase{"2024-01-02T03:04:05+01:00", 1704161045.0},
                                         DatetimeCase{"2024-01-02T03:04:05.250+02:00", 1704157445.25},
                                         DatetimeCase{"2024-01-02 03:04:05.678-05:00", 1704182645.678},
                                         DatetimeCase{"2024-01-02T03:04:05.250000+05:30", 1704144845.25},
                                         DatetimeCase{"2024-01-02T03:04:05+0100", 1704161045.0},
                                         DatetimeCase{"2024-10-27T02:30:00.500+01:00", 1729992600.5}));

// Rows printed by utc_cases.py: the seconds as an exact Fraction (calendar,
// clock, fraction digits and offset), rounded once. A sum of rounded parts
// is one ulp off for many of them (1 + 0.14 is 1.1400000000000001).
struct ExactCase {
  const char* text;
  type_t type;
  double seconds;
};

class ExactText : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactText, IsTheNearestDouble) {
  const ZoneGuard zone(kEastZone);
  EXPECT_EQ(GetParam().seconds, trenka::utc::to_double(GetParam().text, GetParam().type)) << GetParam().text;
}

// An offset can move an instant across the epoch: 00:30:00.25+01:00 is 1800.25 - 3600 = -1799.75,
// and 23:59:59.9-00:30 is -0.1 + 1800 = 1799.9. Hours above 23 are taken as they are, as in
// 27:13:45.123 = 97200 + 780 + 45.123. The seconds field of a clock type may carry its own
// exponent or sign: 06.5e-3 adds 0.0065, and -6.14 gives 14400 + 300 - 6.14 = 14693.86.
INSTANTIATE_TEST_SUITE_P(
    Oracle, ExactText,
    testing::Values(ExactCase{"1970-01-01 00:00:01.14", type_t::datetime, 1.14},
                    ExactCase{"1969-12-31 23:59:58.86", type_t::datetime, -1.14},
                    ExactCase{"1970-01-01T00:30:00.25+01:00", type_t::datetime, -1799.75},
                    ExactCase{"1969-12-31T23:59:59.9-00:30", type_t::datetime, 1799.9},
                    ExactCase{"1970-01-01 00:00:00.1234567890123", type_t::datetime, 0.1234567890123},
                    ExactCase{"1970-01-01 00:00:03.000000001", type_t::datetime, 3.000000001},
                    ExactCase{"1970-01-01 00:00:00.3Z", type_t::datetime, 0.3},
                    ExactCase{"2024-05-06 10:00:00.393", type_t::datetime, 1714989600.393},
                    ExactCase{"2024-05-06T10:00:00.123456789-05:00", type_t::datetime, 1715007600.1234567},
                    ExactCase{"27:13:45.123", type_t::hh_mm_ss_xxx, 98025.123},
                    ExactCase{"49:59:59.14", type_t::hh_mm_ss_xxx, 179999.14},
                    ExactCase{"04:05:06.5e-3", type_t::hh_mm_ss_xxx, 14700.0065},
                    ExactCase{"04:05:-6.14", type_t::hh_mm_ss_xxx, 14693.86},
                    ExactCase{"05:01.14", type_t::mm_ss_xxx, 301.14},
                    ExactCase{"00:01.14", type_t::mm_ss_xxx, 1.14},
                    ExactCase{"03:04:05:06.789", type_t::dd_hh_mm_ss_xxx, 273906.789},
                    ExactCase{"123:04:05:06.789", type_t::ddd_hh_mm_ss_xxx, 10641906.789}));

// Views into longer buffers: nothing past the view's end may be read.
struct ViewCase {
  const char* buffer;
  std::size_t length;
  type_t type;
  double seconds;
};

class ToDoubleView : public testing::TestWithParam<ViewCase> {};

TEST_P(ToDoubleView, ReadsOnlyTheView) {
  const std::string_view view(GetParam().buffer, GetParam().length);
  EXPECT_DOUBLE_EQ(GetParam().seconds, trenka::utc::to_double(view, GetParam().type)) << view;
}

// Each view ends partway through a number. Twenty-one characters of the datetime end at .6, four
// characters of 12.5678 are 12.5, two characters of 1e300 are 1e, which reads as 1, and seven
// characters of 04:05.25 give 245.2.
INSTANTIATE_TEST_SUITE_P(Views, ToDoubleView,
                         testing::Values(ViewCase{"2024-01-02 03:04:05.678999", 21,
                                                  type_t::datetime, 1704164645.6},
                                         ViewCase{"12.5678", 4, type_t::unknown, 12.5},
                                         ViewCase{"1e300", 2, type_t::unknown, 1},
                                         ViewCase{"04:05.25", 7, type_t::mm_ss_xxx, 245.2}));

// ---- to_double_as_hh_mm_ss_xxx -------------------------------------------------

struct ClockCase {
  const char* text;
  bool ok;
  double seconds;
};

class ClockText : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockText, Seconds) {
  // ok starts as the opposite of the expected flag, so the flag check fails unless the call writes
  // ok.
  bool ok = !GetParam().ok;
  EXPECT_EQ(GetParam().seconds, trenka::utc::to_double_as_hh_mm_ss_xxx(GetParam().text, &ok))
      << GetParam().text;
  EXPECT_EQ(GetParam().ok, ok) << GetParam().text;
  // The overload without a flag must return the same seconds, which is 0 when the match fails.
  EXPECT_EQ(GetParam().seconds, trenka::utc::to_double_as_hh_mm_ss_xxx(GetParam().text));
}

// Rows printed by utc_cases.py: re.fullmatch of (\d+:)?\d{1,2}:\d{2}(\.\d+)? and the
// seconds of the matched fields, exactly, rounded once.
INSTANTIATE_TEST_SUITE_P(
    Oracle, ClockText,
    testing::Values(ClockCase{"12:34:56", true, 45296.0}, ClockCase{"1:02:03.5", true, 3723.5},
                    ClockCase{"5:30", true, 330.0}, ClockCase{"05:30.25", true, 330.25},
                    ClockCase{"123:04:05", true, 443045.0},
                    ClockCase{"0:00:00.000001", true, 1e-06}, ClockCase{"1:2", false, 0},
                    ClockCase{"12:34:56:78", false, 0}, ClockCase{"123:45", false, 0},
                    ClockCase{"1:02:03.", false, 0}, ClockCase{"1:02:034", false, 0},
                    ClockCase{" 1:02:03", false, 0}, ClockCase{"1:02:03 ", false, 0},
                    ClockCase{"-1:02:03", false, 0}, ClockCase{"", false, 0},
                    ClockCase{"a:bc", false, 0}, ClockCase{":12:34", false, 0},
                    ClockCase{"1::34", false, 0}, ClockCase{"12:3", false, 0},
                    ClockCase{"12:34.", false, 0}, ClockCase{"12:34.5e3", false, 0},
                    ClockCase{"12:34.5.6", false, 0}, ClockCase{"1:234", false, 0},
                    ClockCase{"00:00", true, 0.0}, ClockCase{"99:99:99.99", true, 362439.99}));

// 200000 hour digits overflow to infinity yet still match. The same text with a trailing colon
// fails the match. 200000 fraction fives approach 5/9 of a second.
TEST(ClockText, LongTextsNeitherCrashNorMatchWrongly) {
  bool ok = false;
  const std::string hours(200000, '1');
  EXPECT_EQ(std::numeric_limits<double>::infinity(),
            trenka::utc::to_double_as_hh_mm_ss_xxx(hours + ":00:00", &ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(0.0, trenka::utc::to_double_as_hh_mm_ss_xxx(hours + ":00:00:", &ok));
  EXPECT_FALSE(ok);
  EXPECT_NEAR(12 * 60.0 + 34 + 5.0 / 9,
              trenka::utc::to_double_as_hh_mm_ss_xxx("12:34." + std::string(200000, '5'), &ok),
              1e-9);
  EXPECT_TRUE(ok);
}

// Rows printed by utc_cases.py: exact seconds rounded once.
INSTANTIATE_TEST_SUITE_P(Exact, ClockText,
                         testing::Values(ClockCase{"27:13:45.123", true, 98025.123},
                                         ClockCase{"1:00:01.14", true, 3601.14},
                                         ClockCase{"0:01.14", true, 1.14},
                                         ClockCase{"12345678901234567890:00:01.5", true, 4.444444404444444e+22}));

// ---- to_double_as_unixtime -----------------------------------------------------

struct CalendarCase {
  const char* text;
  bool ok;
  double seconds;
};

class CalendarText : public testing::TestWithParam<CalendarCase> {};

TEST_P(CalendarText, Seconds) {
  // The layout is year, a three-letter month name in any case, day, and a clock with whole seconds
  // and an optional fraction. It is read as UTC even though the zone here is 5:30 east.
  const ZoneGuard zone(kEastZone);
  bool ok = !GetParam().ok;
  EXPECT_EQ(GetParam().seconds, trenka::utc::to_double_as_unixtime(GetParam().text, &ok))
      << GetParam().text;
  EXPECT_EQ(GetParam().ok, ok) << GetParam().text;
}

// Numeric months, missing seconds, an unknown month name, hour 25, a dot with no digits and text
// before a dot all fail with 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, CalendarText,
    testing::Values(
        // whole seconds: rows printed by utc_cases.py (calendar.timegm of time.strptime)
        CalendarCase{"2024-Jan-02 03:04:05", true, 1704164645.0},
        CalendarCase{"1970-Jan-01 00:00:00", true, 0.0},
        CalendarCase{"2000-Feb-29 23:59:59", true, 951868799.0},
        CalendarCase{"2106-Feb-07 06:28:15", true, 4294967295.0},
        CalendarCase{"2024-dec-13 15:45:01", true, 1734104701.0},
        // fractions
        CalendarCase{"2024-Jan-02 03:04:05.5", true, 1704164645.5},
        CalendarCase{"2024-Jan-02 03:04:05.25", true, 1704164645.25},
        CalendarCase{"1970-Jan-01 00:00:00.125", true, 0.125},
        // other layouts
        CalendarCase{"2024-01-02 03:04:05", false, 0}, CalendarCase{"2024-Jan-02 03:04", false, 0},
        CalendarCase{"2024-Jan-02", false, 0}, CalendarCase{"", false, 0},
        CalendarCase{"2024-Jan-02 03:04:05.", false, 0}, CalendarCase{"garbage.5", false, 0},
        CalendarCase{"2024-Foo-02 03:04:05", false, 0},
        CalendarCase{"2024-Jan-02 25:04:05", false, 0},
        CalendarCase{"2024-Jan-02 03:04:05.5.25", true, 1704164645.75},
        CalendarCase{"2024-Jan-02 03:04:05.5.x", false, 0}));

// Rows printed by utc_cases.py: exact seconds rounded once, before 1970 too.
INSTANTIATE_TEST_SUITE_P(Exact, CalendarText,
                         testing::Values(CalendarCase{"1970-Jan-01 00:00:01.14", true, 1.14},
                                         CalendarCase{"1969-Dec-31 23:59:58.86", true, -1.14},
                                         CalendarCase{"1970-Jan-01 00:00:01.1.04", true, 1.14},
                                         CalendarCase{"2024-May-06 10:00:00.393", true, 1714989600.393}));

// 200000 dots after one letter must be rejected quickly, and ok must be cleared from its starting
// value of true.
TEST(CalendarText, ManyDotsNeitherCrashNorMatch) {
  bool ok = true;
  EXPECT_EQ(0.0, trenka::utc::to_double_as_unixtime("x" + std::string(200000, '.'), &ok));
  EXPECT_FALSE(ok);
}

// ---- labels ------------------------------------------------------------------

struct LabelCase {
  double value;
  double resolution;
  const char* text;
};

class ClockLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(ClockLabel, Text) {
  EXPECT_EQ(GetParam().text,
            trenka::utc::to_string_as_hhmmss(GetParam().value, GetParam().resolution))
      << GetParam().value << " at " << GetParam().resolution;
}

// Only the time of day shows, because whole days are dropped: 90061 is 86400 + 3661, shown as
// 01:01:01. The resolution sets the fraction digits: two at 0.01, one at 0.5 or 0.1, none at 1 or
// above, and nine at 1e-12. At resolution 1 the fraction is cut, so 3725.99 shows 01:02:05.
// Rounding can carry into the next day, so 86399.996 at 0.01 becomes 86400.00 and shows
// 00:00:00.00. NaN, infinity and 1e300 give n/a.
INSTANTIATE_TEST_SUITE_P(
    Labels, ClockLabel,
    testing::Values(LabelCase{90061, 1, "01:01:01"}, LabelCase{5.0625, 0.01, "00:00:05.06"},
                    LabelCase{3725.25, 0.01, "01:02:05.25"}, LabelCase{3725.99, 1, "01:02:05"},
                    LabelCase{0, 5, "00:00:00"}, LabelCase{45296.5, 0.5, "12:34:56.5"},
                    // fractions are rounded, carrying into the seconds
                    LabelCase{0.29, 0.01, "00:00:00.29"}, LabelCase{1.7, 0.1, "00:00:01.7"},
                    LabelCase{59.999, 0.01, "00:01:00.00"},
                    LabelCase{86399.996, 0.01, "00:00:00.00"},
                    LabelCase{1.5, 1e-12, "00:00:01.500000000"},
                    // past 32 bits: 3e9 s is 34722 days and 19200 s
                    LabelCase{3e9, 1, "05:20:00"}, LabelCase{kNaN, 1, "n/a"},
                    LabelCase{kInf, 0.1, "n/a"}, LabelCase{1e300, 1, "n/a"}));

class UnixLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(UnixLabel, MatchesPythonDatetime) {
  const ZoneGuard zone(kEastZone);
  EXPECT_EQ(GetParam().text,
            trenka::utc::to_string_as_unixtime(GetParam().value, GetParam().resolution))
      << GetParam().value << " at " << GetParam().resolution;
}

// Rows printed by utc_cases.py (datetime.strftime in UTC, fraction rounded half-up).
INSTANTIATE_TEST_SUITE_P(
    Oracle, UnixLabel,
    testing::Values(LabelCase{0.0, 1.0, "1970-Jan-01 00:00:00"},
                    LabelCase{0.25, 0.1, "1970-Jan-01 00:00:00.25"},
                    LabelCase{4294967295.0, 1.0, "2106-Feb-07 06:28:15"},
                    LabelCase{4294967296.0, 1.0, "n/a"}, LabelCase{-1.0, 1.0, "n/a"},
                    LabelCase{-0.5, 0.1, "n/a"}, LabelCase{kNaN, 0.1, "n/a"},
                    LabelCase{1704164645.678, 0.01, "2024-Jan-02 03:04:05.678"},
                    LabelCase{1.7, 0.1, "1970-Jan-01 00:00:01.70"},
                    LabelCase{0.29, 0.01, "1970-Jan-01 00:00:00.290"},
                    LabelCase{59.9999, 0.01, "1970-Jan-01 00:01:00.000"},
                    LabelCase{951782400.0, 1.0, "2000-Feb-29 00:00:00"},
                    LabelCase{2147483648.0, 1.0, "2038-Jan-19 03:14:08"},
                    LabelCase{1734104701.0, 2.5, "2024-Dec-13 15:45:01"},
                    LabelCase{12.25, 0.5, "1970-Jan-01 00:00:12.3"},
                    LabelCase{4102444799.75, 0.1, "2099-Dec-31 23:59:59.75"}));

class GpsLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(GpsLabel, MatchesLeapSecondDates) {
  const ZoneGuard zone(kEastZone);
  EXPECT_EQ(GetParam().text,
            trenka::utc::to_string_as_gpstime(GetParam().value, GetParam().resolution))
      << GetParam().value << " at " << GetParam().resolution;
}

// Rows printed by utc_cases.py (leap seconds from their IERS dates). The second
// a leap second takes shows as the second before it.
INSTANTIATE_TEST_SUITE_P(Oracle, GpsLabel,
                         testing::Values(LabelCase{0.0, 1.0, "1980-Jan-06 00:00:00"},
                                         LabelCase{46828799.0, 1.0, "1981-Jun-30 23:59:59"},
                                         LabelCase{46828800.0, 1.0, "1981-Jun-30 23:59:59"},
                                         LabelCase{46828801.0, 1.0, "1981-Jul-01 00:00:00"},
                                         LabelCase{599184011.0, 1.0, "1998-Dec-31 23:59:59"},
                                         LabelCase{599184012.0, 1.0, "1998-Dec-31 23:59:59"},
                                         LabelCase{599184013.0, 1.0, "1999-Jan-01 00:00:00"},
                                         LabelCase{1167264016.0, 1.0, "2016-Dec-31 23:59:59"},
                                         LabelCase{1167264017.0, 1.0, "2016-Dec-31 23:59:59"},
                                         LabelCase{1167264018.0, 1.0, "2017-Jan-01 00:00:00"},
                                         LabelCase{1388000000.5, 0.1, "2023-Dec-30 19:33:02.50"},
                                         LabelCase{-315964801.0, 1.0, "n/a"},
                                         LabelCase{3979002513.0, 1.0, "2106-Feb-07 06:28:15"},
                                         LabelCase{3979002514.0, 1.0, "n/a"}));

TEST(GpsLabel, EighteenSecondsBehindTheEpochShiftAfter2017) {
  // A million seconds after the 2017 leap second, the GPS label must equal the Unix label of the
  // same instant. That instant is the GPS seconds plus 315964800, the Unix seconds at the GPS
  // start, minus the eighteen leap seconds.
  const double g = 1167264017.0 + 1e6;
  EXPECT_EQ(trenka::utc::to_string_as_unixtime(g + 315964800.0 - 18, 1),
            trenka::utc::to_string_as_gpstime(g, 1));
}

TEST(UnixLabel, ReadsBackWithinItsResolution) {
  // At resolution 0.01 a Unix label carries three fraction digits. Reading it back must therefore
  // land within half a millisecond, including at the last valid second.
  for (const double t : {0.125, 1704164645.678, 951782400.5, 4294967295.25}) {
    bool ok = false;
    const double back =
        trenka::utc::to_double_as_unixtime(trenka::utc::to_string_as_unixtime(t, 0.01), &ok);
    EXPECT_TRUE(ok) << t;
    EXPECT_NEAR(t, back, 0.0005) << t;
  }
}

struct UtcStampCase {
  std::int64_t t;
  const char* text;
};

class UtcStamp : public testing::TestWithParam<UtcStampCase> {};

TEST_P(UtcStamp, MatchesPythonStrftime) {
  const ZoneGuard zone(kEastZone);
  EXPECT_EQ(GetParam().text, trenka::utc::to_string_from_utc(GetParam().t));
}

// Rows printed by utc_cases.py (datetime.strftime in UTC).
INSTANTIATE_TEST_SUITE_P(
    Oracle, UtcStamp,
    testing::Values(UtcStampCase{1734104701, "December 13 2024, at 03:45 PM GMT"},
                    UtcStampCase{0, "January 01 1970, at 12:00 AM GMT"},
                    UtcStampCase{43200, "January 01 1970, at 12:00 PM GMT"},
                    UtcStampCase{951825600, "February 29 2000, at 12:00 PM GMT"},
                    UtcStampCase{4102444800, "January 01 2100, at 12:00 AM GMT"}));

// ---- gmtime / mkgmtime ----------------------------------------------------------

struct FieldsCase {
  std::int64_t t;
  int year, mon, mday, hour, min, sec, wday, yday;
};

class CalendarFields : public testing::TestWithParam<FieldsCase> {};

// gmtime fills the fields from Unix seconds in UTC, with tm_year counting from 1900 and tm_mon
// from 0. mkgmtime, applied to a copy of the record, must give back the same seconds.
TEST_P(CalendarFields, BothWays) {
  const ZoneGuard zone(kEastZone);
  const FieldsCase& c = GetParam();
  const std::tm* fields = trenka::utc::gmtime(&c.t);
  ASSERT_NE(nullptr, fields);
  EXPECT_EQ(c.year, fields->tm_year);
  EXPECT_EQ(c.mon, fields->tm_mon);
  EXPECT_EQ(c.mday, fields->tm_mday);
  EXPECT_EQ(c.hour, fields->tm_hour);
  EXPECT_EQ(c.min, fields->tm_min);
  EXPECT_EQ(c.sec, fields->tm_sec);
  EXPECT_EQ(c.wday, fields->tm_wday);
  EXPECT_EQ(c.yday, fields->tm_yday);
  std::tm copy = *fields;
  EXPECT_EQ(c.t, trenka::utc::mkgmtime(&copy));
}

// Rows printed by utc_cases.py (datetime arithmetic from the epoch).
INSTANTIATE_TEST_SUITE_P(Oracle, CalendarFields,
                         testing::Values(FieldsCase{0, 70, 0, 1, 0, 0, 0, 4, 0},
                                         FieldsCase{-1, 69, 11, 31, 23, 59, 59, 3, 364},
                                         FieldsCase{951782400, 100, 1, 29, 0, 0, 0, 2, 59},
                                         FieldsCase{2147483648, 138, 0, 19, 3, 14, 8, 2, 18},
                                         FieldsCase{4102444800, 200, 0, 1, 0, 0, 0, 5, 0},
                                         FieldsCase{-2208988800, 0, 0, 1, 0, 0, 0, 1, 0}));

struct NormaliseCase {
  int year, mon, mday, hour, min, sec;
  std::int64_t t;
};

class Normalise : public testing::TestWithParam<NormaliseCase> {};

// mkgmtime accepts fields outside their usual range and carries them over: month 12 of year 124
// rolls into the next year, and day 0 of a month is the last day of the month before.
TEST_P(Normalise, OutOfRangeFields) {
  const NormaliseCase& c = GetParam();
  std::tm fields{};
  fields.tm_year = c.year;
  fields.tm_mon = c.mon;
  fields.tm_mday = c.mday;
  fields.tm_hour = c.hour;
  fields.tm_min = c.min;
  fields.tm_sec = c.sec;
  EXPECT_EQ(c.t, trenka::utc::mkgmtime(&fields));
}

// calendar.timegm of the normalised date: 2025-01-01, 2024-02-29, 2024-01-02 03:05:01.
INSTANTIATE_TEST_SUITE_P(Fields, Normalise,
                         testing::Values(NormaliseCase{124, 12, 1, 0, 0, 0, 1735689600},
                                         NormaliseCase{124, 2, 0, 0, 0, 0, 1709164800},
                                         NormaliseCase{124, 0, 2, 3, 4, 61, 1704164701}));

// gmtime returns a record per calling thread. The other thread's call gets a different address and
// leaves this thread's year 70 in place. A null pointer gives null from gmtime and -1 from
// mkgmtime.
TEST(CalendarFields, RecordBelongsToTheCallingThread) {
  const std::int64_t mine = 0;
  const std::tm* here = trenka::utc::gmtime(&mine);
  const std::tm* there = nullptr;
  int there_year = 0;
  std::thread other([&] {
    const std::int64_t t = 4102444800;
    there = trenka::utc::gmtime(&t);
    there_year = there->tm_year;
  });
  other.join();
  EXPECT_NE(here, there);
  EXPECT_EQ(70, here->tm_year);
  EXPECT_EQ(200, there_year);
  EXPECT_EQ(nullptr, trenka::utc::gmtime(nullptr));
  EXPECT_EQ(-1, trenka::utc::mkgmtime(nullptr));
}

// ---- stamps of the current local time ----------------------------------------------

struct NowCase {
  std::string (*stamp)();
  const char* layout;  // strptime form of the stamp
  // When false, only the date is checked, since a date-only stamp cannot be tied to one second.
  bool has_clock;
};

class NowStamp : public testing::TestWithParam<NowCase> {};

// The stamp, read back as local time in a zone 5:30 east, names a second between
// the clock readings before and after it (the date only, for the date stamp).
TEST_P(NowStamp, LocalTimeNow) {
  const ZoneGuard zone(kEastZone);
  const std::time_t before = std::time(nullptr);
  const std::string text = GetParam().stamp();
  const std::time_t after = std::time(nullptr);
  std::tm fields{};
  const char* end = ::strptime(text.c_str(), GetParam().layout, &fields);
  ASSERT_NE(nullptr, end) << text;
  EXPECT_EQ('\0', *end) << text;
  // timegm reads the local fields as if they were UTC, so subtracting the 19800-second offset
  // gives the true epoch second to compare with the time() readings.
  const std::int64_t local = static_cast<std::int64_t>(::timegm(&fields));
  if (GetParam().has_clock) {
    EXPECT_GE(local - kEastOffset, before) << text;
    EXPECT_LE(local - kEastOffset, after) << text;
  } else {
    // Adding the offset before dividing by 86400 makes the day number change at local midnight.
    // Either reading's day passes, because the stamp may fall on either side of midnight.
    const auto day_of = [](std::time_t t) {
      return (static_cast<std::int64_t>(t) + kEastOffset) / 86400;
    };
    EXPECT_TRUE(local / 86400 == day_of(before) || local / 86400 == day_of(after)) << text;
  }
}

// Stamps 00 to 03 hold a date and a clock, and stamp 04 holds the date alone. Each layout must
// consume the whole stamp.
INSTANTIATE_TEST_SUITE_P(
    Stamps, NowStamp,
    testing::Values(NowCase{trenka::utc::now_as_str_00, "%A, %B %d, %Y %H:%M:%S", true},
                    NowCase{trenka::utc::now_as_str_01, "%Y-%m-%d %H:%M:%S", true},
                    NowCase{trenka::utc::now_as_str_02, "%Y%m%d_%H%M%S", true},
                    NowCase{trenka::utc::now_as_str_03, "%Y%m%d %H%M%S", true},
                    NowCase{trenka::utc::now_as_str_04, "%Y%m%d", false}));

// 15 is eight date digits, one separator and six clock digits. The date-only stamp has the eight
// date digits alone.
TEST(NowStamp, FixedWidths) {
  EXPECT_EQ(15u, trenka::utc::now_as_str_02().size());
  EXPECT_EQ(15u, trenka::utc::now_as_str_03().size());
  EXPECT_EQ(8u, trenka::utc::now_as_str_04().size());
}

}  // namespace

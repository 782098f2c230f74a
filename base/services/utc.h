#pragma once
// Times as text and back. Times are doubles in seconds: Unix time for calendar
// times, GPS time (seconds since 1980-01-06 00:00:00) for GPS texts, plain
// elapsed seconds for clock texts. Names of days and months follow the process
// locale ("C" after start-up).
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace trenka::utc {

// Kind of a time text; the comment shows its layout.
enum type_t : int {
  unknown = 0,
  datetime = 1,          // YYYY-MM-DD hh:mm:ss[.f…][Z|±hh:mm]
  ddd_hh_mm_ss = 2,      // DDD:hh:mm:ss
  ddd_hh_mm_ss_xxx = 3,  // DDD:hh:mm:ss.fff
  dd_hh_mm_ss = 4,       // DD:hh:mm:ss
  dd_hh_mm_ss_xxx = 5,   // DD:hh:mm:ss.fff
  hh_mm_ss = 6,          // hh:mm:ss
  hh_mm_ss_xxx = 7,      // hh:mm:ss.fff
  mm_ss = 8,             // mm:ss
  mm_ss_xxx = 9,         // mm:ss.fff
};

// UTC fields of *t in a record owned by the calling thread and overwritten by
// its next call; null when the year cannot be represented.
std::tm* gmtime(const std::int64_t* t);

// UTC seconds of the fields, out-of-range fields normalised (in *t as well).
std::int64_t mkgmtime(std::tm* t);

// Local time now: "%A, %B %d, %Y %H:%M:%S", "%Y-%m-%d %H:%M:%S",
// "%Y%m%d_%H%M%S", "%Y%m%d %H%M%S" and "%Y%m%d".
std::string now_as_str_00();
std::string now_as_str_01();
std::string now_as_str_02();
std::string now_as_str_03();
std::string now_as_str_04();

// The clock behind the now_as_str_* texts, in Unix seconds; null: the
// system's. Tests set a fixed time.
using wall_clock_t = std::int64_t (*)();
void set_wall_clock(wall_clock_t clock);

// "%B %d %Y, at %I:%M %p GMT" of a Unix time.
std::string to_string_from_utc(std::int64_t t);

// Clock text "hh:mm:ss[.f…]" of elapsed seconds; whole days are dropped. Below
// a resolution of 1 the fraction has as many digits as the resolution needs
// (0.01 → 2), rounded. "n/a" for non-finite seconds.
std::string to_string_as_hhmmss(double seconds, double resolution);

// "YYYY-Mon-DD hh:mm:ss[.f…]" in UTC of a Unix time; below a resolution of 1 the
// fraction has one digit more than the resolution needs (0.1 → 2), rounded.
// "n/a" outside 0 … 4294967295 whole seconds.
std::string to_string_as_unixtime(double t, double resolution);

// The same text for a GPS time, leap seconds up to 2017-01-01 taken off.
std::string to_string_as_gpstime(double g, double resolution);

// Kind of a time text, from the separators at fixed positions (digits are not
// looked at; the text is not trimmed).
type_t guess_type(std::string_view text);

// Seconds of a text of the given kind: the double nearest to the exact
// seconds of its date, clock, fraction and offset, rounded once. A datetime
// with a numeric offset or 'Z' gives that instant in UTC; one shorter than 19
// characters gives 0 (and a warning in the log). A field that holds no
// readable number, or a text too short for its kind, gives NaN.
double to_double(std::string_view text, type_t type);

// Seconds of "[h…:]m[m]:ss[.f…]", rounded once; 0 and *ok false when the text
// has another form.
double to_double_as_hh_mm_ss_xxx(std::string_view text, bool* ok = nullptr);

// Unix time of "YYYY-Mon-DD hh:mm:ss[.f…]" (the form to_string_as_unixtime
// writes), rounded once; 0 and *ok false when the text has another form.
double to_double_as_unixtime(std::string_view text, bool* ok = nullptr);

}  // namespace trenka::utc

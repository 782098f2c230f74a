// Recognising and reading time texts (time columns of imported files, clock
// texts typed by the user, calendar texts written by to_string_as_unixtime).
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <system_error>

#include "base/services/exact_seconds.h"
#include "base/services/log.h"
#include "base/services/utc.h"
#include "platform/os/calendar.h"

namespace trenka::utc {
namespace {

constexpr std::size_t kDatetimeMinLength = 19;  // YYYY-MM-DD hh:mm:ss
constexpr std::size_t kFractionStart = 20;
constexpr auto kWarningInterval = std::chrono::seconds(1);
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digit value without a test, as the fixed layouts are read.
int digit(std::string_view t, std::size_t i) { return t[i] - '0'; }

int two_digits(std::string_view t, std::size_t i) { return 10 * digit(t, i) + digit(t, i + 1); }

int four_digits(std::string_view t, std::size_t i) {
  return 100 * two_digits(t, i) + two_digits(t, i + 2);
}

// Whether a valid number text that from_chars found out of range overflowed
// (true) or underflowed (false): the decimal exponent of its first significant
// digit is then non-negative, respectively negative.
bool overflows(std::string_view number) {
  constexpr long long kExponentLimit = 1'000'000'000'000LL;
  std::size_t i = (number[0] == '+' || number[0] == '-') ? 1 : 0;
  long long integer_digits = 0;  // significant digits before the point
  long long leading_zeros = 0;   // zeros after the point before the first significant digit
  bool point = false;
  bool significant = false;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c == '.') {
      point = true;
      continue;
    }
    if (!is_digit(c)) break;
    if (c != '0') significant = true;
    if (!point && significant) ++integer_digits;
    if (point && !significant) ++leading_zeros;
  }
  long long exponent = integer_digits > 0 ? integer_digits - 1 : -leading_zeros - 1;
  if (i < number.size()) {  // 'e' or 'E'
    std::string_view digits = number.substr(i + 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    long long given = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), given);
    if (r.ec == std::errc::result_out_of_range || given > kExponentLimit) given = kExponentLimit;
    exponent += negative ? -given : given;
  }
  return exponent >= 0;
}

// The longest decimal number (sign, digits, point, exponent, "inf", "nan") at
// the start of the text, read without the locale; NaN when there is none.
double number_at(std::string_view text, std::size_t position) {
  num::number_prefix_t number;
  if (position >= text.size() || !num::number_prefix(text.substr(position), number)) return kNoNumber;
  if (number.out_of_range) {
    const double magnitude = overflows(number.text) ? std::numeric_limits<double>::infinity() : 0.0;
    return number.text[0] == '-' ? -magnitude : magnitude;
  }
  return number.value;
}

// One warning per interval at most: a whole column of short cells would
// otherwise write one line per row.
void warn_wrong_datetime(std::string_view text) {
  static std::atomic<std::int64_t> last_ticks{std::numeric_limits<std::int64_t>::min()};
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::int64_t interval =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(kWarningInterval).count();
  std::int64_t last = last_ticks.load(std::memory_order_relaxed);
  if (last != std::numeric_limits<std::int64_t>::min() && now - last < interval) return;
  if (!last_ticks.compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
  log::write_format(log::warn, "Wrong time type for '{}'", text);
}

bool at(std::string_view t, std::size_t i, char c) { return i < t.size() && t[i] == c; }

std::size_t count_digits(std::string_view t, std::size_t from, std::size_t to) {
  std::size_t i = from;
  while (i < to && is_digit(t[i])) ++i;
  return i - from;
}

// Seconds a numeric offset at i ("+hh:mm", "+hhmm", "+hh", or '-') puts local
// time ahead of UTC; 0 for 'Z' and for no offset.
std::int64_t offset_at(std::string_view t, std::size_t i) {
  constexpr std::int64_t kHour = 3600;
  constexpr std::int64_t kMinute = 60;
  if (!at(t, i, '+') && !at(t, i, '-')) return 0;
  const std::int64_t sign = t[i] == '-' ? -1 : 1;
  std::size_t p = i + 1;
  if (count_digits(t, p, t.size()) < 2) return 0;
  std::int64_t seconds = two_digits(t, p) * kHour;
  p += 2;
  if (at(t, p, ':')) ++p;
  if (count_digits(t, p, t.size()) >= 2) seconds += two_digits(t, p) * kMinute;
  return sign * seconds;
}

// The date, clock and offset as whole seconds, then the fraction's digits,
// rounded once together.
double datetime_seconds(std::string_view t) {
  if (t.size() < kDatetimeMinLength) {
    warn_wrong_datetime(t);
    return 0.0;
  }
  std::tm fields{};
  fields.tm_year = four_digits(t, 0) - 1900;
  fields.tm_mon = two_digits(t, 5) - 1;
  fields.tm_mday = two_digits(t, 8);
  fields.tm_hour = two_digits(t, 11);
  fields.tm_min = two_digits(t, 14);
  fields.tm_sec = two_digits(t, 17);
  const std::int64_t whole = ombrix::os::utc_seconds(fields);
  std::size_t i = kDatetimeMinLength;
  std::string_view fraction;
  if (at(t, i, '.') || at(t, i, ':')) {
    fraction = t.substr(kFractionStart, count_digits(t, kFractionStart, t.size()));
    i = kFractionStart + fraction.size();
  }
  return num::whole_and_fraction(whole - offset_at(t, i), fraction);
}

// whole + the number from position p (see number_at), as one exact sum. The
// usual seconds field "ss.fff" goes straight to whole seconds and a fraction;
// any other number through an exact decimal sum.
double whole_plus_number_at(std::int64_t whole, std::string_view t, std::size_t p) {
  if (p >= t.size()) return kNoNumber;
  const std::string_view rest = t.substr(p);
  // Whole seconds of up to this many digits add to whole without overflow.
  constexpr std::size_t kMaxSecondsDigits = 15;
  const std::size_t digits = count_digits(rest, 0, rest.size());
  if (digits <= kMaxSecondsDigits) {
    std::size_t fraction_start = digits;
    std::size_t fraction_end = digits;
    if (at(rest, digits, '.')) {
      fraction_start = digits + 1;
      fraction_end = fraction_start + count_digits(rest, fraction_start, rest.size());
    }
    const bool number = digits > 0 || fraction_end > fraction_start;
    const bool exponent = at(rest, fraction_end, 'e') || at(rest, fraction_end, 'E');
    if (number && !exponent) {
      std::int64_t seconds = 0;
      for (std::size_t k = 0; k < digits; ++k) seconds = seconds * 10 + digit(rest, k);
      return num::whole_and_fraction(whole + seconds, rest.substr(fraction_start, fraction_end - fraction_start));
    }
  }
  num::decimal_sum_t sum(whole);
  return sum.add_number(rest) ? sum.nearest() : kNoNumber;
}

// YYYY-MM-DD hh:mm:ss with any one date separator (no digit: DD.MM.YYYY is
// another layout), then nothing, a fraction after '.' or ':', 'Z' or a
// numeric offset.
bool is_datetime(std::string_view t) {
  if (t.size() < kDatetimeMinLength) return false;
  if (t[4] != t[7] || is_digit(t[4]) || t[13] != ':' || t[16] != ':') return false;
  const char c = t.size() == kDatetimeMinLength ? '\0' : t[19];
  return c == '\0' || c == '.' || c == ':' || c == 'Z' || c == '+' || c == '-';
}
bool is_ddd_hh_mm_ss(std::string_view t) { return at(t, 3, ':') && at(t, 6, ':') && at(t, 9, ':'); }
bool is_ddd_hh_mm_ss_xxx(std::string_view t) { return is_ddd_hh_mm_ss(t) && at(t, 12, '.'); }
bool is_dd_hh_mm_ss(std::string_view t) { return at(t, 2, ':') && at(t, 5, ':') && at(t, 8, ':'); }
bool is_dd_hh_mm_ss_xxx(std::string_view t) { return is_dd_hh_mm_ss(t) && at(t, 11, '.'); }
bool is_hh_mm_ss(std::string_view t) { return at(t, 2, ':') && at(t, 5, ':'); }
bool is_hh_mm_ss_xxx(std::string_view t) { return is_hh_mm_ss(t) && at(t, 8, '.'); }
bool is_mm_ss(std::string_view t) { return at(t, 2, ':'); }
bool is_mm_ss_xxx(std::string_view t) { return is_mm_ss(t) && at(t, 5, '.'); }

// Shortest text each fixed layout reads from.
std::size_t min_length(type_t type) {
  switch (type) {
    case ddd_hh_mm_ss:
      return 12;
    case ddd_hh_mm_ss_xxx:
      return 10;
    case dd_hh_mm_ss:
      return 11;
    case dd_hh_mm_ss_xxx:
      return 9;
    case hh_mm_ss:
      return 8;
    case hh_mm_ss_xxx:
      return 6;
    case mm_ss:
      return 5;
    case mm_ss_xxx:
      return 3;
    default:
      return 0;
  }
}

// Whole-text match of (\d+:)?\d{1,2}:\d{2}(\.\d+)? in one pass; a regex engine
// that recurses per character overflows the stack on long texts.
bool is_clock_text(std::string_view t) {
  const std::size_t first = t.find(':');
  const std::size_t last = t.rfind(':');
  if (first == std::string_view::npos || t.find(':', first + 1) < last) return false;
  std::size_t minutes_start = 0;
  if (first != last) {
    if (first == 0 || count_digits(t, 0, first) != first) return false;
    minutes_start = first + 1;
  }
  const std::size_t minutes = last - minutes_start;
  if (minutes < 1 || minutes > 2 || count_digits(t, minutes_start, last) != minutes) return false;
  const std::size_t seconds_start = last + 1;
  if (count_digits(t, seconds_start, t.size()) < 2) return false;
  const std::size_t after_seconds = seconds_start + 2;
  if (after_seconds == t.size()) return true;
  if (t[after_seconds] != '.') return false;
  const std::size_t fraction = t.size() - after_seconds - 1;
  return fraction > 0 && count_digits(t, after_seconds + 1, t.size()) == fraction;
}

// "%Y-%b-%d %H:%M:%S" by the stream time reader. A line feed after the text
// tells a complete text from one the reader ran out of: the reader stops
// quietly at the end of its input, leaving the last fields unread.
bool read_calendar(std::string_view text, std::int64_t& seconds) {
  std::istringstream in(std::string(text) + '\n');
  std::tm fields{};
  in >> std::get_time(&fields, "%Y-%b-%d %H:%M:%S");
  if (in.fail() || in.eof()) return false;
  seconds = ombrix::os::utc_seconds(fields);
  return true;
}

// "A.f1.f2" is A + .f1 + .f2: the calendar text up to the first '.', plus
// the number from each '.' up to the next, summed exactly. Walked left to
// right, so that a text of many dots cannot exhaust the stack.
bool read_unixtime(std::string_view text, double& seconds) {
  std::size_t dot = text.find('.');
  std::int64_t whole = 0;
  if (!read_calendar(text.substr(0, dot), whole)) return false;
  num::decimal_sum_t sum(whole);
  while (dot != std::string_view::npos) {
    const std::size_t next = text.find('.', dot + 1);
    if (!sum.add_number(text.substr(dot, next == std::string_view::npos ? next : next - dot))) return false;
    dot = next;
  }
  seconds = sum.nearest();
  return !std::isnan(seconds);
}

}  // namespace

type_t guess_type(std::string_view t) {
  const std::size_t n = t.size();
  if (n >= kDatetimeMinLength && is_datetime(t)) return datetime;
  if (n >= 13) {
    if (is_ddd_hh_mm_ss_xxx(t)) return ddd_hh_mm_ss_xxx;
    if (is_dd_hh_mm_ss_xxx(t)) return dd_hh_mm_ss_xxx;
    if (is_hh_mm_ss_xxx(t)) return hh_mm_ss_xxx;
    if (is_mm_ss_xxx(t)) return mm_ss_xxx;
    return unknown;
  }
  switch (n) {
    case 12:
      if (is_ddd_hh_mm_ss(t)) return ddd_hh_mm_ss;
      if (is_dd_hh_mm_ss_xxx(t)) return dd_hh_mm_ss_xxx;
      if (is_hh_mm_ss_xxx(t)) return hh_mm_ss_xxx;
      if (is_mm_ss_xxx(t)) return mm_ss_xxx;
      return unknown;
    case 11:
      if (is_dd_hh_mm_ss(t)) return dd_hh_mm_ss;
      if (is_hh_mm_ss_xxx(t)) return hh_mm_ss_xxx;
      if (is_mm_ss_xxx(t)) return mm_ss_xxx;
      return unknown;
    case 10:
    case 9:
      if (is_hh_mm_ss_xxx(t)) return hh_mm_ss_xxx;
      if (is_mm_ss_xxx(t)) return mm_ss_xxx;
      return unknown;
    case 8:
      if (is_hh_mm_ss(t)) return hh_mm_ss;
      if (is_mm_ss_xxx(t)) return mm_ss_xxx;
      return unknown;
    case 7:
      return is_mm_ss_xxx(t) ? mm_ss_xxx : unknown;
    case 5:
      return is_mm_ss(t) ? mm_ss : unknown;
    default:
      return unknown;
  }
}

double to_double(std::string_view t, type_t type) {
  if (type == datetime) return datetime_seconds(t);
  if (t.size() < min_length(type)) return kNoNumber;
  // Whole days, hours and minutes are exact; the seconds field with its
  // fraction is added to them exactly and the sum rounded once.
  constexpr std::int64_t kDay = 86400;
  constexpr std::int64_t kHour = 3600;
  constexpr std::int64_t kMinute = 60;
  const auto three_digits = [&t] { return 100 * digit(t, 0) + two_digits(t, 1); };
  switch (type) {
    case ddd_hh_mm_ss:
      return static_cast<double>(three_digits() * kDay + two_digits(t, 4) * kHour + two_digits(t, 7) * kMinute +
                                 two_digits(t, 10));
    case ddd_hh_mm_ss_xxx:
      return whole_plus_number_at(three_digits() * kDay + two_digits(t, 4) * kHour + two_digits(t, 7) * kMinute, t,
                                  10);
    case dd_hh_mm_ss:
      return static_cast<double>(two_digits(t, 0) * kDay + two_digits(t, 3) * kHour + two_digits(t, 6) * kMinute +
                                 two_digits(t, 9));
    case dd_hh_mm_ss_xxx:
      return whole_plus_number_at(two_digits(t, 0) * kDay + two_digits(t, 3) * kHour + two_digits(t, 6) * kMinute, t,
                                  9);
    case hh_mm_ss:
      return static_cast<double>(two_digits(t, 0) * kHour + two_digits(t, 3) * kMinute + two_digits(t, 6));
    case hh_mm_ss_xxx:
      return whole_plus_number_at(two_digits(t, 0) * kHour + two_digits(t, 3) * kMinute, t, 6);
    case mm_ss:
      return static_cast<double>(two_digits(t, 0) * kMinute + two_digits(t, 3));
    case mm_ss_xxx:
      return whole_plus_number_at(two_digits(t, 0) * kMinute, t, 3);
    default:
      return number_at(t, 0);
  }
}

double to_double_as_hh_mm_ss_xxx(std::string_view text, bool* ok) {
  const bool match = is_clock_text(text);
  if (ok != nullptr) *ok = match;
  if (!match) return 0.0;
  constexpr std::int64_t kHour = 3600;
  constexpr std::int64_t kMinute = 60;
  // Hours of up to this many digits keep the whole seconds in 64 bits.
  constexpr std::size_t kMaxHoursDigits = 12;
  const std::size_t first = text.find(':');
  const std::size_t last = text.rfind(':');
  const std::string_view hours = first != last ? text.substr(0, first) : std::string_view();
  const std::size_t minutes_start = first != last ? first + 1 : 0;
  std::int64_t minutes = 0;
  for (std::size_t k = minutes_start; k < last; ++k) minutes = minutes * 10 + digit(text, k);
  if (hours.size() <= kMaxHoursDigits) {
    std::int64_t h = 0;
    for (std::size_t k = 0; k < hours.size(); ++k) h = h * 10 + digit(hours, k);
    return whole_plus_number_at(h * kHour + minutes * kMinute, text, last + 1);
  }
  num::decimal_sum_t sum;
  sum.add_digits(hours);
  sum.multiply(kHour);
  sum.add(minutes * kMinute);
  sum.add_number(text.substr(last + 1));
  return sum.nearest();
}

double to_double_as_unixtime(std::string_view text, bool* ok) {
  double seconds = 0;
  const bool good = read_unixtime(text, seconds);
  if (ok != nullptr) *ok = good;
  return good ? seconds : 0.0;
}

}  // namespace trenka::utc

// Calendar records, stamps of the current time and labels of time values.
// Reading time texts is in utc_parse.cpp.
#include "base/services/utc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/os/calendar.h"

namespace trenka::utc {
namespace {

constexpr double kGpsEpochUnix = 315964800.0;  // 1980-01-06 00:00:00 UTC
constexpr double kUnixTextEnd = 4294967296.0;  // first whole second not labelled
// Past this, whole seconds no longer fit a 64-bit integer.
constexpr double kWholeSecondsLimit = 9.2e18;
// A double holds about 16 significant digits; more fraction digits show noise.
constexpr int kMaxFractionDigits = 9;
constexpr char kNotAvailable[] = "n/a";

// GPS time at which each leap second of UTC took effect, 1981-07-01 … 2017-01-01:
// (days from 1980-01-06 to the date)·86400 + (leap seconds before it).
constexpr std::array<double, 18> kLeapSecondsGps = {
    46828800.0,  78364801.0,  109900802.0, 173059203.0,  252028804.0,  315187205.0,
    346723206.0, 393984007.0, 425520008.0, 457056009.0,  504489610.0,  551750411.0,
    599184012.0, 820108813.0, 914803214.0, 1025136015.0, 1119744016.0, 1167264017.0};

wall_clock_t wall_clock = nullptr;

std::string local_stamp(const char* format, std::size_t capacity) {
  std::tm fields{};
  const std::int64_t now =
      wall_clock != nullptr ? wall_clock() : static_cast<std::int64_t>(std::time(nullptr));
  if (!ombrix::os::local_fields(now, fields)) return {};
  std::array<char, 128> buffer{};
  const std::size_t n =
      std::strftime(buffer.data(), std::min(capacity, buffer.size()), format, &fields);
  return std::string(buffer.data(), n);
}

std::int64_t power_of_ten(int digits) {
  std::int64_t p = 1;
  for (int i = 0; i < digits; ++i) p *= 10;
  return p;
}

int clamp_digits(double digits) {
  if (!std::isfinite(digits)) return kMaxFractionDigits;
  return static_cast<int>(std::clamp(digits, 0.0, static_cast<double>(kMaxFractionDigits)));
}

// The fraction |value − whole| at `digits` decimals, rounded; a fraction that
// rounds up to 1 moves `whole` one second away from zero.
std::int64_t round_fraction(double value, std::int64_t& whole, int digits) {
  const std::int64_t scale = power_of_ten(digits);
  const double part = std::fabs(value - static_cast<double>(whole));
  std::int64_t fraction = std::llround(part * static_cast<double>(scale));
  if (fraction >= scale) {
    fraction -= scale;
    whole += value < 0 ? -1 : 1;
  }
  return fraction;
}

std::string unix_text(std::int64_t s) {
  std::tm fields{};
  if (!ombrix::os::utc_fields(s, fields)) return kNotAvailable;
  std::array<char, 64> buffer{};
  const std::size_t n = std::strftime(buffer.data(), buffer.size(), "%Y-%b-%d %H:%M:%S", &fields);
  return std::string(buffer.data(), n);
}

}  // namespace

std::tm* gmtime(const std::int64_t* t) {
  thread_local std::tm fields{};
  if (t == nullptr || !ombrix::os::utc_fields(*t, fields)) return nullptr;
  return &fields;
}

std::int64_t mkgmtime(std::tm* t) {
  if (t == nullptr) return -1;
  return ombrix::os::utc_seconds(*t);
}

void set_wall_clock(wall_clock_t clock) { wall_clock = clock; }

std::string now_as_str_00() { return local_stamp("%A, %B %d, %Y %H:%M:%S", 128); }
std::string now_as_str_01() { return local_stamp("%Y-%m-%d %H:%M:%S", 128); }
std::string now_as_str_02() { return local_stamp("%Y%m%d_%H%M%S", 32); }
std::string now_as_str_03() { return local_stamp("%Y%m%d %H%M%S", 32); }
std::string now_as_str_04() { return local_stamp("%Y%m%d", 32); }

std::string to_string_from_utc(std::int64_t t) {
  std::tm fields{};
  if (!ombrix::os::utc_fields(t, fields)) return kNotAvailable;
  std::array<char, 64> buffer{};
  const std::size_t n =
      std::strftime(buffer.data(), buffer.size(), "%B %d %Y, at %I:%M %p GMT", &fields);
  return std::string(buffer.data(), n);
}

std::string to_string_as_hhmmss(double seconds, double resolution) {
  if (!std::isfinite(seconds) || std::fabs(seconds) >= kWholeSecondsLimit) return kNotAvailable;
  std::int64_t whole = static_cast<std::int64_t>(seconds);  // toward zero
  std::int64_t fraction = 0;
  int digits = -1;  // no fraction
  if (resolution < 1) {
    digits = resolution > 0 ? clamp_digits(std::fabs(std::floor(std::log10(resolution)))) : 0;
    fraction = round_fraction(seconds, whole, digits);
  }
  // Remainders keep the sign of the value, as the clock fields always did.
  const auto hours = static_cast<int>((whole / 3600) % 24);
  const auto minutes = static_cast<int>((whole % 3600) / 60);
  const auto secs = static_cast<int>(whole % 60);
  std::array<char, 64> buffer{};
  int n = 0;
  if (digits < 0) {
    n = std::snprintf(buffer.data(), buffer.size(), "%02d:%02d:%02d", hours, minutes, secs);
  } else {
    n = std::snprintf(buffer.data(), buffer.size(), "%02d:%02d:%02d.%0*lld", hours, minutes, secs,
                      digits, static_cast<long long>(fraction));
  }
  return std::string(buffer.data(), static_cast<std::size_t>(std::max(n, 0)));
}

std::string to_string_as_unixtime(double t, double resolution) {
  // Also refuses NaN and the fractions of a second before 1970.
  if (!(t >= 0.0 && t < kUnixTextEnd)) return kNotAvailable;
  std::int64_t s = static_cast<std::int64_t>(t);
  if (!(resolution < 1)) return unix_text(s);
  const double step = std::fabs(resolution - std::trunc(resolution));
  const int digits = clamp_digits(std::fabs(std::ceil(std::log10(step))) + 1.0);
  const std::int64_t fraction = round_fraction(t, s, digits);
  std::array<char, 32> buffer{};
  const int n = std::snprintf(buffer.data(), buffer.size(), ".%0*lld", digits,
                              static_cast<long long>(fraction));
  return unix_text(s) + std::string(buffer.data(), static_cast<std::size_t>(std::max(n, 0)));
}

std::string to_string_as_gpstime(double g, double resolution) {
  const auto leaps =
      std::upper_bound(kLeapSecondsGps.begin(), kLeapSecondsGps.end(), g) - kLeapSecondsGps.begin();
  return to_string_as_unixtime(g + kGpsEpochUnix - static_cast<double>(leaps), resolution);
}

}  // namespace trenka::utc

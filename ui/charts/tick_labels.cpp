#include "ui/charts/tick_labels.h"
#include "ui/charts/number_text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "base/services/format.h"
#include "base/services/str.h"
#include "base/services/utc.h"
#include "ui/workspace/tb4.h"

namespace selkar::tb4::ch {

namespace {

constexpr int time_format_hhmmss = 1;
constexpr int time_format_unixtime = 2;
constexpr int time_format_gpstime = 3;
constexpr double decade_tolerance = 1e-4;

// Tick-number labels: the plain form holds steps from 1e-6 on with up to six
// decimals, and values up to 1e10 at coarse steps; a step counts as written
// when its rounding is within 1 % of it.
constexpr double min_plain_step = 1e-6;
constexpr double plain_magnitude = 1e10;
constexpr double coarse_step = 1000.0;
constexpr int max_decimals = 6;
constexpr double step_tolerance = 0.01;
constexpr double zero_share = 1e-9;

// U+2070, U+00B9, U+00B2, U+00B3, U+2074 ... U+2079 in UTF-8.
constexpr std::array<std::string_view, 10> superscript_digits{"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                                              "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
constexpr std::string_view superscript_minus = "\u207b";

}  // namespace

std::string format_tick_number(double value, double resolution) {
  // Steps the plain form cannot show keep the exponent form.
  if (!(resolution >= min_plain_step) || !std::isfinite(resolution) ||
      (std::fabs(value) > plain_magnitude && resolution > coarse_step) || !std::isfinite(value))
    return resolution_text(value, resolution);
  // As many decimals as the step needs: 2.5 needs one, 0.25 two, 20 none.
  int decimals = 0;
  for (double scale = 1.0; decimals < max_decimals; ++decimals, scale *= 10.0) {
    if (std::fabs(std::round(resolution * scale) / scale - resolution) <= step_tolerance * resolution) break;
  }
  // A sum of steps that should be 0 may come out a hair off it: no "-0.0".
  if (std::fabs(value) < zero_share * resolution) value = 0.0;
  return decimals_text(value, decimals);
}

std::string format_tick_time(double value, double resolution) {
  return format_tick_time(value, resolution, selkar::tb4::time_format);
}

std::string format_tick_time(double value, double resolution, int time_format) {
  switch (time_format) {
    case time_format_hhmmss:
      return trenka::utc::to_string_as_hhmmss(value, resolution);
    case time_format_unixtime:
      return trenka::utc::to_string_as_unixtime(value, resolution);
    case time_format_gpstime:
      return trenka::utc::to_string_as_gpstime(value, resolution);
    default:
      return resolution_text(value, resolution);
  }
}

std::string format_tick_log10(double value, double /*resolution*/) {
  if (!std::isfinite(value) || value <= 0.0) return {};
  const double e = std::log10(value);
  if (std::fabs(e - std::trunc(e)) > decade_tolerance) return {};
  // |e| stays below 324 for finite positive doubles.
  const auto n = static_cast<std::int32_t>(e);
  std::string digits;
  for (std::int32_t m = n < 0 ? -n : n; m > 0; m /= 10) digits.insert(0, superscript_digits[m % 10]);
  if (digits.empty()) digits = superscript_digits[0];
  std::string label = "10";
  if (n < 0) label += superscript_minus;
  return label + digits;
}

}  // namespace selkar::tb4::ch

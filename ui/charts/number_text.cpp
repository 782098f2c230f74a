#include "ui/charts/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/services/format.h"
#include "base/services/str.h"

namespace selkar::tb4::ch {

// Any NaN is replaced by the library's quiet NaN, so the formatters print it without a sign.
double unsigned_nan(double value) { return std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value; }

// Every formatter below takes the value through unsigned_nan first. shortest_fixed_text instead
// spells NaN and infinities itself before calling std::to_chars.
std::string general_text(double value) { return trenka::format("{:g}", unsigned_nan(value)); }

std::string fixed_text(double value) { return trenka::format("{:f}", unsigned_nan(value)); }

std::string decimals_text(double value, int decimals) {
  return trenka::format("{:.{}f}", unsigned_nan(value), decimals);
}

std::string resolution_text(double value, double resolution) {
  return trenka::str::from_flt(unsigned_nan(value), resolution);
}

std::string shortest_fixed_text(double value) {
  // Handled by hand so the text matches the other forms whatever the NaN's sign bit.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0.0 ? "-inf" : "inf";
  // The longest fixed form of a double: 309 integer digits, sign and point.
  std::array<char, 400> buffer{};
  // Without a precision, to_chars gives the shortest fixed text that reads back as the same
  // double; 1e308, for example, takes 309 digits.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace selkar::tb4::ch

#include "base/services/str.h"

#include <cmath>
#include <cstdio>

namespace trenka::str {

std::string from_flt(double value, double resolution) {
  char format[16] = "%.0f";
  if (resolution < 1e-8 || (std::fabs(value) > 1e14 && resolution > 1000)) {
    std::snprintf(format, sizeof format, "%%.2e");
  } else if (resolution < 1e-6 || (std::fabs(value) > 1e10 && resolution > 1000)) {
    std::snprintf(format, sizeof format, "%%.1e");
  } else if (resolution < 1) {
    const double frac = std::fabs(resolution - std::trunc(resolution));
    const int digits = static_cast<int>(std::fabs(std::floor(std::log10(frac))));
    std::snprintf(format, sizeof format, "%%.%df", digits);
  }
  const int size = std::snprintf(nullptr, 0, format, value);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  std::snprintf(text.data(), text.size() + 1, format, value);
  return text;
}

}  // namespace trenka::str

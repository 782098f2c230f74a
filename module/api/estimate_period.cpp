#include "module/api/estimate_period.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace morvit::fn {

double estimate_period(const double* x) {
  std::array<double, 9> d;
  for (int k = 0; k < 9; ++k) d[k] = x[k + 1] - x[k];
  // Strict weak order with NaN last: std::nth_element stays defined.
  auto nan_last = [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; };
  std::nth_element(d.begin(), d.begin() + 4, d.end(), nan_last);
  return d[4];
}

}  // namespace morvit::fn

/*
 * Turns a time range and step into the number of samples that the generators produce, and caps any
 * count at max_grid_samples; each refusal sets a Python error and throws python_error_t so that
 * guard returns the failure value.
 */
#include "module/api/grid.h"

#include <cmath>

#include "module/api/guard.h"
#include "module/data/report.h"

namespace morvit::fn {

std::uint64_t grid_count(double xmin, double xmax, double xdiff) {
  if (!std::isfinite(xmin) || !std::isfinite(xmax) || !std::isfinite(xdiff)) {
    raise_error(PyExc_ValueError, "{:s}", "Time grid values must be finite numbers");
    throw python_error_t{};
  }
  if (xdiff <= 0) {
    raise_error(PyExc_ValueError, "{:s}", "Time step (xdiff) value must be positive");
    throw python_error_t{};
  }
  if (xmax < xmin) {
    raise_error(PyExc_ValueError, "{:s}", "Final time value must be greater than the initial time value");
    throw python_error_t{};
  }
  const double steps = std::trunc((xmax - xmin) / xdiff);
  // The negated test also refuses an infinite quotient, for instance when xmax - xmin overflows.
  // Example: (1 - 0) / 1e-9 truncates to 1e9 steps, which is above 2^28, so it raises MemoryError.
  if (!(steps < static_cast<double>(max_grid_samples))) {
    raise_error(PyExc_MemoryError, "Too many samples: ({:g} - {:g}) / {:g} exceeds {:d}", xmax, xmin, xdiff,
                max_grid_samples);
    throw python_error_t{};
  }
  // Adding one counts the sample at xmin: a range of 0 to 1 with a step of 0.25 gives 4 steps and
  // 5 samples, and xmax == xmin gives one sample. Because steps stays below 2^28, the result never
  // exceeds max_grid_samples.
  return static_cast<std::uint64_t>(steps) + 1;
}

void check_grid_size(std::uint64_t count) {
  if (count > max_grid_samples) {
    raise_error(PyExc_MemoryError, "Too many samples: {:d} requested, at most {:d}", count, max_grid_samples);
    throw python_error_t{};
  }
}

}  // namespace morvit::fn

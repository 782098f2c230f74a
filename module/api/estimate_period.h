#pragma once
// The sampling-period estimate shared by the filters and the period getters.

namespace morvit::fn {

// The median of the nine differences of the first ten time values x[0..9].
// Reads exactly ten values; a NaN difference sorts above every number, so a
// few non-finite stamps do not disturb the median of the rest.
double estimate_period(const double* x);

}  // namespace morvit::fn

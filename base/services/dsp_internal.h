#pragma once
// Helpers shared by the signal-processing files; not part of the interface.
#include <cstddef>
#include <cstdint>

namespace trenka::dsp {

// Mean of y[first, end), each term divided by the count before it is added;
// 0 for an empty range.
double mean(const double* y, uint64_t first, uint64_t end);

// Correlation coefficient of data d and fitted values f (n values each).
double fit_correlation(const double* d, const double* f, size_t n);

}  // namespace trenka::dsp

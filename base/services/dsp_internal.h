#pragma once
// Helpers shared by the signal-processing files; not part of the interface.
#include <cstddef>
#include <cstdint>

#include "base/services/dsp_types.h"

namespace trenka::dsp {

// Mean of y[first, end), each term divided by the count before it is added;
// 0 for an empty range.
double mean(const double* y, uint64_t first, uint64_t end);

// Smallest and largest finite value of the argument's range; false when there
// is none (lo and hi are then left alone).
bool finite_range(const arg_t& a, double& lo, double& hi);

// In-place forward transform of n interleaved complex points (re, im, re, ...),
// unscaled, with e^(-2 pi i k m / n); n is a power of two.
void fft_complex(double* p, size_t n);

// Correlation coefficient of data d and fitted values f (n values each).
double fit_correlation(const double* d, const double* f, size_t n);

}  // namespace trenka::dsp

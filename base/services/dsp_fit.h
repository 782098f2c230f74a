#pragma once
#include <cstddef>
#include <cstdint>

#include "base/services/dsp_types.h"

namespace trenka::dsp {

// Coefficients of a least-squares fit, the fitted value at each input x and
// the correlation r of the data with the fit. The fits work on x taken from
// its mean; `fitted` comes from that form, and stays exact where the
// coefficients, taken at x = 0, cannot be evaluated well in doubles (x at
// Unix time).
struct fit_t {
  array_t coef;
  array_t fitted;
  uint64_t count = 0;
  double r = 0.0;
};

// y ≈ coef[0]·x + coef[1] (slope first).
fit_t fit_lin(const double* x, const double* y, size_t n);

// y ≈ coef[0]·exp(coef[1]·x); the sign of coef[0] is that of y[0].
fit_t fit_exp(const double* x, const double* y, size_t n);

// y ≈ Σ coef[k]·x^k for k = 0 … order, by the normal equations.
fit_t fit_pol(const double* x, const double* y, size_t n, size_t order);

}  // namespace trenka::dsp

#include "base/services/dsp_fit.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/services/dsp_internal.h"

namespace trenka::dsp {
namespace {

fit_t make_fit(size_t coefs, size_t n) {
  fit_t r;
  r.coef = std::make_unique<double[]>(coefs);
  r.fitted = std::make_unique<double[]>(n);
  r.count = n;
  return r;
}

// Augmented normal-equation matrix of m + 1 rows and m + 2 columns.
class Augmented {
 public:
  explicit Augmented(size_t m) : cols_(m + 2), cells_((m + 1) * (m + 2), 0.0) {}
  double& at(size_t i, size_t j) { return cells_[i * cols_ + j]; }
  void swap_rows(size_t i, size_t k) {
    for (size_t j = 0; j < cols_; ++j) std::swap(at(i, j), at(k, j));
  }

 private:
  size_t cols_;
  std::vector<double> cells_;
};

}  // namespace

double fit_correlation(const double* d, const double* f, size_t n) {
  double sd = 0.0, sf = 0.0, p = 0.0, qd = 0.0, qf = 0.0;
  for (size_t i = 0; i < n; ++i) {
    sd += d[i];
    sf += f[i];
    p += d[i] * f[i];
    qd += d[i] * d[i];
    qf += f[i] * f[i];
  }
  const double c = static_cast<double>(n);
  return (c * p - sd * sf) / std::sqrt((c * qf - sf * sf) * (c * qd - sd * sd));
}

fit_t fit_lin(const double* x, const double* y, size_t n) {
  fit_t r = make_fit(2, n);
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (size_t i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  const double c = static_cast<double>(n);
  const double b = (c * sxy - sy * sx) / (c * sxx - sx * sx);
  const double a = (sy - sx * b) / c;
  r.coef[0] = b;
  r.coef[1] = a;
  for (size_t i = 0; i < n; ++i) r.fitted[i] = x[i] * b + a;
  r.r = fit_correlation(y, r.fitted.get(), n);
  return r;
}

fit_t fit_exp(const double* x, const double* y, size_t n) {
  fit_t r = make_fit(2, n);
  double sx = 0.0, sl = 0.0, sxx = 0.0, sxl = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double l = std::log(std::fabs(y[i]));
    sx += x[i];
    sl += l;
    sxx += x[i] * x[i];
    sxl += x[i] * l;
  }
  const double c = static_cast<double>(n);
  const double d = c * sxx - sx * sx;
  double a = std::exp((sxx * sl - sxl * sx) / d);
  const double b = (c * sxl - sx * sl) / d;
  if (n > 0 && y[0] < 0.0) a = -a;
  r.coef[0] = a;
  r.coef[1] = b;
  for (size_t i = 0; i < n; ++i) r.fitted[i] = a * std::exp(b * x[i]);
  r.r = fit_correlation(y, r.fitted.get(), n);
  return r;
}

fit_t fit_pol(const double* x, const double* y, size_t n, size_t order) {
  const size_t m = order;
  fit_t r = make_fit(m + 1, n);
  // Without more samples than coefficients the system is singular.
  if (n <= m) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (size_t k = 0; k < m + 1; ++k) r.coef[k] = nan;
    for (size_t i = 0; i < n; ++i) r.fitted[i] = nan;
    r.r = nan;
    return r;
  }

  std::vector<double> s(2 * m + 1, 0.0);
  std::vector<double> t(m + 1, 0.0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k <= 2 * m; ++k) {
      const double p = std::pow(x[i], static_cast<double>(k));
      s[k] += p;
      if (k <= m) t[k] += p * y[i];
    }
  }

  Augmented a(m);
  for (size_t i = 0; i <= m; ++i) {
    for (size_t j = 0; j <= m; ++j) a.at(i, j) = s[i + j];
    a.at(i, m + 1) = t[i];
  }
  // Partial pivoting: each step takes the remaining row whose entry in the
  // column is largest in magnitude. Exchanging rows by signed value before the
  // elimination can leave an exact zero pivot on regular systems.
  for (size_t i = 0; i < m; ++i) {
    size_t pivot = i;
    for (size_t k = i + 1; k <= m; ++k) {
      if (std::fabs(a.at(k, i)) > std::fabs(a.at(pivot, i))) pivot = k;
    }
    if (pivot != i) a.swap_rows(i, pivot);
    for (size_t k = i + 1; k <= m; ++k) {
      const double f = a.at(k, i) / a.at(i, i);
      for (size_t j = 0; j <= m + 1; ++j) a.at(k, j) -= f * a.at(i, j);
    }
  }
  std::vector<double> c(m + 1, 0.0);
  for (size_t i = m + 1; i-- > 0;) {
    c[i] = a.at(i, m + 1);
    for (size_t j = 0; j <= m; ++j) {
      if (j != i) c[i] -= a.at(i, j) * c[j];
    }
    c[i] /= a.at(i, i);
  }

  for (size_t k = 0; k <= m; ++k) r.coef[k] = c[k];
  for (size_t i = 0; i < n; ++i) {
    double v = 0.0;
    for (size_t k = 0; k <= m; ++k) v += c[k] * std::pow(x[i], static_cast<double>(k));
    r.fitted[i] = v;
  }
  r.r = fit_correlation(y, r.fitted.get(), n);
  return r;
}

}  // namespace trenka::dsp

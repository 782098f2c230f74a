#include "base/services/dsp_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "base/services/dsp_internal.h"

namespace trenka::dsp {
namespace {

fit_t make_fit(size_t coefs, size_t n) {
  fit_t r;
  r.coef = std::make_unique<double[]>(coefs);
  // Every fit writes each fitted value.
  r.fitted = std::make_unique_for_overwrite<double[]>(n);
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

// Mean of v[0, n); 0 for no samples. The fits take x from its mean, so that
// their sums keep the digits of the spread of x and not those of its offset
// (times in Unix seconds). The sums also keep what a rounded mean leaves, so
// plain partial sums serve here, at a fifth of the cost of mean()'s division
// per term.
double mean_of(const double* v, size_t n) {
  if (n == 0) return 0.0;
  // Four partial sums: one chain of additions would wait on each sum.
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (size_t k = 0; k < 4; ++k) s[k] += v[i + k];
  }
  for (; i < n; ++i) s[0] += v[i];
  return ((s[0] + s[2]) + (s[1] + s[3])) / static_cast<double>(n);
}

// Pearson's correlation of data d and fitted values f, each taken from its
// own mean (md, mf); the sums of what those means leave correct the products,
// so means that are off by rounding cost nothing.
class Pearson {
 public:
  Pearson(double md, double mf) : md_(md), mf_(mf) {}
  void add(double d, double f) {
    const double a = d - md_, b = f - mf_;
    ed_ += a;
    ef_ += b;
    p_ += a * b;
    qd_ += a * a;
    qf_ += b * b;
  }
  double r(size_t n) const {
    const double c = static_cast<double>(n);
    const double p = p_ - ed_ * ef_ / c, qd = qd_ - ed_ * ed_ / c, qf = qf_ - ef_ * ef_ / c;
    return p / (std::sqrt(qf) * std::sqrt(qd));
  }

 private:
  double md_, mf_;
  double ed_ = 0.0, ef_ = 0.0, p_ = 0.0, qd_ = 0.0, qf_ = 0.0;
};

}  // namespace

double fit_correlation(const double* d, const double* f, size_t n) {
  Pearson pearson(mean_of(d, n), mean_of(f, n));
  for (size_t i = 0; i < n; ++i) pearson.add(d[i], f[i]);
  return pearson.r(n);
}

fit_t fit_lin(const double* x, const double* y, size_t n) {
  fit_t r = make_fit(2, n);
  const double ref = mean_of(x, n);
  double su = 0.0, sy = 0.0, suu = 0.0, suy = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double u = x[i] - ref;
    su += u;
    sy += y[i];
    suu += u * u;
    suy += u * y[i];
  }
  const double c = static_cast<double>(n);
  const double b = (c * suy - sy * su) / (c * suu - su * su);
  const double at_ref = (sy - su * b) / c;
  r.coef[0] = b;
  r.coef[1] = std::fma(-b, ref, at_ref);
  // The fitted values' mean follows from the sums: one pass fits and correlates.
  Pearson pearson(sy / c, su / c * b + at_ref);
  for (size_t i = 0; i < n; ++i) {
    r.fitted[i] = (x[i] - ref) * b + at_ref;
    pearson.add(y[i], r.fitted[i]);
  }
  r.r = pearson.r(n);
  return r;
}

fit_t fit_exp(const double* x, const double* y, size_t n) {
  fit_t r = make_fit(2, n);
  const double ref = mean_of(x, n);
  double su = 0.0, sl = 0.0, suu = 0.0, sul = 0.0, sy = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double u = x[i] - ref;
    const double l = std::log(std::fabs(y[i]));
    su += u;
    sl += l;
    sy += y[i];
    suu += u * u;
    sul += u * l;
  }
  const double c = static_cast<double>(n);
  const double d = c * suu - su * su;
  // ln|y| of the line at the reference, and its slope.
  const double at_ref = (suu * sl - sul * su) / d;
  const double b = (c * sul - su * sl) / d;
  const double sign = n > 0 && y[0] < 0.0 ? -1.0 : 1.0;
  // A may leave the range of doubles where the reference is far from 0; the
  // fitted values come from the reference and stay exact.
  r.coef[0] = sign * std::exp(std::fma(-b, ref, at_ref));
  r.coef[1] = b;
  double sf = 0.0;
  for (size_t i = 0; i < n; ++i) {
    r.fitted[i] = sign * std::exp(at_ref + b * (x[i] - ref));
    sf += r.fitted[i];
  }
  Pearson pearson(sy / c, sf / c);
  for (size_t i = 0; i < n; ++i) pearson.add(y[i], r.fitted[i]);
  r.r = pearson.r(n);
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

  // The system is solved in u = (x - ref) / half, u in [-1, 1], where the
  // powers of u neither lose the spread of x nor grow with its offset. With
  // every x equal there is no spread to keep and x is taken as it is.
  double ref = mean_of(x, n);
  double lo = x[0], hi = x[0];
  for (size_t i = 1; i < n; ++i) {
    lo = std::min(lo, x[i]);
    hi = std::max(hi, x[i]);
  }
  double half = (hi - lo) / 2.0;
  if (!(half > 0.0) || !std::isfinite(half)) {
    ref = 0.0;
    half = 1.0;
  }
  const auto u = [&](size_t i) { return (x[i] - ref) / half; };

  std::vector<double> s(2 * m + 1, 0.0);
  std::vector<double> t(m + 1, 0.0);
  for (size_t i = 0; i < n; ++i) {
    const double ui = u(i);
    double p = 1.0;
    for (size_t k = 0; k <= 2 * m; ++k) {
      s[k] += p;
      if (k <= m) t[k] += p * y[i];
      p *= ui;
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

  // The fitted values' mean follows from the power sums of u.
  double fitted_sum = 0.0;
  for (size_t k = 0; k <= m; ++k) fitted_sum += c[k] * s[k];
  Pearson pearson(t[0] / static_cast<double>(n), fitted_sum / static_cast<double>(n));
  for (size_t i = 0; i < n; ++i) {
    const double ui = u(i);
    double v = c[m];
    for (size_t k = m; k-- > 0;) v = v * ui + c[k];
    r.fitted[i] = v;
    pearson.add(y[i], v);
  }
  r.r = pearson.r(n);

  // Back to powers of x: c[k] / half^k multiplies (x - ref)^k, and a Taylor
  // shift by -ref expands those powers.
  for (size_t k = 1; k <= m; ++k) {
    for (size_t j = 0; j < k; ++j) c[k] /= half;
  }
  for (size_t i = 0; i < m; ++i) {
    for (size_t k = m; k-- > i;) c[k] = std::fma(-ref, c[k + 1], c[k]);
  }
  for (size_t k = 0; k <= m; ++k) r.coef[k] = c[k];
  return r;
}

}  // namespace trenka::dsp

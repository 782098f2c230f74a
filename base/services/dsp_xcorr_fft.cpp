#include "base/services/dsp_xcorr_fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "base/services/dsp_internal.h"

namespace trenka::dsp {

namespace {

// The direct sum costs na·nb multiply-adds, the transform path about this
// many per point and stage of its two transforms.
constexpr double fft_cost_per_point_stage = 8.0;

// Result arrays with every lag −nb … na − 1 and all sums 0.
xcorr_t lags_only(int64_t na, int64_t nb) {
  xcorr_t r;
  r.count = static_cast<uint64_t>(na + nb);
  r.lag = std::make_unique<double[]>(r.count);
  r.value = std::make_unique<double[]>(r.count);
  for (uint64_t k = 0; k < r.count; ++k) r.lag[k] = static_cast<double>(static_cast<int64_t>(k) - nb);
  return r;
}

// Where bin k of a transform's output lies: (k mod rows) * cols + k / rows.
// Natural order is rows = n, cols = 1.
struct layout_t {
  int row_bits;  // rows = 2^row_bits, cols = 2^col_bits
  int col_bits;
  size_t at(size_t k) const { return ((k & ((size_t{1} << row_bits) - 1)) << col_bits) | (k >> row_bits); }
};

// Transforms of n interleaved complex points. Long ones go by four steps over
// an n2 x n1 matrix (point c + n1·r in row r, column c): transforms of length
// n2 down the columns, a twiddle, transforms of length n1 along the rows.
// Each short transform runs in memory that stays cached, where one radix-2
// transform of the whole would stream it from memory at every stage. The
// spectrum comes transposed (bin k2 + n2·k1 in row k2, column k1); the same
// steps in the other order take such a spectrum back to natural order.
class Transform {
 public:
  static constexpr size_t four_step_from = size_t{1} << 14;
  static constexpr size_t column_group = 8;  // columns gathered at once: whole cache lines

  explicit Transform(size_t n) : n_(n) {
    if (n < four_step_from) return;
    cols_ = size_t{1} << (std::countr_zero(n) / 2);
    rows_ = n / cols_;
    // W^m = W^(i·rows + j) from two short tables, W = e^(-2 pi i / n).
    const auto table = [n](size_t count, size_t step) {
      std::vector<std::complex<double>> t(count);
      for (size_t j = 0; j < count; ++j)
        t[j] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(j * step) / static_cast<double>(n));
      return t;
    };
    low_ = table(rows_, 1);
    high_ = table(cols_, rows_);
  }

  layout_t layout() const {
    return four_step() ? layout_t{std::countr_zero(rows_), std::countr_zero(cols_)} : layout_t{std::countr_zero(n_), 0};
  }

  // Natural order in, `layout()` out.
  void forward(double* z) const {
    if (!four_step()) return fft_complex(z, n_);
    columns(z);
    twiddle(z);
    rows(z);
  }

  // `layout()` order in, natural order out.
  void forward_from_layout(double* z) const {
    if (!four_step()) return fft_complex(z, n_);
    rows(z);
    twiddle(z);
    columns(z);
  }

 private:
  bool four_step() const { return cols_ > 1; }

  void rows(double* z) const {
    for (size_t r = 0; r < rows_; ++r) fft_complex(z + 2 * r * cols_, cols_);
  }

  void columns(double* z) const {
    std::vector<double> group(2 * column_group * rows_);
    for (size_t c0 = 0; c0 < cols_; c0 += column_group) {
      const size_t g = std::min(column_group, cols_ - c0);
      for (size_t r = 0; r < rows_; ++r) {
        for (size_t c = 0; c < g; ++c) {
          group[2 * (c * rows_ + r)] = z[2 * (r * cols_ + c0 + c)];
          group[2 * (c * rows_ + r) + 1] = z[2 * (r * cols_ + c0 + c) + 1];
        }
      }
      for (size_t c = 0; c < g; ++c) fft_complex(group.data() + 2 * c * rows_, rows_);
      for (size_t r = 0; r < rows_; ++r) {
        for (size_t c = 0; c < g; ++c) {
          z[2 * (r * cols_ + c0 + c)] = group[2 * (c * rows_ + r)];
          z[2 * (r * cols_ + c0 + c) + 1] = group[2 * (c * rows_ + r) + 1];
        }
      }
    }
  }

  // The point in row r, column c times W^(r·c).
  void twiddle(double* z) const {
    const int row_bits = std::countr_zero(rows_);
    for (size_t r = 0; r < rows_; ++r) {
      for (size_t c = 0; c < cols_; ++c) {
        const size_t m = r * c;
        const std::complex<double> w = high_[m >> row_bits] * low_[m & (rows_ - 1)];
        const std::complex<double> v(z[2 * (r * cols_ + c)], z[2 * (r * cols_ + c) + 1]);
        const std::complex<double> p = v * w;
        z[2 * (r * cols_ + c)] = p.real();
        z[2 * (r * cols_ + c) + 1] = p.imag();
      }
    }
  }

  size_t n_;
  size_t rows_ = 0;
  size_t cols_ = 1;
  std::vector<std::complex<double>> low_;   // W^j, j < rows
  std::vector<std::complex<double>> high_;  // W^(i·rows), i < cols
};

}  // namespace

xcorr_t xcorr_fft(const arg_t& a, const arg_t& b) {
  const auto na = static_cast<int64_t>(samples(a));
  const auto nb = static_cast<int64_t>(samples(b));
  xcorr_t r = lags_only(na, nb);
  if (na == 0 || nb == 0) return r;

  // Lag L pairs a.y[j + L] with b.y[j]; in window offsets that is the circular
  // correlation c[d] = Σ_k a'[k + d]·b'[k] at d = L + b.first − a.first, which
  // is not zero only for −nb < d < na.
  const int64_t shift = static_cast<int64_t>(b.first) - static_cast<int64_t>(a.first);
  const auto overlaps = [&](int64_t d) { return d > -nb && d < na; };

  const double ma = mean(a.y, a.first, a.end);
  const double mb = mean(b.y, b.first, b.end);
  if (!std::isfinite(ma) || !std::isfinite(mb)) {
    for (uint64_t k = 0; k < r.count; ++k) {
      if (overlaps(static_cast<int64_t>(r.lag[k]) + shift)) r.value[k] = std::numeric_limits<double>::quiet_NaN();
    }
    return r;
  }

  // Both windows in one complex signal z = a' + i b': one forward transform.
  // Rounding in the transform scales with the larger window's energy, so each
  // is first brought to an energy near 1 by a power of two (exact); a window
  // that is constant correlates to 0 everywhere.
  const size_t n = std::bit_ceil(static_cast<size_t>(na + nb - 1));
  std::vector<double> z(2 * n, 0.0);
  double ea = 0.0, eb = 0.0;
  for (int64_t i = 0; i < na; ++i) {
    z[2 * i] = a.y[a.first + i] - ma;
    ea += z[2 * i] * z[2 * i];
  }
  for (int64_t i = 0; i < nb; ++i) {
    z[2 * i + 1] = b.y[b.first + i] - mb;
    eb += z[2 * i + 1] * z[2 * i + 1];
  }
  if (ea == 0.0 || eb == 0.0) return r;
  // Energies past the largest double keep their scale (their sums overflow
  // in the direct sum too). sqrt of a finite energy lies within 2^±540, so
  // each factor is a normal double.
  const int sa = std::isfinite(ea) ? std::ilogb(std::sqrt(ea)) : 0;
  const int sb = std::isfinite(eb) ? std::ilogb(std::sqrt(eb)) : 0;
  const double down_a = std::ldexp(1.0, -sa), down_b = std::ldexp(1.0, -sb);
  for (int64_t i = 0; i < na; ++i) z[2 * i] *= down_a;
  for (int64_t i = 0; i < nb; ++i) z[2 * i + 1] *= down_b;
  const Transform transform(n);
  const layout_t bins = transform.layout();
  transform.forward(z.data());

  // A = (Z[k] + conj Z[n−k]) / 2, B = (Z[k] − conj Z[n−k]) / 2i; the product
  // A·conj(B) is conjugated so that a forward transform inverts it. Bins k
  // and n − k read each other, so each pair is replaced at once, in place.
  const auto product = [](double zr, double zi, double cr, double ci, double& pr, double& pi) {
    const double ar = 0.5 * (zr + cr), ai = 0.5 * (zi - ci);
    const double br = 0.5 * (zi + ci), bi = 0.5 * (cr - zr);
    pr = ar * br + ai * bi;
    pi = -(ai * br - ar * bi);
  };
  for (size_t k = 0; k <= n / 2; ++k) {
    const size_t pk = bins.at(k), pc = bins.at((n - k) & (n - 1));
    const double zr = z[2 * pk], zi = z[2 * pk + 1];
    const double cr = z[2 * pc], ci = z[2 * pc + 1];
    product(zr, zi, cr, ci, z[2 * pk], z[2 * pk + 1]);
    if (pc != pk) product(cr, ci, zr, zi, z[2 * pc], z[2 * pc + 1]);
  }
  transform.forward_from_layout(z.data());

  const auto points = static_cast<int64_t>(n);
  const double up_a = std::ldexp(1.0, sa), up_b = std::ldexp(1.0, sb);
  const double per_point = 1.0 / static_cast<double>(n);  // exact: n is a power of two
  for (uint64_t k = 0; k < r.count; ++k) {
    const int64_t d = static_cast<int64_t>(r.lag[k]) + shift;
    if (!overlaps(d)) continue;
    const double c = z[2 * static_cast<size_t>(d < 0 ? d + points : d)] * per_point;
    r.value[k] = c * up_a * up_b;
  }
  return r;
}

xcorr_t xcorr_fast(const arg_t& a, const arg_t& b) {
  const auto na = static_cast<double>(samples(a));
  const auto nb = static_cast<double>(samples(b));
  const double points = std::bit_ceil(static_cast<size_t>(na + nb));
  const double fft_cost = fft_cost_per_point_stage * points * std::log2(points);
  return na * nb <= fft_cost ? xcorr(a, b) : xcorr_fft(a, b);
}

}  // namespace trenka::dsp

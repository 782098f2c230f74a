#include "base/services/dsp_xcorr_fft.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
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
  const int sa = std::ilogb(std::sqrt(ea)), sb = std::ilogb(std::sqrt(eb));
  for (int64_t i = 0; i < na; ++i) z[2 * i] = std::ldexp(z[2 * i], -sa);
  for (int64_t i = 0; i < nb; ++i) z[2 * i + 1] = std::ldexp(z[2 * i + 1], -sb);
  fft_complex(z.data(), n);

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
    const size_t c = (n - k) & (n - 1);
    const double zr = z[2 * k], zi = z[2 * k + 1];
    const double cr = z[2 * c], ci = z[2 * c + 1];
    product(zr, zi, cr, ci, z[2 * k], z[2 * k + 1]);
    if (c != k) product(cr, ci, zr, zi, z[2 * c], z[2 * c + 1]);
  }
  fft_complex(z.data(), n);

  const auto points = static_cast<int64_t>(n);
  for (uint64_t k = 0; k < r.count; ++k) {
    const int64_t d = static_cast<int64_t>(r.lag[k]) + shift;
    if (!overlaps(d)) continue;
    const double c = z[2 * static_cast<size_t>(d < 0 ? d + points : d)] / static_cast<double>(n);
    r.value[k] = std::ldexp(c, sa + sb);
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

#include "base/services/dsp_bode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/services/dsp_fft.h"

namespace trenka::dsp {
namespace {

// Points of the all-zero answer for an empty range.
constexpr uint64_t kEmptyPoints = 20;
// Only the lowest quarter of the bins is trusted.
constexpr uint64_t kBinFraction = 4;

struct complex_t {
  double re;
  double im;
};

// y / x with Smith's scaling; NaN in both parts where the quotient has no
// meaning (a NaN part in x, or a zero or NaN scale).
complex_t divide(complex_t y, complex_t x) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(x.re) || std::isnan(x.im)) return {nan, nan};
  if (std::fabs(x.re) > std::fabs(x.im)) {
    const double q = x.im / x.re;
    const double d = x.re + x.im * q;
    if (std::isnan(d) || d == 0.0) return {nan, nan};
    return {(y.re + y.im * q) / d, (y.im - y.re * q) / d};
  }
  if (x.im == 0.0) return {y.re / x.re, y.im / x.re};
  const double q = x.re / x.im;
  const double d = x.re * q + x.im;
  if (std::isnan(d) || d == 0.0) return {nan, nan};
  return {(y.re * q + y.im) / d, (y.im * q - y.re) / d};
}

}  // namespace

bode_t bode(const arg_t& in, const arg_t& out) {
  bode_t r;
  if (samples(in) == 0 || samples(out) == 0) {
    r.count = kEmptyPoints;
    r.gain = std::make_unique<double[]>(kEmptyPoints);
    r.phase = std::make_unique<double[]>(kEmptyPoints);
    r.freq = std::make_unique<double[]>(kEmptyPoints);
    return r;
  }
  fft_t x = fft(in, true);
  fft_t y = fft(out, true);
  r.count = std::min(x.count, y.count) / kBinFraction;
  r.freq = x.count < y.count ? std::move(x.freq) : std::move(y.freq);
  r.gain = std::make_unique<double[]>(r.count);
  r.phase = std::make_unique<double[]>(r.count);
  for (uint64_t k = 0; k < r.count; ++k) {
    const complex_t h = divide({y.value[k], y.imag[k]}, {x.value[k], x.imag[k]});
    r.gain[k] = 20.0 * std::log10(std::hypot(h.re, h.im));
    r.phase[k] = std::atan2(h.im, h.re);
  }
  return r;
}

}  // namespace trenka::dsp

#include "base/services/dsp_fft.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace trenka::dsp {
namespace {

// The sampling interval is the median of the first few steps, so one gap or
// jitter in the time axis does not move the frequency scale.
constexpr size_t kIntervals = 9;

double sampling_interval(const double* x, uint64_t first, uint64_t n) {
  if (n < 2) return 1.0;
  const size_t k = static_cast<size_t>(std::min<uint64_t>(kIntervals, n - 1));
  std::array<double, kIntervals> steps{};
  for (size_t i = 0; i < k; ++i) steps[i] = x[first + i + 1] - x[first + i];
  // NaN sorts last so the ordering stays strict-weak.
  std::sort(steps.begin(), steps.begin() + k,
            [](double l, double r) { return l < r || (std::isnan(r) && !std::isnan(l)); });
  return steps[(k - 1) / 2];
}

void bit_reverse(double* p, size_t n) {
  size_t j = 0;
  for (size_t i = 1; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(p[2 * i], p[2 * j]);
      std::swap(p[2 * i + 1], p[2 * j + 1]);
    }
  }
}

// The powers W^m of W = e^(-2 pi i / l), m = 0, 1, ..., by the
// trigonometric recurrence: two sines per length, none per power.
struct twiddle_walk {
  explicit twiddle_walk(size_t l) {
    const double theta = -2.0 * std::numbers::pi / static_cast<double>(l);
    const double s = std::sin(0.5 * theta);
    wpr = -2.0 * s * s;
    wpi = std::sin(theta);
  }
  void next() {
    const double old = wr;
    wr = wr + wr * wpr - wi * wpi;
    wi = wi + wi * wpr + old * wpi;
  }
  double wpr;
  double wpi;
  double wr = 1.0;
  double wi = 0.0;
};

// Twiddles of one stage of group length l.
void stage_twiddles(size_t l, double* tw) {
  twiddle_walk w(l);
  for (size_t m = 0; m < l / 2; ++m, w.next()) {
    tw[2 * m] = w.wr;
    tw[2 * m + 1] = w.wi;
  }
}

// In-place forward radix-2 transform of n interleaved complex points,
// unscaled. Each stage's twiddles are made once and then walked group by
// group, which keeps the memory access sequential; every butterfly computes
// the same values as walking offset by offset.
void transform(double* p, size_t n) {
  bit_reverse(p, n);
  std::vector<double> tw(std::max<size_t>(n, 2));
  for (size_t l = 2; l <= n; l <<= 1) {
    const size_t half = l / 2;
    stage_twiddles(l, tw.data());
    for (size_t g = 0; g < n; g += l) {
      double* a = p + 2 * g;
      double* b = a + 2 * half;
      for (size_t m = 0; m < half; ++m) {
        const double wr = tw[2 * m];
        const double wi = tw[2 * m + 1];
        const double br = b[2 * m];
        const double bi = b[2 * m + 1];
        const double tr = wr * br - wi * bi;
        const double ti = wr * bi + wi * br;
        b[2 * m] = a[2 * m] - tr;
        b[2 * m + 1] = a[2 * m + 1] - ti;
        a[2 * m] += tr;
        a[2 * m + 1] += ti;
      }
    }
  }
}

// Spectrum bin k < N/2 of N real samples from the transform Z of the N/2
// complex points z[m] = y[2m] + i y[2m+1]: with E = (Z[k] + conj Z[N/2-k]) / 2
// and O = -i (Z[k] - conj Z[N/2-k]) / 2, bin k is E + W^k O, W = e^(-2 pi i/N).
template <class Bin>
void split_real(const double* z, size_t points, Bin&& bin) {
  const size_t half = points / 2;
  twiddle_walk w(points);
  for (size_t k = 0; k < half; ++k, w.next()) {
    const size_t c = k == 0 ? 0 : half - k;
    const double zr = z[2 * k];
    const double zi = z[2 * k + 1];
    const double cr = z[2 * c];
    const double ci = z[2 * c + 1];
    const double er = 0.5 * (zr + cr);
    const double ei = 0.5 * (zi - ci);
    const double orr = 0.5 * (zi + ci);
    const double oi = 0.5 * (cr - zr);
    bin(k, er + w.wr * orr - w.wi * oi, ei + w.wr * oi + w.wi * orr);
  }
}

// The range's real samples packed in pairs as points/2 complex points,
// zero-padded and transformed, with the bin spacing in Hz.
struct packed_t {
  std::vector<double> work;
  size_t points = 0;
  double df = 0.0;
};

packed_t packed(const arg_t& a, uint64_t n) {
  packed_t p;
  p.points = std::bit_ceil(static_cast<size_t>(n));
  p.work.assign(std::max<size_t>(p.points, 2), 0.0);
  std::copy_n(a.y + a.first, n, p.work.begin());
  if (p.points / 2 > 0) transform(p.work.data(), p.points / 2);
  const double dt = sampling_interval(a.x, a.first, n);
  p.df = 1.0 / (static_cast<double>(p.points) * dt);
  return p;
}

}  // namespace

void fft_complex(double* p, size_t n) { transform(p, n); }

uint64_t fft_bins(const arg_t& a) {
  const uint64_t n = samples(a);
  return n == 0 ? 0 : std::bit_ceil(static_cast<size_t>(n)) / 2;
}

void fft_amplitudes(const arg_t& a, const std::function<void(uint64_t, double, double)>& bin) {
  const uint64_t n = samples(a);
  if (n == 0) return;
  const packed_t p = packed(a, n);
  const double n_points = static_cast<double>(p.points);
  split_real(p.work.data(), p.points, [&](size_t k, double re, double im) {
    bin(k, static_cast<double>(k) * p.df, std::sqrt(re * re + im * im) * std::numbers::pi / n_points);
  });
}

fft_t fft(const arg_t& a, bool as_complex) {
  fft_t r;
  if (samples(a) == 0) return r;
  const uint64_t count = fft_bins(a);
  r.count = count;
  r.value = std::make_unique<double[]>(count);
  r.freq = std::make_unique<double[]>(count);
  if (!as_complex) {
    fft_amplitudes(a, [&](uint64_t k, double freq, double amplitude) {
      r.value[k] = amplitude;
      r.freq[k] = freq;
    });
    return r;
  }
  const packed_t p = packed(a, samples(a));
  r.imag = std::make_unique<double[]>(count);
  split_real(p.work.data(), p.points, [&](size_t k, double re, double im) {
    r.value[k] = re;
    r.imag[k] = im;
    r.freq[k] = 2.0 * std::numbers::pi * static_cast<double>(k) * p.df;
  });
  return r;
}

}  // namespace trenka::dsp

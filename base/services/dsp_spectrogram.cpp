#include "base/services/dsp_spectrogram.h"

#include <algorithm>
#include <cmath>

#include "base/services/dsp_fft.h"

namespace trenka::dsp {
namespace {

// The hop is even and at least this long, so a tiny (1 - overlap) * nfft
// cannot stall the walk.
constexpr uint64_t kMinHop = 2;
// Shorter segments give no usable spectrum (too few steps for the sampling
// interval) and are left out.
constexpr uint64_t kMinSegment = 10;

uint64_t hop_length(size_t nfft, double overlap, uint64_t n) {
  if (!(overlap >= 0.0)) overlap = 0.0;  // also NaN
  const double hop = std::trunc((1.0 - overlap) * static_cast<double>(nfft));
  // A hop past the data gives no segment; keep the cast in range.
  if (hop > static_cast<double>(n) + 2.0) return n + 2;
  uint64_t h = hop > 0.0 ? static_cast<uint64_t>(hop) : 0;
  if (h % 2 == 1) ++h;
  return std::max(h, kMinHop);
}

}  // namespace

spectrogram_t spectrogram(const arg_t& a, size_t nfft, double overlap) {
  spectrogram_t r;
  const uint64_t n = samples(a);
  const uint64_t h = hop_length(nfft, overlap, n);
  const uint64_t g = nfft > h ? (nfft - h) / 2 : 0;
  const uint64_t segments = (n + 1) / h;
  if (segments == 0) return r;

  bool have_grid = false;
  for (uint64_t k = 0; k < segments; ++k) {
    // Segment k covers its hop plus a margin g after it and, after the first
    // segment, g before it, cut to the range.
    const uint64_t s = a.first + k * h;
    const uint64_t lo = k == 0 ? s : s - std::min(g, s - a.first);
    const uint64_t hi = a.end - s > g + h ? s + g + h : a.end;
    if (hi - lo < kMinSegment) continue;

    const fft_t spectrum = fft(arg_t{a.x, a.y, lo, hi}, false);
    if (!have_grid) {
      have_grid = true;
      r.grid.assign(spectrum.count, std::vector<double>(segments, 0.0));
      if (spectrum.count > 0) {
        r.fmin = spectrum.freq[0];
        r.fmax = spectrum.freq[spectrum.count - 1];
      }
    }
    const uint64_t bins = std::min<uint64_t>(spectrum.count, r.grid.size());
    for (uint64_t i = 0; i < bins; ++i) {
      r.grid[i][k] = spectrum.value[i];
      r.max = std::max(r.max, spectrum.value[i]);
    }
  }
  return r;
}

}  // namespace trenka::dsp

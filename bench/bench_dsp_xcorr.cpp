// Cross-correlation of two windows of 1e4, 1e5 and 1e6 samples each, as the
// cross-correlation chart computes it on every change of its time window:
// through the FFT path (report.py holds 1e6 within 15x of 1e5), and the
// direct sum at 1e4 for comparison.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/services/dsp_xcorr.h"
#include "base/services/dsp_xcorr_fft.h"
#include "bench/figure.h"

namespace {

namespace dsp = trenka::dsp;

bool correlate(std::uint64_t n, bool direct) {
  static std::vector<double> a, b;
  if (a.size() != 2 * n) {
    std::mt19937_64 random(9);
    std::normal_distribution<double> noise;
    a.resize(2 * n);
    b.resize(2 * n);
    for (std::uint64_t i = 0; i < 2 * n; ++i) {
      b[i] = std::sin(0.01 * static_cast<double>(i)) + noise(random);
      a[i] = i >= 100 ? b[i - 100] : 0.0;
    }
  }
  const dsp::arg_t wa{a.data(), a.data(), n / 2, n / 2 + n};
  const dsp::arg_t wb{b.data(), b.data(), n / 2, n / 2 + n};
  const dsp::xcorr_t r = direct ? dsp::xcorr(wa, wb) : dsp::xcorr_fast(wa, wb);
  // The delay of 100 samples is the peak.
  std::uint64_t best = 0;
  for (std::uint64_t k = 1; k < r.count; ++k) {
    if (r.value[k] > r.value[best]) best = k;
  }
  return r.count == 2 * n && r.lag[best] == 100.0;
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(argc, argv,
                            {
                                {"xcorr.direct.1e4", 5, [](const std::string&) { return correlate(10'000, true); }},
                                {"xcorr.fast.1e4", 20, [](const std::string&) { return correlate(10'000, false); }},
                                {"xcorr.fast.1e5", 10, [](const std::string&) { return correlate(100'000, false); }},
                                {"xcorr.fast.1e6", 3, [](const std::string&) { return correlate(1'000'000, false); }},
                            });
}

// Amplitude spectrum of 2^16 and 2^20 samples through trenka::dsp::fft.
#include <cmath>
#include <string>
#include <vector>

#include "base/services/dsp_fft.h"
#include "bench/figure.h"

namespace {

// Times one amplitude spectrum of 2^bits samples (16 gives 65536); the static buffers are refilled
// only when n changes, so repeated calls of one figure time the fft alone.
bool spectrum(int bits) {
  const size_t n = size_t{1} << bits;
  static std::vector<double> x, y;
  if (x.size() != n) {
    x.resize(n);
    y.resize(n);
    for (size_t i = 0; i < n; ++i) {
      x[i] = static_cast<double>(i) * 1e-3;
      y[i] = std::sin(0.37 * static_cast<double>(i)) + 0.25 * std::cos(0.011 * static_cast<double>(i));
    }
  }
  // The window covers every sample, from index 0 up to n.
  const trenka::dsp::arg_t a{x.data(), y.data(), 0, n};
  // The figure passes when bin 1 of the result is finite.
  return std::isfinite(trenka::dsp::fft(a, false).value[1]);
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(argc, argv,
                            {
                                {"fft_amplitude.2^16", 50, [](const std::string&) { return spectrum(16); }},
                                {"fft_amplitude.2^20", 10, [](const std::string&) { return spectrum(20); }},
                            });
}

// Amplitude spectrum of 2^16 and 2^20 samples through trenka::dsp::fft.
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/services/dsp_fft.h"
#include "bench/figure.h"

int main() {
  for (int bits : {16, 20}) {
    const size_t n = size_t{1} << bits;
    std::vector<double> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
      x[i] = static_cast<double>(i) * 1e-3;
      y[i] = std::sin(0.37 * static_cast<double>(i)) + 0.25 * std::cos(0.011 * static_cast<double>(i));
    }
    const trenka::dsp::arg_t a{x.data(), y.data(), 0, n};
    double sink = 0.0;
    ombrix::bench::figure("dsp_fft_amplitude_2^" + std::to_string(bits), bits > 16 ? 10 : 50,
                          [&] { sink += trenka::dsp::fft(a, false).value[1]; });
    if (!std::isfinite(sink)) return 1;
  }
  return 0;
}

#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/services/dsp_types.h"

namespace trenka::dsp {

// Spectrum of a range: amplitudes (value) with frequencies in Hz, or the
// complex form (value = real, imag = imaginary parts) with angular
// frequencies in rad/s. count = N/2 bins, N the power of two the range is
// zero-padded to.
struct fft_t {
  array_t value;
  array_t imag;
  array_t freq;
  uint64_t count = 0;
};

fft_t fft(const arg_t& a, bool as_complex);

// The bins of a's spectrum: N/2 as above (0 for an empty range).
uint64_t fft_bins(const arg_t& a);
// The amplitude spectrum of fft(a, false), handed over bin by bin as
// bin(k, frequency, amplitude), k = 0 .. fft_bins(a) - 1, so a caller can build
// its own result without an array in between.
void fft_amplitudes(const arg_t& a, const std::function<void(uint64_t, double, double)>& bin);

}  // namespace trenka::dsp

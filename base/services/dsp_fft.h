#pragma once
#include <cstdint>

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

}  // namespace trenka::dsp

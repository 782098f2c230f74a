#pragma once
#include <cstddef>
#include <vector>

#include "base/services/dsp_types.h"

namespace trenka::dsp {

// Amplitude spectra of overlapping segments: grid[bin][segment].
struct spectrogram_t {
  std::vector<std::vector<double>> grid;
  double max = 0.0;
  double fmin = 0.0;
  double fmax = 0.0;
};

// Segments of about nfft samples, consecutive ones sharing `overlap` (0 ≤
// overlap < 1) of their length.
spectrogram_t spectrogram(const arg_t& a, size_t nfft, double overlap);

}  // namespace trenka::dsp

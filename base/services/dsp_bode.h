#pragma once
#include <cstdint>

#include "base/services/dsp_types.h"

namespace trenka::dsp {

// Frequency response: gain in dB and phase in radians over the lowest
// quarter of the bins both spectra have; freq in rad/s and may hold more
// entries than count.
struct bode_t {
  array_t gain;
  array_t phase;
  array_t freq;
  uint64_t count = 0;
};

// Response of `out` to `in`.
bode_t bode(const arg_t& in, const arg_t& out);

}  // namespace trenka::dsp

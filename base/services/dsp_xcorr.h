#pragma once
#include <cstdint>

#include "base/services/dsp_types.h"

namespace trenka::dsp {

// Cross-correlation sums of the mean-free signals, one per lag (in samples).
struct xcorr_t {
  array_t lag;
  array_t value;
  uint64_t count = 0;
};

// value at lag L = Σ_j (a.y[j + L] − mean a)·(b.y[j] − mean b) over the indexes
// j where both samples lie in their ranges. Lags are absolute index offsets:
// lag 0 pairs a.y[j] with b.y[j], whatever the two `first` values are.
xcorr_t xcorr(const arg_t& a, const arg_t& b);

}  // namespace trenka::dsp

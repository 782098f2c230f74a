#pragma once
// Cross-correlation through the FFT, for windows too long for the direct sum:
// O((na + nb) log(na + nb)) instead of O(na nb), with the same lags and sums
// as `xcorr` up to rounding.
#include "base/services/dsp_xcorr.h"

namespace trenka::dsp {

// The sums of `xcorr` computed as the inverse transform of A·conj(B), the
// two mean-free windows zero-padded to a power of two of at least na + nb − 1.
// Lags whose windows do not overlap get 0; when a window holds a value that is
// not finite every overlapping lag gets NaN (where the direct sum gives NaN or
// an infinity).
xcorr_t xcorr_fft(const arg_t& a, const arg_t& b);

// The direct sum when the windows are short, the FFT path otherwise.
xcorr_t xcorr_fast(const arg_t& a, const arg_t& b);

}  // namespace trenka::dsp

#pragma once
// The series that cross plots and cross-correlation charts make from their
// sources, and the value zoom of charts whose x axis is not time.
#include <cstdint>

#include "base/services/dsp_types.h"
#include "base/services/shared_vector.h"

namespace selkar::tb4::ch {

class Scaler;

// Pairs each visible sample of `first` with the first visible sample of
// `second` at or after its time (never interpolated, never moving back) until
// `second`'s window is used up. With at least one pair, x receives the paired
// y values of `first` and y those of `second` (written in place, into new
// buffers only when they are too small) and the count is returned; with none
// both keep what they held and 0 is returned.
std::uint64_t pair_in_time(const trenka::dsp::arg_t& first, const trenka::dsp::arg_t& second,
                           trenka::shared_vector<double>& x, trenka::shared_vector<double>& y);

// The cross-correlation of the reference window with a source window, as
// `trenka::dsp::xcorr(reference, source)`: lag L pairs reference[j + L] with
// source[j], so a source that lags the reference by d samples peaks at -d.
// x receives the lags in samples and y the sums, both arrays handed over to
// the vectors. Long windows go through the FFT.
void correlate(const trenka::dsp::arg_t& reference, const trenka::dsp::arg_t& source, trenka::shared_vector<double>& x,
               trenka::shared_vector<double>& y);

// The value zoom of an x scaler to [a, b]: zooming out past both ends of the
// view clamps to the data range; a window inside the data range is taken as
// it is; anything else changes nothing. True when the view changed.
bool zoom_values(Scaler& sx, double a, double b);

}  // namespace selkar::tb4::ch

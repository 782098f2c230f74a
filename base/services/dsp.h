#pragma once
// Signal processing on sampled signals held as arrays of doubles. Every
// operation is a pure, reentrant function: it reads its input view, allocates
// its result and returns a record that owns it. Nothing here checks, throws
// or logs; out-of-range parameters give empty or NaN results, never a read
// past the data.
#include "base/services/dsp_bode.h"
#include "base/services/dsp_fft.h"
#include "base/services/dsp_fit.h"
#include "base/services/dsp_heatmap.h"
#include "base/services/dsp_histogram.h"
#include "base/services/dsp_spectrogram.h"
#include "base/services/dsp_stats.h"
#include "base/services/dsp_types.h"
#include "base/services/dsp_xcorr.h"

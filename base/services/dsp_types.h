#pragma once
// Input view and owned arrays shared by the signal-processing operations.
#include <cstdint>
#include <memory>

namespace trenka::dsp {

// A heap array of doubles owned by a result record; a caller may move it out.
using array_t = std::unique_ptr<double[]>;

// A view on samples x[i], y[i] for first <= i < end; the arrays are indexed
// absolutely, so first and end are positions in x and y, not offsets.
struct arg_t {
  const double* x = nullptr;
  const double* y = nullptr;
  uint64_t first = 0;
  uint64_t end = 0;
};

// Number of samples of a view; 0 when end does not lie past first.
inline uint64_t samples(const arg_t& a) { return a.end > a.first ? a.end - a.first : 0; }

}  // namespace trenka::dsp

#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "base/services/dsp_types.h"

namespace trenka::dsp {

// Counts per bin with their texts. edges holds each bin's lower edge; the
// first bin also takes everything below it, the last everything above.
struct histogram_t {
  std::vector<double> edges;
  std::vector<double> counts;
  double mean = 0.0;
  double stdev = 0.0;
  double total = 0.0;
  std::vector<std::string> percents;
  std::vector<std::string> labels;
};

// `bins` equal bins over the value range.
histogram_t histogram(const arg_t& a, size_t bins);

// `bins` bins whose lower edges are given (ascending).
histogram_t histogram(const arg_t& a, size_t bins, const double* edges);

}  // namespace trenka::dsp

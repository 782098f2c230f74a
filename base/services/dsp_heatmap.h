#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "base/services/dsp_types.h"

namespace trenka::dsp {

// Joint distribution: grid[row][col] counts samples whose a value falls in
// column col and whose time-paired b value falls in row row.
struct heatmap_t {
  std::vector<std::vector<double>> grid;
  double max = 0.0;
  double dx = 0.0;
  double dy = 0.0;
  double xmin = 0.0;
  double xmax = 0.0;
  double ymin = 0.0;
  double ymax = 0.0;
  std::vector<std::string> xlabels;
  std::vector<std::string> ylabels;
};

// Values of `a` over the columns, values of `b` over the rows; each sample of
// a is paired with the first sample of b at or after its time.
heatmap_t heatmap(const arg_t& a, const arg_t& b, size_t rows, size_t cols);

}  // namespace trenka::dsp

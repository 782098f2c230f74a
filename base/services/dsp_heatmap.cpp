#include "base/services/dsp_heatmap.h"

#include <algorithm>
#include <cmath>

#include "base/services/dsp_internal.h"
#include "base/services/str.h"

namespace trenka::dsp {
namespace {

// The grid needs a step, which takes two columns (rows) at least.
constexpr size_t kMinCells = 2;
// Labels are written to a tenth of a step.
constexpr double kTextResolution = 0.1;

// Offsets from the minimum: "<step", "[c·step,(c+1)·step)", ">(cells-1)·step".
std::vector<std::string> labels(size_t cells, double step) {
  const double res = step * kTextResolution;
  const auto text = [res](double v) { return str::from_flt(v, res); };
  std::vector<std::string> out;
  out.reserve(cells);
  out.push_back("<" + text(step));
  for (size_t c = 1; c + 1 < cells; ++c) {
    const double at = static_cast<double>(c);
    out.push_back("[" + text(at * step) + "," + text((at + 1.0) * step) + ")");
  }
  out.push_back(">" + text(static_cast<double>(cells - 1) * step));
  return out;
}

}  // namespace

heatmap_t heatmap(const arg_t& a, const arg_t& b, size_t rows, size_t cols) {
  heatmap_t r;
  r.grid.assign(rows, std::vector<double>(cols, 0.0));
  if (rows < kMinCells || cols < kMinCells) return r;
  if (!finite_range(a, r.xmin, r.xmax) || !finite_range(b, r.ymin, r.ymax)) return r;
  r.dx = (r.xmax - r.xmin) / static_cast<double>(cols - 1);
  r.dy = (r.ymax - r.ymin) / static_cast<double>(rows - 1);
  if (r.dx == 0.0 || r.dy == 0.0) return r;

  const double n_cols = static_cast<double>(cols);
  const double n_rows = static_cast<double>(rows);
  uint64_t j = b.first;
  for (uint64_t i = a.first; i < a.end; ++i) {
    while (j < b.end && a.x[i] > b.x[j]) ++j;
    if (j >= b.end) break;
    const double av = a.y[i];
    const double bv = b.y[j];
    if (!std::isfinite(av) || !std::isfinite(bv)) continue;
    // Both offsets are finite and not negative; compare before converting.
    const double col = (av - r.xmin) / r.dx;
    const double row = (bv - r.ymin) / r.dy;
    if (!(col < n_cols) || !(row < n_rows)) continue;
    double& cell = r.grid[static_cast<size_t>(row)][static_cast<size_t>(col)];
    cell += 1.0;
    r.max = std::max(r.max, cell);
  }

  r.xlabels = labels(cols, r.dx);
  r.ylabels = labels(rows, r.dy);
  return r;
}

}  // namespace trenka::dsp

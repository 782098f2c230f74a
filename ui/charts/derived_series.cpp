/*
 * pair_in_time walks two windows twice, first to count the pairs and then to write them. correlate
 * hands the arrays of xcorr_fast to the vectors, and zoom_values applies the value zoom to an x
 * Scaler.
 */
#include "ui/charts/derived_series.h"

#include <algorithm>
#include <utility>

#include "base/services/dsp_xcorr_fft.h"
#include "ui/charts/scaler.h"

namespace selkar::tb4::ch {

namespace {

// Calls out(j, k) for each pair: j a visible index of `first`, k the first
// visible index of `second` whose time is not before first.x[j].
template <class Out>
std::uint64_t walk_pairs(const trenka::dsp::arg_t& first, const trenka::dsp::arg_t& second, Out&& out) {
  std::uint64_t count = 0;
  // k only moves forward, so each pass is linear in both windows. Example: first.x 1, 2, 3 and
  // second.x 1.5, 3.5 give pairs (0,0), (1,1), (2,1).
  std::uint64_t k = second.first;
  for (std::uint64_t j = first.first; j < first.end; ++j) {
    while (k < second.end && first.x[j] > second.x[k]) ++k;
    if (k >= second.end) break;
    out(count++, j, k);
  }
  return count;
}

}  // namespace

std::uint64_t pair_in_time(const trenka::dsp::arg_t& first, const trenka::dsp::arg_t& second,
                           trenka::shared_vector<double>& x, trenka::shared_vector<double>& y) {
  // A counting pass lets the buffers be sized once.
  const std::uint64_t count = walk_pairs(first, second, [](std::uint64_t, std::uint64_t, std::uint64_t) {});
  if (count == 0) return 0;
  x.reserve(count);
  y.reserve(count);
  // The pointers are taken after reserve, which may give new buffers.
  double* px = x.data();
  double* py = y.data();
  walk_pairs(first, second, [&](std::uint64_t n, std::uint64_t j, std::uint64_t k) {
    px[n] = first.y[j];
    py[n] = second.y[k];
  });
  // Only now do the vectors report the written values as theirs.
  x.take_written(count);
  y.take_written(count);
  return count;
}

void correlate(const trenka::dsp::arg_t& reference, const trenka::dsp::arg_t& source, trenka::shared_vector<double>& x,
               trenka::shared_vector<double>& y) {
  trenka::dsp::xcorr_t r = trenka::dsp::xcorr_fast(reference, source);
  // The vectors take over the arrays of r, which are no longer used here.
  x.assign_array(r.count, std::move(r.lag));
  y.assign_array(r.count, std::move(r.value));
}

bool zoom_values(Scaler& sx, double a, double b) {
  // Example with data 0..10 and view 2..4: (-5, 20) becomes 0..10; (3, 5) is taken as it is; (8,
  // 12) changes nothing and returns false.
  if (a < sx.view_min && b > sx.view_max) {
    sx.set_view_range(std::max(sx.data_min, a), std::min(sx.data_max, b));
    return true;
  }
  if (sx.data_min <= a && a < b && b <= sx.data_max) {
    sx.set_view_range(a, b);
    return true;
  }
  return false;
}

}  // namespace selkar::tb4::ch

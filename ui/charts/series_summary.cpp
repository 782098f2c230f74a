/*
 * Keeps a bottom-up tree of per-block minima and maxima for one y buffer and answers index-range
 * queries from it. update rebuilds the levels only when matches fails, that is, when the pointer,
 * size, version or a hash of probe samples differs. range combines loose samples at both ends,
 * read straight from the buffer, with whole-block nodes read from the levels. Because range reads
 * the buffer y_ points at, that buffer must still be alive and unchanged since the last update.
 */
#include "ui/charts/series_summary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace selkar::tb4::ch {

namespace {

constexpr double none_min = std::numeric_limits<double>::infinity();
constexpr double none_max = -std::numeric_limits<double>::infinity();

void take(double v, double& lo, double& hi) {
  if (!std::isfinite(v)) return;
  lo = std::min(lo, v);
  hi = std::max(hi, v);
}

void take_raw(const double* y, std::uint64_t first, std::uint64_t end, double& lo, double& hi) {
  for (std::uint64_t i = first; i < end; ++i) take(y[i], lo, hi);
}

// Probe samples spread over the buffer, the last one included.
constexpr std::uint64_t probe_count = 16;

std::uint64_t probe(const double* y, std::uint64_t size) {
  std::uint64_t mixed = 0;
  if (size == 0) return mixed;
  for (std::uint64_t k = 0; k <= probe_count; ++k) {
    // k runs from 0 to 16 inclusive, so there are 17 reads: size 100 reads indices 0, 6, 12, …, 93
    // and then 99; tiny buffers read the same index repeatedly.
    const std::uint64_t i = k == probe_count ? size - 1 : k * size / probe_count;
    std::uint64_t bits = 0;
    std::memcpy(&bits, y + i, sizeof bits);
    // FNV-1a style mixing of each sample's bits.
    mixed = (mixed ^ bits) * 0x100000001b3ULL;
  }
  return mixed;
}

}  // namespace

bool MinMaxSummary::matches(const double* y, std::uint64_t size, std::uint64_t version) const {
  return made_ && y == y_ && size == size_ && version == version_ && probe(y, size) == probes_;
}

void MinMaxSummary::update(const double* y, std::uint64_t size, std::uint64_t version) {
  if (matches(y, size, version)) return;
  y_ = y;
  size_ = size;
  version_ = version;
  probes_ = probe(y, size);
  made_ = true;
  ++builds_;
  levels_.clear();
  // The samples after the last whole block (size % 16) belong to no level and are scanned by range
  // instead; fewer than 16 samples leave levels_ empty.
  const std::uint64_t blocks = size / block;
  if (blocks == 0) return;
  std::vector<double> level(2 * blocks);
  for (std::uint64_t b = 0; b < blocks; ++b) {
    double lo = none_min, hi = none_max;
    take_raw(y, b * block, (b + 1) * block, lo, hi);
    level[2 * b] = lo;
    level[2 * b + 1] = hi;
  }
  levels_.push_back(std::move(level));
  // Each level halves the node count, rounding up, and an odd last node is copied up unchanged: 5
  // blocks give levels of 5, 3, 2 and 1 nodes.
  while (levels_.back().size() > 2) {
    const auto& below = levels_.back();
    const std::uint64_t nodes = below.size() / 2;
    std::vector<double> up(2 * ((nodes + 1) / 2));
    for (std::uint64_t i = 0; i < nodes; i += 2) {
      const bool pair = i + 1 < nodes;
      up[i] = pair ? std::min(below[2 * i], below[2 * i + 2]) : below[2 * i];
      up[i + 1] = pair ? std::max(below[2 * i + 1], below[2 * i + 3]) : below[2 * i + 1];
    }
    levels_.push_back(std::move(up));
  }
}

bool MinMaxSummary::range(std::uint64_t first, std::uint64_t end, double& lo, double& hi) const {
  end = std::min(end, size_);
  if (first >= end || y_ == nullptr) return false;
  double l = none_min, h = none_max;
  // Whole blocks [b0, b1) come from the levels, the samples around them from
  // the buffer.
  const std::uint64_t b0 = (first + block - 1) / block;
  // b0 rounds first up and b1 rounds end down to block boundaries: first 5 and end 70 give blocks
  // [1, 4), with samples 5–15 and 64–69 scanned directly.
  const std::uint64_t b1 = end / block;
  // No whole block lies inside, so every sample is scanned; this branch also serves buffers too
  // short to have levels.
  if (b0 >= b1) {
    take_raw(y_, first, end, l, h);
  } else {
    take_raw(y_, first, b0 * block, l, h);
    take_raw(y_, b1 * block, end, l, h);
    std::uint64_t a = b0, b = b1;
    // Bottom-up tree walk: an odd left bound takes its node and steps right, an odd right bound
    // steps left and takes its node, then both bounds climb one level.
    for (std::size_t k = 0; a < b; ++k, a >>= 1, b >>= 1) {
      const auto& level = levels_[k];
      if (a & 1) {
        l = std::min(l, level[2 * a]);
        h = std::max(h, level[2 * a + 1]);
        ++a;
      }
      if (b & 1) {
        --b;
        l = std::min(l, level[2 * b]);
        h = std::max(h, level[2 * b + 1]);
      }
    }
  }
  // l and h are still (+inf, -inf) when every sample in range was not finite.
  if (!(l <= h)) return false;
  lo = l;
  hi = h;
  return true;
}

}  // namespace selkar::tb4::ch

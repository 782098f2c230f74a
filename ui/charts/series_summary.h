#pragma once
// The smallest and largest finite y of any index range of one series buffer,
// answered from minima and maxima of blocks of samples and of pairs of those,
// so that a range of n samples costs O(block + log n) reads. Made on first use
// for a buffer and made again when the buffer changes: another data pointer,
// another size, another version, or samples rewritten in place that change
// one of a few evenly spread probe samples (a whole-buffer gain or offset, a
// live rewrite); an edit of single samples between the probes needs a new
// version.
#include <cstdint>
#include <vector>

namespace selkar::tb4::ch {

class MinMaxSummary {
 public:
  // Samples per block of the lowest level.
  static constexpr std::uint64_t block = 16;

  // True when the summary was made from this buffer state.
  bool matches(const double* y, std::uint64_t size, std::uint64_t version) const;
  // Makes the summary from y[0, size) unless it already matches.
  void update(const double* y, std::uint64_t size, std::uint64_t version);
  // Smallest and largest finite y[i] for first <= i < end (end cut to the
  // buffer size); false when there is none, leaving lo and hi alone.
  bool range(std::uint64_t first, std::uint64_t end, double& lo, double& hi) const;

  // How many times the summary was made.
  std::uint64_t builds() const { return builds_; }

  // One pixel column of a drawn window in data values: its first and last
  // finite sample and its smallest and largest y; gap_before: a sample that
  // is not finite lies between the previous column's last finite sample and
  // this column's first.
  struct column_t {
    double first_x, first_y, last_x, last_y, lo, hi;
    bool gap_before = false;
  };
  // The columns of the window drawn last, which the drawing keeps for the
  // next frame while the window, its place on screen and the summary hold.
  struct drawn_t {
    std::uint64_t builds = 0;
    const double* x = nullptr;
    std::uint64_t first = 0, end = 0;
    double left = 0.0,
           right = 0.0;  // screen x of the window's first and last sample
    std::vector<column_t> columns;
  };
  drawn_t drawn;

 private:
  const double* y_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t version_ = 0;
  bool made_ = false;
  std::uint64_t builds_ = 0;
  std::uint64_t probes_ = 0;  // bits of the probe samples, mixed
  // levels_[0] holds (min, max) of each block; levels_[k + 1] of each pair
  // of levels_[k]. An empty block holds (+inf, -inf).
  std::vector<std::vector<double>> levels_;
};

}  // namespace selkar::tb4::ch

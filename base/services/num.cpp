/*
 * Generates process-wide identifiers from a lock-free xorshift state, wraps angle differences,
 * interpolates one- and two-dimensional tables and merges two ascending axes. The interpolators
 * share find_segment, which picks the bracketing breakpoints and a position between them. line
 * turns that into a 1-D value, and bilinear weights four table corners with the positions along
 * both axes.
 */
#include "base/services/num.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/services/format.h"

namespace trenka::num {
namespace {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

uint64_t clock_seed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  return ms != 0 ? ms : 1;  // xorshift must not start from 0
}

uint64_t xorshift(uint64_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  // For a nonzero input the result is nonzero too, since each step is invertible; this keeps
  // create_id away from 0.
  return x;
}

double wrap_dist(double a, double b, double half, double full) {
  // fmod keeps the sign of a - b + half, so a result below -half is lifted by full. Example in
  // degrees: a 10 and b 350 give fmod(-160, 360) - 180 = -340, then 20. A difference of exactly
  // 180 gives -180.
  double d = std::fmod(a - b + half, full) - half;
  if (d < -half) d += full;
  return d;
}

// One segment of a table: breakpoints i0, i1 and the position t between them.
struct segment_t {
  size_t i0 = 0;
  size_t i1 = 0;
  double t = 0.0;
};

// The segment that the "extend" rule picks for x: the first or last one outside
// the table, else the one holding x. The search stops at n-1 so that nothing past
// the table is read, and a segment of zero width gives the nearer end's value.
segment_t find_segment(double x, const double* xs, size_t n) {
  segment_t s;
  if (n < 2) return s;
  if (x <= xs[0]) {
    s.i0 = 0;
    s.i1 = 1;
  } else if (x >= xs[n - 1]) {
    s.i0 = n - 2;
    s.i1 = n - 1;
  } else {
    size_t i = 1;
    while (i < n - 1 && !(x < xs[i])) ++i;
    s.i0 = i - 1;
    s.i1 = i;
  }
  const double width = xs[s.i1] - xs[s.i0];
  if (width == 0.0) {
    s.t = s.i0 == 0 && x <= xs[0] ? 0.0 : 1.0;
  } else {
    s.t = (x - xs[s.i0]) / width;
  }
  return s;
}

double line(const segment_t& s, double x, const double* xs, const double* ys) {
  const double width = xs[s.i1] - xs[s.i0];
  if (width == 0.0) return s.t == 0.0 ? ys[s.i0] : ys[s.i1];
  // x is used directly rather than t, and the result is not bounded, so an x outside the table
  // extrapolates the end segment.
  return ys[s.i0] + (ys[s.i1] - ys[s.i0]) * (x - xs[s.i0]) / width;
}

double bilinear(double x, double y, const double* xs, const double* ys, const double* zs, size_t nx,
                size_t ny) {
  const segment_t sx = find_segment(x, xs, nx);
  const segment_t sy = find_segment(y, ys, ny);
  const auto z = [&](size_t i, size_t j) { return zs[i * ny + j]; };
  const double tx = sx.t;
  const double ty = sy.t;
  // Outside the table tx or ty leave [0, 1], so the extend variant extrapolates. An axis of one
  // breakpoint leaves both indices at 0 and the position at 0.
  return (1 - tx) * ((1 - ty) * z(sx.i0, sy.i0) + ty * z(sx.i0, sy.i1)) +
         tx * ((1 - ty) * z(sx.i1, sy.i0) + ty * z(sx.i1, sy.i1));
}

}  // namespace

std::atomic<uint64_t> id_state{clock_seed()};

uint64_t create_id() {
  uint64_t x = id_state.load(std::memory_order_relaxed);
  uint64_t next = 0;
  do {
    // A caller from another library's static initialiser may come before ours.
    next = xorshift(x != 0 ? x : clock_seed());
  } while (!id_state.compare_exchange_weak(x, next, std::memory_order_relaxed));
  return next;
}

uint64_t check_id(uint64_t id) { return id != 0 ? id : create_id(); }

double deg_dist(double a, double b) { return wrap_dist(a, b, 180.0, 360.0); }

double rad_dist(double a, double b) { return wrap_dist(a, b, pi, two_pi); }

double interpolate1d_clip(double x, const double* xs, const double* ys, size_t n) {
  // The NaN test comes first because every comparison with NaN is false. With n 1 both end tests
  // return ys[0].
  if (n == 0 || std::isnan(x)) return nan;
  if (x <= xs[0]) return ys[0];
  if (x >= xs[n - 1]) return ys[n - 1];
  return line(find_segment(x, xs, n), x, xs, ys);
}

double interpolate1d_extend(double x, const double* xs, const double* ys, size_t n) {
  if (n == 0 || std::isnan(x)) return nan;
  // find_segment needs two breakpoints, so a single one holds its value everywhere.
  if (n == 1) return ys[0];
  return line(find_segment(x, xs, n), x, xs, ys);
}

std::string axis_fault(std::string_view name, const double* xs, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Equal neighbours fail the strict test: xs {0, 1, 1} reports value 2 is 1, with the index
    // counted from 0.
    if (!std::isfinite(xs[i]) || (i > 0 && !(xs[i - 1] < xs[i]))) {
      return trenka::format("{:s} must be finite and strictly ascending (value {:d} is {:g})", name, i, xs[i]);
    }
  }
  return {};
}

double interpolate2d_clip(double x, double y, const double* xs, const double* ys, const double* zs,
                          size_t nx, size_t ny) {
  if (nx == 0 || ny == 0 || std::isnan(x) || std::isnan(y)) return nan;
  // The max keeps the upper bound at least the lower one, as std::clamp requires.
  x = std::clamp(x, xs[0], std::max(xs[0], xs[nx - 1]));
  y = std::clamp(y, ys[0], std::max(ys[0], ys[ny - 1]));
  return bilinear(x, y, xs, ys, zs, nx, ny);
}

double interpolate2d_extend(double x, double y, const double* xs, const double* ys,
                            const double* zs, size_t nx, size_t ny) {
  if (nx == 0 || ny == 0 || std::isnan(x) || std::isnan(y)) return nan;
  return bilinear(x, y, xs, ys, zs, nx, ny);
}

std::vector<double> merge(const double* a, const double* b, size_t na, size_t nb) {
  std::vector<double> out;
  if (na == 0 && nb == 0) return out;
  if (na == 0) return merge(b, b, nb, nb);
  if (nb == 0) return merge(a, a, na, na);
  const double hi = std::max(a[na - 1], b[nb - 1]);
  const double lo = std::min(a[0], b[0]);
  out.reserve((na + nb) / 2);
  out.push_back(lo);
  size_t ia = 0;
  size_t ib = 0;
  const auto take = [&out](double v) {
    // Values not above the last one kept are dropped, so duplicates and the lo already pushed are
    // skipped.
    if (v > out.back()) out.push_back(v);
  };
  while (hi > out.back()) {
    if (ia == na && ib == nb) break;
    // The smaller head is taken, and b on ties. Example: a {0, 2, 4} and b {1, 2, 5} give {0, 1,
    // 2, 4, 5}.
    if (ib == nb || (ia < na && b[ib] > a[ia])) {
      take(a[ia++]);
    } else {
      take(b[ib++]);
    }
  }
  while (ia < na) take(a[ia++]);
  while (ib < nb) take(b[ib++]);
  return out;
}

}  // namespace trenka::num

#pragma once
// The element kernels of the signal functions. Each kernel holds its
// parameters and fills out[0..n) from the series' x and y in one pass; the
// shrinking one (drop) also rewrites x and returns how many samples it kept.
// Kernels keep no state between calls and allocate nothing.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "module/api/convert.h"
#include "module/api/estimate_period.h"
#include "module/data/readers/bit_kernels.h"

namespace morvit::fn::signal {

using count_t = std::uint64_t;

struct derivative_kernel {
  void operator()(const double* x, const double* y, double* out, count_t n) const {
    if (n == 0) return;
    out[0] = 0.0;
    for (count_t i = 1; i < n; ++i) out[i] = (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
  }
};

// The first value is the area of the first interval; a single sample gives 0.
struct integral_kernel {
  void operator()(const double* x, const double* y, double* out, count_t n) const {
    if (n == 0) return;
    out[0] = 0.0;
    for (count_t i = 1; i < n; ++i) out[i] = out[i - 1] + (y[i] + y[i - 1]) * (x[i] - x[i - 1]) * 0.5;
    if (n > 1) out[0] = out[1];
  }
};

struct diff_kernel {
  void operator()(const double*, const double* y, double* out, count_t n) const {
    if (n == 0) return;
    out[0] = y[0];
    for (count_t i = 1; i < n; ++i) out[i] = y[i] - y[i - 1];
  }
};

struct accumulate_kernel {
  void operator()(const double*, const double* y, double* out, count_t n) const {
    if (n == 0) return;
    out[0] = y[0];
    for (count_t i = 1; i < n; ++i) out[i] = out[i - 1] + y[i];
  }
};

struct frequency_kernel {
  void operator()(const double* x, const double*, double* out, count_t n) const {
    if (n == 0) return;
    out[0] = 0.0;
    for (count_t i = 1; i < n; ++i) out[i] = 1.0 / (x[i] - x[i - 1]);
  }
};

struct period_kernel {
  void operator()(const double* x, const double*, double* out, count_t n) const {
    if (n == 0) return;
    out[0] = 0.0;
    for (count_t i = 1; i < n; ++i) out[i] = x[i] - x[i - 1];
  }
};

struct clamp_kernel {
  double lower;
  double upper;
  void operator()(const double*, const double* y, double* out, count_t n) const {
    for (count_t i = 0; i < n; ++i) {
      const double v = y[i];
      out[i] = v > upper ? upper : (v < lower ? lower : v);
    }
  }
};

struct lerp_kernel {
  double a;
  double b;
  void operator()(const double*, const double* y, double* out, count_t n) const {
    for (count_t i = 0; i < n; ++i) out[i] = std::lerp(a, b, y[i]);
  }
};

// The filters' sampling period: the estimate over the first ten stamps, or
// the first step of a shorter series.
constexpr count_t period_window = 10;
inline double filter_period(const double* x, count_t n) {
  if (n >= period_window) return estimate_period(x);
  return n >= 2 ? x[1] - x[0] : 0.0;
}

struct lowpass_kernel {
  double tau;
  void operator()(const double* x, const double* y, double* out, count_t n) const {
    if (n == 0) return;
    const double dt = filter_period(x, n);
    const double alpha = dt / (dt + tau);
    out[0] = y[0];
    for (count_t i = 1; i < n; ++i) out[i] = (1.0 - alpha) * out[i - 1] + alpha * y[i];
  }
};

struct highpass_kernel {
  double tau;
  void operator()(const double* x, const double* y, double* out, count_t n) const {
    if (n == 0) return;
    const double dt = filter_period(x, n);
    const double alpha = tau / (dt + tau);
    out[0] = y[0];
    for (count_t i = 1; i < n; ++i) out[i] = alpha * (out[i - 1] + y[i] - y[i - 1]);
  }
};

// Between the thresholds (or on one, or NaN) the previous output holds.
struct hysteresis_kernel {
  double upper;
  double lower;
  void operator()(const double*, const double* y, double* out, count_t n) const {
    double s = 0.0;
    for (count_t i = 0; i < n; ++i) {
      if (y[i] > upper) s = 1.0;
      if (y[i] < lower) s = 0.0;
      out[i] = s;
    }
  }
};

// "On" is anything but exact zero (NaN included). The output rises after
// `on` of continuous on-time (>=) and falls after `off` of off-time (strict).
struct debounce_kernel {
  double on;
  double off;
  void operator()(const double* x, const double* y, double* out, count_t n) const {
    if (n == 0) return;
    double t_on = x[0];
    double t_off = x[0];
    out[0] = 0.0;
    for (count_t i = 1; i < n; ++i) {
      if (y[i] != 0.0) {
        if (y[i - 1] == 0.0) t_on = x[i];
        out[i] = x[i] - t_on >= on ? 1.0 : 0.0;
      } else if (y[i - 1] != 0.0) {
        t_off = x[i];
        out[i] = off > 0.0 ? 1.0 : 0.0;
      } else {
        out[i] = off > x[i] - t_off ? 1.0 : 0.0;
      }
    }
  }
};

// The warm-up compares x itself with the persistence, not the time since the
// first sample.
struct in_range_kernel {
  double pers;
  double lower;
  double upper;
  void operator()(const double* x, const double* y, double* out, count_t n) const {
    double t_out = -std::numeric_limits<double>::infinity();
    count_t i = 0;
    for (; i < n && pers > x[i]; ++i) {
      if (y[i] < lower || y[i] > upper) t_out = x[i];
      out[i] = 0.0;
    }
    for (; i < n; ++i) {
      if (y[i] < lower || y[i] > upper) t_out = x[i];
      out[i] = x[i] - t_out > pers ? 1.0 : 0.0;
    }
  }
};

// Sample i is stale (1) when every sample j <= i with x[i] - x[j] < pers,
// walking back from i and stopping at the first j that fails the test, holds
// exactly y[i] (NaN never does). Instead of walking, the kernel keeps the
// start r of the run of samples equal to y[i]: the walk meets a different
// value only by reaching r - 1, which it does when x[i] - x[j] < pers for
// every j in [r - 1, i). Since x[i] - t falls as t grows (rounding keeps the
// order), that is the test against the smallest x of that range, provided the
// range holds no NaN stamp.
struct stale_kernel {
  double pers;
  void operator()(const double* x, const double* y, double* out, count_t n) const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    count_t warm = 0;
    while (warm < n && pers > x[warm]) ++warm;
    double lowest = inf;   // smallest x over [r - 1, i), NaN left out
    bool nan_x = false;    // a NaN stamp in [r - 1, i)
    bool has_before = false;  // r > 0
    for (count_t i = 0; i < n; ++i) {
      if (i == 0 || !(y[i] == y[i - 1])) {
        has_before = i > 0;
        lowest = inf;
        nan_x = false;
      }
      if (i > 0) {
        const double prev = x[i - 1];
        if (std::isnan(prev))
          nan_x = true;
        else if (prev < lowest)
          lowest = prev;
      }
      if (i < warm) {
        out[i] = 0.0;
      } else if (pers <= 0.0) {
        out[i] = 1.0;
      } else if (y[i] != y[i]) {
        out[i] = 0.0;
      } else {
        const bool reaches_other = has_before && !nan_x && x[i] - lowest < pers;
        out[i] = reaches_other ? 0.0 : 1.0;
      }
    }
  }
};

enum class compare_t { eq, ne, lt, le, gt, ge };

// Unknown names compare as "eq".
inline compare_t compare_named(std::string_view name) {
  if (iequals(name, "ne")) return compare_t::ne;
  if (iequals(name, "lt")) return compare_t::lt;
  if (iequals(name, "le")) return compare_t::le;
  if (iequals(name, "gt")) return compare_t::gt;
  if (iequals(name, "ge")) return compare_t::ge;
  return compare_t::eq;
}

inline bool holds(compare_t op, double v, double lim) {
  switch (op) {
    case compare_t::ne:
      return v != lim;
    case compare_t::lt:
      return v < lim;
    case compare_t::le:
      return v <= lim;
    case compare_t::gt:
      return v > lim;
    case compare_t::ge:
      return v >= lim;
    case compare_t::eq:
      break;
  }
  return v == lim;
}

// Kept samples move to the front of x and out, in order.
struct drop_kernel {
  compare_t op1;
  compare_t op2;
  double lim1;
  double lim2;
  count_t operator()(double* x, const double* y, double* out, count_t n) const {
    count_t kept = 0;
    for (count_t i = 0; i < n; ++i) {
      if (holds(op1, y[i], lim1) || holds(op2, y[i], lim2)) continue;
      x[kept] = x[i];
      out[kept] = y[i];
      ++kept;
    }
    return kept;
  }
};

// Unknown names decode as unsigned.
inline std::uint8_t encoding_named(std::string_view name) {
  if (iequals(name, "SGN")) return encoding_sign_magnitude;
  if (iequals(name, "2C")) return encoding_twos_complement;
  if (iequals(name, "BCD")) return encoding_bcd;
  return encoding_unsigned;
}

// msb and lsb count from base.
struct unpack_kernel {
  bit_kernel_t decode;
  std::uint64_t msb;
  std::uint64_t lsb;
  double resolution;
  double offset;
  void operator()(const double*, const double* y, double* out, count_t n) const {
    for (count_t i = 0; i < n; ++i) out[i] = decode(y[i], msb, lsb, resolution, offset);
  }
};

}  // namespace morvit::fn::signal

#pragma once
// The element kernels: pure (double, double) -> double functions applied
// element by element by the Array engines and the TimeSeries operators. Each is
// a functor so that the engines' loops inline it; `elem_*` are the same kernels
// as plain functions for callers that take a function address.
//
// IEEE rules throughout: NaN is unequal to everything, so it counts as
// non-zero in the logical kernels and gives 0 in every comparison but `ne`.
// Logical and comparison kernels give exactly 0.0 or 1.0.
#include <cmath>

namespace morvit::fn::kernel {

inline constexpr double one = 1.0;
inline constexpr double zero = 0.0;

struct add {
  double operator()(double x, double y) const { return x + y; }
};
struct sub {
  double operator()(double x, double y) const { return x - y; }
};
struct mul {
  double operator()(double x, double y) const { return x * y; }
};
struct div {
  double operator()(double x, double y) const { return x / y; }
};
// The remainder takes the sign of y, as Python's % does; y = 0 gives NaN.
struct mod {
  double operator()(double x, double y) const { return std::fmod(std::fmod(x, y) + y, y); }
};
// The C library's pow, per element: costly enough to split over threads.
struct pow {
  static constexpr bool costly = true;
  double operator()(double x, double y) const { return std::pow(x, y); }
};
struct logical_and {
  double operator()(double x, double y) const { return (x != 0.0 && y != 0.0) ? one : zero; }
};
struct logical_or {
  double operator()(double x, double y) const { return (x != 0.0 || y != 0.0) ? one : zero; }
};
struct logical_xor {
  double operator()(double x, double y) const { return ((x != 0.0) != (y != 0.0)) ? one : zero; }
};
struct lt {
  double operator()(double x, double y) const { return x < y ? one : zero; }
};
struct le {
  double operator()(double x, double y) const { return x <= y ? one : zero; }
};
struct eq {
  double operator()(double x, double y) const { return x == y ? one : zero; }
};
struct ne {
  double operator()(double x, double y) const { return x != y ? one : zero; }
};
struct gt {
  double operator()(double x, double y) const { return x > y ? one : zero; }
};
struct ge {
  double operator()(double x, double y) const { return x >= y ? one : zero; }
};
// One-argument kernels.
struct neg {
  double operator()(double x) const { return -x; }
};
struct logical_not {
  double operator()(double x) const { return x == 0.0 ? one : zero; }
};
struct abs {
  double operator()(double x) const { return std::fabs(x); }
};

}  // namespace morvit::fn::kernel

namespace morvit::fn {

inline double elem_add(double x, double y) { return kernel::add{}(x, y); }
inline double elem_sub(double x, double y) { return kernel::sub{}(x, y); }
inline double elem_mul(double x, double y) { return kernel::mul{}(x, y); }
inline double elem_div(double x, double y) { return kernel::div{}(x, y); }
inline double elem_mod(double x, double y) { return kernel::mod{}(x, y); }
inline double elem_and(double x, double y) { return kernel::logical_and{}(x, y); }
inline double elem_or(double x, double y) { return kernel::logical_or{}(x, y); }
inline double elem_xor(double x, double y) { return kernel::logical_xor{}(x, y); }
inline double elem_lt(double x, double y) { return kernel::lt{}(x, y); }
inline double elem_le(double x, double y) { return kernel::le{}(x, y); }
inline double elem_eq(double x, double y) { return kernel::eq{}(x, y); }
inline double elem_ne(double x, double y) { return kernel::ne{}(x, y); }
inline double elem_gt(double x, double y) { return kernel::gt{}(x, y); }
inline double elem_ge(double x, double y) { return kernel::ge{}(x, y); }
inline double elem_neg(double x) { return kernel::neg{}(x); }
inline double elem_not(double x) { return kernel::logical_not{}(x); }

}  // namespace morvit::fn

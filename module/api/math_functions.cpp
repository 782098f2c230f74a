// The element math functions: one function of one double applied to every
// element of an Array or to the y values of a TimeSeries.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "module/api/array_engine.h"
#include "module/api/functions.h"
#include "module/api/timeseries_ops.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double half_turn = 180.0;

// The C library's functions cost enough per element to split their passes
// over threads (`costly`); the results stay the library's own.
// The degree forms multiply first and divide second.
struct cosd_kernel {
  static constexpr bool costly = true;
  double operator()(double x) const { return std::cos(x * pi / half_turn); }
};
struct sind_kernel {
  static constexpr bool costly = true;
  double operator()(double x) const { return std::sin(x * pi / half_turn); }
};
struct tand_kernel {
  static constexpr bool costly = true;
  double operator()(double x) const { return std::tan(x * pi / half_turn); }
};
struct acosd_kernel {
  static constexpr bool costly = true;
  double operator()(double x) const { return std::acos(x) * half_turn / pi; }
};
struct asind_kernel {
  static constexpr bool costly = true;
  double operator()(double x) const { return std::asin(x) * half_turn / pi; }
};
struct atand_kernel {
  static constexpr bool costly = true;
  double operator()(double x) const { return std::atan(x) * half_turn / pi; }
};

#define OMBRIX_LIBM_KERNEL(name, split)                        \
  struct name##_kernel {                                       \
    static constexpr bool costly = split;                      \
    double operator()(double x) const { return std::name(x); } \
  };
OMBRIX_LIBM_KERNEL(cos, true)
OMBRIX_LIBM_KERNEL(sin, true)
OMBRIX_LIBM_KERNEL(tan, true)
OMBRIX_LIBM_KERNEL(acos, true)
OMBRIX_LIBM_KERNEL(asin, true)
OMBRIX_LIBM_KERNEL(atan, true)
OMBRIX_LIBM_KERNEL(ceil, false)
OMBRIX_LIBM_KERNEL(floor, false)
OMBRIX_LIBM_KERNEL(round, false)
OMBRIX_LIBM_KERNEL(trunc, false)
OMBRIX_LIBM_KERNEL(exp, true)
OMBRIX_LIBM_KERNEL(log, true)
OMBRIX_LIBM_KERNEL(log10, true)
#undef OMBRIX_LIBM_KERNEL

// sqrtpd rounds correctly, as the C library's sqrt does (a negative number
// gives the same NaN): the same results, two at a time, without the library's
// errno check per element. Its passes are split too: writing the result is
// most of the work, and threads fault in its pages side by side.
struct sqrt_kernel {
  static constexpr bool costly = true;
  double operator()(double x) const { return std::sqrt(x); }
  void apply(const double* in, double* out, std::uint64_t n) const {
    std::uint64_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, _mm_sqrt_pd(_mm_loadu_pd(in + i)));
#endif
    for (; i < n; ++i) out[i] = std::sqrt(in[i]);
  }
};

bool type_named(PyObject* o, const char* name) { return std::strcmp(Py_TYPE(o)->tp_name, name) == 0; }

template <typename F>
PyObject* common_unary(PyObject* args, const operator_t<F>& op) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("common_unary");
        const Py_ssize_t given = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
        if (given != 1)
          return raise_error(PyExc_ValueError, "Function '{:s}' takes 1 arguments ({:d} given)", "common_unary",
                             static_cast<long long>(given));
        PyObject* arg = PyTuple_GET_ITEM(args, 0);
        if (type_named(arg, "Array") && array_of(arg) != nullptr) return array_unary(arg, op.kernel);
        if (ts_ops::series_operand(arg) != nullptr) return unary_op(arg, op);
        return raise_error(PyExc_TypeError, "{:s}", "Argument must be either ombrix.Array or ombrix.TimeSeries");
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace

#define OMBRIX_MATH_FUNCTION(name)                                                          \
  PyObject* math_##name(PyObject*, PyObject* args, PyObject*) {                             \
    return common_unary(args, operator_t<name##_kernel>{name##_kernel{}, "ombrix." #name}); \
  }
OMBRIX_MATH_FUNCTION(cos)
OMBRIX_MATH_FUNCTION(sin)
OMBRIX_MATH_FUNCTION(tan)
OMBRIX_MATH_FUNCTION(cosd)
OMBRIX_MATH_FUNCTION(sind)
OMBRIX_MATH_FUNCTION(tand)
OMBRIX_MATH_FUNCTION(acos)
OMBRIX_MATH_FUNCTION(asin)
OMBRIX_MATH_FUNCTION(atan)
OMBRIX_MATH_FUNCTION(acosd)
OMBRIX_MATH_FUNCTION(asind)
OMBRIX_MATH_FUNCTION(atand)
OMBRIX_MATH_FUNCTION(ceil)
OMBRIX_MATH_FUNCTION(floor)
OMBRIX_MATH_FUNCTION(round)
OMBRIX_MATH_FUNCTION(trunc)
OMBRIX_MATH_FUNCTION(exp)
OMBRIX_MATH_FUNCTION(sqrt)
OMBRIX_MATH_FUNCTION(log)
OMBRIX_MATH_FUNCTION(log10)
#undef OMBRIX_MATH_FUNCTION

}  // namespace morvit::fn

// The element math functions: one function of one double applied to every
// element of an Array or to the y values of a TimeSeries.
#include <cmath>
#include <cstring>

#include "module/api/array_engine.h"
#include "module/api/functions.h"
#include "module/api/timeseries_ops.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double half_turn = 180.0;

// The degree forms multiply first and divide second.
struct cosd_kernel {
  double operator()(double x) const { return std::cos(x * pi / half_turn); }
};
struct sind_kernel {
  double operator()(double x) const { return std::sin(x * pi / half_turn); }
};
struct tand_kernel {
  double operator()(double x) const { return std::tan(x * pi / half_turn); }
};
struct acosd_kernel {
  double operator()(double x) const { return std::acos(x) * half_turn / pi; }
};
struct asind_kernel {
  double operator()(double x) const { return std::asin(x) * half_turn / pi; }
};
struct atand_kernel {
  double operator()(double x) const { return std::atan(x) * half_turn / pi; }
};

#define OMBRIX_LIBM_KERNEL(name)                               \
  struct name##_kernel {                                       \
    double operator()(double x) const { return std::name(x); } \
  };
OMBRIX_LIBM_KERNEL(cos)
OMBRIX_LIBM_KERNEL(sin)
OMBRIX_LIBM_KERNEL(tan)
OMBRIX_LIBM_KERNEL(acos)
OMBRIX_LIBM_KERNEL(asin)
OMBRIX_LIBM_KERNEL(atan)
OMBRIX_LIBM_KERNEL(ceil)
OMBRIX_LIBM_KERNEL(floor)
OMBRIX_LIBM_KERNEL(round)
OMBRIX_LIBM_KERNEL(trunc)
OMBRIX_LIBM_KERNEL(exp)
OMBRIX_LIBM_KERNEL(sqrt)
OMBRIX_LIBM_KERNEL(log)
OMBRIX_LIBM_KERNEL(log10)
#undef OMBRIX_LIBM_KERNEL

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

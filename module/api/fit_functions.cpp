// Least-squares fits of a series: a straight line, an exponential and a
// polynomial. Each returns (r, coefficients...) and prints its formula.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/services/dsp_fit.h"
#include "base/services/format.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/timeseries_type.h"
#include "module/data/buffers/records.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

namespace dsp = trenka::dsp;

constexpr std::size_t min_order = 2;
constexpr std::size_t max_order = 9;
// A line (and the line through ln|y|) takes two samples at least.
constexpr std::uint64_t min_samples = 2;

struct samples_t {
  const double* x = nullptr;
  const double* y = nullptr;
  std::uint64_t n = 0;
};

// The samples of a loaded series; x and y are paired up to the shorter array.
samples_t samples_of(PyObject* series) {
  const auto* record = reinterpret_cast<TimeSeriesObject*>(series);
  const ArrayObject* xa = as_array(record->xdata);
  const ArrayObject* ya = as_array(record->ydata);
  if (xa == nullptr || ya == nullptr) return {};
  return {xa->data.data(), ya->data.data(), std::min(xa->data.size(), ya->data.size())};
}

bool argument_count(PyObject* args, Py_ssize_t expected, const char* name) {
  const Py_ssize_t given = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
  if (given == expected) return true;
  if (expected == 1)
    raise_error(PyExc_ValueError, "Function '{:s}' takes 1 arguments ({:d} given)", name,
                static_cast<long long>(given));
  else
    raise_error(PyExc_ValueError, "Function '{:s}' takes 2 arguments ({:d} given)", name,
                static_cast<long long>(given));
  return false;
}

// A fit needs more samples than coefficients: with fewer the system is
// singular and the result would be NaN or infinite.
bool enough_samples(const samples_t& s, std::uint64_t needed) {
  if (s.n >= needed) return true;
  raise_error(PyExc_ValueError, "Not enough samples to compute fit ({:d} given, {:d} needed)", s.n, needed);
  return false;
}

// ln|y| needs values of one sign without zeros: a zero gives -inf and NaN
// coefficients, and A·exp(B·x) never changes sign.
bool one_signed(const samples_t& s) {
  std::uint64_t positive = 0;
  std::uint64_t negative = 0;
  std::uint64_t zero = 0;
  for (std::uint64_t i = 0; i < s.n; ++i) {
    const double v = s.y[i];
    positive += v > 0.0 ? 1 : 0;
    negative += v < 0.0 ? 1 : 0;
    zero += v == 0.0 ? 1 : 0;
  }
  if (zero == 0 && (positive == 0 || negative == 0)) return true;
  raise_error(PyExc_ValueError, "{:s}", "Exponential fit needs values of one sign and no zeros (ln|y| is fitted)");
  return false;
}

// The Python error set at construction, taken aside; put back by restore,
// else dropped.
class pending_error_t {
 public:
  pending_error_t() { PyErr_Fetch(&type_, &value_, &trace_); }
  ~pending_error_t() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(trace_);
  }
  pending_error_t(const pending_error_t&) = delete;
  pending_error_t& operator=(const pending_error_t&) = delete;
  void restore() {
    PyErr_Restore(type_, value_, trace_);
    type_ = value_ = trace_ = nullptr;
  }

 private:
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* trace_ = nullptr;
};

PyObject* two_term_result(const dsp::fit_t& fit) { return Py_BuildValue("(ddd)", fit.r, fit.coef[0], fit.coef[1]); }

}  // namespace

PyObject* fit_linear(PyObject*, PyObject* args, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        trace_scope traced("fit_linear");
        if (!argument_count(args, 1, "fit_linear")) return nullptr;
        PyObject* series = check_timeseries(PyTuple_GET_ITEM(args, 0));
        if (series == nullptr) return nullptr;
        const samples_t s = samples_of(series);
        if (!enough_samples(s, min_samples)) return nullptr;
        const dsp::fit_t fit = dsp::fit_lin(s.x, s.y, s.n);
        notice("Y = {:g} * X + {:g}, r = {:g}", fit.coef[0], fit.coef[1], fit.r);
        return two_term_result(fit);
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* fit_exp(PyObject*, PyObject* args, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        trace_scope traced("fit_exp");
        if (!argument_count(args, 1, "fit_exp")) return nullptr;
        PyObject* series = check_timeseries(PyTuple_GET_ITEM(args, 0));
        if (series == nullptr) return nullptr;
        const samples_t s = samples_of(series);
        if (!enough_samples(s, min_samples) || !one_signed(s)) return nullptr;
        const dsp::fit_t fit = dsp::fit_exp(s.x, s.y, s.n);
        notice("Y = {:g} * exp({:g} * X), r = {:g}", fit.coef[0], fit.coef[1], fit.r);
        return two_term_result(fit);
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* fit_polynomial(PyObject*, PyObject* args, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        trace_scope traced("fit_polynomial");
        if (!argument_count(args, 2, "fit_polynomial")) return nullptr;
        PyObject* series = check_timeseries(PyTuple_GET_ITEM(args, 0));
        // The order is read whatever the series check gave; when both fail,
        // the conversion's error is the one in force.
        pending_error_t series_error;
        const std::size_t order = PyLong_AsSize_t(PyTuple_GET_ITEM(args, 1));
        const bool converted = !(order == static_cast<std::size_t>(-1) && PyErr_Occurred());
        if (series == nullptr) {
          if (converted) series_error.restore();
          return nullptr;
        }
        if (!converted || order < min_order || order > max_order) {
          PyErr_Clear();
          return raise_error(PyExc_ValueError, "{:s}", "Order must be greater than 1 and less than 10");
        }
        const samples_t s = samples_of(series);
        if (!enough_samples(s, order + 1)) return nullptr;
        const dsp::fit_t fit = dsp::fit_pol(s.x, s.y, s.n, order);

        std::string text = trenka::fmt_ns::format("Y = {:g}", fit.coef[0]);
        for (std::size_t i = 1; i <= order; ++i) text += trenka::fmt_ns::format(" + {:g} * X^{:d}", fit.coef[i], i);
        text += trenka::fmt_ns::format(", r = {:g}", fit.r);
        notice("{:s}", text);

        std::vector<double> values{fit.r};
        values.insert(values.end(), fit.coef.get(), fit.coef.get() + order + 1);
        PyObject* result = PyTuple_New(static_cast<Py_ssize_t>(values.size()));
        if (result == nullptr) return nullptr;
        for (std::size_t k = 0; k < values.size(); ++k) {
          PyObject* v = PyFloat_FromDouble(values[k]);
          if (v == nullptr) {
            Py_DECREF(result);
            return nullptr;
          }
          PyTuple_SET_ITEM(result, static_cast<Py_ssize_t>(k), v);
        }
        return result;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn

// The number protocol and the comparisons of ombrix.TimeSeries, and the
// helpers their drivers share.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/services/num.h"
#include "module/api/convert.h"
#include "module/api/elem_kernels.h"
#include "module/api/numpy_operands.h"
#include "module/api/timeseries_ops.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace ts_ops {

// The returned pointer is borrowed from o, so the caller must not release it; a null o yields null
// rather than a crash.
TimeSeriesObject* series_operand(PyObject* o) {
  // Recognised by type name; the layout must still be ours.
  if (o == nullptr || std::strcmp(Py_TYPE(o)->tp_name, "TimeSeries") != 0) return nullptr;
  return timeseries_of(o);
}

// Any non-scalar, non-complex operand returns false so the drivers can answer NotImplemented; a
// complex operand throws instead of falling through.
bool number_operand(PyObject* o, double& value) {
  if (!is_scalar(o)) {
    if (is_complex_number(o)) refuse_complex("ombrix.TimeSeries");
    return false;
  }
  value = scalar_of(o);
  return true;
}

// The load only signals success; its new reference is dropped at once. Pinning after the load
// makes the arrays reflect the loaded data.
samples_t loaded_samples(PyObject* o) {
  PyObject* loaded = timeseries_load(o);
  if (loaded == nullptr) throw python_error_t{};
  Py_DECREF(loaded);
  return pinned_samples(o);
}

// A missing array leaves its vector empty, so n becomes 0. For example, 5 x values and 3 y values
// give n = 3.
samples_t pinned_samples(PyObject* o) {
  const TimeSeriesObject* s = timeseries_of(o);
  samples_t out;
  if (ArrayObject* xa = as_array(s->xdata)) out.x = xa->data;
  if (ArrayObject* ya = as_array(s->ydata)) out.y = ya->data;
  out.n = out.x.size() < out.y.size() ? out.x.size() : out.y.size();
  return out;
}

// A series without a script contributes an empty name, so a formatted result name such as "() +
// (b)" keeps its parentheses.
std::string_view name_of(PyObject* o) {
  const char* script = timeseries_of(o)->script;
  return script != nullptr ? std::string_view(script) : std::string_view();
}

// Py_XSETREF stores the new array before releasing the old one. If the array cannot be made, the
// function throws and r keeps its previous y.
void set_y(PyObject* r, vector_t v) {
  PyObject* y = array_from_vector(std::move(v));
  if (y == nullptr) throw python_error_t{};
  Py_XSETREF(reinterpret_cast<TimeSeriesObject*>(r)->ydata, y);
}

// An empty operand is refused before merging, because there would be no last sample to hold. The
// merged doubles are copied into a vector_t for the new axis.
PyObject* merged_result(const samples_t& a, const samples_t& b) {
  if (a.n == 0 || b.n == 0) {
    raise_error(PyExc_ValueError, "{:s}", "ombrix.TimeSeries object has no samples");
    throw python_error_t{};
  }
  const std::vector<double> merged = trenka::num::merge(a.x.data(), b.x.data(), a.n, b.n);
  vector_t x;
  x.assign(merged.size(), merged.data());
  return axis_result(std::move(x));
}

namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

}  // namespace

// This is a cheap filter only. For example, {0,1,2,3} and {0,1.5,2.5,3} pass here because the
// first and last bits match, and are then rejected block by block in same_axis_block.
bool may_share_axis(const samples_t& a, const samples_t& b) {
  const std::uint64_t n = a.n;
  if (n == 0 || n != b.n) return false;
  if (a.x.same_buffer(b.x)) return true;
  return bits(a.x[0]) == bits(b.x[0]) && bits(a.x[n - 1]) == bits(b.x[n - 1]);
}

// The first sample is checked only in the block that starts at 0. Each later k compares against
// k-1, which may lie in the previous block. Using & instead of && keeps the loop branch-free, so
// out is filled even after a mismatch. A NaN fails the > test.
bool same_axis_block(const double* ax, const double* bx, std::uint64_t lo, std::uint64_t hi, double* out) {
  bool ok = true;
  std::uint64_t k = lo;
  if (k == 0 && k < hi) {
    ok = ax == bx || bits(ax[0]) == bits(bx[0]);
    out[0] = ax[0];
    k = 1;
  }
  if (ax == bx) {
    for (; k < hi; ++k) {
      ok &= ax[k] > ax[k - 1];
      out[k] = ax[k];
    }
  } else {
    for (; k < hi; ++k) {
      ok &= (ax[k] > ax[k - 1]) & (bits(ax[k]) == bits(bx[k]));
      out[k] = ax[k];
    }
  }
  return ok;
}

// If the x array cannot be made, result_holder drops the new series as the exception leaves.
PyObject* axis_result(vector_t x) {
  result_holder r{create_timeseries()};
  if (r.r == nullptr) throw python_error_t{};
  PyObject* xo = array_from_vector(std::move(x));
  if (xo == nullptr) throw python_error_t{};
  Py_XSETREF(reinterpret_cast<TimeSeriesObject*>(r.r)->xdata, xo);
  return r.release();
}

// The branch depends on the x count compared with n, the y count.
PyObject* like_result(PyObject* source) {
  const samples_t s = loaded_samples(source);
  const std::uint64_t n = s.y.size();
  if (s.x.size() < n) {
    // Short x: the general maker pads it with zeros.
    PyObject* r = create_timeseries_like(source);
    if (r == nullptr) throw python_error_t{};
    return r;
  }
  // The caller sets y; x is copied without zero-filling first (an index not
  // built yet stays so).
  if (s.x.deferred()) return axis_result(vector_t::index(n));
  vector_t x;
  x.assign(n, s.x.data());
  return axis_result(std::move(x));
}

// A b with as many or more samples passes, and its extra samples are never read. For example, an a
// with 5 samples and a b with 3 raise with "(3) ... (5)".
void check_paired(const samples_t& a, const samples_t& b) {
  if (b.y.size() >= a.y.size()) return;
  raise_error(PyExc_ValueError,
              "In-place operand has fewer samples ({:d}) than the series it "
              "changes ({:d})",
              b.y.size(), a.y.size());
  throw python_error_t{};
}

}  // namespace ts_ops

// guard turns the python_error_t thrown by the helpers into a null return. The error is already
// set when that happens.
PyObject* create_timeseries_merged(PyObject* a, PyObject* b) {
  return guard(
      [&]() -> PyObject* {
        ts_ops::result_holder r{ts_ops::merged_result(ts_ops::loaded_samples(a), ts_ops::loaded_samples(b))};
        vector_t y;
        // y is sized from the stored merged axis, so both arrays have the same count.
        y.resize(as_array(reinterpret_cast<TimeSeriesObject*>(r.r)->xdata)->data.size());
        ts_ops::set_y(r.r, std::move(y));
        return r.release();
      },
      static_cast<PyObject*>(nullptr));
}

namespace {

// Passing Text as a template argument makes each operator its own plain function, which fits the C
// slot signature.
template <typename K, const char* Text>
PyObject* binary_slot(PyObject* a, PyObject* b) {
  return binary_op(a, b, operator_t<K>{K{}, Text});
}

template <typename K, const char* Text>
PyObject* inplace_slot(PyObject* a, PyObject* b) {
  return binary_inplace_op(a, b, operator_t<K>{K{}, Text});
}

template <typename K, const char* Text>
PyObject* unary_slot(PyObject* a) {
  return unary_op(a, operator_t<K>{K{}, Text});
}

constexpr char add_text[] = "+";
constexpr char sub_text[] = "-";
constexpr char mul_text[] = "*";
constexpr char div_text[] = "/";
constexpr char mod_text[] = "%";
constexpr char pow_text[] = "math.pow";
constexpr char and_text[] = "and";
constexpr char xor_text[] = "^";
constexpr char or_text[] = "or";
constexpr char neg_text[] = "-";
constexpr char abs_text[] = "math.abs";
constexpr char not_text[] = "~";
constexpr char lt_text[] = "<";
constexpr char le_text[] = "<=";
constexpr char eq_text[] = "==";
constexpr char ne_text[] = "!=";
constexpr char gt_text[] = ">";
constexpr char ge_text[] = ">=";

// The third argument of pow is ignored.
PyObject* power_slot(PyObject* a, PyObject* b, PyObject*) { return binary_slot<kernel::pow, pow_text>(a, b); }
PyObject* inplace_power_slot(PyObject* a, PyObject* b, PyObject*) { return inplace_slot<kernel::pow, pow_text>(a, b); }

}  // namespace

// A refusal from refuse_when_online is reported as null with its error set. Codes outside the six
// comparisons answer NotImplemented.
PyObject* timeseries_richcompare(PyObject* a, PyObject* b, int code) {
  try {
    refuse_when_online("tp_richcompare");
  } catch (const python_error_t&) {
    return nullptr;
  }
  switch (code) {
    case Py_LT:
      return binary_slot<kernel::lt, lt_text>(a, b);
    case Py_LE:
      return binary_slot<kernel::le, le_text>(a, b);
    case Py_EQ:
      return binary_slot<kernel::eq, eq_text>(a, b);
    case Py_NE:
      return binary_slot<kernel::ne, ne_text>(a, b);
    case Py_GT:
      return binary_slot<kernel::gt, gt_text>(a, b);
    case Py_GE:
      return binary_slot<kernel::ge, ge_text>(a, b);
    default:
      Py_RETURN_NOTIMPLEMENTED;
  }
}

namespace {

PyNumberMethods make_number_methods() {
  PyNumberMethods m{};
  m.nb_add = binary_slot<kernel::add, add_text>;
  m.nb_subtract = binary_slot<kernel::sub, sub_text>;
  m.nb_multiply = binary_slot<kernel::mul, mul_text>;
  m.nb_remainder = binary_slot<kernel::mod, mod_text>;
  m.nb_power = power_slot;
  m.nb_negative = unary_slot<kernel::neg, neg_text>;
  m.nb_absolute = unary_slot<kernel::abs, abs_text>;
  // Python's ~ is bound to the logical_not kernel here.
  m.nb_invert = unary_slot<kernel::logical_not, not_text>;
  m.nb_and = binary_slot<kernel::logical_and, and_text>;
  m.nb_xor = binary_slot<kernel::logical_xor, xor_text>;
  m.nb_or = binary_slot<kernel::logical_or, or_text>;
  m.nb_inplace_add = inplace_slot<kernel::add, add_text>;
  m.nb_inplace_subtract = inplace_slot<kernel::sub, sub_text>;
  m.nb_inplace_multiply = inplace_slot<kernel::mul, mul_text>;
  m.nb_inplace_remainder = inplace_slot<kernel::mod, mod_text>;
  m.nb_inplace_power = inplace_power_slot;
  m.nb_inplace_and = inplace_slot<kernel::logical_and, and_text>;
  m.nb_inplace_xor = inplace_slot<kernel::logical_xor, xor_text>;
  m.nb_inplace_or = inplace_slot<kernel::logical_or, or_text>;
  m.nb_true_divide = binary_slot<kernel::div, div_text>;
  m.nb_inplace_true_divide = inplace_slot<kernel::div, div_text>;
  return m;
}

}  // namespace

// The table is filled once, during static initialisation, before the type can refer to it.
PyNumberMethods timeseries_number = make_number_methods();

}  // namespace morvit::fn

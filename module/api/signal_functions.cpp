// The signal functions: one series in, one new series out, each through the
// generic driver over an element kernel (signal_kernels.h); angular_distance
// runs through the series binary operation instead.
//
//   module function → parse arguments → builtin_generic<kernel>
//     real-time refusal → take the series → load it → make the result on its
//     x → name the result → kernel over x, y → result
#include <concepts>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/services/format.h"
#include "base/services/num.h"
#include "module/api/array_engine.h"
#include "module/api/convert.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/api/signal_kernels.h"
#include "module/api/timeseries_ops.h"
#include "module/api/timeseries_type.h"
#include "module/data/buffers/records.h"
#include "module/data/readers/bit_kernels.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

// The default bounds of clamp, drop and in_range, so that a bound left out sets no limit on that
// side.
constexpr double inf = std::numeric_limits<double>::infinity();

// Kernels that drop samples return how many they kept.
template <typename K>
concept shrinking_kernel = requires(const K& k, double* x, const double* y, double* out, std::uint64_t n) {
  { k(x, y, out, n) } -> std::same_as<std::uint64_t>;
};

// Raises ValueError with the text and throws python_error_t, which the surrounding guard takes.
[[noreturn]] void refuse(std::string_view text) {
  raise_error(PyExc_ValueError, "{:s}", text);
  throw python_error_t{};
}

// `arg` is the positional tuple (the series first, the rest ignored) or the
// series itself; the result is named "ombrix.{name}({input}, {extra})".
template <typename K>
PyObject* builtin_generic(PyObject* arg, const K& kernel, std::string_view name, std::string_view extra) {
  // Checked before any argument is looked at, so a refused call never loads the series.
  refuse_when_online("builtin_generic");
  PyObject* series = arg;
  // A tuple comes from the positional functions; the keyword functions hand over the series
  // itself. An empty tuple is refused here, and a wrong type either way fails check_timeseries
  // below.
  if (arg != nullptr && PyTuple_Check(arg)) {
    if (PyTuple_GET_SIZE(arg) == 0) refuse("Function takes at least one argument");
    series = PyTuple_GET_ITEM(arg, 0);
  }
  if (check_timeseries(series) == nullptr) throw python_error_t{};
  const ts_ops::samples_t input = ts_ops::loaded_samples(series);
  ts_ops::result_holder r{ts_ops::like_result(series)};
  // For lowpass with tau 0.5 on a series named s this gives "ombrix.lowpass(s, tau=0.5)"; with no
  // extra text the comma is left out.
  set_script(r.r, trenka::format("ombrix.{:s}({:s}{:s}{:s})", name, ts_ops::name_of(series),
                                 extra.empty() ? "" : ", ", extra));
  // The result's x is a copy of the input's, n long even when the input's x
  // is shorter; drop rewrites it in place.
  const std::uint64_t n = input.y.size();
  vector_t& x = as_array(reinterpret_cast<TimeSeriesObject*>(r.r)->xdata)->data;
  result_block out(n);
  if constexpr (shrinking_kernel<K>) {
    // Written in place: an index not built yet becomes the result's own.
    if (x.deferred()) x = vector_t::own_index(x.size());
    // x and y are cut to their first kept entries below, so a shrinking kernel must pack the
    // samples it keeps to the front of both.
    const std::uint64_t kept = kernel(x.data(), input.y.data(), out.data(), n);
    vector_t y = out.take();
    // Resized only when samples were dropped: with n = 10 and 7 kept, x and y both become 7 long
    // and stay paired.
    if (kept != n) {
      y.resize(kept);
      x.resize(kept);
    }
    ts_ops::set_y(r.r, std::move(y));
  } else {
    // Other kernels keep every sample: y is n long on the copied x.
    kernel(x.data(), input.y.data(), out.data(), n);
    ts_ops::set_y(r.r, out.take());
  }
  return r.release();
}

template <typename K>
PyObject* positional_signal(PyObject* args, const K& kernel, std::string_view name) {
  // The positional functions pass only args: any keywords are ignored.
  return guard([&]() -> PyObject* { return builtin_generic(args, kernel, name, {}); },
               static_cast<PyObject*>(nullptr));
}

// Parses (args, kwargs) with `format` into the targets, then runs `body`;
// argument errors are the runtime's own.
template <typename Body, typename... Targets>
PyObject* with_keywords(PyObject* args, PyObject* kwargs, const char* format, const char* const* keywords,
                        Body body, Targets*... targets) {
  return guard(
      [&]() -> PyObject* {
        // On a failed parse the runtime's error stays set and null is returned; the body runs only
        // after the parse succeeds, and optional targets not given keep their starting values.
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), targets...))
          return nullptr;
        return body();
      },
      static_cast<PyObject*>(nullptr));
}

void check_time_constant(double tau) {
  // Written as !(tau >= 0) so that NaN is refused as well as any negative value.
  if (!(tau >= 0.0)) refuse("Time constant (tau) must be zero or positive");
}

// A first-order filter of time constant tau (keyword "tau", zero or more).
template <typename Kernel>
PyObject* first_order_filter(PyObject* args, PyObject* kwargs, std::string_view name) {
  PyObject* series = nullptr;
  double tau = 0.0;
  // The empty first keyword makes the series positional-only, and "Od" with no "|" makes tau
  // required.
  static const char* const keywords[] = {"", "tau", nullptr};
  return with_keywords(
      args, kwargs, "Od", keywords,
      [&]() -> PyObject* {
        check_time_constant(tau);
        return builtin_generic(series, Kernel{tau}, name, trenka::format("tau={:g}", tau));
      },
      &series, &tau);
}

// The largest bit position unpack reads, counted from base.
constexpr std::uint64_t top_bit = 63;

}  // namespace

// Each of these six passes the whole positional tuple, so only the first argument is used and any
// further ones are ignored.
PyObject* derivative(PyObject*, PyObject* args, PyObject*) {
  return positional_signal(args, signal::derivative_kernel{}, "derivative");
}

PyObject* integral(PyObject*, PyObject* args, PyObject*) {
  return positional_signal(args, signal::integral_kernel{}, "integral");
}

PyObject* diff(PyObject*, PyObject* args, PyObject*) {
  return positional_signal(args, signal::diff_kernel{}, "diff");
}

PyObject* accumulate(PyObject*, PyObject* args, PyObject*) {
  return positional_signal(args, signal::accumulate_kernel{}, "accumulate");
}

PyObject* estimate_sampling_frequency(PyObject*, PyObject* args, PyObject*) {
  return positional_signal(args, signal::frequency_kernel{}, "estimate_sampling_frequency");
}

PyObject* estimate_sampling_period(PyObject*, PyObject* args, PyObject*) {
  return positional_signal(args, signal::period_kernel{}, "estimate_sampling_period");
}

PyObject* unpack(PyObject*, PyObject* args, PyObject* kwargs) {
  PyObject* series = nullptr;
  PyObject* msb_arg = nullptr;
  PyObject* lsb_arg = nullptr;
  PyObject* base_arg = nullptr;
  double resolution = 1.0;
  double offset = 0.0;
  const char* type = "USGN";
  // gain and resolution fill one variable, as do bias and offset: the later
  // keyword wins. Bit positions are checked integers, never wrapped.
  static const char* const keywords[] = {"", "msb", "lsb", "base", "resolution", "gain", "offset", "bias", "type",
                                         nullptr};
  // "O|OOOdddds": the series is required; msb, lsb and base are taken as objects; then resolution,
  // gain, offset and bias as doubles, and type as text. gain and bias write into resolution and
  // offset.
  return with_keywords(
      args, kwargs, "O|OOOdddds", keywords,
      [&]() -> PyObject* {
        // A position left out counts as 0.
        const std::uint64_t msb = msb_arg != nullptr ? u64_of(msb_arg) : 0;
        const std::uint64_t lsb = lsb_arg != nullptr ? u64_of(lsb_arg) : 0;
        const std::uint64_t base = base_arg != nullptr ? u64_of(base_arg) : 0;
        if (msb < lsb) refuse("LSB must be smaller than MSB");
        if (lsb < base) refuse("Inconsistent BASE value");
        // Reached only with msb >= lsb >= base, so msb - base cannot wrap; 63 is the highest bit
        // of a 64-bit word.
        if (msb - base > top_bit) refuse("MSB must be at most 63 bits above BASE");
        // Positions are passed relative to base: msb 20, lsb 12 and base 8 give 12 and 4.
        const signal::unpack_kernel kernel{bit_kernel(signal::encoding_named(type)), msb - base, lsb - base,
                                           resolution, offset};
        // The extra text always shows the canonical names gain and bias, whichever keywords were
        // used.
        return builtin_generic(
            series, kernel, "unpack",
            trenka::format("msb={:d}, lsb={:d}, base={:d}, gain={:g}, bias={:g}, type='{:s}'", msb, lsb, base,
                           resolution, offset, type));
      },
      &series, &msb_arg, &lsb_arg, &base_arg, &resolution, &resolution, &offset, &offset, &type);
}

PyObject* debounce(PyObject*, PyObject* args, PyObject* kwargs) {
  PyObject* series = nullptr;
  // With on and off left out, both are 0.
  double on = 0.0, off = 0.0;
  static const char* const keywords[] = {"", "on", "off", nullptr};
  return with_keywords(
      args, kwargs, "O|dd", keywords,
      [&]() -> PyObject* {
        return builtin_generic(series, signal::debounce_kernel{on, off}, "debounce",
                               trenka::format("on={:g}, off={:g}", on, off));
      },
      &series, &on, &off);
}

PyObject* hysteresis(PyObject*, PyObject* args, PyObject* kwargs) {
  PyObject* series = nullptr;
  double lower = 0.0, upper = 0.0;
  static const char* const keywords[] = {"", "lower", "upper", nullptr};
  return with_keywords(
      args, kwargs, "O|dd", keywords,
      [&]() -> PyObject* {
        // hysteresis_kernel takes upper before lower, the reverse of the keyword order.
        return builtin_generic(series, signal::hysteresis_kernel{upper, lower}, "hysteresis",
                               trenka::format("lower={:g}, upper={:g}", lower, upper));
      },
      &series, &lower, &upper);
}

PyObject* clamp(PyObject*, PyObject* args, PyObject* kwargs) {
  PyObject* series = nullptr;
  // Left out, both bounds are infinite.
  double lower = -inf, upper = inf;
  static const char* const keywords[] = {"", "lower", "upper", nullptr};
  return with_keywords(
      args, kwargs, "O|dd", keywords,
      [&]() -> PyObject* {
        return builtin_generic(series, signal::clamp_kernel{lower, upper}, "clamp",
                               trenka::format("lower={:g}, upper={:g}", lower, upper));
      },
      &series, &lower, &upper);
}

PyObject* drop(PyObject*, PyObject* args, PyObject* kwargs) {
  PyObject* series = nullptr;
  double lim1 = -inf, lim2 = inf;
  // Each operator name goes through compare_named before the kernel is built; with the default
  // limits the name reads "lim1=-inf, lim2=inf".
  const char* op1 = "le";
  const char* op2 = "ge";
  static const char* const keywords[] = {"", "lim1", "lim2", "op1", "op2", nullptr};
  return with_keywords(
      args, kwargs, "O|ddss", keywords,
      [&]() -> PyObject* {
        const signal::drop_kernel kernel{signal::compare_named(op1), signal::compare_named(op2), lim1, lim2};
        return builtin_generic(series, kernel, "drop",
                               trenka::format("lim1={:g}, lim2={:g}, op1='{:s}', op2='{:s}'", lim1, lim2, op1, op2));
      },
      &series, &lim1, &lim2, &op1, &op2);
}

PyObject* in_range(PyObject*, PyObject* args, PyObject* kwargs) {
  PyObject* series = nullptr;
  // pers is 0 when left out, unlike stale, where it is required.
  double lower = -inf, upper = inf, pers = 0.0;
  static const char* const keywords[] = {"", "lower", "upper", "pers", nullptr};
  return with_keywords(
      args, kwargs, "O|ddd", keywords,
      [&]() -> PyObject* {
        return builtin_generic(series, signal::in_range_kernel{pers, lower, upper}, "in_range",
                               trenka::format("lower={:g}, upper={:g}, pers={:g}", lower, upper, pers));
      },
      &series, &lower, &upper, &pers);
}

PyObject* stale(PyObject*, PyObject* args, PyObject* kwargs) {
  PyObject* series = nullptr;
  double pers = 0.0;
  static const char* const keywords[] = {"", "pers", nullptr};
  return with_keywords(
      args, kwargs, "Od", keywords,
      [&]() -> PyObject* {
        return builtin_generic(series, signal::stale_kernel{pers}, "stale", trenka::format("pers={:g}", pers));
      },
      &series, &pers);
}

PyObject* lowpass(PyObject*, PyObject* args, PyObject* kwargs) {
  return first_order_filter<signal::lowpass_kernel>(args, kwargs, "lowpass");
}

PyObject* highpass(PyObject*, PyObject* args, PyObject* kwargs) {
  return first_order_filter<signal::highpass_kernel>(args, kwargs, "highpass");
}

PyObject* lerp(PyObject*, PyObject* args, PyObject* kwargs) {
  PyObject* series = nullptr;
  // "Odd" with no "|" makes both a and b required.
  double a = 0.0, b = 0.0;
  static const char* const keywords[] = {"", "a", "b", nullptr};
  return with_keywords(
      args, kwargs, "Odd", keywords,
      [&]() -> PyObject* {
        return builtin_generic(series, signal::lerp_kernel{a, b}, "lerp", trenka::format("a={:g}, b={:g}", a, b));
      },
      &series, &a, &b);
}

namespace {

// Element kernels for binary_op: each pair of values gives one distance from the num library, in
// degrees here and in radians below.
struct deg_dist_kernel {
  double operator()(double a, double b) const { return trenka::num::deg_dist(a, b); }
};
struct rad_dist_kernel {
  double operator()(double a, double b) const { return trenka::num::rad_dist(a, b); }
};

template <typename K>
PyObject* named_distance(PyObject* a, PyObject* b, std::string_view unit) {
  // binary_op runs with an empty name; the script set afterwards names the result after
  // angular_distance and its unit.
  PyObject* r = binary_op(a, b, operator_t<K>{K{}, ""});
  // A failed operation returns null with its error still set and no script set.
  if (r == nullptr) return nullptr;
  set_script(r, trenka::format("ombrix.angular_distance({:s}, {:s}, type='{:s}')", ts_ops::name_of(a),
                               ts_ops::name_of(b), unit));
  return r;
}

}  // namespace

PyObject* angular_distance(PyObject*, PyObject* args, PyObject* kwargs) {
  PyObject* a = nullptr;
  PyObject* b = nullptr;
  // Left out, type is empty and the degree kernel runs; the result's name then records type='deg',
  // not the text passed in.
  const char* type = "";
  static const char* const keywords[] = {"", "", "type", nullptr};
  return with_keywords(
      args, kwargs, "OO|s", keywords,
      [&]() -> PyObject* {
        // Both operands must pass series_operand before a kernel is chosen; the message is the
        // same whichever one fails.
        if (ts_ops::series_operand(a) == nullptr || ts_ops::series_operand(b) == nullptr)
          return raise_error(PyExc_TypeError, "{:s}", "Arguments must be a ombrix.TimeSeries object");
        // Only the exact lower-case "rad" selects radians.
        if (std::string_view(type) == "rad") return named_distance<rad_dist_kernel>(a, b, "rad");
        return named_distance<deg_dist_kernel>(a, b, "deg");
      },
      &a, &b, &type);
}

}  // namespace morvit::fn

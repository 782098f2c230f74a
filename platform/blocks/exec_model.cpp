/*
 * Simulates a block plan over a fixed time grid. `run` reads ti, tf and ts from the properties,
 * checks them, and steps a Runner once per sample time. Each step evaluates the nodes in plan
 * order, skips those whose gates are zero, and carries per-node state between steps. The chosen
 * nodes' values go into series keyed by node id. Afterwards, each node with inputs gets a
 * ValueBlock of its last inputs, and `publish` turns the to_workspace recordings into a Python
 * result that the model holds until it is taken or released.
 */
#include "platform/blocks/exec_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <utility>

#include "base/python/gil_scope.h"
#include "base/python/module_types.h"
#include "base/services/num.h"
#include "platform/blocks/evaluate.h"
#include "platform/blocks/result_text.h"
#include "platform/blocks/run_result.h"

namespace trenka {

namespace {

using exec::node_t;
using exec::op_t;

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
// floor((tf - ti) / ts) within a few ulps, so 0 .. 1 by 0.1 has 11 steps.
constexpr double k_step_tolerance = 4.0 * DBL_EPSILON;
// Longer runs are refused rather than left to exhaust memory or time.
constexpr double k_max_steps = 1e9;
constexpr double k_two_pow_63 = 9223372036854775808.0;
constexpr double k_two_pow_64 = 18446744073709551616.0;
constexpr unsigned k_word_bits = 64;
constexpr double k_unit_scale = 1.0 / 9007199254740992.0;  // 2^-53
// Shifting out 11 of the 64 random bits leaves 53, which a double holds exactly, so scaling by
// 2^-53 gives a value in [0, 1).
constexpr unsigned k_unit_shift = 11;

// The whole part of x as a 64-bit pattern, modulo 2^64; false for NaN and
// infinities.
bool wrap_word(double x, std::uint64_t& word) {
  if (!std::isfinite(x)) return false;
  const double r = std::fmod(std::trunc(x), k_two_pow_64);  // (-2^64, 2^64), exact
  // A non-negative r converts directly. A negative r at or above -2^63 goes through int64, so -1
  // becomes the all-ones pattern.
  if (r >= 0.0) {
    word = static_cast<std::uint64_t>(r);
  } else if (r >= -k_two_pow_63) {
    word = static_cast<std::uint64_t>(static_cast<std::int64_t>(r));
  } else {
    // r lies in (-2^64, -2^63) and does not fit int64. Adding 2^64 is exact there and gives the
    // same pattern.
    word = static_cast<std::uint64_t>(r + k_two_pow_64);
  }
  return true;
}

// Integer types take the low bits of the wrapped word: 300 to i8 gives 44, and -1 to u8 gives 255.
// NaN and infinities give 0 for integer types, while to_bool treats NaN as non-zero and gives 1.
double cast_value(exec::cast_t type, double x) {
  using exec::cast_t;
  if (type == cast_t::to_bool) return x != 0.0 ? 1.0 : 0.0;
  if (type == cast_t::f32) return static_cast<double>(static_cast<float>(x));
  if (type == cast_t::f64) return x;
  std::uint64_t w = 0;
  if (!wrap_word(x, w)) return 0.0;
  switch (type) {
    case cast_t::i8:
      return static_cast<std::int8_t>(w);
    case cast_t::i16:
      return static_cast<std::int16_t>(w);
    case cast_t::i32:
      return static_cast<std::int32_t>(w);
    case cast_t::i64:
      return static_cast<double>(static_cast<std::int64_t>(w));
    case cast_t::u8:
      return static_cast<std::uint8_t>(w);
    case cast_t::u16:
      return static_cast<std::uint16_t>(w);
    case cast_t::u32:
      return static_cast<std::uint32_t>(w);
    // Every remaining code reads the whole 64-bit pattern as unsigned. Values above 2^53 round to
    // the nearest double.
    default:
      return static_cast<double>(w);
  }
}

// The unsigned bit field msb..lsb of the truncated sample, times gain plus
// bias; NaN for a sample without a 64-bit word.
double unpack_value(double x, double msb, double lsb, double gain, double bias) {
  if (!std::isfinite(x)) return k_nan;
  const double t = std::trunc(x);
  // Only truncated values in [-2^63, 2^64) have a pattern. Negative ones are read as two's
  // complement.
  if (t >= k_two_pow_64 || t < -k_two_pow_63) return k_nan;
  const std::uint64_t word = t >= 0 ? static_cast<std::uint64_t>(t)
                                    : static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
  const auto high = static_cast<std::uint64_t>(msb);
  const auto low = static_cast<std::uint64_t>(lsb);
  // An msb of 63 or more takes the whole word, which also keeps the shift below 64.
  const std::uint64_t width = high >= k_word_bits ? k_word_bits : high + 1;
  const std::uint64_t mask =
      width >= k_word_bits ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  // Example: x = 0xABCD, msb 11, lsb 4 gives width 12 and mask 0xFFF. 0xABCD & 0xFFF = 0xBCD, and
  // shifting right by 4 gives 0xBC = 188. An lsb of 64 or more gives 0 instead of an out-of-range
  // shift.
  const std::uint64_t field = low >= k_word_bits ? 0 : (word & mask) >> low;
  return static_cast<double>(field) * gain + bias;
}

bool compare(exec::compare_t op, double a, double b) {
  switch (op) {
    case exec::compare_t::eq:
      return a == b;
    case exec::compare_t::ge:
      return a >= b;
    case exec::compare_t::gt:
      return a > b;
    case exec::compare_t::le:
      return a <= b;
    case exec::compare_t::lt:
      return a < b;
    case exec::compare_t::ne:
      return a != b;
  }
  // Reached only for a code outside the listed comparisons.
  return false;
}

// Any non-zero input, NaN included, counts as true. With no inputs, `all` holds and `any` does
// not, so and_ gives 1, or_ 0, nand 0 and nor 1.
double logic(exec::logic_t op, const std::vector<double>& in) {
  const bool any = std::any_of(in.begin(), in.end(), [](double v) { return v != 0.0; });
  const bool all = std::all_of(in.begin(), in.end(), [](double v) { return v != 0.0; });
  switch (op) {
    case exec::logic_t::and_:
      return all ? 1.0 : 0.0;
    case exec::logic_t::or_:
      return any ? 1.0 : 0.0;
    case exec::logic_t::nand:
      return all ? 0.0 : 1.0;
    case exec::logic_t::nor:
      return any ? 0.0 : 1.0;
  }
  return 0.0;
}

// The state a node keeps from step to step.
struct state_t {
  // False until the node first computes. max, min, delta, acc and debounce seed their state on
  // that step.
  bool started = false;
  double a = 0.0;  // previous value, running extremum, accumulator, on-time start
  double b = 0.0;  // off-time start
  // The input of the node's previous computed step, for delta and debounce.
  double prev_in = 0.0;
  // Set only for random nodes, in the Runner's constructor.
  std::unique_ptr<std::mt19937_64> rng;
};

// The inputs one node saw at the last step. `read` leaves `out` untouched for an index past them.
class ValueBlock final : public IValueBlock {
 public:
  ValueBlock(std::uint64_t id, std::vector<double> inputs) : id_(id), inputs_(std::move(inputs)) {}
  std::uint64_t id() const override { return id_; }
  std::size_t input_count() const override { return inputs_.size(); }
  void read(std::size_t index, var_t& out) const override {
    if (index < inputs_.size()) out = var_t(inputs_[index]);
  }

 private:
  std::uint64_t id_;
  std::vector<double> inputs_;
};

// Evaluates the plan step by step. out_ holds each node's latest output by plan position, and
// inputs and gates index it. An input from a later node therefore reads that node's output from
// the previous step, or 0 before it has run.
class Runner {
 public:
  Runner(const exec::plan_t& plan, double ti) : plan_(plan), ti_(ti), out_(plan.nodes.size(), 0.0) {
    states_.resize(plan.nodes.size());
    for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
      const node_t& n = plan.nodes[i];
      if (n.op == op_t::random) {
        // The seed is p[2] truncated, so every run of the same plan repeats the same sequence.
        states_[i].rng = std::make_unique<std::mt19937_64>(static_cast<std::uint64_t>(n.p[2]));
      }
    }
    ran_.assign(plan.nodes.size(), false);
  }

  void step(double t);
  const std::vector<double>& outputs() const { return out_; }
  // An input index beyond the node's list, or one marked k_no_input, reads as 0.
  double input(const node_t& n, std::size_t i) const {
    return i < n.inputs.size() && n.inputs[i] != exec::k_no_input
               ? out_[static_cast<std::size_t>(n.inputs[i])]
               : 0.0;
  }

 private:
  double compute(const node_t& n, state_t& s, double t);

  // The model's own plan. The Runner lives only inside `run`.
  const exec::plan_t& plan_;
  double ti_;
  std::vector<double> out_;
  std::vector<state_t> states_;
  std::vector<bool> ran_;
  // Reused by logical nodes to avoid allocating each step.
  std::vector<double> scratch_;
};

void Runner::step(double t) {
  const auto& nodes = plan_.nodes;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const node_t& n = nodes[i];
    // A node runs only when every gate output is non-zero; with no gates it always runs. A node
    // that does not run keeps its previous output and state.
    const bool enabled = std::all_of(n.gates.begin(), n.gates.end(), [&](std::int32_t g) {
      return out_[static_cast<std::size_t>(g)] != 0.0;
    });
    ran_[i] = enabled;
    if (enabled) out_[i] = compute(n, states_[i], t);
  }
  // A memory block takes its input once the whole step is known.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Latching after all nodes means a memory block outputs at step k its input from step k-1, or
    // 0 at the first step. It latches only on steps where it ran.
    if (nodes[i].op == op_t::memory && ran_[i]) states_[i].a = input(nodes[i], 0);
  }
}

double Runner::compute(const node_t& n, state_t& s, double t) {
  const double x = input(n, 0);
  switch (n.op) {
    case op_t::constant:
      return n.p[0];
    case op_t::time:
      return t;
    case op_t::sinewave:
      // p[0] acts as a frequency in cycles per time unit, and p[1] as a phase in degrees.
      return std::sin(2.0 * std::numbers::pi * n.p[0] * t + n.p[1] * std::numbers::pi / 180.0);
    case op_t::squarewave: {
      // timeOn, timeOff, valueOn, valueOff from ti on.
      const double period = n.p[0] + n.p[1];
      // A zero, negative or NaN period holds valueOn.
      if (!(period > 0.0)) return n.p[2];
      double phase = std::fmod(t - ti_, period);
      // fmod keeps the sign of t - ti, so a negative phase is moved into [0, period). Example: on
      // 1, off 2: t - ti = 3.5 gives phase 0.5 (on), and 4 gives phase 1 (off).
      if (phase < 0.0) phase += period;
      return phase < n.p[0] ? n.p[2] : n.p[3];
    }
    case op_t::step:
      // p[0] before time p[2], p[1] from it on.
      return t < n.p[2] ? n.p[0] : n.p[1];
    case op_t::random: {
      const double u = static_cast<double>((*s.rng)() >> k_unit_shift) * k_unit_scale;
      return n.p[0] + u * (n.p[1] - n.p[0]);
    }
    case op_t::series: {
      const std::uint64_t size = std::min(n.series_x.size(), n.series_y.size());
      if (size == 0) return 0.0;
      const double* xs = n.series_x.data();
      const auto after = std::upper_bound(xs, xs + size, t);
      // Holds the y of the last x not above t, and the first y before the first x. This needs
      // ascending x values. Example: xs {0, 1, 2} at t = 1.5 gives index 1.
      const std::uint64_t at = after == xs ? 0 : static_cast<std::uint64_t>(after - xs) - 1;
      return n.series_y[at];
    }
    case op_t::pass:
      return x;
    case op_t::abs:
      return std::fabs(x);
    case op_t::sin:
      return std::sin(x);
    case op_t::cos:
      return std::cos(x);
    case op_t::tan:
      return std::tan(x);
    case op_t::asin:
      return std::asin(x);
    case op_t::acos:
      return std::acos(x);
    case op_t::atan:
      return std::atan(x);
    case op_t::sqrt:
      return std::sqrt(x);
    case op_t::log:
      return std::log(x);
    case op_t::pow:
      return std::pow(x, input(n, 1));
    case op_t::mod:
      return std::fmod(x, input(n, 1));
    case op_t::divide:
      return x / input(n, 1);
    case op_t::add: {
      double sum = 0.0;
      for (std::size_t i = 0; i < n.inputs.size(); ++i) sum += input(n, i);
      return sum;
    }
    case op_t::subtract: {
      double rest = 0.0;
      for (std::size_t i = 1; i < n.inputs.size(); ++i) rest += input(n, i);
      // The first input minus the sum of the others.
      return x - rest;
    }
    case op_t::multiply: {
      double product = 1.0;
      for (std::size_t i = 0; i < n.inputs.size(); ++i) product *= input(n, i);
      return product;
    }
    case op_t::max:
      // fmax and fmin ignore a NaN input once started.
      s.a = s.started ? std::fmax(s.a, x) : x;
      s.started = true;
      return s.a;
    case op_t::min:
      s.a = s.started ? std::fmin(s.a, x) : x;
      s.started = true;
      return s.a;
    case op_t::poly1st:
      return n.p[0] * x + n.p[1];
    case op_t::lerp:
      return std::lerp(n.p[0], n.p[1], x);
    case op_t::logical_not:
      return x == 0.0 ? 1.0 : 0.0;
    case op_t::logical: {
      scratch_.clear();
      for (std::size_t i = 0; i < n.inputs.size(); ++i) scratch_.push_back(input(n, i));
      return logic(static_cast<exec::logic_t>(n.code), scratch_);
    }
    case op_t::relational:
      return compare(static_cast<exec::compare_t>(n.code), x, input(n, 1)) ? 1.0 : 0.0;
    case op_t::if_else:
      return x != 0.0 ? input(n, 1) : input(n, 2);
    case op_t::select: {
      // in, default, case 0, case 1, ...
      const double k = std::trunc(x);
      // Inputs are in, default, case 0, case 1 and so on. With four inputs, cases is 2: in = 1.7
      // picks case 1, while 2, -1 or NaN pick the default.
      const double cases = static_cast<double>(n.inputs.size()) - 2.0;
      if (k >= 0.0 && k < cases) return input(n, static_cast<std::size_t>(k) + 2);
      return input(n, 1);
    }
    case op_t::clamp: {
      const double lower = input(n, 1);
      const double upper = input(n, 2);
      // An x above upper gives upper, checked before lower. A NaN x passes through.
      return x > upper ? upper : (x < lower ? lower : x);
    }
    case op_t::cast:
      return cast_value(static_cast<exec::cast_t>(n.code), x);
    case op_t::unpack:
      return unpack_value(x, n.p[0], n.p[1], n.p[2], n.p[3]);
    case op_t::memory:
      return s.a;
    case op_t::delta: {
      const double out = s.started ? x - s.prev_in : x;
      s.prev_in = x;
      s.started = true;
      return out;
    }
    case op_t::acc: {
      // In, In0, Reset; the sum starts from In0.
      const double start = input(n, 1);
      if (!s.started) s.a = start;
      s.started = true;
      s.a = input(n, 2) != 0.0 ? start : s.a + x;
      return s.a;
    }
    case op_t::debounce: {
      // rise, fall: the output rises after `rise` of continuous non-zero input
      // (>=) and falls after `fall` of zero input (strict).
      double out = 0.0;
      // The first step outputs 0 and stamps both edge times.
      if (!s.started) {
        s.a = s.b = t;
        s.started = true;
      } else if (x != 0.0) {
        if (s.prev_in == 0.0) s.a = t;
        // Example with rise 2 and a time step of 1: input non-zero from t = 3 gives 0 at 3 and 4,
        // and 1 at 5.
        out = t - s.a >= n.p[0] ? 1.0 : 0.0;
      } else if (s.prev_in != 0.0) {
        s.b = t;
        out = n.p[1] > 0.0 ? 1.0 : 0.0;
      } else {
        // Example with fall 2, input zero from t = 6: the output is 1 at 6 and 7, and 0 at 8.
        out = n.p[1] > t - s.b ? 1.0 : 0.0;
      }
      s.prev_in = x;
      return out;
    }
    case op_t::hysteresis:
      // valueOn is the upper threshold, valueOff the lower one.
      if (x > n.p[0]) s.a = 1.0;
      // Between the thresholds the previous state holds, which is 0 at first. When both tests
      // hold, off wins because it is checked second.
      if (x < n.p[1]) s.a = 0.0;
      return s.a;
    case op_t::lut1d:
      return num::interpolate1d_clip(x, n.bp1.data(), n.table.data(), n.bp1.size());
    case op_t::lut2d:
      return num::interpolate2d_clip(x, input(n, 1), n.bp1.data(), n.bp2.data(), n.table.data(),
                                     n.bp1.size(), n.bp2.size());
  }
  // Reached only for an op outside the switch.
  return 0.0;
}

}  // namespace

ExecModel::~ExecModel() { release_result(); }

// The reference is dropped under the GIL only while the Python API is loaded. The pointer is
// cleared either way.
void ExecModel::release_result() {
  if (result_ == nullptr) return;
  if (python::Py_DecRef != nullptr) {
    python::gil_lock_t lock;
    python::Py_DecRef(result_);
  }
  result_ = nullptr;
}

// The caller takes over the reference, and the model no longer releases it.
PyObject* ExecModel::take_result() { return std::exchange(result_, nullptr); }

// Returns true without a result when Python or its timeseries type is absent, so no Python is not
// a failure of the run.
bool ExecModel::publish() {
  // Without the module loaded there is nothing to make the result of.
  if (python::Py_DecRef == nullptr) return true;
  {
    python::gil_lock_t lock;
    if (python::module_type(python::module_type_t::timeseries) == nullptr) return true;
  }
  std::vector<exec::recorded_t> recorded;
  for (const node_t& n : plan_.nodes) {
    if (!n.record || n.type != "to_workspace") continue;
    // Every node with `record` got a series in `run`, so `at` finds it.
    const series_t& s = recorded_.at(n.id);
    // Pointers into recorded_, valid until the next run or set_plan.
    recorded.push_back({n.name, &s.t, &s.v});
  }
  python::gil_scope_t scope("publish");
  result_ = exec::make_result(recorded);
  return result_ != nullptr;
}

void ExecModel::set_properties(std::shared_ptr<PropertiesModel> properties) {
  // A null argument installs a default PropertiesModel, so `run` can always read properties_.
  properties_ = properties ? std::move(properties) : std::make_shared<PropertiesModel>();
}

void ExecModel::set_plan(exec::plan_t plan) {
  plan_ = std::move(plan);
  planned_ = true;
  // Values and recordings of the old plan no longer match the new one.
  values_.clear();
  recorded_.clear();
}

// Null for a node not recorded by the last run.
const ExecModel::series_t* ExecModel::series(std::uint64_t id) const {
  const auto found = recorded_.find(id);
  return found == recorded_.end() ? nullptr : &found->second;
}

std::uint8_t ExecModel::run() {
  // Clearing first means a run that fails its checks leaves no stale results.
  release_result();
  values_.clear();
  recorded_.clear();
  if (!planned_) return static_cast<std::uint8_t>(result::unknown);
  const double ti = eval::number(properties_->get("ti"));
  const double tf = eval::number(properties_->get("tf"));
  const double ts = eval::number(properties_->get("ts"));
  // Negated tests also reject NaN.
  if (!(ts > 0.0)) return static_cast<std::uint8_t>(result::bad_sampling_period);
  if (!(ti < tf)) return static_cast<std::uint8_t>(result::bad_time_range);
  const double span = (tf - ti) / ts;
  if (!(span < k_max_steps)) return static_cast<std::uint8_t>(result::invalid_properties);
  // Index of the last sample. Example: ti 0, tf 0.3, ts 0.1: the span computes as
  // 2.9999999999999996, and the tolerance lifts it past 3, so last is 3 with samples at 0, 0.1,
  // 0.2 and 0.3.
  const auto last = static_cast<std::uint64_t>(std::floor(span * (1.0 + k_step_tolerance)));

  std::vector<std::size_t> recording;
  for (std::size_t i = 0; i < plan_.nodes.size(); ++i) {
    const node_t& n = plan_.nodes[i];
    // With record_ports_, displays, from_workspace blocks and top-level (parent 0) ports are
    // recorded even without `record`.
    const bool port = n.type == "display" || n.type == "from_workspace" ||
                      ((n.type == "outport" || n.type == "inport") && n.parent == 0);
    if (!n.record && !(record_ports_ && port)) continue;
    recording.push_back(i);
    series_t& s = recorded_[plan_.nodes[i].id];
    s.t.reserve(last + 1);
    s.v.reserve(last + 1);
  }
  Runner runner(plan_, ti);
  for (std::uint64_t k = 0; k <= last; ++k) {
    // t comes from k rather than repeated addition, so rounding does not pile up over long runs.
    const double t = ti + static_cast<double>(k) * ts;
    runner.step(t);
    for (const std::size_t i : recording) {
      series_t& s = recorded_[plan_.nodes[i].id];
      s.t.push_back(t);
      const node_t& n = plan_.nodes[i];
      // A node with inputs records its first input, and a source records its own output.
      s.v.push_back(n.inputs.empty() ? runner.outputs()[i] : runner.input(n, 0));
    }
  }
  for (const node_t& n : plan_.nodes) {
    if (n.inputs.empty()) continue;
    std::vector<double> inputs;
    // Taken after the last step, so values_ holds the final inputs.
    for (std::size_t i = 0; i < n.inputs.size(); ++i) inputs.push_back(runner.input(n, i));
    values_.push_back(std::make_unique<ValueBlock>(n.id, std::move(inputs)));
  }
  // A failed publish reports unknown, though the series stay readable.
  if (!publish()) return static_cast<std::uint8_t>(result::unknown);
  return 0;
}

// No plan is set, so `run` returns unknown until `set_plan`.
std::shared_ptr<IExecModel> create_empty_exec_model() { return std::make_shared<ExecModel>(); }

}  // namespace trenka

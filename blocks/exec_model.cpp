#include "blocks/exec_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <utility>

#include "base/python/gil_scope.h"
#include "base/services/grid_time.h"
#include "base/services/num.h"
#include "blocks/evaluate.h"
#include "blocks/result_text.h"
#include "blocks/run_result.h"
#include "blocks/run_span.h"
#include "blocks/square_wave.h"

namespace trenka {

namespace {

using exec::node_t;
using exec::op_t;

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_two_pow_63 = 9223372036854775808.0;
constexpr double k_two_pow_64 = 18446744073709551616.0;
constexpr unsigned k_word_bits = 64;
constexpr double k_unit_scale = 1.0 / 9007199254740992.0;  // 2^-53
constexpr unsigned k_unit_shift = 11;

// The whole part of x as a 64-bit pattern, modulo 2^64; false for NaN and
// infinities.
bool wrap_word(double x, std::uint64_t& word) {
  if (!std::isfinite(x)) return false;
  const double r = std::fmod(std::trunc(x), k_two_pow_64);  // (-2^64, 2^64), exact
  if (r >= 0.0) {
    word = static_cast<std::uint64_t>(r);
  } else if (r >= -k_two_pow_63) {
    word = static_cast<std::uint64_t>(static_cast<std::int64_t>(r));
  } else {
    word = static_cast<std::uint64_t>(r + k_two_pow_64);
  }
  return true;
}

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
    default:
      return static_cast<double>(w);
  }
}

// The unsigned bit field msb..lsb of the truncated sample, times gain plus
// bias; NaN for a sample without a 64-bit word.
double unpack_value(double x, double msb, double lsb, double gain, double bias) {
  if (!std::isfinite(x)) return k_nan;
  const double t = std::trunc(x);
  if (t >= k_two_pow_64 || t < -k_two_pow_63) return k_nan;
  const std::uint64_t word = t >= 0 ? static_cast<std::uint64_t>(t)
                                    : static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
  const auto high = static_cast<std::uint64_t>(msb);
  const auto low = static_cast<std::uint64_t>(lsb);
  const std::uint64_t width = high >= k_word_bits ? k_word_bits : high + 1;
  const std::uint64_t mask =
      width >= k_word_bits ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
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
  return false;
}

// Whether any and whether all of the inputs are non-zero, combined by op.
double logic(exec::logic_t op, bool any, bool all) {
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
  bool started = false;
  double a = 0.0;  // previous value, running extremum, accumulator, on-time start
  double b = 0.0;  // off-time start
  double prev_in = 0.0;
  std::unique_ptr<std::mt19937_64> rng;
};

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

// The plan laid out for stepping: every node's inputs and gates are slots of
// one output array, whose last slot always reads 0 and stands for a missing
// input, so a step reads its inputs without a check.
class Runner {
 public:
  Runner(const exec::plan_t& plan, double ts);

  // Step k, at time t.
  void step(std::uint64_t k, double t);
  // What node i reads at input k.
  double input(std::size_t i, std::size_t k) const {
    return k < steps_[i].n_inputs ? out_[slots_[steps_[i].first_input + k]] : 0.0;
  }
  // Where what node i records is after each step: its first input, or its
  // output when it has no input.
  const double* recorded(std::size_t i) const {
    return steps_[i].n_inputs != 0 ? &out_[slots_[steps_[i].first_input]] : &out_[i];
  }

 private:
  // Every node reads at least this many inputs (the ternary kinds).
  static constexpr std::uint32_t k_min_inputs = 3;

  struct step_t {
    op_t op = op_t::pass;
    std::uint8_t code = 0;
    std::uint32_t first_input = 0;
    std::uint32_t n_inputs = 0;
    std::uint32_t first_gate = 0;
    std::uint32_t n_gates = 0;
    bool gate_block = false;  // an enable block: reads 0 while it does not run
    std::uint32_t square = 0;  // a square wave's plan in squares_
    std::array<std::uint32_t, k_min_inputs> near{};  // the first inputs' slots, read without slots_
    std::array<double, 4> p{};
    const node_t* node = nullptr;
  };

  double in(const step_t& s, std::uint32_t k) const {
    return out_[k < k_min_inputs ? s.near[k] : slots_[s.first_input + k]];
  }
  bool enabled(const step_t& s) const {
    for (std::uint32_t g = 0; g < s.n_gates; ++g) {
      if (out_[slots_[s.first_gate + g]] == 0.0) return false;
    }
    return true;
  }
  // Inlined into the step loop: one call per node and step would cost as
  // much as most nodes' work.
  [[gnu::always_inline]] inline double compute(const step_t& s, state_t& st, std::uint64_t step_index,
                                               double t);

  double ts_;
  // A workspace input plays the last sample at or before t + this: a stamp
  // within the rounding of the step's time counts as at it.
  double hold_reach_ = 0.0;
  bool holds_ = false;  // whether any node is a workspace input
  std::vector<exec::square_t> squares_;
  std::vector<step_t> steps_;
  std::vector<std::uint32_t> slots_;
  std::vector<double> out_;
  std::vector<state_t> states_;
  std::vector<std::uint32_t> memories_;  // the memory nodes
  // The nodes a step computes: neither a sink (nothing reads its output) nor
  // a constant that no enable gates (its output is set once).
  std::vector<std::uint32_t> stepped_;
  std::vector<char> ran_;
};

Runner::Runner(const exec::plan_t& plan, double ts) : ts_(ts) {
  const std::size_t n = plan.nodes.size();
  const auto zero = static_cast<std::uint32_t>(n);
  out_.assign(n + 1, 0.0);
  states_.resize(n);
  ran_.assign(n, 0);
  steps_.resize(n);
  auto slot = [&](std::int32_t input) {
    return input == exec::k_no_input ? zero : static_cast<std::uint32_t>(input);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const node_t& node = plan.nodes[i];
    step_t& s = steps_[i];
    s.op = node.op;
    s.code = node.code;
    s.p = node.p;
    s.node = &node;
    s.first_input = static_cast<std::uint32_t>(slots_.size());
    s.n_inputs = static_cast<std::uint32_t>(node.inputs.size());
    for (const std::int32_t input : node.inputs) slots_.push_back(slot(input));
    for (std::uint32_t k = s.n_inputs; k < k_min_inputs; ++k) slots_.push_back(zero);
    for (std::uint32_t k = 0; k < k_min_inputs; ++k) s.near[k] = slots_[s.first_input + k];
    s.first_gate = static_cast<std::uint32_t>(slots_.size());
    s.n_gates = static_cast<std::uint32_t>(node.gates.size());
    s.gate_block = node.type == "enable";
    for (const std::int32_t gate : node.gates) slots_.push_back(slot(gate));
    if (node.op == op_t::random) {
      states_[i].rng = std::make_unique<std::mt19937_64>(static_cast<std::uint64_t>(node.p[2]));
    }
    if (node.op == op_t::memory) memories_.push_back(static_cast<std::uint32_t>(i));
    if (node.op == op_t::series) holds_ = true;
    if (node.op == op_t::squarewave) {
      s.square = static_cast<std::uint32_t>(squares_.size());
      squares_.push_back(exec::square_plan(node.p[0], node.p[1], ts));
    }
    const bool sink = node.type == "to_workspace" || node.type == "display";
    if (node.op == op_t::constant && s.n_gates == 0) {
      out_[i] = s.p[0];
    } else if (!sink) {
      stepped_.push_back(static_cast<std::uint32_t>(i));
    }
  }
}

void Runner::step(std::uint64_t k, double t) {
  if (holds_) hold_reach_ = num::grid_tolerance(t, ts_);
  for (const std::uint32_t i : stepped_) {
    const step_t& s = steps_[i];
    if (s.n_gates != 0) {
      const bool on = enabled(s);
      ran_[i] = on;
      if (!on) {
        if (s.gate_block) out_[i] = 0.0;  // the blocks it gates wait for it alone
        continue;
      }
    }
    out_[i] = compute(s, states_[i], k, t);
  }
  // A memory block takes its input once the whole step is known.
  for (const std::uint32_t i : memories_) {
    const step_t& s = steps_[i];
    if (s.n_gates == 0 || ran_[i]) states_[i].a = in(s, 0);
  }
}

inline double Runner::compute(const step_t& s, state_t& st, std::uint64_t step_index, double t) {
  const double x = in(s, 0);
  switch (s.op) {
    case op_t::constant:
      return s.p[0];
    case op_t::time:
      return t;
    case op_t::sinewave:
      return std::sin(2.0 * std::numbers::pi * s.p[0] * t + s.p[1] * std::numbers::pi / 180.0);
    case op_t::squarewave:
      // timeOn, timeOff, valueOn, valueOff.
      return exec::square_on(squares_[s.square], step_index, ts_) ? s.p[2] : s.p[3];
    case op_t::step:
      return t < s.p[2] ? s.p[0] : s.p[1];
    case op_t::random: {
      const double u = static_cast<double>((*st.rng)() >> k_unit_shift) * k_unit_scale;
      return s.p[0] + u * (s.p[1] - s.p[0]);
    }
    case op_t::series: {
      const node_t& n = *s.node;
      const std::uint64_t size = std::min(n.series_x.size(), n.series_y.size());
      if (size == 0) return 0.0;
      const double* xs = n.series_x.data();
      const auto after = std::upper_bound(xs, xs + size, t + hold_reach_);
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
      return std::pow(x, in(s, 1));
    case op_t::mod:
      return std::fmod(x, in(s, 1));
    case op_t::divide:
      return x / in(s, 1);
    case op_t::add: {
      if (s.n_inputs == 2) return x + in(s, 1);
      double sum = 0.0;
      for (std::uint32_t k = 0; k < s.n_inputs; ++k) sum += in(s, k);
      return sum;
    }
    case op_t::subtract: {
      if (s.n_inputs == 2) return x - in(s, 1);
      double rest = 0.0;
      for (std::uint32_t k = 1; k < s.n_inputs; ++k) rest += in(s, k);
      return x - rest;
    }
    case op_t::multiply: {
      if (s.n_inputs == 2) return x * in(s, 1);
      double product = 1.0;
      for (std::uint32_t k = 0; k < s.n_inputs; ++k) product *= in(s, k);
      return product;
    }
    case op_t::max:
      st.a = st.started ? std::fmax(st.a, x) : x;
      st.started = true;
      return st.a;
    case op_t::min:
      st.a = st.started ? std::fmin(st.a, x) : x;
      st.started = true;
      return st.a;
    case op_t::poly1st:
      return s.p[0] * x + s.p[1];
    case op_t::lerp:
      return std::lerp(s.p[0], s.p[1], x);
    case op_t::logical_not:
      return x == 0.0 ? 1.0 : 0.0;
    case op_t::logical: {
      bool any = false;
      bool all = true;
      for (std::uint32_t k = 0; k < s.n_inputs; ++k) {
        const bool on = in(s, k) != 0.0;
        any = any || on;
        all = all && on;
      }
      return logic(static_cast<exec::logic_t>(s.code), any, all);
    }
    case op_t::relational:
      return compare(static_cast<exec::compare_t>(s.code), x, in(s, 1)) ? 1.0 : 0.0;
    case op_t::if_else:
      return x != 0.0 ? in(s, 1) : in(s, 2);
    case op_t::select: {
      // in, default, case 0, case 1, ...
      const double k = std::trunc(x);
      const double cases = static_cast<double>(s.n_inputs) - 2.0;
      if (k >= 0.0 && k < cases) return in(s, static_cast<std::uint32_t>(k) + 2);
      return in(s, 1);
    }
    case op_t::clamp: {
      const double lower = in(s, 1);
      const double upper = in(s, 2);
      return x > upper ? upper : (x < lower ? lower : x);
    }
    case op_t::cast:
      return cast_value(static_cast<exec::cast_t>(s.code), x);
    case op_t::unpack:
      return unpack_value(x, s.p[0], s.p[1], s.p[2], s.p[3]);
    case op_t::memory:
      return st.a;
    case op_t::delta: {
      const double out = st.started ? x - st.prev_in : x;
      st.prev_in = x;
      st.started = true;
      return out;
    }
    case op_t::acc: {
      // In, In0, Reset; the sum starts from In0.
      const double start = in(s, 1);
      if (!st.started) st.a = start;
      st.started = true;
      st.a = in(s, 2) != 0.0 ? start : st.a + x;
      return st.a;
    }
    case op_t::debounce: {
      // rise, fall: the output rises after `rise` of continuous non-zero input
      // (>=) and falls after `fall` of zero input (strict).
      double out = 0.0;
      if (!st.started) {
        st.a = st.b = t;
        st.started = true;
      } else if (x != 0.0) {
        if (st.prev_in == 0.0) st.a = t;
        out = t - st.a >= s.p[0] ? 1.0 : 0.0;
      } else if (st.prev_in != 0.0) {
        st.b = t;
        out = s.p[1] > 0.0 ? 1.0 : 0.0;
      } else {
        out = s.p[1] > t - st.b ? 1.0 : 0.0;
      }
      st.prev_in = x;
      return out;
    }
    case op_t::hysteresis:
      // valueOn is the upper threshold, valueOff the lower one.
      if (x > s.p[0]) st.a = 1.0;
      if (x < s.p[1]) st.a = 0.0;
      return st.a;
    case op_t::lut1d: {
      const node_t& n = *s.node;
      return num::interpolate1d_clip(x, n.bp1.data(), n.table.data(), n.bp1.size());
    }
    case op_t::lut2d: {
      const node_t& n = *s.node;
      return num::interpolate2d_clip(x, in(s, 1), n.bp1.data(), n.bp2.data(), n.table.data(),
                                     n.bp1.size(), n.bp2.size());
    }
  }
  return 0.0;
}

}  // namespace

ExecModel::~ExecModel() { release_result(); }

void ExecModel::release_result() {
  if (result_ == nullptr) return;
  if (python::Py_DecRef != nullptr) {
    python::gil_lock_t lock;
    python::Py_DecRef(result_);
  }
  result_ = nullptr;
}

PyObject* ExecModel::take_result() { return std::exchange(result_, nullptr); }

bool ExecModel::publish() {
  // Without the module loaded there is nothing to make the result of.
  if (python::Py_DecRef == nullptr || exec::series_maker() == nullptr) return true;
  std::vector<exec::recorded_t> recorded;
  for (const node_t& n : plan_.nodes) {
    if (!n.record || n.type != "to_workspace") continue;
    const series_t& s = recorded_.at(n.id);
    recorded.push_back({n.name, &s.t, &s.v});
  }
  python::gil_scope_t scope("publish");
  result_ = exec::make_result(recorded);
  return result_ != nullptr;
}

void ExecModel::set_properties(std::shared_ptr<PropertiesModel> properties) {
  properties_ = properties ? std::move(properties) : std::make_shared<PropertiesModel>();
}

void ExecModel::set_plan(exec::plan_t plan) {
  plan_ = std::move(plan);
  planned_ = true;
  values_.clear();
  recorded_.clear();
}

const ExecModel::series_t* ExecModel::series(std::uint64_t id) const {
  const auto found = recorded_.find(id);
  return found == recorded_.end() ? nullptr : &found->second;
}

std::uint8_t ExecModel::run() {
  release_result();
  values_.clear();
  recorded_.clear();
  if (!planned_) return static_cast<std::uint8_t>(result::unknown);
  const double ti = eval::number(properties_->get("ti"));
  const double tf = eval::number(properties_->get("tf"));
  const double ts = eval::number(properties_->get("ts"));
  if (!(ts > 0.0)) return static_cast<std::uint8_t>(result::bad_sampling_period);
  if (!(ti < tf)) return static_cast<std::uint8_t>(result::bad_time_range);
  const std::optional<std::uint64_t> steps = exec::step_count(ti, tf, ts);
  if (!steps) return static_cast<std::uint8_t>(result::invalid_properties);

  // Every buffer is made before the first step; the steps only write.
  struct recording_t {
    const double* from;
    double* to;
  };
  Runner runner(plan_, ts);
  std::vector<recording_t> recording;
  trenka::shared_vector<double> times;
  for (std::size_t i = 0; i < plan_.nodes.size(); ++i) {
    const node_t& n = plan_.nodes[i];
    const bool port = n.type == "display" || n.type == "from_workspace" ||
                      ((n.type == "outport" || n.type == "inport") && n.parent == 0);
    if (!n.record && !(record_ports_ && port)) continue;
    if (times.capacity() == 0) times.reserve(*steps);
    series_t& s = recorded_[n.id];
    s.t = times;
    s.v.reserve(*steps);
    recording.push_back({runner.recorded(i), s.v.data()});
  }
  double* t_out = times.capacity() != 0 ? times.data() : nullptr;
  for (std::uint64_t k = 0; k < *steps; ++k) {
    const double t = ti + static_cast<double>(k) * ts;
    runner.step(k, t);
    if (t_out == nullptr) continue;
    t_out[k] = t;
    for (const recording_t& r : recording) r.to[k] = *r.from;
  }
  for (auto& [id, s] : recorded_) {
    s.t.take_written(*steps);
    s.v.take_written(*steps);
  }
  for (std::size_t i = 0; i < plan_.nodes.size(); ++i) {
    const node_t& n = plan_.nodes[i];
    if (n.inputs.empty()) continue;
    std::vector<double> inputs;
    for (std::size_t k = 0; k < n.inputs.size(); ++k) inputs.push_back(runner.input(i, k));
    values_.push_back(std::make_unique<ValueBlock>(n.id, std::move(inputs)));
  }
  if (!publish()) return static_cast<std::uint8_t>(result::unknown);
  return 0;
}

std::shared_ptr<IExecModel> create_empty_exec_model() { return std::make_shared<ExecModel>(); }

}  // namespace trenka

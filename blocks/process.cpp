// Model processing. The checks run in a fixed order and stop at the first
// code that fails, after marking the blocks that caused it:
//   14/15 times -> 10 inport counts -> 11 structure and properties ->
//   11 run length and the memory its recording takes ->
//   12/13 parameter values (11 for an unpack bit range) -> 9 table sizes ->
//   11 table breakpoints and workspace sample times out of order ->
//   7 shared goto targets -> 3/4 from and goto pairs -> 2 cast inputs ->
//   6 ports -> 1 algebraic loops.
// Subsystems are flattened: a subsystem's input i is its inport block with
// the i-th smallest port number, its output i likewise its outport block,
// and its enable input (port -1) its enable block.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/services/num.h"
#include "blocks/dependency_graph.h"
#include "blocks/enable_gates.h"
#include "blocks/meta_model.h"
#include "blocks/result_text.h"
#include "blocks/run_span.h"

namespace trenka {

namespace {

constexpr std::uint64_t k_root = 0;
constexpr std::int16_t k_enable_port = -1;
constexpr double k_max_bit = 63.0;

constexpr std::array<std::string_view, 11> k_cast_types = {"bool",   "int8",  "int16",  "int32",
                                                           "int64",  "uint8", "uint16", "uint32",
                                                           "uint64", "flt32", "flt64"};
constexpr std::array<std::string_view, 4> k_logical_operators = {"and", "or", "nand", "nor"};
constexpr std::array<std::string_view, 6> k_relational_operators = {"eq", "ge", "gt",
                                                                    "le", "lt", "ne"};

const var_t* property(const PropertiesBlock& p, std::string_view key) {
  const auto found = p.properties.find(std::string(key));
  return found == p.properties.end() ? nullptr : &found->second.value;
}

// The text of a kind-14 property; empty optional when missing or not text.
std::optional<std::string_view> text_property(const PropertiesBlock& p, std::string_view key) {
  const var_t* v = property(p, key);
  if (v == nullptr || v->kind != var_t::k_text || v->value.text == nullptr) return std::nullopt;
  return std::string_view(v->value.text);
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::optional<std::string_view> text) {
  return text && std::find(list.begin(), list.end(), *text) != list.end();
}

// An integral port number, from a number kind or a literal text.
std::optional<std::int64_t> port_number(const PropertiesBlock& p) {
  const var_t* v = property(p, "portNumber");
  if (v == nullptr || v->kind == var_t::k_none) return std::nullopt;
  const bool whole_kind =
      v->kind != var_t::k_text && v->kind != var_t::k_float && v->kind != var_t::k_double;
  if (whole_kind) return static_cast<std::int64_t>(*v);
  const double number = eval::number(*v);
  constexpr double limit = 9.0e15;
  if (!(std::fabs(number) < limit) || number != std::trunc(number)) return std::nullopt;
  return static_cast<std::int64_t>(number);
}

bool is_container(const MetaBlock& b) { return b.kind().shape == kinds::shape_t::container; }

class Processor {
 public:
  Processor(std::vector<MetaBlock*> blocks, const PropertiesModel& model)
      : blocks_(std::move(blocks)), model_(model) {}

  result_t run();
  // Finds the nesting alone (tiers, zones), changing no block.
  void find_nesting();

  // The subsystems' port blocks, for building the execution model.
  std::unordered_map<std::uint64_t, container_ports_t> ports() const;

  std::uint64_t tiers = 1;
  std::uint64_t zones = 1;
  std::vector<MetaBlock*> order;
  // Why the model was refused, when its code alone does not say it.
  std::string refusal;

 private:
  struct container_t {
    std::vector<MetaBlock*> members;
    std::vector<MetaBlock*> inports;  // by port number once sorted
    std::vector<MetaBlock*> outports;
    std::vector<MetaBlock*> enables;
  };

  MetaBlock* find(std::uint64_t id) const {
    const auto found = index_.find(id);
    return found == index_.end() ? nullptr : blocks_[found->second];
  }
  bool is_root(const MetaBlock& b) const { return b.id() == k_root; }
  const container_t* container_of(const MetaBlock& b) const {
    if (!is_container(b)) return nullptr;
    const auto found = containers_.find(b.id());
    return found == containers_.end() ? &empty_ : &found->second;
  }
  std::size_t input_count(const MetaBlock& b) const {
    if (is_root(b)) return 0;
    if (const container_t* c = container_of(b)) return c->inports.size();
    return static_cast<std::size_t>(std::max<std::int16_t>(b.inport_count(), 0));
  }
  std::size_t output_count(const MetaBlock& b) const {
    if (is_root(b)) return 0;
    if (const container_t* c = container_of(b)) return c->outports.size();
    return static_cast<std::size_t>(std::max<std::int16_t>(b.outport_count(), 0));
  }
  bool has_enable(const MetaBlock& b) const {
    const container_t* c = container_of(b);
    return c != nullptr && !is_root(b) && c->enables.size() == 1;
  }

  // Each step marks what it finds and gives its code, or 0.
  result_t check_times();
  result_t check_structure();
  result_t check_inport_counts();
  result_t check_properties();
  result_t check_run_length();
  result_t check_values();
  result_t check_bit_ranges();
  result_t check_dimensions();
  result_t check_order();
  result_t check_targets();
  result_t check_cast_inputs();
  result_t check_ports();
  result_t check_loops();

  std::vector<MetaBlock*> blocks_;
  const PropertiesModel& model_;
  std::unordered_map<std::uint64_t, std::size_t> index_;
  std::unordered_map<std::uint64_t, container_t> containers_;
  std::vector<bool> bad_parent_;
  std::vector<result_t> value_codes_;  // per block, from check_values
  container_t empty_;
  std::vector<std::size_t> graph_nodes_;  // node -> block index
};

result_t Processor::run() {
  for (MetaBlock* b : blocks_) {
    b->clear_marks();
    b->clear_parameters();
  }
  for (std::size_t i = 0; i < blocks_.size(); ++i) index_.emplace(blocks_[i]->id(), i);
  using step_t = result_t (Processor::*)();
  constexpr std::array<step_t, 13> steps = {
      &Processor::check_times,      &Processor::check_structure,   &Processor::check_inport_counts,
      &Processor::check_properties, &Processor::check_run_length,  &Processor::check_values,
      &Processor::check_bit_ranges, &Processor::check_dimensions,  &Processor::check_order,
      &Processor::check_targets,    &Processor::check_cast_inputs, &Processor::check_ports,
      &Processor::check_loops};
  for (const step_t step : steps) {
    if (const result_t code = (this->*step)(); code != result::ok) return code;
  }
  return result::ok;
}

void Processor::find_nesting() {
  for (std::size_t i = 0; i < blocks_.size(); ++i) index_.emplace(blocks_[i]->id(), i);
  check_structure();
}

std::unordered_map<std::uint64_t, container_ports_t> Processor::ports() const {
  std::unordered_map<std::uint64_t, container_ports_t> out;
  for (const auto& [id, c] : containers_) {
    container_ports_t& p = out[id];
    p.inports = c.inports;
    p.outports = c.outports;
    p.enable = id != k_root && c.enables.size() == 1 ? c.enables.front() : nullptr;
  }
  return out;
}

result_t Processor::check_times() {
  const double ti = eval::number(model_.get("ti"));
  const double tf = eval::number(model_.get("tf"));
  const double ts = eval::number(model_.get("ts"));
  if (!(ts > 0.0)) return result::bad_sampling_period;
  if (!(ti < tf)) return result::bad_time_range;
  return result::ok;
}

// Gathers every container's members and port blocks, and the nesting depth.
// Problems found here are reported with the other code-11 findings.
result_t Processor::check_structure() {
  bad_parent_.assign(blocks_.size(), false);
  // Each block's depth once: a walk up stops at a block whose depth is known,
  // so a deep nesting costs its size, not its size times its depth.
  enum class state_t : std::uint8_t { unknown, walking, good, bad };
  std::vector<state_t> state(blocks_.size(), state_t::unknown);
  std::vector<std::size_t> depth(blocks_.size(), 0);
  std::vector<std::size_t> path;
  std::size_t deepest = 0;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (is_root(*blocks_[i]) || state[i] != state_t::unknown) continue;
    // Walk up to the root or a block already judged; a parent that is
    // missing, no subsystem, or a chain that comes round again is a broken
    // nesting, for every block below it.
    path.clear();
    std::size_t at = i;
    bool good = false;
    std::size_t next_depth = 0;
    while (true) {
      if (state[at] == state_t::good) {
        good = true;
        next_depth = depth[at] + 1;
        break;
      }
      if (state[at] != state_t::unknown) break;
      state[at] = state_t::walking;
      path.push_back(at);
      const std::uint64_t parent = blocks_[at]->properties().parent;
      if (parent == k_root) {
        good = true;
        break;
      }
      const auto found = index_.find(parent);
      if (found == index_.end() || !is_container(*blocks_[found->second])) break;
      at = found->second;
    }
    for (auto k = path.rbegin(); k != path.rend(); ++k) {
      state[*k] = good ? state_t::good : state_t::bad;
      depth[*k] = next_depth++;
    }
  }
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    MetaBlock& b = *blocks_[i];
    if (is_root(b)) continue;
    bad_parent_[i] = state[i] != state_t::good;
    if (bad_parent_[i]) continue;
    deepest = std::max(deepest, depth[i]);
    container_t& c = containers_[b.properties().parent];
    c.members.push_back(&b);
    const std::string_view type = b.type();
    if (type == "inport") c.inports.push_back(&b);
    if (type == "outport") c.outports.push_back(&b);
    if (type == "enable") c.enables.push_back(&b);
  }
  tiers = deepest + 1;
  zones = 1;
  for (auto& [id, c] : containers_) {
    if (id != k_root && c.enables.size() == 1) ++zones;
    auto by_number = [](const MetaBlock* a, const MetaBlock* b) {
      return port_number(a->properties()).value_or(0) < port_number(b->properties()).value_or(0);
    };
    std::stable_sort(c.inports.begin(), c.inports.end(), by_number);
    std::stable_sort(c.outports.begin(), c.outports.end(), by_number);
  }
  return result::ok;
}

result_t Processor::check_inport_counts() {
  bool failed = false;
  for (MetaBlock* b : blocks_) {
    if (is_root(*b)) continue;
    if (input_count(*b) > kinds::k_max_inputs) {
      b->mark_error();
      failed = true;
    }
  }
  return failed ? result::too_many_inports : result::ok;
}

result_t Processor::check_properties() {
  bool failed = false;
  auto fail = [&](MetaBlock* b) {
    b->mark_error();
    failed = true;
  };
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    MetaBlock* b = blocks_[i];
    const PropertiesBlock& p = b->properties();
    const kinds::kind_t& kind = b->kind();
    const std::string_view type = b->type();
    if (bad_parent_[i]) fail(b);
    const std::size_t n_in = input_count(*b);
    if (kind.shape != kinds::shape_t::container &&
        (n_in < kind.min_inputs || n_in > kind.max_inputs)) {
      fail(b);
    }
    if (type == "cast" && !one_of(k_cast_types, text_property(p, "type"))) fail(b);
    if (type == "logical" && !one_of(k_logical_operators, text_property(p, "operator"))) fail(b);
    if (type == "relational" && !one_of(k_relational_operators, text_property(p, "operator")))
      fail(b);
    if ((type == "from" || type == "goto") && !text_property(p, "target")) fail(b);
    if ((type == "inport" || type == "outport") && !port_number(p)) fail(b);
    const bool given = b->table_given() || b->series_given();
    for (const kinds::parameter_t& parameter : kinds::parameters(type)) {
      if (given) break;
      const var_t* v = property(p, parameter.key);
      if (v == nullptr || v->kind == var_t::k_none ||
          (v->kind == var_t::k_text && v->value.text == nullptr)) {
        fail(b);
      }
    }
  }
  // Port numbers repeat within one subsystem; more than one enable block.
  for (auto& [id, c] : containers_) {
    for (const auto* ports : {&c.inports, &c.outports}) {
      for (std::size_t k = 1; k < ports->size(); ++k) {
        const auto a = port_number((*ports)[k - 1]->properties());
        const auto b = port_number((*ports)[k]->properties());
        if (a && b && *a == *b) {
          fail((*ports)[k - 1]);
          fail((*ports)[k]);
        }
      }
    }
    if (c.enables.size() > 1) {
      for (MetaBlock* e : c.enables) fail(e);
    }
  }
  return failed ? result::invalid_properties : result::ok;
}

// A run whose steps reach the limit, or whose recording cannot fit in the
// memory it may take, is refused before anything is allocated; the recording
// blocks are marked for the latter.
result_t Processor::check_run_length() {
  const double ti = eval::number(model_.get("ti"));
  const double tf = eval::number(model_.get("tf"));
  const double ts = eval::number(model_.get("ts"));
  const std::optional<std::uint64_t> steps = exec::step_count(ti, tf, ts);
  std::vector<MetaBlock*> recorders;
  for (MetaBlock* b : blocks_) {
    if (b->type() == "to_workspace") recorders.push_back(b);
  }
  const std::uint64_t room = exec::recording_room();
  if (!steps) {
    // Too many steps say how many, and what they would take, as a recording
    // that cannot fit does.
    const double asked = exec::steps_asked(ti, tf, ts);
    if (std::isnan(asked)) return result::invalid_properties;
    if (!(exec::recording_bytes(asked, recorders.size()) <= static_cast<double>(room))) {
      for (MetaBlock* b : recorders) b->mark_error();
    }
    refusal = exec::run_length_refusal(asked, recorders.size(), room);
    return result::invalid_properties;
  }
  if (exec::recording_bytes(*steps, recorders.size()) <= room) return result::ok;
  for (MetaBlock* b : recorders) b->mark_error();
  refusal = exec::recording_refusal(*steps, recorders.size(), room);
  return result::invalid_properties;
}

result_t Processor::check_values() {
  value_codes_.assign(blocks_.size(), result::ok);
  result_t first = result::ok;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    MetaBlock* b = blocks_[i];
    if (b->table_given() || b->series_given()) continue;
    for (const kinds::parameter_t& parameter : kinds::parameters(b->type())) {
      const var_t& given = *property(b->properties(), parameter.key);
      if (parameter.form == kinds::form_t::source) {
        eval::source_t source;
        value_codes_[i] = eval::evaluate_source(given, source);
        if (value_codes_[i] != result::ok) break;
        b->set_source(std::move(source));
        continue;
      }
      eval::value_t value;
      result_t code = eval::evaluate(given, value);
      if (code == result::ok && parameter.form == kinds::form_t::scalar && value.list) {
        code = result::expression_type_cast;
      }
      if (code != result::ok) {
        value_codes_[i] = code;
        break;
      }
      b->set_parameter(parameter.key, std::move(value));
    }
    const result_t code = value_codes_[i];
    if (code == result::expression_type_cast || code == result::expression_evaluation) {
      b->mark_error();
      if (first == result::ok) first = code;
    }
  }
  return first;
}

result_t Processor::check_bit_ranges() {
  bool failed = false;
  for (MetaBlock* b : blocks_) {
    if (b->type() != "unpack") continue;
    const double msb = b->parameter("msb")->data[0];
    const double lsb = b->parameter("lsb")->data[0];
    const bool whole = msb == std::trunc(msb) && lsb == std::trunc(lsb);
    if (!whole || !(lsb >= 0.0) || !(msb <= k_max_bit) || msb < lsb) {
      b->mark_error();
      failed = true;
    }
  }
  return failed ? result::invalid_properties : result::ok;
}

result_t Processor::check_dimensions() {
  bool failed = false;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    MetaBlock* b = blocks_[i];
    const std::string_view type = b->type();
    bool bad = value_codes_[i] == result::dimensions_mismatch;
    const bool lut1d = type == "lut1d";
    const bool lut2d = type == "lut2d";
    if (!bad && b->table_given()) {
      const std::size_t cells = lut2d ? b->bp1().size() * b->bp2().size() : b->bp1().size();
      bad = b->bp1().empty() || (lut2d && b->bp2().empty()) || b->table().size() != cells;
    } else if (!bad && (lut1d || lut2d)) {
      const eval::value_t& bp1 = *b->parameter("bp1");
      const eval::value_t& out = *b->parameter("out");
      // A list is one column; a table of several columns is no list.
      auto is_list = [](const eval::value_t& v) { return v.cols <= 1 || v.rows <= 1; };
      if (lut1d) {
        bad = !is_list(bp1) || !is_list(out) || bp1.data.empty() ||
              bp1.data.size() != out.data.size();
      } else {
        const eval::value_t& bp2 = *b->parameter("bp2");
        bad = !is_list(bp1) || !is_list(bp2) || bp1.data.empty() || bp2.data.empty() ||
              out.data.size() != bp1.data.size() * bp2.data.size() ||
              (out.rows != bp1.data.size() && out.cols != 1);
      }
    }
    if (!bad && b->series_given()) bad = b->series_x().size() != b->series_y().size();
    if (bad) {
      b->mark_error();
      failed = true;
    }
  }
  return failed ? result::dimensions_mismatch : result::ok;
}

// Why a table block cannot be interpolated in: the first of its axes whose
// breakpoints are not finite and strictly ascending; empty when none.
std::string table_fault(const MetaBlock& b) {
  const bool lut2d = b.type() == "lut2d";
  const std::vector<double>& bp1 = b.table_given() ? b.bp1() : b.parameter("bp1")->data;
  std::string fault = num::axis_fault(lut2d ? num::axis_rows : num::axis_breakpoints, bp1.data(), bp1.size());
  if (fault.empty() && lut2d) {
    const std::vector<double>& bp2 = b.table_given() ? b.bp2() : b.parameter("bp2")->data;
    fault = num::axis_fault(num::axis_columns, bp2.data(), bp2.size());
  }
  return fault;
}

// Why a workspace series cannot be played: a time that is NaN or below the one
// before it; empty when none. Equal neighbours hold the last of them.
std::string series_fault(const MetaBlock& b) {
  const eval::source_t& source = b.source();
  if (!b.series_given() && !source.series) return {};
  const trenka::shared_vector<double>& x = b.series_given() ? b.series_x() : source.x;
  // An index not built yet is 0, 1, ..., n - 1.
  if (x.deferred()) return {};
  const double* t = x.data();
  for (std::uint64_t k = 0; k < x.size(); ++k) {
    if (std::isnan(t[k]) || (k > 0 && t[k] < t[k - 1])) {
      return fmt::format("sample times must not decrease (index {:d} is {})", k, t[k]);
    }
  }
  return {};
}

// Tables must be ascending along each axis and workspace series in time, or
// the lookups bracket the wrong samples; the first block found says why.
result_t Processor::check_order() {
  bool failed = false;
  for (MetaBlock* b : blocks_) {
    const std::string_view type = b->type();
    std::string fault;
    if (type == "lut1d" || type == "lut2d") fault = table_fault(*b);
    if (type == "from_workspace") fault = series_fault(*b);
    if (fault.empty()) continue;
    b->mark_error();
    if (!failed) refusal = fmt::format("{:s} '{:s}': {:s}", type, b->properties().name, fault);
    failed = true;
  }
  return failed ? result::invalid_properties : result::ok;
}

result_t Processor::check_targets() {
  std::map<std::string_view, std::vector<MetaBlock*>> gotos;
  std::map<std::string_view, std::vector<MetaBlock*>> froms;
  for (MetaBlock* b : blocks_) {
    if (b->type() == "goto") gotos[*text_property(b->properties(), "target")].push_back(b);
    if (b->type() == "from") froms[*text_property(b->properties(), "target")].push_back(b);
  }
  bool shared = false;
  for (auto& [target, list] : gotos) {
    if (list.size() < 2) continue;
    for (MetaBlock* b : list) b->mark_error();
    shared = true;
  }
  if (shared) return result::target_in_use;
  bool lost_from = false;
  for (auto& [target, list] : froms) {
    if (gotos.count(target)) continue;
    for (MetaBlock* b : list) b->mark_error();
    lost_from = true;
  }
  if (lost_from) return result::disconnected_from;
  bool lost_goto = false;
  for (auto& [target, list] : gotos) {
    if (froms.count(target)) continue;
    for (MetaBlock* b : list) b->mark_error();
    lost_goto = true;
  }
  return lost_goto ? result::disconnected_goto : result::ok;
}

result_t Processor::check_cast_inputs() {
  bool failed = false;
  for (MetaBlock* b : blocks_) {
    if (b->type() != "cast") continue;
    const bool fed = std::any_of(model_.links.begin(), model_.links.end(), [&](const link_t& l) {
      return l.to_id == b->id() && l.to_port == 0 && find(l.from_id) != nullptr;
    });
    if (!fed) {
      b->mark_error();
      failed = true;
    }
  }
  return failed ? result::disconnected_cast : result::ok;
}

result_t Processor::check_ports() {
  bool failed = false;
  auto fail = [&](MetaBlock* b) {
    if (b != nullptr) b->mark_disconnected();
    failed = true;
  };
  std::map<std::pair<std::uint64_t, std::int16_t>, std::size_t> fed;
  for (const link_t& l : model_.links) {
    MetaBlock* from = find(l.from_id);
    MetaBlock* to = find(l.to_id);
    if (from == nullptr || to == nullptr) {
      fail(from);
      fail(to);
      continue;
    }
    if (l.from_port < 0 || static_cast<std::size_t>(l.from_port) >= output_count(*from)) fail(from);
    const bool enable_port = l.to_port == k_enable_port && has_enable(*to);
    if (!enable_port &&
        (l.to_port < 0 || static_cast<std::size_t>(l.to_port) >= input_count(*to))) {
      fail(to);
    }
    ++fed[{l.to_id, l.to_port}];
  }
  auto links_to = [&](std::uint64_t id, std::int16_t port) {
    const auto found = fed.find({id, port});
    return found == fed.end() ? 0 : found->second;
  };
  for (MetaBlock* b : blocks_) {
    const std::size_t n = input_count(*b);
    for (std::size_t port = 0; port < n; ++port) {
      if (links_to(b->id(), static_cast<std::int16_t>(port)) != 1) fail(b);
    }
    if (has_enable(*b) && links_to(b->id(), k_enable_port) != 1) fail(b);
  }
  return failed ? result::disconnected_port : result::ok;
}

result_t Processor::check_loops() {
  // One node per block that computes or passes a value: every block but the
  // subsystems.
  std::vector<std::size_t> node_of(blocks_.size(), SIZE_MAX);
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (is_container(*blocks_[i])) continue;
    node_of[i] = graph_nodes_.size();
    graph_nodes_.push_back(i);
  }
  auto node = [&](const MetaBlock* b) { return node_of[index_.at(b->id())]; };
  graph::DependencyGraph graph(graph_nodes_.size());
  for (const link_t& l : model_.links) {
    const MetaBlock* from = find(l.from_id);
    const MetaBlock* to = find(l.to_id);
    if (const container_t* c = container_of(*from))
      from = c->outports[static_cast<std::size_t>(l.from_port)];
    if (const container_t* c = container_of(*to)) {
      to = l.to_port == k_enable_port ? c->enables.front()
                                      : c->inports[static_cast<std::size_t>(l.to_port)];
    }
    // A memory block gives the previous step's input: its input cuts the loop.
    if (to->type() == "memory") continue;
    graph.add_edge(node(from), node(to));
  }
  std::map<std::string_view, const MetaBlock*> gotos;
  for (const MetaBlock* b : blocks_) {
    if (b->type() == "goto") gotos[*text_property(b->properties(), "target")] = b;
  }
  for (const MetaBlock* b : blocks_) {
    if (b->type() == "from")
      graph.add_edge(node(gotos.at(*text_property(b->properties(), "target"))), node(b));
  }
  // An enable block gates every block inside its subsystem, nested ones too:
  // each block waits for the enable of its nearest enabled subsystem, and
  // that enable for the next one out, which keeps the edges one per block.
  EnableGates gates(
      [&](std::uint64_t id) -> const MetaBlock* {
        const auto c = containers_.find(id);
        return c != containers_.end() && c->second.enables.size() == 1 ? c->second.enables.front() : nullptr;
      },
      [&](std::uint64_t id) { return find(id)->properties().parent; });
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const MetaBlock* b = blocks_[i];
    if (node_of[i] == SIZE_MAX || is_root(*b)) continue;
    if (const MetaBlock* gate = gates.of(b, b->properties().parent)) graph.add_edge(node(gate), node(b));
  }
  const std::vector<std::size_t> looped = graph.cycle_members();
  for (const std::size_t n : looped) blocks_[graph_nodes_[n]]->mark_in_loop();
  if (!looped.empty()) return result::algebraic_loop;
  for (const std::size_t n : graph.order()) order.push_back(blocks_[graph_nodes_[n]]);
  return result::ok;
}

// The library's own blocks, or nothing when a block is not one of them.
std::optional<std::vector<MetaBlock*>> own_blocks(const IMetaModel::block_list_t& list) {
  std::vector<MetaBlock*> blocks;
  blocks.reserve(list.size());
  for (const auto& b : list) {
    auto* ours = dynamic_cast<MetaBlock*>(b.get());
    if (ours == nullptr) return std::nullopt;
    blocks.push_back(ours);
  }
  return blocks;
}

}  // namespace

result_t MetaModel::process() {
  order_.clear();
  ports_.clear();
  refusal_.clear();
  std::optional<std::vector<MetaBlock*>> blocks = own_blocks(blocks_);
  if (!blocks) return result::invalid_properties;
  Processor processor(std::move(*blocks), *properties_);
  const result_t code = processor.run();
  refusal_ = std::move(processor.refusal);
  if (code == result::ok) {
    order_ = std::move(processor.order);
    ports_ = processor.ports();
  }
  return code;
}

std::pair<std::uint64_t, std::uint64_t> MetaModel::nesting() const {
  std::optional<std::vector<MetaBlock*>> blocks = own_blocks(blocks_);
  if (!blocks) return {1, 1};
  Processor processor(std::move(*blocks), *properties_);
  processor.find_nesting();
  return {processor.tiers, processor.zones};
}

}  // namespace trenka

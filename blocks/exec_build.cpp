// Building the execution model: the processed meta model flattened into
// nodes. A node's input is the node behind the one link into that port; a
// subsystem's output is its outport block, a subsystem's input its inport
// block (whose own input is the link into the subsystem), its enable input
// its enable block, and a from block reads the goto of its target.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "blocks/enable_gates.h"
#include "blocks/exec_model.h"
#include "blocks/meta_model.h"
#include "blocks/result_text.h"

namespace trenka {

namespace {

using exec::op_t;

constexpr std::uint64_t k_root = 0;
constexpr std::int16_t k_enable_port = -1;

struct kind_op_t {
  std::string_view type;
  op_t op;
};

constexpr kind_op_t k_ops[] = {
    {"abs", op_t::abs},
    {"acc", op_t::acc},
    {"acos", op_t::acos},
    {"add", op_t::add},
    {"asin", op_t::asin},
    {"atan", op_t::atan},
    {"cast", op_t::cast},
    {"clamp", op_t::clamp},
    {"constant", op_t::constant},
    {"cos", op_t::cos},
    {"debounce", op_t::debounce},
    {"delta", op_t::delta},
    {"display", op_t::pass},
    {"divide", op_t::divide},
    {"enable", op_t::pass},
    {"from", op_t::pass},
    {"from_workspace", op_t::series},
    {"goto", op_t::pass},
    {"hysteresis", op_t::hysteresis},
    {"if", op_t::if_else},
    {"inport", op_t::pass},
    {"lerp", op_t::lerp},
    {"log", op_t::log},
    {"logical", op_t::logical},
    {"lut1d", op_t::lut1d},
    {"lut2d", op_t::lut2d},
    {"max", op_t::max},
    {"memory", op_t::memory},
    {"min", op_t::min},
    {"mod", op_t::mod},
    {"multiply", op_t::multiply},
    {"not", op_t::logical_not},
    {"outport", op_t::pass},
    {"poly1st", op_t::poly1st},
    {"pow", op_t::pow},
    {"random", op_t::random},
    {"relational", op_t::relational},
    {"sin", op_t::sin},
    {"sinewave", op_t::sinewave},
    {"sqrt", op_t::sqrt},
    {"squarewave", op_t::squarewave},
    {"step", op_t::step},
    {"subtract", op_t::subtract},
    {"switch", op_t::select},
    {"tan", op_t::tan},
    {"time", op_t::time},
    {"to_workspace", op_t::pass},
    {"unpack", op_t::unpack},
};

op_t op_of(std::string_view type) {
  for (const auto& entry : k_ops) {
    if (entry.type == type) return entry.op;
  }
  return op_t::pass;
}

template <std::size_t N>
std::uint8_t index_in(const std::string_view (&names)[N], std::string_view name) {
  return static_cast<std::uint8_t>(std::find(names, names + N, name) - names);
}

// Operator texts in the order of exec::logic_t, compare_t and cast_t.
constexpr std::string_view k_logic_names[] = {"and", "or", "nand", "nor"};
constexpr std::string_view k_compare_names[] = {"eq", "ge", "gt", "le", "lt", "ne"};
constexpr std::string_view k_cast_names[] = {"bool",   "int8",  "int16",  "int32",
                                             "int64",  "uint8", "uint16", "uint32",
                                             "uint64", "flt32", "flt64"};

std::string_view text_of(const MetaBlock& b, const char* key) {
  const auto found = b.properties().properties.find(key);
  if (found == b.properties().properties.end()) return {};
  const var_t& v = found->second.value;
  return v.kind == var_t::k_text && v.value.text != nullptr ? std::string_view(v.value.text)
                                                            : std::string_view();
}

}  // namespace

result_t MetaModel::build(IExecModel* exec) {
  auto* target = dynamic_cast<ExecModel*>(exec);
  if (target == nullptr) return result::unknown;
  // Built from a fresh check, so later edits of the links are seen.
  if (const result_t code = process(); code != result::ok) return code;

  std::unordered_map<std::uint64_t, std::int32_t> node_of;
  for (std::size_t i = 0; i < order_.size(); ++i)
    node_of[order_[i]->id()] = static_cast<std::int32_t>(i);
  std::map<std::pair<std::uint64_t, std::int16_t>, const link_t*> feeding;
  for (const link_t& l : properties_->links) feeding[{l.to_id, l.to_port}] = &l;
  std::map<std::string_view, std::uint64_t> gotos;
  for (const MetaBlock* b : order_) {
    if (b->type() == "goto") gotos[text_of(*b, "target")] = b->id();
  }
  auto fed = [&](std::uint64_t id, std::int16_t port) -> std::int32_t {
    const auto found = feeding.find({id, port});
    if (found == feeding.end()) return exec::k_no_input;
    const link_t& l = *found->second;
    std::uint64_t from = l.from_id;
    if (const auto ports = ports_.find(from); ports != ports_.end() && from != k_root) {
      from = ports->second.outports[static_cast<std::size_t>(l.from_port)]->id();
    }
    return node_of.at(from);
  };

  EnableGates gates(
      [&](std::uint64_t id) -> const MetaBlock* {
        const auto ports = ports_.find(id);
        return ports != ports_.end() ? ports->second.enable : nullptr;
      },
      [&](std::uint64_t id) {
        const IMetaBlock* holder = find_block(id);
        return holder != nullptr ? holder->properties().parent : k_root;
      });

  exec::plan_t plan;
  plan.nodes.reserve(order_.size());
  for (const MetaBlock* b : order_) {
    exec::node_t n;
    n.id = b->id();
    const std::string_view type = b->type();
    n.op = op_of(type);
    const std::uint64_t parent = b->properties().parent;
    if (type == "inport") {
      // Inside a subsystem: the link into the subsystem's port; at the root an
      // outside input, 0 in a simulation.
      const auto ports = ports_.find(parent);
      if (parent != k_root && ports != ports_.end()) {
        const auto& inports = ports->second.inports;
        const auto at = std::find(inports.begin(), inports.end(), b) - inports.begin();
        n.inputs.push_back(fed(parent, static_cast<std::int16_t>(at)));
      } else {
        n.inputs.push_back(exec::k_no_input);
      }
    } else if (type == "enable") {
      n.inputs.push_back(fed(parent, k_enable_port));
    } else if (type == "from") {
      n.inputs.push_back(node_of.at(gotos.at(text_of(*b, "target"))));
    } else {
      for (std::int16_t q = 0; q < b->inport_count(); ++q) n.inputs.push_back(fed(b->id(), q));
    }
    // Every enabled subsystem around the block gates it: the nearest one's
    // enable directly, the ones further out through that enable, which reads
    // 0 while it does not run.
    if (const MetaBlock* gate = gates.of(b, parent)) n.gates.push_back(node_of.at(gate->id()));
    std::size_t slot = 0;
    for (const kinds::parameter_t& parameter : kinds::parameters(type)) {
      if (parameter.form != kinds::form_t::scalar || slot >= n.p.size()) break;
      n.p[slot++] = b->parameter(parameter.key)->data[0];
    }
    if (type == "logical") n.code = index_in(k_logic_names, text_of(*b, "operator"));
    if (type == "relational") n.code = index_in(k_compare_names, text_of(*b, "operator"));
    if (type == "cast") n.code = index_in(k_cast_names, text_of(*b, "type"));
    if (type == "lut1d" || type == "lut2d") {
      if (b->table_given()) {
        n.bp1 = b->bp1();
        n.bp2 = b->bp2();
        n.table = b->table();
      } else {
        n.bp1 = b->parameter("bp1")->data;
        if (type == "lut2d") n.bp2 = b->parameter("bp2")->data;
        n.table = b->parameter("out")->data;
      }
    }
    if (type == "from_workspace") {
      // Given by the module, or what the expression gave at processing.
      const bool given = b->series_given();
      const eval::source_t& source = b->source();
      if (given || source.series) {
        n.series_x = given ? b->series_x() : source.x;
        n.series_y = given ? b->series_y() : source.y;
      } else {
        n.op = op_t::constant;
        n.p[0] = source.value;
      }
    }
    n.record = type == "to_workspace";
    n.name = b->properties().name;
    n.type = type;
    n.parent = parent;
    plan.nodes.push_back(std::move(n));
  }
  target->set_plan(std::move(plan));
  return result::ok;
}

}  // namespace trenka

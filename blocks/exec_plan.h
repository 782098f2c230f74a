#pragma once
// What the execution model runs: the processed model flattened into one list
// of nodes in dependency order. Subsystems are gone; their port blocks pass
// values through, and a block inside an enabled subsystem carries the enable
// blocks it waits for.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/services/shared_vector.h"

namespace trenka::exec {

enum class op_t : std::uint8_t {
  // sources
  constant,
  time,
  sinewave,
  squarewave,
  step,
  random,
  series,
  // a value passed on unchanged: port blocks, enable, goto/from, sinks
  pass,
  // math
  abs,
  sin,
  cos,
  tan,
  asin,
  acos,
  atan,
  sqrt,
  log,
  pow,
  mod,
  divide,
  add,
  subtract,
  multiply,
  max,
  min,
  poly1st,
  lerp,
  // logic
  logical_not,
  logical,
  relational,
  if_else,
  select,
  clamp,
  cast,
  unpack,
  // state and tables
  memory,
  delta,
  acc,
  debounce,
  hysteresis,
  lut1d,
  lut2d,
};

// Operator codes of logical, relational and cast.
enum class logic_t : std::uint8_t { and_, or_, nand, nor };
enum class compare_t : std::uint8_t { eq, ge, gt, le, lt, ne };
enum class cast_t : std::uint8_t { to_bool, i8, i16, i32, i64, u8, u16, u32, u64, f32, f64 };

inline constexpr std::int32_t k_no_input = -1;  // reads 0

struct node_t {
  std::uint64_t id = 0;
  op_t op = op_t::pass;
  std::uint8_t code = 0;             // logic_t, compare_t or cast_t
  std::vector<std::int32_t> inputs;  // node indices, or k_no_input
  std::vector<std::int32_t> gates;   // enable nodes that must all read non-zero
  std::array<double, 4> p{};         // the kind's parameters, in property-list order
  std::vector<double> bp1;
  std::vector<double> bp2;
  std::vector<double> table;  // lut1d outputs, or lut2d rows laid end to end
  trenka::shared_vector<double> series_x;
  trenka::shared_vector<double> series_y;
  bool record = false;  // a to_workspace block: keeps (t, value) of every step
  std::string name;     // the block's name
  std::string type;     // the block's kind
  std::uint64_t parent = 0;
};

struct plan_t {
  std::vector<node_t> nodes;
};

}  // namespace trenka::exec

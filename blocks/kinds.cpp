/*
 * Holds the fixed table of block kinds, each with its port shape, and the parameter lists of the
 * kinds that have any. The kinds sit in one constexpr array that is sorted by name, checked at
 * compile time and searched by binary search. The parameter lists sit in a map built on the first
 * call. Both hand out pointers or spans into static storage, valid for the whole program.
 */
#include "blocks/kinds.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace trenka::kinds {

namespace {

// A fixed shape keeps its default, minimum and maximum inport counts equal, so its count cannot
// change; each of these helpers gives one output except sink.
constexpr kind_t unary(std::string_view name) { return {name, name, shape_t::fixed, 1, 1, 1, 1}; }
constexpr kind_t binary(std::string_view name) { return {name, name, shape_t::fixed, 2, 2, 2, 1}; }
constexpr kind_t ternary(std::string_view name) { return {name, name, shape_t::fixed, 3, 3, 3, 1}; }
constexpr kind_t source(std::string_view name) { return {name, name, shape_t::fixed, 0, 0, 0, 1}; }
constexpr kind_t sink(std::string_view name) { return {name, name, shape_t::fixed, 1, 1, 1, 0}; }
// A variadic kind may grow to k_max_inputs inports; switch, for example, has 4 by default and at
// least 2.
constexpr kind_t variadic(std::string_view name, std::uint8_t inputs, std::uint8_t min_inputs) {
  return {name, name, shape_t::variadic, inputs, min_inputs, k_max_inputs, 1};
}
// A container reports no outputs and no default inports, and its type may differ from its name, as
// "subsystem" maps to "subsys".
constexpr kind_t container(std::string_view name, std::string_view type) {
  return {name, type, shape_t::container, 0, 0, k_max_inputs, 0};
}

// Sorted by name for the lookup.
constexpr std::array k_kinds = {
    unary("abs"),
    ternary("acc"),  // In, In0, Reset
    unary("acos"),
    variadic("add", 2, 1),
    unary("asin"),
    unary("atan"),
    unary("cast"),
    ternary("clamp"),  // in, min, max
    source("constant"),
    unary("cos"),
    unary("debounce"),
    unary("delta"),
    sink("display"),
    binary("divide"),
    kind_t{"enable", "enable", shape_t::fixed, 0, 0, 0, 0},
    source("from"),
    source("from_workspace"),
    sink("goto"),
    unary("hysteresis"),
    ternary("if"),  // if, true, false
    source("inport"),
    unary("lerp"),
    unary("log"),
    variadic("logical", 2, 1),
    unary("lut1d"),
    binary("lut2d"),  // row and column lookup inputs
    unary("max"),
    unary("memory"),
    unary("min"),
    binary("mod"),
    variadic("multiply", 2, 1),
    unary("not"),
    sink("outport"),
    unary("poly1st"),
    binary("pow"),
    source("random"),
    container("refsys", "refsys"),
    binary("relational"),
    unary("sin"),
    source("sinewave"),
    unary("sqrt"),
    source("squarewave"),
    source("step"),
    container("subsys", "subsys"),
    container("subsystem", "subsys"),
    variadic("subtract", 2, 1),
    variadic("switch", 4, 2),  // in, default, case 0 ...
    unary("tan"),
    source("time"),
    sink("to_workspace"),
    unary("unpack"),
};

// Adding a kind without updating the count, or out of name order, stops the build; find's binary
// search relies on the sort.
static_assert(k_kinds.size() == 51, "50 kinds, one of them under two names");
static_assert(std::is_sorted(k_kinds.begin(), k_kinds.end(),
                             [](const kind_t& a, const kind_t& b) { return a.name < b.name; }),
              "the kinds are sorted by name");

}  // namespace

// lower_bound gives the first entry not below name, so the equality test turns a near miss into
// null: "ad" lands on "add" and is rejected.
const kind_t* find(std::string_view name) {
  const auto found =
      std::lower_bound(k_kinds.begin(), k_kinds.end(), name,
                       [](const kind_t& k, std::string_view n) { return k.name < n; });
  return found != k_kinds.end() && found->name == name ? &*found : nullptr;
}

std::span<const kind_t> all() { return k_kinds; }

// The map is built once, on the first call; the returned span points into it, and a kind without
// parameters, such as abs, gets an empty span.
std::span<const parameter_t> parameters(std::string_view type) {
  using enum form_t;
  static const std::map<std::string_view, std::vector<parameter_t>> lists = {
      {"constant", {{"expression", scalar}}},
      {"debounce", {{"rise", scalar}, {"fall", scalar}}},
      {"from_workspace", {{"expression", source}}},
      {"hysteresis", {{"valueOn", scalar}, {"valueOff", scalar}}},
      {"lerp", {{"coeffA", scalar}, {"coeffB", scalar}}},
      {"poly1st", {{"coeffA", scalar}, {"coeffB", scalar}}},
      {"random", {{"min", scalar}, {"max", scalar}, {"seed", scalar}}},
      {"sinewave", {{"frequency", scalar}, {"phase", scalar}}},
      {"squarewave",
       {{"timeOn", scalar}, {"timeOff", scalar}, {"valueOn", scalar}, {"valueOff", scalar}}},
      {"step", {{"initialValue", scalar}, {"finalValue", scalar}, {"stepTime", scalar}}},
      {"unpack", {{"msb", scalar}, {"lsb", scalar}, {"coeffA", scalar}, {"coeffB", scalar}}},
      {"lut1d", {{"bp1", list}, {"out", list}}},
      {"lut2d", {{"bp1", list}, {"bp2", list}, {"out", table}}},
  };
  const auto found = lists.find(type);
  if (found == lists.end()) return {};
  return found->second;
}

}  // namespace trenka::kinds

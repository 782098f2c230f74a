// The default property tables of the block kinds: key -> {unit, value}.
// Values are texts that the block library evaluates, except the port blocks'
// int32 "portNumber". Built at load, read-only afterwards.
#include <utility>

#include "ui/modelbuilder/block_kinds.h"

namespace selkar::tb3 {
namespace {

constexpr const char* none = "";
// A unit is stored in each prop_t next to its value text, so a block carries its unit with each
// property.
constexpr const char* seconds = " [sec]";
constexpr const char* hertz = " [hz]";
constexpr const char* degrees = " [deg]";
// Both port blocks start with this one number, stored as an int32 var_t and not as text, which is
// what the port_number label reads.
constexpr std::int32_t unnumbered_port = 2047;

// Every entry except the two port numbers goes through here, so those values are texts for the
// block library to evaluate. For example, "[0.0, 1.0, 2.0]" stays a string.
trenka::prop_t text(const char* unit, const char* value) { return {unit, var_t(value)}; }

// A plain array with 21 entries. Kinds without an entry, such as abs or add, have no default
// table. In the lut rows, "out" has one row per bp1 point and one column per bp2 point: two rows
// of three for lut2d.
const std::pair<std::string_view, property_table_t> tables[] = {
    {"cast", {{"type", text(none, "bool")}}},
    {"constant", {{"expression", text(none, "1.0")}}},
    {"debounce", {{"fall", text(seconds, "1")}, {"rise", text(seconds, "1")}}},
    {"from", {{"target", text(none, "")}}},
    {"from_workspace", {{"expression", text(none, "")}}},
    {"goto", {{"target", text(none, "")}}},
    {"hysteresis", {{"valueOff", text(none, "0.0")}, {"valueOn", text(none, "1.0")}}},
    {"inport", {{"portNumber", {none, var_t(unnumbered_port)}}}},
    {"lerp", {{"coeffA", text(none, "0.0")}, {"coeffB", text(none, "2.0")}}},
    {"logical", {{"operator", text(none, "and")}}},
    {"lut1d", {{"bp1", text(none, "[0.0, 1.0, 2.0]")}, {"out", text(none, "[0.0, 1.0, 2.0]")}}},
    {"lut2d",
     {{"bp1", text(none, "[0.0, 1.0]")},
      {"bp2", text(none, "[0.0, 1.0, 2.0]")},
      {"out", text(none, "[[0.0, 1.0, 2.0],[0.0, 1.0, 2.0]]")}}},
    {"outport", {{"portNumber", {none, var_t(unnumbered_port)}}}},
    {"poly1st", {{"coeffA", text(none, "1.0")}, {"coeffB", text(none, "1.0")}}},
    {"random", {{"max", text(none, "1.0")}, {"min", text(none, "0.0")}, {"seed", text(none, "12345")}}},
    {"refsys", {{"path", text(none, "")}}},
    {"relational", {{"operator", text(none, "eq")}}},
    {"sinewave", {{"frequency", text(hertz, "10.0")}, {"phase", text(degrees, "0.0")}}},
    {"squarewave",
     {{"timeOff", text(seconds, "1.0")},
      {"timeOn", text(seconds, "2.0")},
      {"valueOff", text(none, "-1.0")},
      {"valueOn", text(none, "1.0")}}},
    {"step",
     {{"initialValue", text(none, "0.0")}, {"finalValue", text(none, "1.0")}, {"stepTime", text(seconds, "2.0")}}},
    {"unpack",
     {{"lsb", text(none, "0")},
      {"msb", text(none, "0")},
      {"coeffA", text(none, "1.0")},
      {"coeffB", text(none, "0.0")}}},
};

}  // namespace

// An exact, linear match with no alias, so "subsystem" returns null here even though find_kind
// maps it to "subsys".
const property_table_t* default_properties(std::string_view type) {
  for (const auto& [name, table] : tables) {
    // The pointer is into the static array and stays valid for the whole run. Callers copy the
    // table rather than change it.
    if (name == type) return &table;
  }
  return nullptr;
}

}  // namespace selkar::tb3

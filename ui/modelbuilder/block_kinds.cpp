/*
 * Holds the table of block kinds and the ViewBlockKind behaviour that reads one row of it. The
 * constructor copies the row's default properties, size, inport flag and operator list, then sets
 * the label. After that, update_from_properties and set_value refresh the label, either from the
 * properties or from a received value, depending on the row's label_form. Rows are found by a
 * linear scan of kinds, and each kind class's constructor binds to its row through find_kind.
 */
#include "ui/modelbuilder/block_kinds.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/services/format.h"
#include "blocks/blocks.h"

namespace selkar::tb3 {
namespace {

using enum label_form_t;

// Names are matched to ports by index; a port past the end of its array gets an empty name from
// inport_name.
constexpr std::string_view acc_inputs[] = {"In", "In0", "Reset"};
constexpr std::string_view clamp_inputs[] = {"in", "min", "max"};
constexpr std::string_view if_inputs[] = {"if", "true", "false"};
// Ten names although the switch row starts with four inputs: its inports are editable, so added
// ports up to the tenth still get a name.
constexpr std::string_view switch_inputs[] = {"in",     "default", "case 0", "case 1", "case 2",
                                              "case 3", "case 4",  "case 5", "case 6", "case 7"};
// The combo's choices for the cast block; operator_index is a position in this list, so "bool" is
// 0 and "flt64" is 10.
constexpr std::string_view cast_types[] = {"bool",   "int8",   "int16",  "int32", "int64", "uint8",
                                           "uint16", "uint32", "uint64", "flt32", "flt64"};
constexpr std::string_view logical_operators[] = {"and", "or", "nand", "nor"};
constexpr std::string_view relational_operators[] = {"eq", "ge", "gt", "le", "lt", "ne"};

// Used as both w and h by the constructor, so these kinds start square.
constexpr float enable_side = 32.0f;
constexpr float subsystem_side = 100.0f;

// Rows are in type-name order, which all_kinds hands out as is. Rows that leave n_in and n_out out
// (enable, refsys, subsys) start with zero ports. For property rows the label field is a key into
// the default properties, such as "expression", not text to draw.
constexpr kind_t kinds[] = {
    {.type = "abs", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "ABS"},
    {.type = "acc", .n_in = 3, .n_out = 1, .input_names = acc_inputs},
    {.type = "acos", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "ACOS"},
    {.type = "add", .n_in = 2, .n_out = 1, .label_form = fixed, .label = "+", .editable_inports = true},
    {.type = "asin", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "ASIN"},
    {.type = "atan", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "ATAN"},
    {.type = "cast", .n_in = 1, .n_out = 1, .label_form = property, .label = "type", .operators = cast_types},
    {.type = "clamp", .n_in = 3, .n_out = 1, .input_names = clamp_inputs},
    {.type = "constant", .n_in = 0, .n_out = 1, .label_form = property, .label = "expression"},
    {.type = "cos", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "COS"},
    {.type = "debounce", .n_in = 1, .n_out = 1},
    {.type = "delta", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "\u0394"},
    {.type = "display", .n_in = 1, .n_out = 0, .label_form = value},
    {.type = "divide", .n_in = 2, .n_out = 1, .label_form = fixed, .label = "/"},
    {.type = "enable", .label_form = fixed, .label = "EN", .meta_from_copy = true, .side = enable_side},
    {.type = "from", .n_in = 0, .n_out = 1, .label_form = property, .label = "target"},
    {.type = "from_workspace", .n_in = 0, .n_out = 1, .label_form = property, .label = "expression"},
    {.type = "goto", .n_in = 1, .n_out = 0, .label_form = property, .label = "target"},
    {.type = "hysteresis", .n_in = 1, .n_out = 1},
    {.type = "if", .n_in = 3, .n_out = 1, .input_names = if_inputs},
    {.type = "inport", .n_in = 0, .n_out = 1, .label_form = port_number, .meta_from_copy = true},
    {.type = "lerp", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "LERP"},
    {.type = "log", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "LOG"},
    {.type = "logical",
     .n_in = 2,
     .n_out = 1,
     .label_form = property,
     .label = "operator",
     .operators = logical_operators,
     .editable_inports = true},
    {.type = "lut1d", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "LUT1D"},
    {.type = "lut2d", .n_in = 2, .n_out = 1, .label_form = fixed, .label = "LUT2D"},
    {.type = "max", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "MAX"},
    {.type = "memory", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "M"},
    {.type = "min", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "MIN"},
    {.type = "mod", .n_in = 2, .n_out = 1, .label_form = fixed, .label = "MOD"},
    {.type = "multiply", .n_in = 2, .n_out = 1, .label_form = fixed, .label = "x", .editable_inports = true},
    {.type = "not", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "NOT"},
    {.type = "outport", .n_in = 1, .n_out = 0, .label_form = port_number, .meta_from_copy = true},
    {.type = "poly1st", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "A*X+B"},
    {.type = "pow", .n_in = 2, .n_out = 1, .label_form = fixed, .label = "POW"},
    {.type = "random", .n_in = 0, .n_out = 1, .label_form = fixed, .label = "RND"},
    {.type = "refsys", .label_form = fixed, .label = "REF", .side = subsystem_side},
    {.type = "relational",
     .n_in = 2,
     .n_out = 1,
     .label_form = property,
     .label = "operator",
     .operators = relational_operators,
     .editable_inports = true},
    {.type = "sin", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "SIN"},
    {.type = "sinewave", .n_in = 0, .n_out = 1, .label_form = fixed, .label = "SINE"},
    {.type = "sqrt", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "SQRT"},
    {.type = "squarewave", .n_in = 0, .n_out = 1, .label_form = fixed, .label = "SQUARE"},
    {.type = "step", .n_in = 0, .n_out = 1, .label_form = fixed, .label = "STEP"},
    {.type = "subsys", .side = subsystem_side},
    {.type = "subtract", .n_in = 2, .n_out = 1, .label_form = fixed, .label = "-", .editable_inports = true},
    {.type = "switch", .n_in = 4, .n_out = 1, .input_names = switch_inputs, .editable_inports = true},
    {.type = "tan", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "TAN"},
    {.type = "time", .n_in = 0, .n_out = 1, .label_form = fixed, .label = "TIME"},
    {.type = "to_workspace", .n_in = 1, .n_out = 0},
    {.type = "unpack", .n_in = 1, .n_out = 1, .label_form = fixed, .label = "UNPACK"},
};

// The number a label's text is, whole and alone; none for any other text.
std::optional<double> number_in(std::string_view text) {
  // The emptiness check comes after the parse, so an empty text returns no number even though
  // from_chars was still called on it.
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Requiring stop == end rejects trailing text: "1.0" gives 1.0, but "1.0 " and "2*x" give none.
  // Like any from_chars parse, a leading '+' or space also gives none.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// What a label shows of a property: its text, nothing when it is missing,
// and the printed value when it is not text.
std::string shown(const property_table_t& table, std::string_view key) {
  // The map's key type is std::string, so the view is copied into a string for the lookup.
  const auto it = table.find(std::string(key));
  if (it == table.end()) return {};
  const var_t& v = it->second.value;
  // A text value with a null pointer shows as an empty label rather than being dereferenced.
  if (v.kind == var_t::k_text) return v.value.text != nullptr ? v.value.text : "";
  return v.to_string();
}

}  // namespace

// Only "subsystem" is aliased; every other name must match a row exactly, so "Abs" or "abs "
// returns null.
const kind_t* find_kind(std::string_view type) {
  if (type == "subsystem") type = "subsys";
  for (const kind_t& kind : kinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

std::span<const kind_t> all_kinds() { return kinds; }

ViewBlockKind::ViewBlockKind(const kind_t& kind) : ViewBlock(kind.n_in, kind.n_out), kind_(kind) {
  // This copy must come before update_from_properties below, which reads the label from these
  // properties. A kind with no default table keeps whatever the base constructor left.
  if (const property_table_t* defaults = default_properties(kind.type)) properties->properties = *defaults;
  if (kind.side > 0.0f) properties->w = properties->h = kind.side;
  // This replaces inports_flags as a whole rather than adding a bit.
  if (kind.editable_inports) inports_flags = inports_editable;
  // The operators are copied out of the row's static array, so each block can hold its own list.
  operators.assign(kind.operators.begin(), kind.operators.end());
  // Forms other than fixed and property start with an empty label. A value label gets its text at
  // the first set_value.
  if (kind.label_form == fixed) label = kind.label;
  // Port numbers are shown once the subsystem or the model file gives them.
  if (kind.label_form == property) update_from_properties();
}

std::unique_ptr<trenka::IMetaBlock> ViewBlockKind::create_meta_block() {
  // Only enable, inport and outport set meta_from_copy. They get a PropertiesBlock built from a
  // copy of this view's properties, and every other kind uses the base behaviour.
  if (!kind_.meta_from_copy) return ViewBlock::create_meta_block();
  return trenka::factory::create(type(), std::make_shared<trenka::PropertiesBlock>(*properties));
}

void ViewBlockKind::update_from_properties() {
  const property_table_t& table = properties->properties;
  if (kind_.label_form == property) {
    // A constant with its default "1.0" ends with the label "1.0" and a label_value of 1.0. A from
    // block with an empty target ends with an empty label and no value.
    label = shown(table, kind_.label);
    label_value = number_in(label);
    // A loaded or edited operator shows in the combo too.
    const auto it = std::find(operators.begin(), operators.end(), std::string_view(label));
    // A relational block whose operator is "ge" gets index 1. A label that names no operator
    // leaves operator_index as it was.
    if (it != operators.end()) operator_index = static_cast<std::int32_t>(it - operators.begin());
  } else if (kind_.label_form == port_number) {
    const auto it = table.find("portNumber");
    // A missing "portNumber" clears the label. Otherwise the var_t is converted to int32 and
    // printed in decimal, so a value of 3 shows as "3".
    label = it == table.end() ? std::string() : std::to_string(static_cast<std::int32_t>(it->second.value));
  }
}

void ViewBlockKind::set_value(std::size_t, const var_t& v) {
  // Only value-form rows (display) react. The port index is ignored, so any input updates the same
  // label.
  if (kind_.label_form != value) return;
  label_value = static_cast<double>(v);
  // "{:g}" keeps six significant digits: 0.5 shows as "0.5" and 1234567 as "1.23457e+06".
  label = trenka::format("{:g}", *label_value);
}

std::string_view ViewBlockKind::inport_name(std::size_t index) {
  // Kinds without input_names, such as add, always get empty names.
  return index < kind_.input_names.size() ? kind_.input_names[index] : std::string_view();
}

// find_kind's result is dereferenced unchecked, so every name listed in SELKAR_TB3_KINDS needs a
// row in kinds. Each view also keeps a reference to its row, which is valid because kinds is
// static.
#define SELKAR_TB3_DEFINE_KIND(name, type) \
  name::name() : ViewBlockKind(*find_kind(type)) {}
SELKAR_TB3_KINDS(SELKAR_TB3_DEFINE_KIND)
#undef SELKAR_TB3_DEFINE_KIND

}  // namespace selkar::tb3

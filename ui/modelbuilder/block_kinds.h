#pragma once
// The editor's block kinds. One table row per type name fixes the ports, the
// text drawn inside the block, the input names, the operator list and the
// default properties; every kind class is a thin subclass of ViewBlockKind,
// which reads its row. The subsystem kinds are views of their own.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "blocks/properties.h"
#include "ui/modelbuilder/view_block.h"

namespace selkar::tb3 {

using property_table_t = std::unordered_map<std::string, trenka::prop_t>;

// What the label inside a block shows.
enum class label_form_t : std::uint8_t {
  none,         // nothing
  fixed,        // the row's text
  property,     // the text of the row's property
  port_number,  // "portNumber" read as int32, in decimal
  value,        // the last value received, "{:g}"
};

struct kind_t {
  std::string_view type = {};  // the kind's type name
  std::uint64_t n_in = 0;
  std::uint64_t n_out = 0;
  label_form_t label_form = label_form_t::none;
  std::string_view label = {};  // fixed text, or the property's key
  std::span<const std::string_view> input_names = {};
  std::span<const std::string_view> operators = {};
  bool editable_inports = false;
  bool meta_from_copy = false;  // the meta block gets a copy of the properties
  float side = 0.0f;            // w and h when not 0
};

// The row of a kind's type name ("subsystem" gives the "subsys" row); null
// for a name outside the table.
const kind_t* find_kind(std::string_view type);
// Every row, in the order of the type names.
std::span<const kind_t> all_kinds();

// The default property table of a kind (null when it has none). Built at load
// and never changed; a new block's properties start as a copy.
const property_table_t* default_properties(std::string_view type);

class ViewBlockKind : public ViewBlock {
 public:
  explicit ViewBlockKind(const kind_t& kind);

  std::string_view type() const override { return kind_.type; }
  std::unique_ptr<trenka::IMetaBlock> create_meta_block() override;
  // The label from the properties, and the operator that the property names.
  void update_from_properties() override;
  void set_value(std::size_t index, const var_t& value) override;
  std::string_view inport_name(std::size_t index) override;

  const kind_t& kind() const { return kind_; }

 private:
  const kind_t& kind_;
};

// Every kind class with its type name, apart from the subsystem kinds.
#define SELKAR_TB3_KINDS(X)                   \
  X(ViewBlockAbs, "abs")                      \
  X(ViewBlockAcc, "acc")                      \
  X(ViewBlockArcCos, "acos")                  \
  X(ViewBlockAdd, "add")                      \
  X(ViewBlockArcSin, "asin")                  \
  X(ViewBlockArcTan, "atan")                  \
  X(ViewBlockCast, "cast")                    \
  X(ViewBlockClamp, "clamp")                  \
  X(ViewBlockConstant, "constant")            \
  X(ViewBlockCos, "cos")                      \
  X(ViewBlockDebounce, "debounce")            \
  X(ViewBlockDelta, "delta")                  \
  X(ViewBlockDisplay, "display")              \
  X(ViewBlockDivide, "divide")                \
  X(ViewBlockEnable, "enable")                \
  X(ViewBlockFrom, "from")                    \
  X(ViewBlockWorkspaceFrom, "from_workspace") \
  X(ViewBlockGoto, "goto")                    \
  X(ViewBlockHysteresis, "hysteresis")        \
  X(ViewBlockIf, "if")                        \
  X(ViewBlockInport, "inport")                \
  X(ViewBlockLerp, "lerp")                    \
  X(ViewBlockLog, "log")                      \
  X(ViewBlockLogical, "logical")              \
  X(ViewBlockLookupTable1D, "lut1d")          \
  X(ViewBlockLookupTable2D, "lut2d")          \
  X(ViewBlockMax, "max")                      \
  X(ViewBlockMemory, "memory")                \
  X(ViewBlockMin, "min")                      \
  X(ViewBlockMod, "mod")                      \
  X(ViewBlockMultiply, "multiply")            \
  X(ViewBlockNot, "not")                      \
  X(ViewBlockOutport, "outport")              \
  X(ViewBlockPoly1st, "poly1st")              \
  X(ViewBlockPow, "pow")                      \
  X(ViewBlockSignalRandom, "random")          \
  X(ViewBlockRelational, "relational")        \
  X(ViewBlockSin, "sin")                      \
  X(ViewBlockSignalSine, "sinewave")          \
  X(ViewBlockSqrt, "sqrt")                    \
  X(ViewBlockSignalSquare, "squarewave")      \
  X(ViewBlockSignalStep, "step")              \
  X(ViewBlockSubtract, "subtract")            \
  X(ViewBlockSwitch, "switch")                \
  X(ViewBlockTan, "tan")                      \
  X(ViewBlockSignalTime, "time")              \
  X(ViewBlockWorkspaceTo, "to_workspace")     \
  X(ViewBlockUnpack, "unpack")

#define SELKAR_TB3_DECLARE_KIND(name, type) \
  class name : public ViewBlockKind {       \
   public:                                  \
    name();                                 \
  };
SELKAR_TB3_KINDS(SELKAR_TB3_DECLARE_KIND)
#undef SELKAR_TB3_DECLARE_KIND

// A new view of the kind `type`; null for an empty or unknown name. "subsys"
// and "subsystem" make the same kind.
std::shared_ptr<ViewBlock> make_view_block(std::string_view type);

}  // namespace selkar::tb3

// The block kinds and the block factory: one table over every type name, the
// names that make nothing, operators, input names, value labels and the
// default property tables.
#include "ui/modelbuilder/block_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <typeinfo>
#include <vector>

#include "blocks/blocks.h"
#include "tests/support/imgui_headless.h"
#include "tests/ui/modelbuilder/editor_fake.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/text_size.h"

namespace tb3 = selkar::tb3;

namespace {

// Yields the text only when the value is of text kind and its pointer is set, so a text value
// holding a null pointer gives "" rather than building a std::string from null; every other kind
// also gives "".
std::string text_of(const var_t& v) { return v.kind == var_t::k_text && v.value.text ? v.value.text : ""; }

// Checks the block's dynamic class with typeid, so a block of a class derived from T does not
// pass; the table uses it to demand one exact class per name.
template <typename T>
bool exactly(const tb3::ViewBlock& b) {
  return typeid(b) == typeid(T);
}

using strings = std::vector<std::string>;

// One row per name handed to the factory, holding everything a freshly made block of that name is
// expected to show.
struct kind_case {
  const char* name;
  // Checks the made block's exact class, usually through exactly<T>.
  std::function<bool(const tb3::ViewBlock&)> is_class;
  // What type() must return, which can differ from the name used to make the block (both "subsys"
  // and "subsystem" give "subsys").
  const char* type;
  // Expected input and output port counts; inputs below must hold exactly n_in names because the
  // test reads that many.
  std::uint64_t n_in;
  std::uint64_t n_out;
  // Expected width and height of the block in the properties.
  float w;
  float h;
  const char* label;
  // Chooses which of the two inports flags the block must carry: editable or read-only.
  bool editable;
  strings inputs;      // names of inputs 0 .. n_in - 1
  strings operators;   // the combo's list
  strings properties;  // "key|unit=value", sorted
};

// Shared lists for rows with no inputs, operators or properties; unnamed1 and unnamed2 stand for
// one or two inputs whose names are empty.
const strings none;
const strings unnamed1 = {""};
const strings unnamed2 = {"", ""};

// 51 rows, one per name the factory accepts; property strings follow properties_of's format, e.g.
// debounce's fall has unit " [sec]" and value 1, giving "fall| [sec]=1"; for cast, logical and
// relational the label and the stored property both equal the first operator.
const kind_case kind_cases[] = {
    {"abs", exactly<tb3::ViewBlockAbs>, "abs", 1, 1, 70, 34, "ABS", false, unnamed1, none, none},
    {"acc", exactly<tb3::ViewBlockAcc>, "acc", 3, 1, 70, 86, "", false, {"In", "In0", "Reset"}, none, none},
    {"acos", exactly<tb3::ViewBlockArcCos>, "acos", 1, 1, 70, 34, "ACOS", false, unnamed1, none, none},
    {"add", exactly<tb3::ViewBlockAdd>, "add", 2, 1, 70, 60, "+", true, unnamed2, none, none},
    {"asin", exactly<tb3::ViewBlockArcSin>, "asin", 1, 1, 70, 34, "ASIN", false, unnamed1, none, none},
    {"atan", exactly<tb3::ViewBlockArcTan>, "atan", 1, 1, 70, 34, "ATAN", false, unnamed1, none, none},
    {"cast",
     exactly<tb3::ViewBlockCast>,
     "cast",
     1,
     1,
     70,
     34,
     "bool",
     false,
     unnamed1,
     {"bool", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64", "flt32", "flt64"},
     {"type|=bool"}},
    {"clamp", exactly<tb3::ViewBlockClamp>, "clamp", 3, 1, 70, 86, "", false, {"in", "min", "max"}, none, none},
    {"constant",
     exactly<tb3::ViewBlockConstant>,
     "constant",
     0,
     1,
     70,
     34,
     "1.0",
     false,
     none,
     none,
     {"expression|=1.0"}},
    {"cos", exactly<tb3::ViewBlockCos>, "cos", 1, 1, 70, 34, "COS", false, unnamed1, none, none},
    {"debounce",
     exactly<tb3::ViewBlockDebounce>,
     "debounce",
     1,
     1,
     70,
     34,
     "",
     false,
     unnamed1,
     none,
     {"fall| [sec]=1", "rise| [sec]=1"}},
    {"delta", exactly<tb3::ViewBlockDelta>, "delta", 1, 1, 70, 34, "\u0394", false, unnamed1, none, none},
    {"display", exactly<tb3::ViewBlockDisplay>, "display", 1, 0, 70, 34, "", false, unnamed1, none, none},
    {"divide", exactly<tb3::ViewBlockDivide>, "divide", 2, 1, 70, 60, "/", false, unnamed2, none, none},
    {"enable", exactly<tb3::ViewBlockEnable>, "enable", 0, 0, 32, 32, "EN", false, none, none, none},
    {"from", exactly<tb3::ViewBlockFrom>, "from", 0, 1, 70, 34, "", false, none, none, {"target|="}},
    {"from_workspace",
     exactly<tb3::ViewBlockWorkspaceFrom>,
     "from_workspace",
     0,
     1,
     70,
     34,
     "",
     false,
     none,
     none,
     {"expression|="}},
    {"goto", exactly<tb3::ViewBlockGoto>, "goto", 1, 0, 70, 34, "", false, unnamed1, none, {"target|="}},
    {"hysteresis",
     exactly<tb3::ViewBlockHysteresis>,
     "hysteresis",
     1,
     1,
     70,
     34,
     "",
     false,
     unnamed1,
     none,
     {"valueOff|=0.0", "valueOn|=1.0"}},
    {"if", exactly<tb3::ViewBlockIf>, "if", 3, 1, 70, 86, "", false, {"if", "true", "false"}, none, none},
    {"inport", exactly<tb3::ViewBlockInport>, "inport", 0, 1, 70, 34, "", false, none, none, {"portNumber|=2047"}},
    {"lerp",
     exactly<tb3::ViewBlockLerp>,
     "lerp",
     1,
     1,
     70,
     34,
     "LERP",
     false,
     unnamed1,
     none,
     {"coeffA|=0.0", "coeffB|=2.0"}},
    {"log", exactly<tb3::ViewBlockLog>, "log", 1, 1, 70, 34, "LOG", false, unnamed1, none, none},
    {"logical",
     exactly<tb3::ViewBlockLogical>,
     "logical",
     2,
     1,
     70,
     60,
     "and",
     true,
     unnamed2,
     {"and", "or", "nand", "nor"},
     {"operator|=and"}},
    {"lut1d",
     exactly<tb3::ViewBlockLookupTable1D>,
     "lut1d",
     1,
     1,
     70,
     34,
     "LUT1D",
     false,
     unnamed1,
     none,
     {"bp1|=[0.0, 1.0, 2.0]", "out|=[0.0, 1.0, 2.0]"}},
    {"lut2d",
     exactly<tb3::ViewBlockLookupTable2D>,
     "lut2d",
     2,
     1,
     70,
     60,
     "LUT2D",
     false,
     unnamed2,
     none,
     {"bp1|=[0.0, 1.0]", "bp2|=[0.0, 1.0, 2.0]", "out|=[[0.0, 1.0, 2.0],[0.0, 1.0, 2.0]]"}},
    {"max", exactly<tb3::ViewBlockMax>, "max", 1, 1, 70, 34, "MAX", false, unnamed1, none, none},
    {"memory", exactly<tb3::ViewBlockMemory>, "memory", 1, 1, 70, 34, "M", false, unnamed1, none, none},
    {"min", exactly<tb3::ViewBlockMin>, "min", 1, 1, 70, 34, "MIN", false, unnamed1, none, none},
    {"mod", exactly<tb3::ViewBlockMod>, "mod", 2, 1, 70, 60, "MOD", false, unnamed2, none, none},
    {"multiply", exactly<tb3::ViewBlockMultiply>, "multiply", 2, 1, 70, 60, "x", true, unnamed2, none, none},
    {"not", exactly<tb3::ViewBlockNot>, "not", 1, 1, 70, 34, "NOT", false, unnamed1, none, none},
    {"outport",
     exactly<tb3::ViewBlockOutport>,
     "outport",
     1,
     0,
     70,
     34,
     "",
     false,
     unnamed1,
     none,
     {"portNumber|=2047"}},
    {"poly1st",
     exactly<tb3::ViewBlockPoly1st>,
     "poly1st",
     1,
     1,
     70,
     34,
     "A*X+B",
     false,
     unnamed1,
     none,
     {"coeffA|=1.0", "coeffB|=1.0"}},
    {"pow", exactly<tb3::ViewBlockPow>, "pow", 2, 1, 70, 60, "POW", false, unnamed2, none, none},
    {"random",
     exactly<tb3::ViewBlockSignalRandom>,
     "random",
     0,
     1,
     70,
     34,
     "RND",
     false,
     none,
     none,
     {"max|=1.0", "min|=0.0", "seed|=12345"}},
    {"refsys", exactly<tb3::ViewBlockRefSys>, "refsys", 0, 0, 100, 100, "REF", false, none, none, {"path|="}},
    {"relational",
     exactly<tb3::ViewBlockRelational>,
     "relational",
     2,
     1,
     70,
     60,
     "eq",
     true,
     unnamed2,
     {"eq", "ge", "gt", "le", "lt", "ne"},
     {"operator|=eq"}},
    {"sin", exactly<tb3::ViewBlockSin>, "sin", 1, 1, 70, 34, "SIN", false, unnamed1, none, none},
    {"sinewave",
     exactly<tb3::ViewBlockSignalSine>,
     "sinewave",
     0,
     1,
     70,
     34,
     "SINE",
     false,
     none,
     none,
     {"frequency| [hz]=10.0", "phase| [deg]=0.0"}},
    {"sqrt", exactly<tb3::ViewBlockSqrt>, "sqrt", 1, 1, 70, 34, "SQRT", false, unnamed1, none, none},
    {"squarewave",
     exactly<tb3::ViewBlockSignalSquare>,
     "squarewave",
     0,
     1,
     70,
     34,
     "SQUARE",
     false,
     none,
     none,
     {"timeOff| [sec]=1.0", "timeOn| [sec]=2.0", "valueOff|=-1.0", "valueOn|=1.0"}},
    {"step",
     exactly<tb3::ViewBlockSignalStep>,
     "step",
     0,
     1,
     70,
     34,
     "STEP",
     false,
     none,
     none,
     {"finalValue|=1.0", "initialValue|=0.0", "stepTime| [sec]=2.0"}},
    {"subsys", exactly<tb3::ViewBlockSubSys>, "subsys", 0, 0, 100, 100, "", false, none, none, none},
    {"subsystem", exactly<tb3::ViewBlockSubSys>, "subsys", 0, 0, 100, 100, "", false, none, none, none},
    {"subtract", exactly<tb3::ViewBlockSubtract>, "subtract", 2, 1, 70, 60, "-", true, unnamed2, none, none},
    {"switch",
     exactly<tb3::ViewBlockSwitch>,
     "switch",
     4,
     1,
     70,
     112,
     "",
     true,
     {"in", "default", "case 0", "case 1"},
     none,
     none},
    {"tan", exactly<tb3::ViewBlockTan>, "tan", 1, 1, 70, 34, "TAN", false, unnamed1, none, none},
    {"time", exactly<tb3::ViewBlockSignalTime>, "time", 0, 1, 70, 34, "TIME", false, none, none, none},
    {"to_workspace", exactly<tb3::ViewBlockWorkspaceTo>, "to_workspace", 1, 0, 70, 34, "", false, unnamed1, none, none},
    {"unpack",
     exactly<tb3::ViewBlockUnpack>,
     "unpack",
     1,
     1,
     70,
     34,
     "UNPACK",
     false,
     unnamed1,
     none,
     {"coeffA|=1.0", "coeffB|=0.0", "lsb|=0", "msb|=0"}},
};

// Flattens a block's property table into "key|unit=value" strings; text values go through text_of,
// others through to_string, and the sort makes the comparison independent of the table's iteration
// order.
strings properties_of(const tb3::ViewBlock& b) {
  strings out;
  for (const auto& [key, entry] : b.properties->properties) {
    const std::string value = entry.value.kind == var_t::k_text ? text_of(entry.value) : entry.value.to_string();
    out.push_back(key + "|" + entry.unit + "=" + value);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Runs IsMadeAsTheTableSays once per kind_cases row.
class Kind : public ::testing::TestWithParam<kind_case> {};

TEST_P(Kind, IsMadeAsTheTableSays) {
  const auto& c = GetParam();
  const std::shared_ptr<tb3::ViewBlock> b = tb3::make_view_block(c.name);
  // Stops here on a null block, since every later line dereferences it.
  ASSERT_NE(b, nullptr);
  // On failure, prints the dynamic class name actually made.
  EXPECT_TRUE(c.is_class(*b)) << typeid(*b).name();
  EXPECT_EQ(b->type(), c.type);
  EXPECT_EQ(b->properties->n_in, c.n_in);
  EXPECT_EQ(b->properties->n_out, c.n_out);
  EXPECT_EQ(b->properties->w, c.w);
  EXPECT_EQ(b->properties->h, c.h);
  EXPECT_EQ(b->label, c.label);
  EXPECT_EQ(b->inports_flags, c.editable ? tb3::ViewBlock::inports_editable : tb3::ViewBlock::inports_read_only);
  strings inputs;
  // Asks for exactly n_in names, so an extra or missing input shows up as a length mismatch
  // against c.inputs.
  for (std::size_t i = 0; i < c.n_in; ++i) inputs.emplace_back(b->inport_name(i));
  EXPECT_EQ(inputs, c.inputs);
  // Output 0 is expected to be unnamed for every kind, including those with no outputs.
  EXPECT_EQ(b->outport_name(0), "");
  EXPECT_EQ(strings(b->operators.begin(), b->operators.end()), c.operators);
  // The selected operator starts at 0, also for kinds whose operator list is empty.
  EXPECT_EQ(b->operator_index, 0);
  EXPECT_EQ(properties_of(*b), c.properties);
  // A made block always gets a non-zero id.
  EXPECT_NE(b->properties->id, 0u);
  // find_kind must accept the same name and agree on the type, so "subsystem" resolves to the
  // "subsys" kind.
  const tb3::kind_t* kind = tb3::find_kind(c.name);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->type, c.type);
}

// Each generated test is named after its row's name, which keeps only letters and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Kind, ::testing::ValuesIn(kind_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The kind table has 50 entries while kind_cases has 51, because "subsystem" is an extra name for
// the "subsys" kind; each table entry's type must also appear as some row's name.
TEST(Kind, EveryTableRowHasACase) {
  EXPECT_EQ(tb3::all_kinds().size(), 50u);
  EXPECT_EQ(std::size(kind_cases), 51u);
  for (const tb3::kind_t& kind : tb3::all_kinds()) {
    EXPECT_TRUE(std::any_of(std::begin(kind_cases), std::end(kind_cases), [&](const kind_case& c) {
      return c.name == kind.type;
    })) << kind.type;
  }
}

// A type name and its expected name_hash, compared as a signed 32-bit number.
struct hash_case {
  const char* name;
  std::int32_t hash;
};

// The last row hashes the same as "add" without being a type name, so any lookup that matched on
// the hash alone would take it for "add".
const hash_case hash_cases[] = {
    {"abs", 193409685},
    {"acc", 193409892},
    {"acos", 2087559195},
    {"add", 193409604},
    {"asin", 2087576912},
    {"atan", 2087566879},
    {"cast", 2087764544},
    {"clamp", 176918262},
    {"constant", -1897373189},
    {"cos", 193416314},
    {"debounce", 1122541588},
    {"delta", 164122365},
    {"display", -1484040929},
    {"divide", 1126569046},
    {"enable", 1163845124},
    {"from", 2087599027},
    {"from_workspace", -111401975},
    {"goto", 2087635958},
    {"hysteresis", -709551736},
    {"if", 5861162},
    {"inport", 1605628667},
    {"lerp", 2087669838},
    {"log", 193412897},
    {"logical", -313078938},
    {"lut1d", 174160413},
    {"lut2d", 174160638},
    {"max", 193414065},
    {"memory", 1468210564},
    {"min", 193413807},
    {"mod", 193414115},
    {"multiply", 270968777},
    {"not", 193419184},
    {"outport", 828752882},
    {"poly1st", -1683921543},
    {"pow", 193426221},
    {"random", 2129013950},
    {"refsys", 2124246445},
    {"relational", -20973682},
    {"sin", 193433777},
    {"sinewave", -643912559},
    {"sqrt", 2088322081},
    {"squarewave", -581571679},
    {"step", 2088318551},
    {"subsys", 2139764760},
    {"subsystem", -368199228},
    {"subtract", -1957617135},
    {"switch", 2142256567},
    {"tan", 193421822},
    {"time", 2087961072},
    {"to_workspace", -800594076},
    {"unpack", 1789475847},
    // Shares the hash of "add" with other letters.
    {"ezyciwz", 193409604},
};

// The cast to int32 is why some expected hashes in the table are negative.
TEST(KindHash, TypeNamesHashToTheirKnownValues) {
  for (const auto& c : hash_cases) {
    EXPECT_EQ(static_cast<std::int32_t>(selkar::widgets::name_hash(c.name)), c.hash) << c.name;
  }
}

// A name the factory must reject, and the label used as the test's name.
struct unknown_case {
  const char* name;
  std::string type;
};

// Covers the empty name, a longer name, the hash twin of "add", a case change, a leading zero byte
// and a known name with a letter added.
const unknown_case unknown_cases[] = {
    {"empty", ""},
    {"extra_letter", "addx"},
    {"hash_twin_of_add", "ezyciwz"},
    {"upper_case", "ADD"},
    {"zero_first", std::string("\0add", 4)},
    {"near_subsystem", "subsystems"},
};

class UnknownKind : public ::testing::TestWithParam<unknown_case> {};

// Rejection holds for both lookups: the factory makes nothing and find_kind finds nothing.
TEST_P(UnknownKind, MakesNothing) {
  EXPECT_EQ(tb3::make_view_block(GetParam().type), nullptr);
  EXPECT_EQ(tb3::find_kind(GetParam().type), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownKind, ::testing::ValuesIn(unknown_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Together with the zero_first case, this shows the name is read only up to its first zero byte:
// "add\0junk" makes an add block, and "\0add" makes nothing.
TEST(Factory, ReadsTheNameUpToItsZeroByte) {
  const auto b = tb3::make_view_block(std::string("add\0junk", 8));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->type(), "add");
}

// Two blocks of one kind get separate property objects and separate ids, so editing one cannot
// show in the other.
TEST(Factory, EveryBlockHasItsOwnProperties) {
  const auto a = tb3::make_view_block("sinewave");
  const auto b = tb3::make_view_block("sinewave");
  EXPECT_NE(a->properties, b->properties);
  EXPECT_NE(a->properties->id, b->properties->id);
}

TEST(Cast, ChoosingATypeStoresItAndTheLabelFollows) {
  ombrix::test::EditorFake editor;
  const auto b = tb3::make_view_block("cast");
  EXPECT_EQ(text_of(b->properties->properties.at("type").value), "bool");
  // Index 2 of the cast list is "int16"; choosing it rewrites the type property and the label.
  b->set_operator(2);
  EXPECT_EQ(text_of(b->properties->properties.at("type").value), "int16");
  EXPECT_EQ(b->label, "int16");
}

// A stored operator value, the property key that holds it, and its position in the kind's operator
// list.
struct loaded_operator_case {
  const char* kind;
  const char* key;
  const char* stored;
  int index;
};

// The indexes are positions in kind_cases' lists: "uint32" is eighth in cast's list (7), "nor" is
// fourth in logical's (3), "lt" is fifth in relational's (4).
const loaded_operator_case loaded_operator_cases[] = {
    {"cast", "type", "uint32", 7},
    {"logical", "operator", "nor", 3},
    {"relational", "operator", "lt", 4},
};

class LoadedOperator : public ::testing::TestWithParam<loaded_operator_case> {};

// Round-trips a default block through JSON with one value replaced, then checks that the label,
// the combo index and the operator list all agree on the stored value.
TEST_P(LoadedOperator, ShowsInTheLabelAndTheCombo) {
  const auto& c = GetParam();
  const auto b = tb3::make_view_block(c.kind);
  nlohmann::json file;
  b->properties->export_json(file);
  const auto loaded = tb3::make_view_block(c.kind);
  // The value is changed in the exported JSON, so the change reaches the second block only through
  // import_json.
  file["properties"][c.key]["value"] = c.stored;
  loaded->properties->import_json(file);
  // Label and operator index are read back from the imported properties here.
  loaded->update_from_properties();
  EXPECT_EQ(loaded->label, c.stored);
  EXPECT_EQ(loaded->operator_index, c.index);
  EXPECT_EQ(loaded->operators[static_cast<std::size_t>(loaded->operator_index)], c.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadedOperator, ::testing::ValuesIn(loaded_operator_cases),
                         [](const auto& info) { return std::string(info.param.kind); });

// After set_inports(8) the first two inputs keep "in" and "default", and input k from 2 on is
// named "case k-2".
TEST(Switch, RaisingInportsNamesTheNewCases) {
  ombrix::test::EditorFake editor;
  const auto b = tb3::make_view_block("switch");
  b->set_inports(8);
  strings names;
  for (std::size_t i = 0; i < 8; ++i) names.emplace_back(b->inport_name(i));
  EXPECT_EQ(names, (strings{"in", "default", "case 0", "case 1", "case 2", "case 3", "case 4", "case 5"}));
  // With 8 inputs set, index 9 is still expected to carry a case name, while index 10 has none;
  // acc, with 3 inputs, gives "" at index 3.
  EXPECT_EQ(b->inport_name(9), "case 7");
  EXPECT_EQ(b->inport_name(10), "") << "beyond the list an input has no name";
  const auto acc = tb3::make_view_block("acc");
  EXPECT_EQ(acc->inport_name(3), "");
}

// A value fed to a display block and the label text it must show.
struct display_case {
  const char* name;
  var_t value;
  const char* shown;
};

// Expected formats: 1e20 shows as "1e+20", 1e-7 as "1e-07", and true as "1".
const display_case display_cases[] = {
    {"tenth", var_t(0.1), "0.1"},       {"large", var_t(1e20), "1e+20"}, {"integer", var_t(3), "3"},
    {"negative", var_t(-2.5f), "-2.5"}, {"small", var_t(1e-7), "1e-07"}, {"bool", var_t(true), "1"},
};

class Display : public ::testing::TestWithParam<display_case> {};

// Setting input 0 of a display block replaces its label with the value's text.
TEST_P(Display, ShowsTheLastValue) {
  const auto b = tb3::make_view_block("display");
  b->set_value(0, GetParam().value);
  EXPECT_EQ(b->label, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, Display, ::testing::ValuesIn(display_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A value set on a non-display block leaves its label unchanged.
TEST(Display, OtherKindsIgnoreValues) {
  const auto b = tb3::make_view_block("abs");
  b->set_value(0, var_t(2.0));
  EXPECT_EQ(b->label, "ABS");
}

// Builds a block of the given kind, applies edit to its properties, and gives the label expected
// after update_from_properties.
struct label_case {
  const char* name;
  const char* kind;
  const char* key;
  std::function<void(trenka::PropertiesBlock&)> edit;
  const char* label;
};

// Text values become the label as they stand; non-text values give their number text (7 gives "7",
// short 3 gives "3", uint64 12 gives "12"); a cleared table gives ""; an untouched inport shows
// its default "2047".
const label_case label_cases[] = {
    {"constant_edited", "constant", "expression",
     [](trenka::PropertiesBlock& p) { p.properties["expression"].value = std::string("pi / 2"); }, "pi / 2"},
    {"goto_target", "goto", "target",
     [](trenka::PropertiesBlock& p) { p.properties["target"].value = std::string("A"); }, "A"},
    {"from_workspace", "from_workspace", "expression",
     [](trenka::PropertiesBlock& p) { p.properties["expression"].value = std::string("t * 2"); }, "t * 2"},
    {"missing_property", "from", "target", [](trenka::PropertiesBlock& p) { p.properties.clear(); }, ""},
    {"value_not_text", "constant", "expression",
     [](trenka::PropertiesBlock& p) { p.properties["expression"].value = var_t(7); }, "7"},
    {"inport_number", "inport", "portNumber",
     [](trenka::PropertiesBlock& p) { p.properties["portNumber"].value = var_t(static_cast<short>(3)); }, "3"},
    {"inport_default", "inport", "portNumber", [](trenka::PropertiesBlock&) {}, "2047"},
    {"outport_unsigned", "outport", "portNumber",
     [](trenka::PropertiesBlock& p) { p.properties["portNumber"].value = var_t(static_cast<std::uint64_t>(12)); },
     "12"},
    {"outport_missing", "outport", "portNumber", [](trenka::PropertiesBlock& p) { p.properties.clear(); }, ""},
};

class PropertyLabel : public ::testing::TestWithParam<label_case> {};

// The label changes only when update_from_properties is called after the edit.
TEST_P(PropertyLabel, FollowsTheProperty) {
  const auto& c = GetParam();
  const auto b = tb3::make_view_block(c.kind);
  c.edit(*b->properties);
  b->update_from_properties();
  EXPECT_EQ(b->label, c.label);
}

INSTANTIATE_TEST_SUITE_P(Cases, PropertyLabel, ::testing::ValuesIn(label_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Inport and outport start with an empty label even though portNumber defaults to 2047; the number
// appears only after update_from_properties, as inport_default shows.
TEST(PortKinds, StartWithoutALabel) {
  EXPECT_EQ(tb3::make_view_block("inport")->label, "");
  EXPECT_EQ(tb3::make_view_block("outport")->label, "");
}

// Changing a value and adding a key on one block must not reach the next block of the same kind,
// nor the kind's default table; the default keeps its value 2047 and its int32 kind, and a kind
// with no properties has no table at all.
TEST(DefaultProperties, EditingABlockNeverChangesItsKindsTable) {
  const auto first = tb3::make_view_block("inport");
  first->properties->properties["portNumber"].value = var_t(5);
  first->properties->properties["extra"] = {"", var_t("x")};
  const auto next = tb3::make_view_block("inport");
  EXPECT_EQ(static_cast<int>(next->properties->properties.at("portNumber").value), 2047);
  EXPECT_EQ(next->properties->properties.at("portNumber").value.kind, var_t::k_int32);
  EXPECT_EQ(next->properties->properties.count("extra"), 0u);
  const tb3::property_table_t* table = tb3::default_properties("inport");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(static_cast<int>(table->at("portNumber").value), 2047);
  EXPECT_EQ(tb3::default_properties("abs"), nullptr);
}

// copied is true when the meta block must hold its own property object instead of the view
// block's.
struct meta_case {
  const char* kind;
  bool copied;
};

// Per the cases, enable, inport and outport copy their properties, while abs and constant share
// them.
const meta_case meta_cases[] = {
    {"enable", true}, {"inport", true}, {"outport", true}, {"abs", false}, {"constant", false},
};

class MetaBlock : public ::testing::TestWithParam<meta_case> {};

// In every case the meta block keeps the view block's type and id; only the identity of the
// property object differs.
TEST_P(MetaBlock, SharesOrCopiesTheProperties) {
  const auto& c = GetParam();
  const auto b = tb3::make_view_block(c.kind);
  const auto meta = b->create_meta_block();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->type(), c.kind);
  EXPECT_EQ(meta->id(), b->properties->id);
  // Compares addresses, not contents: a copy differs in address even when every value is equal.
  EXPECT_EQ(&meta->properties() != b->properties.get(), c.copied);
}

INSTANTIATE_TEST_SUITE_P(Cases, MetaBlock, ::testing::ValuesIn(meta_cases),
                         [](const auto& info) { return std::string(info.param.kind); });

// The delta label only renders if the small text font's built atlas holds U+0394; the label is
// that character's UTF-8 encoding, the bytes CE 94.
TEST(DeltaLabel, HasAGlyphInTheBuiltAtlas) {
  ombrix::test::HeadlessImGui imgui(true);
  const auto& fonts = selkar::Fonts::maps[selkar::Fonts::text];
  const auto it = fonts.find(selkar::metrics::font_small);
  ASSERT_NE(it, fonts.end());
  EXPECT_TRUE(selkar::compat::font_has_glyph(it->second, 0x0394));
  EXPECT_EQ(tb3::make_view_block("delta")->label, "\xCE\x94");
}

}  // namespace

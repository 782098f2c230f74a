/*
 * Checks factory::create for each type name. With default properties, every name gives a block
 * with the editor's port counts that is free of loops, connected and without error. Unknown or
 * near-miss names give null. Counts given in the properties override the defaults and are clamped.
 * The root subsystem has id 0, and a block reads its shared PropertiesBlock live. FLT_MAX entries
 * leave geometry and colour fields as they are. Table and series data are accepted only by the
 * kinds that own them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "blocks/blocks.h"

namespace {

using trenka::PropertiesBlock;

// The name is what create is given, and the type is what the block reports; only "subsystem"
// differs, giving "subsys".
struct PortCase {
  std::string name;
  std::string type;
  int inputs;
  int outputs;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

// The editor's port shapes, one row per type name.
std::vector<PortCase> port_cases() {
  // The rows number 21 + 9 + 3 + 1 + 9 + 4 + 4 = 51, grouped by input and output count.
  std::vector<PortCase> cases;
  for (const char* name : {"abs",   "acos",       "asin",    "atan", "cast",  "cos", "debounce",
                           "delta", "hysteresis", "lerp",    "log",  "lut1d", "max", "memory",
                           "min",   "not",        "poly1st", "sin",  "sqrt",  "tan", "unpack"}) {
    cases.push_back({name, name, 1, 1});
  }
  for (const char* name :
       {"add", "divide", "logical", "lut2d", "mod", "multiply", "pow", "relational", "subtract"}) {
    cases.push_back({name, name, 2, 1});
  }
  for (const char* name : {"acc", "clamp", "if"}) cases.push_back({name, name, 3, 1});
  cases.push_back({"switch", "switch", 4, 1});
  for (const char* name : {"constant", "from", "from_workspace", "inport", "random", "sinewave",
                           "squarewave", "step", "time"}) {
    cases.push_back({name, name, 0, 1});
  }
  for (const char* name : {"display", "goto", "outport", "to_workspace"})
    cases.push_back({name, name, 1, 0});
  cases.push_back({"enable", "enable", 0, 0});
  cases.push_back({"refsys", "refsys", 0, 0});
  cases.push_back({"subsys", "subsys", 0, 0});
  // "subsystem" is an alias that creates a "subsys" block.
  cases.push_back({"subsystem", "subsys", 0, 0});
  return cases;
}

class FactoryPorts : public ::testing::TestWithParam<PortCase> {};

// A fresh PropertiesBlock has n_in 0, so each block takes its kind's own port counts.
TEST_P(FactoryPorts, DefaultPropertiesGiveTheKindsShape) {
  const auto& c = GetParam();
  auto block = trenka::factory::create(c.name, std::make_shared<PropertiesBlock>());
  ASSERT_TRUE(block);
  EXPECT_EQ(block->type(), c.type);
  EXPECT_EQ(block->inport_count(), c.inputs);
  EXPECT_EQ(block->outport_count(), c.outputs);
  EXPECT_TRUE(block->loop_free());
  EXPECT_TRUE(block->connected());
  EXPECT_FALSE(block->has_error());
}

INSTANTIATE_TEST_SUITE_P(AllNames, FactoryPorts, ::testing::ValuesIn(port_cases()),
                         [](const auto& info) { return info.param.name; });

// The set drops duplicates, so a name listed twice would leave fewer than the 51 rows.
TEST(Factory, TheTableHoldsEveryNameOnce) {
  std::set<std::string> names;
  for (const auto& c : port_cases()) names.insert(c.name);
  EXPECT_EQ(names.size(), 51u);
}

TEST(Factory, UnknownNamesGiveNull) {
  // Matching is exact: an empty name, a suffix, a different case, a prefix and a trailing space
  // are all refused. "mainsys" is only the root's name, not a type. Both create overloads are
  // checked.
  for (const char* name : {"", "addx", "Add", "ad", "subsys ", "mainsys"}) {
    EXPECT_FALSE(trenka::factory::create(name, std::make_shared<PropertiesBlock>())) << name;
    EXPECT_FALSE(trenka::factory::create(name)) << name;
  }
}

// An add edited to 5 inputs reports 5 instead of 2, and a subsystem takes both of its given
// counts.
TEST(Factory, GivenCountsWinOverTheDefault) {
  // Editor: inports edited to 5; a subsystem counts its port blocks; the module
  // writes its own counts.
  auto p = std::make_shared<PropertiesBlock>();
  p->n_in = 5;
  EXPECT_EQ(trenka::factory::create("add", p)->inport_count(), 5);
  auto sub = std::make_shared<PropertiesBlock>();
  sub->n_in = 2;
  sub->n_out = 3;
  auto block = trenka::factory::create("subsystem", sub);
  EXPECT_EQ(block->inport_count(), 2);
  EXPECT_EQ(block->outport_count(), 3);
  // A count of 2^40 is clamped to INT16_MAX (32767), the largest int16 port number.
  auto huge = std::make_shared<PropertiesBlock>();
  huge->n_in = 1ull << 40;
  EXPECT_EQ(trenka::factory::create("add", huge)->inport_count(), INT16_MAX);
}

// Create without properties gives id 0, and set_name writes into the block's properties.
TEST(Factory, RootHasIdZeroAndTakesItsName) {
  auto root = trenka::factory::create("subsys");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->id(), 0u);
  root->set_name("mainsys");
  EXPECT_EQ(root->properties().name, "mainsys");
}

// The block keeps the pointer, not a copy. Changes made after create show up in id, geometry and
// color, whose first entries are x and r.
TEST(Factory, MetaBlockSharesItsProperties) {
  auto p = std::make_shared<PropertiesBlock>();
  p->id = 42;
  auto block = trenka::factory::create("sinewave", p);
  p->id = 43;
  p->x = 100.0f;
  p->r = 0.5f;
  p->properties["frequency"].value = var_t("3.0");
  EXPECT_EQ(block->id(), 43u);
  EXPECT_EQ(block->geometry()[0], 100.0f);
  EXPECT_EQ(block->color()[0], 0.5f);
  EXPECT_EQ(&block->properties(), p.get());
  EXPECT_STREQ(block->properties().properties.at("frequency").value.value.text, "3.0");
}

TEST(Factory, FltMaxLeavesComponentsAlone) {
  auto p = std::make_shared<PropertiesBlock>();
  p->x = 1;
  p->y = 2;
  p->w = 3;
  p->h = 4;
  p->r = 0.1f;
  p->g = 0.2f;
  p->b = 0.3f;
  p->a = 1.0f;
  auto block = trenka::factory::create("abs", p);
  // FLT_MAX marks a component to keep. Geometry runs x, y, w, h, so only y and h change. Colour
  // runs r, g, b, so only r changes and alpha is never touched.
  const float geometry[4] = {FLT_MAX, 20.0f, FLT_MAX, 40.0f};
  const float color[3] = {0.9f, FLT_MAX, FLT_MAX};
  block->set_geometry(geometry);
  block->set_color(color);
  EXPECT_EQ(p->x, 1.0f);
  EXPECT_EQ(p->y, 20.0f);
  EXPECT_EQ(p->w, 3.0f);
  EXPECT_EQ(p->h, 40.0f);
  EXPECT_EQ(p->r, 0.9f);
  EXPECT_EQ(p->g, 0.2f);
  EXPECT_EQ(p->b, 0.3f);
  EXPECT_EQ(p->a, 1.0f);
}

struct KindDataCase {
  std::string type;
  bool table1d;
  bool table2d;
  bool series;
};

void PrintTo(const KindDataCase& c, std::ostream* os) { *os << c.type; }

class FactoryKindData : public ::testing::TestWithParam<KindDataCase> {};

// Each setter returns true only on the kind that owns that data. The others refuse it, and
// constant refuses all three.
TEST_P(FactoryKindData, OnlyTheOwningKindTakesItsData) {
  const auto& c = GetParam();
  auto block = trenka::factory::create(c.type, std::make_shared<PropertiesBlock>());
  ASSERT_TRUE(block);
  std::vector<double> bp{0.0, 1.0};
  std::vector<double> out{5.0, 6.0};
  EXPECT_EQ(block->set_table1d(std::move(bp), std::move(out)), c.table1d);
  EXPECT_EQ(block->set_table2d({0.0, 1.0}, {0.0, 1.0, 2.0}, {1, 2, 3, 4, 5, 6}), c.table2d);
  trenka::shared_vector<double> x;
  x.resize(2);
  x[1] = 1.0;
  trenka::shared_vector<double> y;
  y.resize(2);
  // set_series must share the buffer, so an accepting kind raises x's use count by exactly one.
  const long before = x.use_count();
  EXPECT_EQ(block->set_series(x, y), c.series);
  // A series is shared, not copied.
  EXPECT_EQ(x.use_count(), c.series ? before + 1 : before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FactoryKindData,
                         ::testing::Values(KindDataCase{"lut1d", true, false, false},
                                           KindDataCase{"lut2d", false, true, false},
                                           KindDataCase{"from_workspace", false, false, true},
                                           KindDataCase{"constant", false, false, false}),
                         [](const auto& info) { return info.param.type; });

}  // namespace

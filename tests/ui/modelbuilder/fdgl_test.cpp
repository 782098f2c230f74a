// The auto layout: springs between linked children, the dead zone in x, the
// area-weighted moves, rounding and zero-size blocks.
#include "ui/modelbuilder/fdgl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tests/ui/modelbuilder/editor_fake.h"
#include "ui/modelbuilder/view_block_subsys.h"

namespace tb3 = selkar::tb3;
using ombrix::test::TestBlock;

namespace {

// Adds a 1-in 1-out block of the given size straight to the subsystem, whose shared_ptr keeps the
// returned reference valid for the test.
TestBlock &add(tb3::ViewBlockSubSys &s, float x, float y, float w, float h) {
  auto b = std::make_shared<TestBlock>(1, 1);
  b->properties->x = x;
  b->properties->y = y;
  b->properties->w = w;
  b->properties->h = h;
  s.children.push_back(b);
  return *b;
}

// Links output port 0 of from to port to_port of to, with an empty path.
void link(tb3::ViewBlockSubSys &s, TestBlock &from, TestBlock &to,
          std::int16_t to_port = 0) {
  s.links.links.push_back({&from, &to, 0, to_port, {}});
}

TEST(Fdgl, WithoutLinksOnlyRounds) {
  tb3::ViewBlockSubSys s;
  TestBlock &a = add(s, 10.4f, 20.5f, 70, 34);
  TestBlock &b = add(s, -3.5f, 7.6f, 70, 34);
  EXPECT_EQ(tb3::fdgl::run(s), 1);
  EXPECT_EQ(a.properties->x, 10.0f);
  EXPECT_EQ(a.properties->y, 21.0f);
  EXPECT_EQ(b.properties->x, -4.0f);
  EXPECT_EQ(b.properties->y, 8.0f);
}

// Duplicate links and the reverse link between a and b collapse to a single spring, and the self
// link on c yields none.
TEST(Fdgl, OneSpringPerLinkedPair) {
  tb3::ViewBlockSubSys s;
  TestBlock &a = add(s, 0, 0, 70, 34);
  TestBlock &b = add(s, 300, 0, 70, 34);
  TestBlock &c = add(s, 600, 0, 70, 34);
  link(s, a, b);
  link(s, b, a);
  link(s, a, b);
  link(s, c, c);
  const auto springs = tb3::fdgl::springs(s);
  ASSERT_EQ(springs.size(), 1u);
  // b comes after a, so the link from b to a is looked for first.
  EXPECT_EQ(springs[0].source, &b);
  EXPECT_EQ(springs[0].destination, &a);
}

TEST(Fdgl, LevelPortsCloseInUntilTheDeadZone) {
  tb3::ViewBlockSubSys s;
  TestBlock &a = add(s, 0, 0, 70, 34);
  TestBlock &b = add(s, 0, 0, 70, 34);
  link(s, a, b);
  // Ports 150 apart and level.
  b.properties->x = a.outport_position(0).x + 150.0f -
                    (b.port_position(0).x - b.properties->x);
  auto springs = tb3::fdgl::springs(s);
  ASSERT_EQ(springs.size(), 1u);
  tb3::fdgl::step(springs);
  // Near gain 0.05 on 150, shared equally.
  EXPECT_NEAR(springs[0].move_source_x, 3.75, 1e-4);
  EXPECT_NEAR(springs[0].move_destination_x, -3.75, 1e-4);
  EXPECT_EQ(springs[0].move_source_y, 0.0);
  // After a full run the gap has closed to between 100 and 111 and stops there, a has moved right,
  // and no y has changed.
  tb3::fdgl::run(s);
  const double gap = b.port_position(0).x - a.outport_position(0).x;
  EXPECT_LT(gap, 111.0);
  EXPECT_GT(gap, 100.0);
  EXPECT_GT(a.properties->x, 0.0f);
  EXPECT_EQ(a.properties->y, 0.0f);
}

// One pair of sizes for the area test; a destination_per_source of 3 means the destination moves
// three times as far as the source, the other way.
struct area_case_t {
  const char *name;
  float source_w, source_h, destination_w, destination_h;
  double destination_per_source; // the destination's move over the source's,
                                 // negated
};

// Lets gtest print the case by its name.
void PrintTo(const area_case_t &c, std::ostream *os) { *os << c.name; }

class FdglArea : public ::testing::TestWithParam<area_case_t> {};

TEST_P(FdglArea, MovesInverseToArea) {
  const area_case_t &c = GetParam();
  tb3::ViewBlockSubSys s;
  TestBlock &a = add(s, 0, 0, c.source_w, c.source_h);
  TestBlock &b = add(s, 400, 0, c.destination_w, c.destination_h);
  link(s, a, b);
  // Level ports.
  b.properties->y =
      a.outport_position(0).y - (b.port_position(0).y - b.properties->y);
  auto springs = tb3::fdgl::springs(s);
  tb3::fdgl::step(springs);
  ASSERT_NE(springs[0].move_source_x, 0.0);
  // ThreeToOne: the source's area of 70 x 102 = 7140 is three times the destination's 70 x 34 =
  // 2380, so the destination takes three times the source's move; zero and inverted sizes are
  // expected to share the move equally.
  EXPECT_NEAR(springs[0].move_destination_x / springs[0].move_source_x,
              -c.destination_per_source, 1e-9);
  // A full run must keep every coordinate finite, even for zero or negative sizes, and still bring
  // the ports within 111 of each other.
  tb3::fdgl::run(s);
  for (const TestBlock *t : {&a, &b}) {
    EXPECT_TRUE(std::isfinite(t->properties->x));
    EXPECT_TRUE(std::isfinite(t->properties->y));
  }
  EXPECT_LT(std::abs(b.port_position(0).x - a.outport_position(0).x), 111.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Fdgl, FdglArea,
    ::testing::Values(area_case_t{"ThreeToOne", 70, 102, 70, 34, 3.0},
                      area_case_t{"Equal", 70, 34, 70, 34, 1.0},
                      area_case_t{"ZeroSize", 0, 0, 0, 0, 1.0},
                      area_case_t{"Inverted", -10, 30, 0, 5, 1.0}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

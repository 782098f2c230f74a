// The grid router: free points beside and above ports, the walk around the
// blocks (seeded random layouts), the walled-in cap and the corners of a walk.
#include "ui/modelbuilder/router.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tb3 = selkar::tb3;

namespace {

// A block of 70 x 34 at (100, 100): grown, it spans 80..190 by 80..154.
const tb3::route_rect_t block{100, 100, 70, 34};

struct free_case_t {
  const char *name;
  std::vector<tb3::route_rect_t> blocks;
  int x, y;
  int want_x, want_y;
};

void PrintTo(const free_case_t &c, std::ostream *os) { *os << c.name; }

class FreePoint : public ::testing::TestWithParam<free_case_t> {};

TEST_P(FreePoint, LiesOneUnitBeyondTheGrownRectangles) {
  const free_case_t &c = GetParam();
  const tb3::route_node_t n = tb3::free_point(c.blocks, c.x, c.y);
  EXPECT_EQ(n.x, c.want_x);
  EXPECT_EQ(n.y, c.want_y);
  EXPECT_EQ(n.parent_x, 0);
  EXPECT_EQ(n.f, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Router, FreePoint,
    ::testing::Values(
        // Output port on the right edge: 191 is the first whole x outside.
        free_case_t{"OutputPort", {block}, 166, 117, 192, 117},
        // Input port on the left edge: 79 is the first whole x outside.
        free_case_t{"InputPort", {block}, 103, 117, 78, 117},
        // Enable port, top centre: 22 above the top edge.
        free_case_t{"EnablePort", {block}, 135, 103, 135, 78},
        free_case_t{"OpenCanvas", {}, 5, 5, 5, 4},
        free_case_t{"WalledIn", {{0, 0, 1000, 1000}}, 500, 500, 500, 500},
        free_case_t{
            "FarOut", {{70000, 70000, 70, 34}}, 70066, 70017, 70092, 70017}),
    [](const auto &info) { return std::string(info.param.name); });

bool axis_parallel(const std::vector<tb3::point_t> &path) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i].x != path[i - 1].x && path[i].y != path[i - 1].y)
      return false;
  }
  return true;
}

TEST(Router, RandomLayoutsEndAtThePortsAndStayOnTheGrid) {
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<int> pos(0, 1200);
  int reached = 0;
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<tb3::route_rect_t> blocks;
    for (int i = 0; i < 8; ++i) {
      blocks.push_back(
          {static_cast<float>(pos(rng)), static_cast<float>(pos(rng)), 70, 34});
    }
    const tb3::route_rect_t &a = blocks[0];
    const tb3::route_rect_t &b = blocks[1];
    const int x0 = static_cast<int>(a.x + a.w - 3.5f),
              y0 = static_cast<int>(a.y + 17);
    const int x1 = static_cast<int>(b.x + 3.5f),
              y1 = static_cast<int>(b.y + 17);
    const std::vector<tb3::point_t> path =
        tb3::route_link(blocks, x0, y0, x1, y1);
    const std::size_t walked = tb3::route_walk().size();
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front(), (tb3::point_t{float(x0), float(y0)})) << trial;
    EXPECT_EQ(path.back(), (tb3::point_t{float(x1), float(y1)})) << trial;
    if (walked <= tb3::route_cap) {
      ++reached;
      EXPECT_TRUE(axis_parallel(path)) << trial;
    }
    EXPECT_EQ(tb3::route_link(blocks, x0, y0, x1, y1), path) << trial;
  }
  EXPECT_GT(reached, 20);
}

TEST(Router, PathAvoidsABlockInTheWay) {
  // From the left of a block to its right, level with its middle.
  const std::vector<tb3::route_rect_t> blocks = {block};
  const std::vector<tb3::point_t> path =
      tb3::route_link(blocks, 40, 117, 260, 117);
  ASSERT_TRUE(axis_parallel(path));
  ASSERT_GT(path.size(), 2u);
  for (std::size_t i = 1; i < path.size(); ++i) {
    // Every horizontal segment crossing the block's span lies outside its rows.
    const tb3::point_t &p = path[i - 1];
    const tb3::point_t &q = path[i];
    if (p.y == q.y && std::min(p.x, q.x) < 190 && std::max(p.x, q.x) > 80) {
      EXPECT_TRUE(p.y < 80 || p.y > 154) << i;
    }
  }
}

TEST(Router, WalledInDestinationEndsObliqueAtThePort) {
  // A closed ring around the destination block.
  const std::vector<tb3::route_rect_t> blocks = {{300, 300, 500, 20},
                                                 {300, 780, 500, 20},
                                                 {300, 300, 20, 500},
                                                 {780, 300, 20, 500},
                                                 {520, 520, 70, 34}};
  const std::vector<tb3::point_t> path =
      tb3::route_link(blocks, 66, 117, 523, 537);
  EXPECT_EQ(tb3::route_walk().size(), tb3::route_cap + 1);
  ASSERT_GE(path.size(), 2u);
  EXPECT_EQ(path.back(), (tb3::point_t{523, 537}));
  const tb3::point_t &corner = path[path.size() - 2];
  EXPECT_NE(corner.x, 523.0f);
  EXPECT_NE(corner.y, 537.0f);
}

struct walk_case_t {
  const char *name;
  std::vector<tb3::route_node_t> walk;
  std::vector<tb3::point_t> points;
};

void PrintTo(const walk_case_t &c, std::ostream *os) { *os << c.name; }

class PathPoints : public ::testing::TestWithParam<walk_case_t> {};

TEST_P(PathPoints, KeepsTheCorners) {
  EXPECT_EQ(tb3::path_points(GetParam().walk), GetParam().points);
}

INSTANTIATE_TEST_SUITE_P(
    Router, PathPoints,
    ::testing::Values(
        walk_case_t{"Empty", {}, {}},
        walk_case_t{
            "Straight",
            {{10, 5, 0, 5}, {11, 5, 10, 5}, {12, 5, 11, 5}, {13, 5, 12, 5}},
            {{10, 5}, {13, 5}}},
        walk_case_t{
            "OneBend",
            {{10, 5, 0, 5}, {11, 5, 10, 5}, {11, 6, 11, 5}, {11, 7, 11, 6}},
            {{10, 5}, {11, 5}, {11, 7}}},
        walk_case_t{"TwoBends",
                    {{10, 5, 0, 5},
                     {11, 5, 10, 5},
                     {11, 6, 11, 5},
                     {12, 6, 11, 6},
                     {13, 6, 12, 6}},
                    {{10, 5}, {11, 5}, {11, 6}, {13, 6}}},
        // Straight up from the port: no second point on the port.
        walk_case_t{
            "UpFromThePort",
            {{10, 5, 0, 5}, {10, 4, 10, 5}, {10, 3, 10, 4}, {11, 3, 10, 3}},
            {{10, 5}, {10, 3}, {11, 3}}},
        // At the cap the end is joined straight to the last corner.
        walk_case_t{
            "Oblique",
            {{10, 5, 0, 5}, {11, 5, 10, 5}, {12, 5, 11, 5}, {20, 9, 12, 5}},
            {{10, 5}, {12, 5}, {20, 9}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

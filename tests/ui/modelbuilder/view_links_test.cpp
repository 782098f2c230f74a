// The link list of a subsystem: insertion, removal by port and by block,
// re-routing after a move and drawing through the painter.
#include "ui/modelbuilder/view_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_painter.h"
#include "tests/ui/modelbuilder/editor_fake.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/metrics.h"

namespace tb3 = selkar::tb3;
using ombrix::test::RecordingPainter;
using ombrix::test::TestBlock;

namespace {

// The addresses of a and b identify the link ends that names() prints.
struct Blocks {
  TestBlock a{2, 2};
  TestBlock b{3, 1};
};

// "a0>b1": a's output 0 to b's input 1; "a1>b-1": into b's enable port.
std::vector<std::string> names(const tb3::ViewLinks &links, const Blocks &k) {
  std::vector<std::string> out;
  // Any block other than a or b prints as "?".
  const auto name = [&](const tb3::ViewBlock *v) {
    return v == &k.a ? "a" : v == &k.b ? "b" : "?";
  };
  for (const auto &l : links.links) {
    out.push_back(std::string(name(l.source)) + std::to_string(l.source_port) +
                  ">" + name(l.destination) +
                  std::to_string(l.destination_port));
  }
  return out;
}

// The removal step is a plain function pointer, so each case is a capture-less lambda that
// converts to it.
struct removal_case_t {
  const char *name;
  void (*remove)(tb3::ViewLinks &, const Blocks &);
  std::vector<std::string> left;
};

void PrintTo(const removal_case_t &c, std::ostream *os) { *os << c.name; }

class LinkRemoval : public ::testing::TestWithParam<removal_case_t> {};

TEST_P(LinkRemoval, KeepsTheOthersInOrder) {
  Blocks k;
  tb3::ViewLinks links;
  // Each link holds source, destination, source port, destination port and path. The six links mix
  // both directions, the enable port -1 and a link from a back to a.
  links.links = {{&k.a, &k.b, 0, 0, {}}, {&k.a, &k.b, 1, 1, {}},
                 {&k.b, &k.a, 0, 1, {}}, {&k.a, &k.b, 0, -1, {}},
                 {&k.a, &k.b, 1, 2, {}}, {&k.a, &k.a, 1, 0, {}}};
  GetParam().remove(links, k);
  EXPECT_EQ(names(links, k), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkRemoval,
    ::testing::Values(
        removal_case_t{
            "Input1",
            [](tb3::ViewLinks &l, const Blocks &k) { l.remove_input(&k.b, 1); },
            {"a0>b0", "b0>a1", "a0>b-1", "a1>b2", "a1>a0"}},
        removal_case_t{"Enable",
                       [](tb3::ViewLinks &l, const Blocks &k) {
                         // Only a0>b-1 goes, since -1 is matched like any other input port number.
                         l.remove_input(&k.b, -1);
                       },
                       {"a0>b0", "a1>b1", "b0>a1", "a1>b2", "a1>a0"}},
        removal_case_t{"Output1",
                       [](tb3::ViewLinks &l, const Blocks &k) {
                         // Every link leaving a from port 1 goes, whatever its destination,
                         // including a1>a0.
                         l.remove_output(&k.a, 1);
                       },
                       {"a0>b0", "b0>a1", "a0>b-1"}},
        removal_case_t{"InputGap",
                       [](tb3::ViewLinks &l, const Blocks &k) {
                         // Nothing is removed: b's input ports above 0 shift down by one, so 1
                         // becomes 0 and 2 becomes 1, while b0 and b-1 stay.
                         l.close_input_gap(&k.b, 1);
                       },
                       {"a0>b0", "a1>b0", "b0>a1", "a0>b-1", "a1>b1", "a1>a0"}},
        removal_case_t{"OutputGap",
                       [](tb3::ViewLinks &l, const Blocks &k) {
                         // Every link leaving a from port 1 now leaves from port 0, and the count
                         // is unchanged.
                         l.close_output_gap(&k.a, 1);
                       },
                       {"a0>b0", "a0>b1", "b0>a1", "a0>b-1", "a0>b2", "a0>a0"}},
        removal_case_t{
            "BlockB",
            [](tb3::ViewLinks &l, const Blocks &k) { l.remove_block(&k.b); },
            {"a1>a0"}}),
    [](const auto &info) { return std::string(info.param.name); });

// insert moves the path out of the pending link, leaving it empty, but keeps the other fields, so
// source still points at a.
TEST(Links, InsertMovesThePathOut) {
  Blocks k;
  tb3::ViewLinks links;
  tb3::link_t pending{&k.a, &k.b, 1, 2, {{1, 2}, {3, 4}}};
  links.insert(pending);
  ASSERT_EQ(links.links.size(), 1u);
  EXPECT_TRUE(pending.path.empty());
  EXPECT_EQ(pending.source, &k.a);
  EXPECT_EQ(links.links[0].path, (std::vector<tb3::point_t>{{1, 2}, {3, 4}}));
  EXPECT_EQ(links.links[0].destination_port, 2);
}

// route_block re-lays the path of every link touching b from the source's output position to b's
// input position, each end truncated to whole pixels.
TEST(Links, RouteBlockLaysNewPathsBetweenThePorts) {
  Blocks k;
  k.a.properties->x = 10.5f;
  k.a.properties->y = 20.0f;
  k.b.properties->x = 200.0f;
  k.b.properties->y = 100.0f;
  TestBlock c{1, 1};
  tb3::ViewBlockSubSys subsystem;
  tb3::ViewLinks links;
  const std::vector<tb3::point_t> bent = {{0, 0}, {5, 5}, {9, 9}};
  links.links = {{&k.a, &k.b, 1, -1, bent},
                 {&k.a, &k.b, 0, 2, bent},
                 {&c, &c, 0, 0, bent}};
  links.route_block(k.b, subsystem);
  for (int i = 0; i < 2; ++i) {
    const tb3::link_t &l = links.links[static_cast<std::size_t>(i)];
    const ImVec2 from = k.a.outport_position(l.source_port);
    const ImVec2 to = k.b.port_position(l.destination_port);
    ASSERT_GE(l.path.size(), 2u) << i;
    EXPECT_EQ(l.path.front(),
              (tb3::point_t{static_cast<float>(static_cast<int>(from.x)),
                            static_cast<float>(static_cast<int>(from.y))}));
    EXPECT_EQ(l.path.back(),
              (tb3::point_t{static_cast<float>(static_cast<int>(to.x)),
                            static_cast<float>(static_cast<int>(to.y))}));
  }
  // The enable port is the top centre.
  EXPECT_EQ(links.links[0].path.back().x, 235.0f);
  // The c-to-c link does not touch b, so it keeps its old bent path.
  EXPECT_EQ(links.links[2].path, bent);
}

// Each theme number is paired with the line colour it must give.
struct draw_case_t {
  std::int32_t theme;
  selkar::gfx::rgba_t colour;
};

class LinksDraw : public ::testing::TestWithParam<draw_case_t> {};

// The pending path is drawn first, then each segment of each link at width 2. Then a square of
// side model_spacing is filled at each interior corner, (120, 100) and (120, 140), and none at the
// ends. The link with an empty path draws nothing.
TEST_P(LinksDraw, PendingFirstThenLinksWithCornerHandles) {
  Blocks k;
  tb3::ViewLinks links;
  links.pending.path = {{0, 0}, {10, 0}};
  links.links = {
      {&k.a, &k.b, 0, 0, {{100, 100}, {120, 100}, {120, 140}, {160, 140}}},
      {&k.a, &k.b, 0, 1, {}}};
  RecordingPainter painter(800, 600, GetParam().theme);
  links.draw(painter);
  const double s = selkar::metrics::model_spacing;
  const std::vector<std::string> expected = {
      RecordingPainter::line_of({"line", GetParam().colour, {0, 0, 10, 0, 2}}),
      RecordingPainter::line_of(
          {"line", GetParam().colour, {100, 100, 120, 100, 2}}),
      RecordingPainter::line_of(
          {"line", GetParam().colour, {120, 100, 120, 140, 2}}),
      RecordingPainter::line_of(
          {"line", GetParam().colour, {120, 140, 160, 140, 2}}),
      RecordingPainter::line_of({"fill_rectangle",
                                 GetParam().colour,
                                 {120 - s / 2, 100 - s / 2, s, s}}),
      RecordingPainter::line_of({"fill_rectangle",
                                 GetParam().colour,
                                 {120 - s / 2, 140 - s / 2, s, s}}),
  };
  std::vector<std::string> got;
  // Calls are turned into text with line_of so that a mismatch prints readably.
  for (const auto &call : painter.calls)
    got.push_back(RecordingPainter::line_of(call));
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinksDraw,
    ::testing::Values(draw_case_t{0, {0.94f, 0.94f, 0.94f, 0.86f}},
                      draw_case_t{1, {0.11f, 0.11f, 0.11f, 0.96f}}));

} // namespace

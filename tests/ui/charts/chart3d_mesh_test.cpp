// The 3D surface chart: the HSV table, refusals of malformed meshes, faces
// (count, depth order, kept between frames), the colour bar and the axes as
// a recording painter sees them.
#include "ui/charts/chart3d_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/console_spy.h"
#include "tests/support/recording_painter.h"
#include "ui/charts/axes_2d.h"

namespace {

namespace ch = selkar::tb4::ch;
using ombrix::test::ConsoleSpy;
using ombrix::test::RecordingPainter;

// Builds a series whose x holds the grid along the first axis, z the grid along the depth axis and
// y the heights, each copied in through assign(size, pointer). The heights run row after row with
// x moving fastest, so the height at (x[j], z[i]) sits at y[j + i * x.size()].
std::shared_ptr<ch::dco_t> mesh_of(const std::vector<double>& x, const std::vector<double>& z,
                                   const std::vector<double>& y, const std::string& name = "m") {
  auto s = std::make_shared<ch::dco_t>();
  s->name = name;
  s->x.assign(x.size(), x.data());
  s->z.assign(z.size(), z.data());
  s->y.assign(y.size(), y.data());
  return s;
}

// An n x n grid over [0, n - 1] on both axes with heights h(j, i).
template <class Height>
std::shared_ptr<ch::dco_t> grid(std::size_t n, Height h) {
  // The same values 0..n-1 serve as both the x and the z grid. For n = 3 and h = j + i this gives
  // x = z = {0, 1, 2} and y = {0, 1, 2, 1, 2, 3, 2, 3, 4}.
  std::vector<double> x(n), y(n * n);
  for (std::size_t j = 0; j < n; ++j) x[j] = static_cast<double>(j);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) y[j + i * n] = h(static_cast<double>(j), static_cast<double>(i));
  return mesh_of(x, x, y);
}

// ---- colours ------------------------------------------------------------------

struct HsvCase {
  // A case gives hue in degrees, saturation and value, then the red, green and blue expected back;
  // name only labels the case.
  const char* name;
  double h, s, v;
  float r, g, b;
};

// Prints only the name, so a failing case is reported by its label.
std::ostream& operator<<(std::ostream& os, const HsvCase& c) { return os << c.name; }

class Hsv : public ::testing::TestWithParam<HsvCase> {};

TEST_P(Hsv, SixSectors) {
  const auto& c = GetParam();
  // The alpha argument, 0.4, must come back unchanged for every hue. Orange traced: chroma v × s =
  // 0.4 and floor v − chroma = 0.4; hue 30 is halfway through the first sector, so green gets 0.4
  // × 0.5 + 0.4 = 0.6, giving (0.8, 0.6, 0.4). A saturation of zero or below gives grey at the
  // value.
  const selkar::gfx::rgba_t got = ch::hsv_colour(c.h, c.s, c.v, 0.4);
  EXPECT_NEAR(got.r, c.r, 1e-6);
  EXPECT_NEAR(got.g, c.g, 1e-6);
  EXPECT_NEAR(got.b, c.b, 1e-6);
  EXPECT_FLOAT_EQ(got.a, 0.4f);
}

// Hue 360 must wrap round to the same red as hue 0.
INSTANTIATE_TEST_SUITE_P(Cases, Hsv,
                         ::testing::Values(HsvCase{"red", 0, 1, 1, 1, 0, 0}, HsvCase{"yellow", 60, 1, 1, 1, 1, 0},
                                           HsvCase{"green", 120, 1, 1, 0, 1, 0}, HsvCase{"cyan", 180, 1, 1, 0, 1, 1},
                                           HsvCase{"blue", 240, 1, 1, 0, 0, 1}, HsvCase{"magenta", 300, 1, 1, 1, 0, 1},
                                           HsvCase{"full_turn_is_red", 360, 1, 1, 1, 0, 0},
                                           HsvCase{"orange", 30, 0.5, 0.8, 0.8, 0.6, 0.4},
                                           HsvCase{"violet", 270, 0.5, 0.8, 0.6, 0.4, 0.8},
                                           HsvCase{"no_saturation", 200, 0, 0.6, 0.6, 0.6, 0.6},
                                           HsvCase{"negative_saturation", 90, -1, 0.6, 0.6, 0.6, 0.6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeshColour, LowestIsSixtyDegreesHighestAFullTurn) {
  const auto low = ch::mesh_colour(0.0, 0);  // hue 60, s 0.6, v 0.6
  // Chroma 0.6 × 0.6 = 0.36 over a floor of 0.24, so at hue 60 red and green both reach 0.6 and
  // blue stays at the floor.
  EXPECT_NEAR(low.r, 0.6, 1e-6);
  EXPECT_NEAR(low.g, 0.6, 1e-6);
  EXPECT_NEAR(low.b, 0.24, 1e-6);
  const auto high = ch::mesh_colour(1.0, 1);  // hue 360, s 0.8
  // Chroma 0.8 × 0.6 = 0.48 over a floor of 0.12, so the value is 0.6 and only red rises above the
  // floor.
  EXPECT_NEAR(high.r, 0.6, 1e-6);
  EXPECT_NEAR(high.g, 0.12, 1e-6);
  EXPECT_NEAR(high.b, 0.12, 1e-6);
  EXPECT_FLOAT_EQ(high.a, 0.4f);
}

// ---- series ------------------------------------------------------------------

TEST(Chart3DMesh, StartsWithTheBaseWordAndNoFullNames) {
  ch::Chart3DMesh chart(1);
  EXPECT_EQ(chart.kind, "mesh");
  // The mesh chart keeps the base flag word exactly. The 3D line chart adds 0xc00008000 to the
  // same word, and the 0x8000 bit of that addition stays clear here.
  EXPECT_EQ(chart.flags, 0x181e0101fULL);
  EXPECT_EQ(chart.flags & 0x8000, 0u);
  // The legend starts with its geometry flag and its swatches both off.
  EXPECT_EQ(chart.legend.geometry->flag, 0);
  EXPECT_EQ(chart.legend.show_swatches, 0);
}

// A grid and heights that add_series must refuse, and the text its single console line must
// contain.
struct RefuseCase {
  const char* name;
  std::vector<double> x, z, y;
  const char* words;
};

std::ostream& operator<<(std::ostream& os, const RefuseCase& c) { return os << c.name; }

class Refuse : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(Refuse, MalformedMeshIsRefusedAndTheChartStaysUsable) {
  const auto& c = GetParam();
  ch::Chart3DMesh chart(1);
  ConsoleSpy spy;
  // A refused mesh leaves series empty and prints exactly one console line, which names the series
  // in quotes, here 'bad'.
  chart.add_series(mesh_of(c.x, c.z, c.y, "bad"));
  EXPECT_TRUE(chart.series.empty());
  ASSERT_EQ(spy.lines.size(), 1u);
  EXPECT_NE(spy.lines[0].find("'bad'"), std::string::npos) << spy.lines[0];
  EXPECT_NE(spy.lines[0].find(c.words), std::string::npos) << spy.lines[0];
  // With nothing held, drawing shows the no-data text as the first text call.
  RecordingPainter painter(200, 200);
  chart.draw(painter);
  EXPECT_EQ(painter.of("text").at(0).text, "No data to display");
  // A well-formed 3 x 3 grid is still accepted afterwards. It has (3 − 1) × (3 − 1) = 4 faces of
  // two triangles each, so 8 triangles.
  chart.add_series(grid(3, [](double j, double i) { return j + i; }));
  EXPECT_EQ(chart.series.size(), 1u);
  // Clearing the record leaves only the second frame's calls to count.
  painter.calls.clear();
  chart.draw(painter);
  EXPECT_EQ(painter.count("fill_triangle"), 8u);
}

// The count wanted is x size times z size, x first: 3 and 2 need 6 heights, and 2 and 2 need 4. An
// axis with fewer than two values gets its own words even when the count would match, as 1 × 3 = 3
// does for one_x.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refuse,
    ::testing::Values(RefuseCase{"too_few_heights", {0, 1, 2}, {0, 1}, {1, 2, 3, 4, 5}, "3 x 2 heights (5 given)"},
                      RefuseCase{"too_many_heights", {0, 1}, {0, 1}, {1, 2, 3, 4, 5}, "2 x 2 heights (5 given)"},
                      RefuseCase{"one_x", {0}, {0, 1, 2}, {1, 2, 3}, "at least 2 grid values"},
                      RefuseCase{"no_z", {0, 1, 2, 3}, {}, {1, 2, 3, 4}, "at least 2 grid values"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Chart3DMesh, OneMeshOnlyAndRemovalEmptiesIt) {
  ch::Chart3DMesh chart(1);
  chart.add_series(grid(3, [](double j, double i) { return j * i; }));
  // The second mesh is ignored. The 3 x 3 grid with heights j × i, running 0..4, stays, so the
  // height view is [0, 4] and the depth view ends at 2.
  chart.add_series(grid(4, [](double j, double) { return j; }));
  ASSERT_EQ(chart.series.size(), 1u);
  EXPECT_EQ(chart.series[0]->x.size(), 3u);
  EXPECT_EQ(chart.scaler_left->view_min, 0);
  EXPECT_EQ(chart.scaler_left->view_max, 4);
  EXPECT_EQ(chart.scaler_third->view_max, 2);
  // An index past the single series still empties the chart and its faces.
  chart.remove_series_at(7);
  EXPECT_TRUE(chart.series.empty());
  EXPECT_TRUE(chart.faces().empty());
}

// ---- faces ---------------------------------------------------------------------

// The depth key of a face computed here from the corners: min over the four of
// the distance of (c T) columns 0 and 1 to (1, 1).
double key_of(const ch::Chart3DMesh& chart, const ch::dco_t& s, std::size_t j, std::size_t i) {
  const std::size_t nx = s.x.size();
  // Starting at infinity means the first corner always sets the minimum.
  double key = std::numeric_limits<double>::infinity();
  for (const auto& [dj, di] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    const std::size_t jj = j + dj, ii = i + di;
    // Each corner is scaled to [0, 1] by the current x, height and depth views before
    // chart.transform maps it. On the FaceOrder grid, x 1 becomes 0.5 and height 1 becomes (1 + 2)
    // / 6 = 0.5.
    const ch::vec4_t c{
        (s.x[jj] - chart.scaler_x->view_min) / (chart.scaler_x->view_max - chart.scaler_x->view_min),
        (s.y[jj + ii * nx] - chart.scaler_left->view_min) / (chart.scaler_left->view_max - chart.scaler_left->view_min),
        (s.z[ii] - chart.scaler_third->view_min) / (chart.scaler_third->view_max - chart.scaler_third->view_min), 1};
    const ch::vec4_t p = ch::transform4(c, chart.transform);
    key = std::min(key, std::hypot(p[0] - 1, p[1] - 1));
  }
  return key;
}

struct OrderCase {
  const char* name;
  // Passed to rotate as dx, with dy 0.
  double turn;  // pointer pixels
};

std::ostream& operator<<(std::ostream& os, const OrderCase& c) { return os << c.name; }

class FaceOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FaceOrder, ThreeByThreeGivesFourFacesFarthestFirst) {
  ch::Chart3DMesh chart(1);
  // Heights j² − i over the 3 x 3 grid run from −2 at (0, 2) to 4 at (2, 0), a span of 6. The
  // projection below relies on the views matching these ranges, hence (y + 2) / 6, x / 2 and z /
  // 2.
  chart.add_series(grid(3, [](double j, double i) { return j * j - i; }));
  // At 40 pixels a radian, 62.83 and 125.66 pixels are a quarter and a half turn, and −17 pixels
  // is −0.425 radian.
  chart.rotate(GetParam().turn, 0);
  RecordingPainter painter(300, 200);
  chart.prepare_frame(painter);
  chart.draw_series(painter);
  const ch::dco_t& s = *chart.series[0];
  const auto triangles = painter.of("fill_triangle");
  ASSERT_EQ(triangles.size(), 8u);
  // Each face's first triangle starts at its corner c0: find which face it is.
  std::vector<double> keys;
  // Triangles come in pairs, one pair per face, so every second triangle opens a new face.
  for (std::size_t k = 0; k < triangles.size(); k += 2) {
    const auto& t = triangles[k];
    bool found = false;
    // Only the four lower corners (j, i) with j and i in {0, 1} can open a face. args[0] and
    // args[1] are the first vertex's x and y.
    for (std::size_t i = 0; i < 2 && !found; ++i)
      for (std::size_t j = 0; j < 2 && !found; ++j) {
        const ch::point2_t c0 = chart.project(s.x[j] / 2, (s.y[j + i * 3] + 2) / 6, s.z[i] / 2, 300, 200);
        if (std::fabs(c0.x - t.args[0]) < 1e-3 && std::fabs(c0.y - t.args[1]) < 1e-3) {
          keys.push_back(key_of(chart, s, j, i));
          found = true;
        }
      }
    ASSERT_TRUE(found) << painter.log();
    // Both triangles of a face share its colour and its corners c1 and c2.
    EXPECT_EQ(RecordingPainter::line_of(triangles[k + 1]).substr(0, 30), RecordingPainter::line_of(t).substr(0, 30));
    // The second triangle starts at the first one's third vertex (args 4) and ends at its second
    // vertex (args 2); only x is compared.
    EXPECT_NEAR(triangles[k + 1].args[0], t.args[4], 1e-9);
    EXPECT_NEAR(triangles[k + 1].args[4], t.args[2], 1e-9);
  }
  // Read backwards the keys must ascend, so in draw order they never grow. The face farthest from
  // (1, 1) is painted first and nearer faces cover it.
  EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend())) << painter.log();
}

INSTANTIATE_TEST_SUITE_P(Cases, FaceOrder,
                         ::testing::Values(OrderCase{"unturned", 0}, OrderCase{"quarter_turn", 62.8318530718},
                                           OrderCase{"half_turn", 125.6637061436}, OrderCase{"odd_turn", -17}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Chart3DMesh, FacesAreKeptUntilTheRotationTheViewOrTheDataChange) {
  ch::Chart3DMesh chart(1);
  // A 4 x 4 grid has 3 × 3 = 9 faces, so 18 triangles.
  chart.add_series(grid(4, [](double j, double i) { return std::sin(j) + i; }));
  RecordingPainter painter(300, 200);
  // Clears the record first, so each call counts the triangles of one frame only.
  const auto frame = [&] {
    painter.calls.clear();
    chart.draw(painter);
    return painter.count("fill_triangle");
  };
  EXPECT_EQ(frame(), 18u);
  EXPECT_EQ(frame(), 18u);
  // Two frames with nothing changed share a single build of the faces.
  EXPECT_EQ(chart.builds(), 1u);
  chart.rotate(5, 0);
  frame();
  EXPECT_EQ(chart.builds(), 2u);
  // Changing the height view also forces a rebuild, even though the data is unchanged.
  chart.scaler_left->set_view_range(-1, 10);
  frame();
  EXPECT_EQ(chart.builds(), 3u);
  chart.remove_series_at(0);
  // New data is rebuilt on the next frame: 2 × 2 faces give 8 triangles.
  chart.add_series(grid(3, [](double j, double) { return j; }));
  EXPECT_EQ(frame(), 8u);
  EXPECT_EQ(chart.builds(), 4u);
}

TEST(Chart3DMesh, FacesWithHeightsThatAreNotFiniteAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ch::Chart3DMesh chart(1);
  // The NaN is the height at x 1, z 1, index 1 + 1 × 3 = 4.
  chart.add_series(mesh_of({0, 1, 2}, {0, 1, 2}, {0, 1, 2, 3, nan, 5, 6, 7, 8}));
  RecordingPainter painter(300, 200);
  chart.draw(painter);
  // Every face touches the middle point.
  EXPECT_EQ(painter.count("fill_triangle"), 0u);
  // The height range skips the NaN and ends at 8, the largest finite height.
  EXPECT_EQ(chart.scaler_left->view_max, 8);
}

TEST(Chart3DMesh, AFlatMeshHasNoHeightSpanAndDrawsNothing) {
  ch::Chart3DMesh chart(1);
  // Every height is 2.5, so the height span is zero. Then no faces, axis lines or texts appear,
  // even with each axis pass called directly.
  chart.add_series(grid(3, [](double, double) { return 2.5; }));
  RecordingPainter painter(300, 200);
  chart.prepare_frame(painter);
  chart.draw_axis_x(painter);
  chart.draw_axis_y(painter);
  chart.draw_axis_z(painter);
  chart.draw_series(painter);
  EXPECT_EQ(painter.count("fill_triangle"), 0u);
  EXPECT_EQ(painter.count("line"), 0u);
  EXPECT_EQ(painter.count("text"), 0u) << painter.log();
}

// ---- colour bar ------------------------------------------------------------------

TEST(ColourBar, TwoHundredHighGivesNineBandsOverOneHundredEighty) {
  ch::Chart3DMesh chart(1);
  // Heights 10 (j + i) span 0..40 on a 300 x 200 area.
  chart.add_series(grid(3, [](double j, double i) { return 10 * (j + i); }));
  RecordingPainter painter(300, 200);
  chart.prepare_frame(painter);
  chart.draw_series(painter);
  std::vector<double> bands;
  // Each band is a horizontal line from x 250 to 290 drawn 20 thick, so the bar is 40 wide at the
  // right edge of the area.
  for (const auto& l : painter.of("line")) {
    ASSERT_EQ(l.args[0], 250);
    ASSERT_EQ(l.args[2], 290);
    ASSERT_EQ(l.args[1], l.args[3]);
    ASSERT_EQ(l.args[4], 20);
    // The colour follows the band's place in the 200-pixel area: hue 60 + 300 (1 − y / 200). The
    // top band at y 10 gets hue 345 and the bottom one at y 170 gets hue 105, at saturation and
    // value 0.6.
    const auto want = ch::hsv_colour((1 - l.args[1] / 200) * 300 + 60, 0.6, 0.6, 0.4);
    EXPECT_FLOAT_EQ(l.colour.r, want.r);
    EXPECT_FLOAT_EQ(l.colour.g, want.g);
    EXPECT_FLOAT_EQ(l.colour.b, want.b);
    bands.push_back(l.args[1]);
  }
  // Nine bands 20 apart, centred at 10 through 170, fill the bar's 180 pixels.
  EXPECT_EQ(bands, (std::vector<double>{10, 30, 50, 70, 90, 110, 130, 150, 170}));
  const auto frame = painter.of("rectangle");
  ASSERT_FALSE(frame.empty());
  // The bar's outline is x 250, y 0, 40 wide and 180 high, with a last argument of 1.
  EXPECT_EQ(frame[0].args, (std::vector<double>{250, 0, 40, 180, 1}));
  // Maximum at the top, middle centred, minimum at the bottom; all end at the bar.
  std::vector<std::string> labels;
  for (const auto& t : painter.of("text")) labels.push_back(t.text);
  // At a thousandth of the height step (40).
  EXPECT_EQ(labels, (std::vector<std::string>{"40.00", "20.00", "0.00"}));
  // There is one box per label, each with its right edge at x 250 where the bar starts. The top
  // box starts at y 0, the middle one is centred on 100 and the bottom one ends at 200, the full
  // area height rather than the bar's 180.
  const auto boxes = painter.of("fill_rectangle");
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& b : boxes) EXPECT_DOUBLE_EQ(b.args[0] + b.args[2], 250);
  EXPECT_DOUBLE_EQ(boxes[0].args[1], 0);
  EXPECT_DOUBLE_EQ(boxes[1].args[1] + boxes[1].args[3] / 2, 100);
  EXPECT_DOUBLE_EQ(boxes[2].args[1] + boxes[2].args[3], 200);
}

// ---- axes ---------------------------------------------------------------------

struct MeshAxisCase {
  const char* name;
  double top;  // the x grid and z grid run over [0, top]
  // Lines drawn besides the axis line itself.
  std::size_t grid_lines;
  std::vector<std::string> labels;
};

std::ostream& operator<<(std::ostream& os, const MeshAxisCase& c) { return os << c.name; }

class MeshAxes : public ::testing::TestWithParam<MeshAxisCase> {};

TEST_P(MeshAxes, OneTickWantedPerAxis) {
  const auto& c = GetParam();
  ch::Chart3DMesh chart(1);
  // Heights 0..3 over a 2 x 2 grid; only the top of the x and z grid changes between cases.
  chart.add_series(mesh_of({0, c.top}, {0, c.top}, {0, 1, 2, 3}));
  RecordingPainter painter(300, 200);
  chart.prepare_frame(painter);
  chart.draw_axis_x(painter);
  const auto faint = ch::chart_colours(0).faint;
  const auto lines = painter.of("line");
  // The axis line comes first, 2 wide in the faint colour, followed by the grid lines.
  ASSERT_EQ(lines.size(), 1 + c.grid_lines) << painter.log();
  EXPECT_EQ(lines[0].args[4], 2.0);
  EXPECT_EQ(lines[0].colour.r, faint.r);
  std::vector<std::string> labels;
  for (const auto& t : painter.of("text")) labels.push_back(t.text);
  EXPECT_EQ(labels, c.labels);
}

// With top 10 no grid line or label appears. With top 5 there is one label, '5', and two grid
// lines.
INSTANTIATE_TEST_SUITE_P(Cases, MeshAxes,
                         ::testing::Values(MeshAxisCase{"view_of_ten_steps_twenty_no_tick", 10, 0, {}},
                                           MeshAxisCase{"view_of_five_ticks_at_its_end", 5, 2, {"5"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeshAxes, CornerLabelsFollowTheDepthTicks) {
  ch::Chart3DMesh chart(1);
  // x runs from −5 to 0, z from 2 to 7, and the heights from 1 to 6.
  chart.add_series(mesh_of({-5, 0}, {2, 7}, {1, 2, 3, 6}));
  RecordingPainter painter(300, 200);
  chart.prepare_frame(painter);
  chart.draw_axis_z(painter);
  chart.draw_labels_z(painter);
  std::vector<std::string> labels;
  for (const auto& t : painter.of("text")) labels.push_back(t.text);
  // After the depth axis's single tick label '7', the corner labels give each axis's low end, x
  // −5, height 1 and depth 2, in the order x, y, z.
  EXPECT_EQ(labels, (std::vector<std::string>{"7", "x=-5", "y=1", "z=2"}));
}

// The faces are translucent: the corner labels at the origin come after them.
TEST(MeshAxes, CornerLabelsAreDrawnOverTheFaces) {
  ch::Chart3DMesh chart(1);
  chart.add_series(mesh_of({-5, 0, 5}, {2, 7, 12}, {1, 2, 3, 6, 5, 4, 3, 2, 1}));
  RecordingPainter painter(300, 200);
  chart.draw(painter);
  // first_corner starts at the call count, meaning not found, and keeps only the first text that
  // starts with "x=". last_face moves on to each later triangle.
  std::size_t last_face = 0, first_corner = painter.calls.size();
  for (std::size_t i = 0; i < painter.calls.size(); ++i) {
    const auto& c = painter.calls[i];
    if (c.op == "fill_triangle") last_face = i;
    if (c.op == "text" && c.text.rfind("x=", 0) == 0 && first_corner == painter.calls.size()) first_corner = i;
  }
  ASSERT_GT(last_face, 0u) << painter.log();
  ASSERT_LT(first_corner, painter.calls.size()) << painter.log();
  // Every face must come before the first corner label.
  EXPECT_LT(last_face, first_corner);
}

}  // namespace

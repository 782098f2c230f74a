// The shared 3D machinery (look-at, rotation, projection of the cube) and the
// 3D line chart: series use, depth from the second series, thinning, and the
// axes as a recording painter sees them.
#include "ui/charts/chart3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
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

// 1/√2, 1/√3 and 1/√6, the factors that normalise the view's axes.
const double r2 = 1 / std::sqrt(2.0);
const double r3 = 1 / std::sqrt(3.0);
const double r6 = 1 / std::sqrt(6.0);

// A series with the given name, with x and y copied in through assign.
std::shared_ptr<ch::dco_t> series_of(const std::string& name, const std::vector<double>& x,
                                     const std::vector<double>& y) {
  auto s = std::make_shared<ch::dco_t>();
  s->name = name;
  s->x.assign(x.size(), x.data());
  s->y.assign(y.size(), y.data());
  return s;
}

// n values 0, scale, 2 × scale, and so on; ramp(4) is {0, 1, 2, 3}.
std::vector<double> ramp(std::size_t n, double scale = 1.0) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = scale * static_cast<double>(i);
  return v;
}

// ---- look-at ------------------------------------------------------------------

TEST(LookAt, FromTheCubesFarCornerTowardsTheOrigin) {
  ch::Chart3DLine chart(1);
  RecordingPainter painter(200, 200);
  chart.prepare_frame(painter);
  // Columns s = (1, 0, -1)/sqrt 2, u = (-1, 2, -1)/sqrt 6, -f = (1, 1, 1)/sqrt 3;
  // last row: -eye.s = 0, -eye.u = 0, eye.f = -sqrt 3.
  const ch::mat4_t want = {r2, -r6, r3, 0, 0, 2 * r6, r3, 0, -r2, -r6, r3, 0, 0, 0, -std::sqrt(3.0), 1};
  // Entries are compared one by one in the order the matrix stores them, to within 1e-12.
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(chart.view[k], want[k], 1e-12) << "entry " << k;
  // The eye itself lands on the view's origin.
  const ch::vec4_t eye = ch::transform4({1, 1, 1, 1}, chart.view);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(eye[k], 0.0, 1e-12);
}

// ---- rotation ----------------------------------------------------------------

struct RotateCase {
  const char* name;
  std::vector<std::pair<double, double>> moves;
  double angle;
};

std::ostream& operator<<(std::ostream& os, const RotateCase& c) { return os << c.name; }

class Rotate : public ::testing::TestWithParam<RotateCase> {};

TEST_P(Rotate, TurnsAboutTheVerticalByDxOnly) {
  ch::Chart3DLine chart(1);
  // Each move turns by dx / 40 radians and the turns add up; dy is never read.
  for (const auto& [dx, dy] : GetParam().moves) chart.rotate(dx, dy);
  const double c = std::cos(GetParam().angle), s = std::sin(GetParam().angle);
  // A turn of angle a about the vertical leaves y alone and mixes x and z through cos a and sin a.
  // For the moves 10 then 30, the total of 40 pixels gives cos 1 and sin 1.
  const ch::mat4_t want = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(chart.rotation[k], want[k], 1e-12) << "entry " << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, Rotate,
                         ::testing::Values(RotateCase{"forty_pixels_one_radian", {{40, 0}}, 1.0},
                                           RotateCase{"dy_plays_no_part", {{40, 250}}, 1.0},
                                           RotateCase{"backwards", {{-40, -3}}, -1.0},
                                           RotateCase{"moves_add_up", {{10, 1}, {30, -7}}, 1.0},
                                           RotateCase{"none", {}, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- projection of the cube ------------------------------------------------------

struct CornerCase {
  const char* name;
  ch::vec3_t corner;
  double x;
  double y;
};

std::ostream& operator<<(std::ostream& os, const CornerCase& c) { return os << c.name; }

class CubeCorners : public ::testing::TestWithParam<CornerCase> {};

// On a 200 x 200 area: x = 100 + 100 (x - z) / sqrt 2, y = 100 + 100 (x - 2y + z) / sqrt 6.
TEST_P(CubeCorners, LandWhereTheViewFromOneOneOnePutsThem) {
  ch::Chart3DLine chart(1);
  RecordingPainter painter(200, 200);
  chart.prepare_frame(painter);
  const auto& c = GetParam();
  // For corner x the formula gives 100 + 100 / √2 = 170.71 across and 100 + 100 / √6 = 140.82
  // down. Corner (1, 1, 1) has x − z = 0 and x − 2y + z = 0, so it lands on the centre just like
  // the origin.
  const ch::point2_t p = chart.project(c.corner[0], c.corner[1], c.corner[2], 200, 200);
  EXPECT_NEAR(p.x, c.x, 1e-6);
  EXPECT_NEAR(p.y, c.y, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, CubeCorners,
                         ::testing::Values(CornerCase{"origin", {0, 0, 0}, 100, 100},
                                           CornerCase{"x", {1, 0, 0}, 170.710678118, 140.824829046},
                                           CornerCase{"y", {0, 1, 0}, 100, 18.350341907},
                                           CornerCase{"z", {0, 0, 1}, 29.289321881, 140.824829046},
                                           CornerCase{"xy", {1, 1, 0}, 170.710678118, 59.175170954},
                                           CornerCase{"xz", {1, 0, 1}, 100, 181.649658093},
                                           CornerCase{"yz", {0, 1, 1}, 29.289321881, 59.175170954},
                                           CornerCase{"xyz", {1, 1, 1}, 100, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CubeCorners, AQuarterTurnMovesXWhereMinusZWas) {
  ch::Chart3DLine turned(1), still(2);
  // 40 × π / 2 pixels is π / 2 radians, a quarter turn.
  turned.rotate(40 * std::numbers::pi / 2, 0);
  RecordingPainter painter(300, 200);
  turned.prepare_frame(painter);
  // Both charts prepare their frame on the same 300 x 200 painter, one turned and one not.
  still.prepare_frame(painter);
  const ch::point2_t a = turned.project(1, 0, 0, 300, 200);
  const ch::point2_t b = still.project(0, 0, -1, 300, 200);
  // The turned chart puts x = 1 exactly where the unturned one puts z = −1.
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

// ---- series ------------------------------------------------------------------

TEST(Chart3DLine, StartsAsATimeChartThatTheZoomToolRotates) {
  ch::Chart3DLine chart(1);
  EXPECT_EQ(chart.kind, "plot3d");
  // Compared with the mesh chart, the line chart adds 0xc00008000 to the same base flag word.
  EXPECT_EQ(chart.flags, 0x181e0101fULL | 0xc00008000ULL);
  EXPECT_FALSE(chart.has_side(0));
  EXPECT_TRUE(chart.all_right());
  EXPECT_FALSE(chart.any_left());
}

TEST(Chart3DLine, KeepsTwoSeriesAndDropsAThird) {
  ch::Chart3DLine chart(1);
  // Only two series are kept. The third, 'c', is dropped, 'b' stays second, and the two kept
  // series get different colours.
  for (const char* name : {"a", "b", "c"}) chart.add_series(series_of(name, ramp(4), ramp(4)));
  ASSERT_EQ(chart.series.size(), 2u);
  EXPECT_EQ(chart.series[1]->name, "b");
  EXPECT_NE(chart.series[0]->color.name, chart.series[1]->color.name);
  // The spy starts after the first adds, so it counts only the console lines that follow.
  ConsoleSpy spy;
  chart.remove_series_at(0);
  // With 4 x values and 3 y values the series is refused with one console line, leaving only 'b'.
  chart.add_series(series_of("bad", ramp(4), ramp(3)));
  EXPECT_EQ(chart.series.size(), 1u);
  EXPECT_EQ(spy.lines.size(), 1u);
}

TEST(Chart3DLine, ViewSetsTheRangesOfValueAndDepth) {
  ch::Chart3DLine chart(1);
  chart.add_series(series_of("a", ramp(11), {5, 1, 2, 3, 4, 9, 6, 7, 8, 0, -4}));
  chart.add_series(series_of("b", ramp(11), {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(chart.scaler_x->data_min, 0);
  EXPECT_EQ(chart.scaler_x->data_max, 10);
  // An x view of [1, 4] ranges the value axis over the first series' samples inside it (1, 2, 3,
  // 4, so 1 to 4) and the depth axis over the second's (10 to 40).
  chart.set_view_x(1, 4);
  EXPECT_EQ(chart.scaler_left->data_min, 1);
  EXPECT_EQ(chart.scaler_left->data_max, 4);
  EXPECT_EQ(chart.scaler_third->data_min, 10);
  EXPECT_EQ(chart.scaler_third->data_max, 40);
  chart.remove_series_at(1);
  // The depth keeps its last range.
  EXPECT_EQ(chart.scaler_third->data_max, 40);
}

struct DepthCase {
  const char* name;
  std::size_t n0;
  std::size_t n1;  // 0: no second series
  // The number of line segments expected.
  std::size_t segments;
};

std::ostream& operator<<(std::ostream& os, const DepthCase& c) { return os << c.name; }

class Depth : public ::testing::TestWithParam<DepthCase> {};

// Samples 1 apart on views of [0, 10]: every segment is far longer than the
// thinning distance, and each ends on (i, i, depth of i).
TEST_P(Depth, SampleIDrawsAtTheSecondSeriesValueAtI) {
  const auto& c = GetParam();
  ch::Chart3DLine chart(1);
  chart.add_series(series_of("a", ramp(c.n0), ramp(c.n0)));
  // The second series' x runs 0, 0.5, 1 and so on, yet depth is taken by sample index. Sample i
  // therefore draws at depth[i] whatever x the second series has there.
  const std::vector<double> depth = {3, 7, 1, 9, 4, 6, 2, 8, 5, 0};
  if (c.n1 > 0)
    chart.add_series(
        series_of("b", ramp(c.n1, 0.5), std::vector<double>(depth.begin(), depth.begin() + static_cast<long>(c.n1))));
  // With every view at [0, 10], a value v maps to v / 10 in the cube.
  for (ch::Scaler* s : {chart.scaler_x.get(), chart.scaler_left.get(), chart.scaler_third.get()})
    s->set_view_range(0, 10);
  // first and end cover every sample, so each series is drawn whole.
  for (auto& s : chart.series) {
    s->first = 0;
    s->end = s->x.size();
  }
  RecordingPainter painter(400, 400);
  chart.prepare_frame(painter);
  chart.draw_series(painter);
  const auto lines = painter.of("line");
  // There is one segment fewer than the shorter series has samples: 10 and 4 samples give 3. With
  // no second series, 6 samples give 5 at depth 0.
  ASSERT_EQ(lines.size(), c.segments) << painter.log();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const double i = static_cast<double>(k + 1);
    // Segment k ends at sample k + 1, at (i/10, i/10, depth[i]/10). args 2 and 3 are that end's x
    // and y, and arg 4 is the width of 2.
    const double z = c.n1 > 0 ? depth[k + 1] / 10 : 0.0;
    const ch::point2_t want = chart.project(i / 10, i / 10, z, 400, 400);
    EXPECT_NEAR(lines[k].args[2], want.x, 1e-9) << k;
    EXPECT_NEAR(lines[k].args[3], want.y, 1e-9) << k;
    EXPECT_EQ(lines[k].args[4], 2.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Depth,
                         ::testing::Values(DepthCase{"flat_without_depth", 6, 0, 5}, DepthCase{"same_lengths", 6, 6, 5},
                                           DepthCase{"depth_shorter_stops_the_line", 10, 4, 3},
                                           DepthCase{"depth_longer_is_not_read_past_the_line", 4, 10, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each row: the value and depth series (NaN where a value is missing), the
// second series' own first visible index, the segments drawn and the lines
// the console shows.
struct CompleteCase {
  const char* name;
  std::vector<double> y;
  std::vector<double> depth;
  std::uint64_t depth_first;
  std::size_t segments;
  std::size_t console_lines;
};

std::ostream& operator<<(std::ostream& os, const CompleteCase& c) { return os << c.name; }

class Complete : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(Complete, EverySampleWithAllThreeValuesIsDrawn) {
  const auto& c = GetParam();
  ch::Chart3DLine chart(1);
  ConsoleSpy spy;
  // Both series use x 0, 1, 2 and so on, so the value and depth of sample i share index i.
  chart.add_series(series_of("a", ramp(c.y.size()), c.y));
  chart.add_series(series_of("b", ramp(c.depth.size()), c.depth));
  for (ch::Scaler* s : {chart.scaler_x.get(), chart.scaler_left.get(), chart.scaler_third.get()})
    s->set_view_range(0, 10);
  chart.series[0]->first = 0;
  chart.series[0]->end = c.y.size();
  // The second series gets its own first index, which may differ from the first series'.
  chart.series[1]->first = c.depth_first;
  chart.series[1]->end = c.depth.size();
  RecordingPainter painter(400, 400);
  chart.prepare_frame(painter);
  chart.draw_series(painter);
  EXPECT_EQ(painter.of("line").size(), c.segments) << painter.log();
  EXPECT_EQ(spy.lines.size(), c.console_lines);
  // No endpoint may pass a NaN through to the painter.
  for (const auto& line : painter.of("line"))
    for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(line.args[k])) << painter.log();
}

// NaN marks a missing value in the cases below.
const double gap = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Cases, Complete,
    // Depths that jump about: samples on the view's diagonal would all
    // project onto one point.
    ::testing::Values(CompleteCase{"all_complete", {0, 1, 2, 3, 4, 5}, {3, 7, 1, 9, 4, 6}, 0, 5, 0},
                      CompleteCase{"depth_shorter_says_so", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 7, 1, 9}, 0, 3, 1},
                      CompleteCase{"depth_longer_says_so", {0, 1, 2, 3}, {3, 7, 1, 9, 4, 6, 2, 8, 5, 0}, 0, 3, 1},
                      CompleteCase{"value_missing_at_the_start", {gap, 1, 2, 3, 4, 5}, {3, 7, 1, 9, 4, 6}, 0, 4, 0},
                      CompleteCase{"depth_missing_at_the_start", {0, 1, 2, 3, 4, 5}, {gap, gap, 1, 9, 4, 6}, 0, 3, 0},
                      CompleteCase{"depth_missing_inside", {0, 1, 2, 3, 4, 5}, {3, 7, gap, 2, 8, 5}, 0, 4, 0},
                      CompleteCase{"depths_own_first_index_past_its_end",
                                   {0, 1, 2, 3, 4, 5},
                                   {3, 7, 1, 9, 4, 6},
                                   6,
                                   5,
                                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Chart3DLine, CloseSamplesAreThinnedToTwoPixels) {
  ch::Chart3DLine chart(1);
  // 1001 samples over the x view on a 100-pixel area.
  chart.add_series(series_of("a", ramp(1001, 0.01), std::vector<double>(1001, 5.0)));
  // Samples 0.01 apart on a view 10 wide over 100 pixels put many samples on each pixel.
  chart.set_view_x(0, 10);
  chart.scaler_left->set_view_range(0, 10);
  RecordingPainter painter(100, 100);
  chart.prepare_frame(painter);
  chart.draw_series(painter);
  const auto lines = painter.of("line");
  ASSERT_FALSE(lines.empty());
  // Thinning leaves fewer than 40 segments, each spanning more than 2 pixels in x or in y.
  EXPECT_LT(lines.size(), 40u);
  for (const auto& l : lines)
    EXPECT_GT(std::max(std::fabs(l.args[2] - l.args[0]), std::fabs(l.args[3] - l.args[1])), 2.0);
}

// ---- axes ---------------------------------------------------------------------

struct AxesCase {
  const char* name;
  bool depth;
  std::size_t axis_lines;  // width 2, in the text colour
  // Whether the x=, y= and z= labels are expected.
  bool corner_labels;
};

std::ostream& operator<<(std::ostream& os, const AxesCase& c) { return os << c.name; }

class LineAxes : public ::testing::TestWithParam<AxesCase> {};

TEST_P(LineAxes, DepthAxisAndCornerLabelsOnlyWithASecondSeries) {
  const auto& c = GetParam();
  ch::Chart3DLine chart(1);
  chart.add_series(series_of("a", ramp(50), ramp(50, 2)));
  if (c.depth) chart.add_series(series_of("b", ramp(50), ramp(50, 3)));
  chart.set_view_x(0, 49);
  RecordingPainter painter(400, 300);
  chart.draw(painter);
  const auto text = painter.of("text");
  const float text_red = ch::chart_colours(0).text.r;
  std::size_t axis_lines = 0;
  // An axis line is told apart by the red part of the text colour together with width 2.
  for (const auto& l : painter.of("line")) axis_lines += l.colour.r == text_red && l.args[4] == 2.0 ? 1 : 0;
  EXPECT_EQ(axis_lines, c.axis_lines) << painter.log();
  std::vector<std::string> corner;
  // Corner labels start with x=, y= or z=; only that prefix is kept for comparison.
  for (const auto& t : text)
    if (t.text.rfind("x=", 0) == 0 || t.text.rfind("y=", 0) == 0 || t.text.rfind("z=", 0) == 0)
      corner.push_back(t.text.substr(0, 2));
  const std::vector<std::string> want_corner =
      c.corner_labels ? std::vector<std::string>{"x=", "y=", "z="} : std::vector<std::string>{};
  // Corner labels come only with a second series, in the order x, y, z.
  EXPECT_EQ(corner, want_corner);
  // Every axis line starts at the projected origin, the area's centre.
  const ch::point2_t o = chart.project(0, 0, 0, 400, 300);
  EXPECT_NEAR(o.x, 200, 1e-9);
  EXPECT_NEAR(o.y, 150, 1e-9);
}

// No depth tick label sits under the corner labels at the origin, whatever
// the depth's range puts its first tick.
struct DepthCornerCase {
  std::string name;
  double width, height;
  double depth_min, depth_max;
};

std::ostream& operator<<(std::ostream& os, const DepthCornerCase& c) { return os << c.name; }

class LineCorner : public ::testing::TestWithParam<DepthCornerCase> {};

TEST_P(LineCorner, NoTickLabelUnderTheCornerLabels) {
  const auto& c = GetParam();
  ch::Chart3DLine chart(1);
  chart.add_series(series_of("a", ramp(50), ramp(50, 2)));
  std::vector<double> depth;
  // Depth runs evenly from depth_min to depth_min + 14 over the 50 samples.
  for (int i = 0; i < 50; ++i) depth.push_back(c.depth_min + i * (c.depth_max - c.depth_min) / 49);
  chart.add_series(series_of("b", ramp(50), depth));
  chart.set_view_x(0, 49);
  RecordingPainter painter(c.width, c.height);
  chart.draw(painter);
  // Each label: its box (the fill before its text) and its text.
  std::vector<std::pair<std::vector<double>, std::string>> labels;
  std::vector<double> box;
  for (const auto& c : painter.calls) {
    if (c.op == "fill_rectangle") box = c.args;
    // Each text is paired with the latest fill_rectangle seen, so a label is matched only when its
    // box comes before it.
    if (c.op == "text" && box.size() == 4) labels.emplace_back(box, c.text);
  }
  const auto is_corner = [](const std::string& t) {
    // True only when the second character is '=' and the first is x, y or z. find_first_of returns
    // 0 only for those three, since '=' at index 1 cannot give 0.
    return t.size() > 2 && t[1] == '=' && t.find_first_of("xyz") == 0;
  };
  std::size_t corners = 0;
  for (const auto& [a, at] : labels) {
    if (!is_corner(at)) continue;
    ++corners;
    for (const auto& [b, bt] : labels) {
      if (is_corner(bt)) continue;
      // Boxes are x, y, width and height. Two boxes meet when both spans overlap strictly, so
      // boxes that only touch at an edge pass.
      const bool meet = a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
      EXPECT_FALSE(meet) << at << " meets " << bt << "\n" << painter.log();
    }
  }
  // All three corner labels must be found.
  EXPECT_EQ(corners, 3u) << painter.log();
}

INSTANTIATE_TEST_SUITE_P(Depths, LineCorner, ::testing::ValuesIn([] {
                           std::vector<DepthCornerCase> cases;
                           // Three heights times five depth starts give 15 cases, all 560 wide
                           // with a depth range 14 long. The name carries lo × 10 as an integer,
                           // so −12.5 becomes −125.
                           for (double h : {300.0, 520.0, 700.0})
                             for (double lo : {0.0, 3.0, 51.0, 62.0, -12.5})
                               cases.push_back({"h" + std::to_string(static_cast<int>(h)) + "_from_" +
                                                    std::to_string(static_cast<int>(lo * 10)),
                                                560, h, lo, lo + 14});
                           return cases;
                         }()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // A minus sign is not allowed in a GoogleTest name, so it becomes 'm',
                           // as in h300_from_m125.
                           std::replace(name.begin(), name.end(), '-', 'm');
                           return name;
                         });

// The corner labels sit at the origin, where the line often passes: they come
// after it.
TEST(Chart3DLine, CornerLabelsAreDrawnOverTheLine) {
  ch::Chart3DLine chart(1);
  chart.add_series(series_of("a", ramp(50), ramp(50, 2)));
  chart.add_series(series_of("b", ramp(50), ramp(50, 3)));
  chart.set_view_x(0, 49);
  chart.clear_flag(ch::flag_legend_shown);  // its swatches are in the series colour
  RecordingPainter painter(400, 300);
  chart.draw(painter);
  // The red part of the first series' dark colour picks out its line segments.
  const float red = chart.series[0]->color.dark.r;
  std::size_t last_line = 0, first_corner = painter.calls.size();
  for (std::size_t i = 0; i < painter.calls.size(); ++i) {
    const auto& c = painter.calls[i];
    if (c.op == "line" && c.colour.r == red) last_line = i;
    if (c.op == "text" && c.text.rfind("x=", 0) == 0 && first_corner == painter.calls.size()) first_corner = i;
  }
  ASSERT_GT(last_line, 0u) << painter.log();
  ASSERT_LT(first_corner, painter.calls.size()) << painter.log();
  // The last series segment must come before the first corner label.
  EXPECT_LT(last_line, first_corner);
}

// With its axes hidden a fresh chart still draws its line in the first frame,
// through the same views the axis pass would have set.
struct HiddenAxesCase {
  const char* name;
  bool depth;
  std::uint64_t hidden;
};

std::ostream& operator<<(std::ostream& os, const HiddenAxesCase& c) { return os << c.name; }

class LineHiddenAxes : public ::testing::TestWithParam<HiddenAxesCase> {};

TEST_P(LineHiddenAxes, DrawsInTheFirstFrameAsWithAxes) {
  const auto& c = GetParam();
  // Builds the same chart afresh each time, so the shown and hidden runs both draw a first frame.
  const auto make = [&] {
    auto chart = std::make_unique<ch::Chart3DLine>(1);
    chart->add_series(series_of("a", ramp(50), ramp(50, 2)));
    if (c.depth) chart->add_series(series_of("b", ramp(50), ramp(50, 3)));
    chart->set_view_x(0, 49);
    return chart;
  };
  // Keeps the args of each line whose red and green match the first series' dark colour.
  const auto series_lines = [](ch::Chart3DLine& chart) {
    RecordingPainter painter(400, 300);
    chart.draw(painter);
    std::vector<std::vector<double>> out;
    for (const auto& l : painter.of("line"))
      if (l.colour.r == chart.series[0]->color.dark.r && l.colour.g == chart.series[0]->color.dark.g)
        out.push_back(l.args);
    return out;
  };
  auto shown = make();
  const auto want = series_lines(*shown);
  ASSERT_FALSE(want.empty());
  auto hidden = make();
  // Clearing these flags hides the chosen axes, yet the series lines must match the shown chart's
  // exactly in the first frame.
  hidden->clear_flag(c.hidden);
  EXPECT_EQ(series_lines(*hidden), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineHiddenAxes,
    ::testing::Values(HiddenAxesCase{"y_hidden", false, ch::flag_y_axes_shown},
                      HiddenAxesCase{"all_hidden", false,
                                     ch::flag_x_axis_shown | ch::flag_y_axes_shown | ch::flag_z_axis_shown},
                      HiddenAxesCase{"depth_hidden", true, ch::flag_z_axis_shown},
                      HiddenAxesCase{"all_hidden_with_depth", true,
                                     ch::flag_x_axis_shown | ch::flag_y_axes_shown | ch::flag_z_axis_shown}),
    [](const auto& info) { return std::string(info.param.name); });

// One series gives 2 axis lines and no corner labels; a second series adds the depth axis and the
// three corner labels.
INSTANTIATE_TEST_SUITE_P(Cases, LineAxes,
                         ::testing::Values(AxesCase{"one_series", false, 2, false},
                                           AxesCase{"with_depth", true, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

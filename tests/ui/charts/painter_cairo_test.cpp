// The cairo primitives and page rules, drawn into PNG files and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "tests/support/page_readback.h"
#include "tests/support/temp_home.h"
#include "tests/ui/charts/painter_test_support.h"
#include "ui/charts/painter_pdf.h"
#include "ui/charts/painter_png.h"

namespace selkar::gfx {
namespace {

using ombrix::test::background_pixel;
using ombrix::test::ExportTheme;
using ombrix::test::pixel_of;
using ombrix::test::png_image_t;
using ombrix::test::read_png;
using ombrix::test::scratch_dir;

// Both colours are fully opaque, so drawn pixels can be compared by equality with red_pixel and
// green_pixel instead of with blended values.
constexpr rgba_t red{1, 0, 0, 1};
constexpr rgba_t green{0, 1, 0, 1};
// NaN and infinity feed the DrawingGoesOn rows, which check that an unusable coordinate, width or
// angle still leaves the painter able to draw.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pi = std::numbers::pi;

// These are the image pixels expected where red or green covers a pixel fully; tests compare them
// with image.at results by equality.
const auto red_pixel = pixel_of(1, 0, 0);
const auto green_pixel = pixel_of(0, 1, 0);

// Draws on a fresh dark-theme PNG painter of the given size and reads it back.
png_image_t drawn(double width, double height, const std::function<void(PainterPNG&)>& draw,
                  const std::string& name = "drawn.png") {
  const auto path = scratch_dir("drawn") / name;
  {
    // The painter lives in its own block so that its destructor has ended the page before read_png
    // opens the file.
    PainterPNG painter(path, width, height);
    draw(painter);
  }
  return read_png(path);
}

// setting is what ExportTheme is given for the test's duration. theme is what PainterPNG::theme()
// must report, and it selects the expected background.
struct theme_case_t {
  std::int32_t setting;
  int theme;
};

class Background : public ::testing::TestWithParam<theme_case_t> {};

TEST_P(Background, IsTheExportThemesBackground) {
  ExportTheme theme(GetParam().setting);
  // The lambda draws nothing, so the whole 200 x 120 image must be background. The theme check
  // runs inside the lambda while the painter still exists.
  const auto image = drawn(200, 120, [&](PainterPNG& p) { EXPECT_EQ(p.theme(), GetParam().theme); });
  ASSERT_EQ(image.width, 200);
  ASSERT_EQ(image.height, 120);
  const auto bg = background_pixel(GetParam().theme);
  // count_not counts the pixels in the box from (x0, y0) up to (x1, y1) that differ from the given
  // pixel, so zero means every pixel is background.
  EXPECT_EQ(image.count_not(bg, 0, 0, 200, 120), 0);
  // This guards the test itself: if both themes had the same background, a wrong theme would still
  // pass.
  EXPECT_NE(background_pixel(0), background_pixel(1));
}

// Setting 7 expects theme 1, so this row shows a setting other than 0 and 1 acting like 1.
INSTANTIATE_TEST_SUITE_P(Table, Background,
                         ::testing::Values(theme_case_t{0, 0}, theme_case_t{1, 1}, theme_case_t{7, 1}));

// height is the surface height. stamped says whether ink must appear in the bottom-left 200 x 40
// corner of a surface 400 wide.
struct stamp_case_t {
  double height;
  std::int32_t theme;
  bool stamped;
};

class Stamp : public ::testing::TestWithParam<stamp_case_t> {};

TEST_P(Stamp, AtTheBottomLeftOfHighSurfacesOnly) {
  const auto& c = GetParam();
  ExportTheme theme(c.theme);
  // Nothing is drawn, so any ink is the stamp that the painter adds by itself.
  const auto image = drawn(400, c.height, [](PainterPNG&) {});
  const auto bg = background_pixel(c.theme);
  // h is the height read back rather than c.height, so the boxes follow the image as it was
  // written.
  const int h = image.height;
  EXPECT_EQ(image.count_not(bg, 0, h - 40, 200, h) > 0, c.stamped);
  // Nothing anywhere else.
  EXPECT_EQ(image.count_not(bg, 0, 0, 400, h - 40), 0);
  // Together with the previous check, this covers every pixel outside the stamp's corner: the
  // strip above it and the right half of the bottom 40 rows.
  EXPECT_EQ(image.count_not(bg, 200, h - 40, 400, h), 0);
}

// The 349 and 350 rows bracket the height at which the stamp starts, for both themes. The 600 row
// shows the stamp stays on for taller surfaces.
INSTANTIATE_TEST_SUITE_P(Table, Stamp,
                         ::testing::Values(stamp_case_t{349, 0, false}, stamp_case_t{350, 0, true},
                                           stamp_case_t{349, 1, false}, stamp_case_t{350, 1, true},
                                           stamp_case_t{600, 1, true}));

// Each row draws something that must not stop the drawing after it.
struct breaker_case_t {
  // name becomes the test's name through the generator lambda at the end of
  // INSTANTIATE_TEST_SUITE_P.
  const char* name;
  std::function<void(Painter&)> draw;
};

class DrawingGoesOn : public ::testing::TestWithParam<breaker_case_t> {};

// A text drawn at x lies within x + its measured width: a box of that width
// (a flag's label) holds its last glyph whole.
class TextInk : public ::testing::TestWithParam<const char*> {};

TEST_P(TextInk, EndsWithinItsMeasuredWidth) {
  double width = 0.0;
  const auto image = drawn(300, 100, [&](PainterPNG& p) {
    // The area starts at (0, 0), so area coordinate x lies at image column m + x, where m is the
    // margin of a 300 x 100 surface.
    p.set_area(0, 0, 280, 80);
    p.use_font_large();
    // The text is measured in the same font it is drawn in, chosen before measure_text is called.
    width = p.measure_text(GetParam()).width;
    p.text(red, 10, 10, GetParam());
  });
  const double m = margin_for(300, 100);
  ASSERT_GT(width, 0.0);
  int inked = 0, beyond = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto& px = image.at(x, y);
      // Only strongly red pixels count as ink, which keeps the background and faint edge blends
      // out of the count.
      if (px.r < 128 || px.g > 64) continue;
      ++inked;
      // Worked example: if m were 3 and the width 41.2, the limit is ceil(54.2) = 55, so columns
      // 55 and beyond must hold no red ink.
      if (x >= static_cast<int>(std::ceil(m + 10 + width))) ++beyond;
    }
  }
  // This guards against a text that draws nothing, which would pass the bound trivially.
  EXPECT_GT(inked, 0);
  EXPECT_EQ(beyond, 0) << GetParam() << " measured " << width;
}

INSTANTIATE_TEST_SUITE_P(Table, TextInk, ::testing::Values("label", "Flaps down", "Hill", "1"));

TEST_P(DrawingGoesOn, AfterAPrimitiveThatCannotBeDrawn) {
  // Red is drawn before the breaker and green after it. Finding green shows the painter still
  // draws; finding red shows that what came before survived.
  const auto image = drawn(200, 100, [](PainterPNG& p) {
    p.set_area(0, 0, 180, 80);
    p.fill_rectangle(red, 10, 10, 20, 20);
    GetParam().draw(p);
    p.fill_rectangle(green, 100, 10, 20, 20);
  });
  const double m = margin_for(200, 100);
  // Each probe is the middle of its 20 x 20 square: area x 10..30 plus the margin gives m + 20,
  // and 100..120 gives m + 110.
  EXPECT_EQ(image.at(static_cast<int>(m + 20), static_cast<int>(m + 20)), red_pixel);
  EXPECT_EQ(image.at(static_cast<int>(m + 110), static_cast<int>(m + 20)), green_pixel);
}

// The rows cover NaN and infinite coordinates, sizes, widths and angles, a negative radius and
// width, and coordinates far off the page. They also cover text bytes named Latin-1 or a
// non-character, and a string with a zero byte inside.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawingGoesOn,
    ::testing::Values(breaker_case_t{"LineNaN", [](Painter& p) { p.line(red, 0, nan, 50, 50, 1); }},
                      breaker_case_t{"LineInf", [](Painter& p) { p.line(red, 0, 0, inf, 50, 1); }},
                      breaker_case_t{"LineWidthNaN", [](Painter& p) { p.line(red, 0, 0, 50, 50, nan); }},
                      breaker_case_t{"CircleRadiusNaN", [](Painter& p) { p.circle(red, 50, 50, nan, 1); }},
                      breaker_case_t{"CircleNegative", [](Painter& p) { p.circle(red, 50, 50, -3, -1); }},
                      breaker_case_t{"DashedNaN", [](Painter& p) { p.dashed_line(red, nan, 5, 100, 5, 1); }},
                      breaker_case_t{"DashedFar", [](Painter& p) { p.dashed_line(red, -1e300, 5, 1e300, 5, 1); }},
                      breaker_case_t{"ArcAngleNaN", [](Painter& p) { p.arc(red, 50, 50, 10, 0, nan, 1); }},
                      breaker_case_t{"ArcAngleHuge", [](Painter& p) { p.arc(red, 50, 50, 10, -1e10, 1e10, 1); }},
                      breaker_case_t{"PieInf", [](Painter& p) { p.fill_pie(red, inf, 50, 10, 0, 1); }},
                      breaker_case_t{"SquareNaN", [](Painter& p) { p.square(red, 5, 5, nan); }},
                      breaker_case_t{"RectangleNaN", [](Painter& p) { p.rectangle(red, 5, 5, nan, 5, 1); }},
                      breaker_case_t{"FillRectangleInf", [](Painter& p) { p.fill_rectangle(red, 5, 5, 5, -inf); }},
                      breaker_case_t{"TriangleNaN", [](Painter& p) { p.fill_triangle(red, 0, 0, nan, 0, 5, 5); }},
                      breaker_case_t{"TextAtNaN", [](Painter& p) { p.text(red, nan, 5, "x"); }},
                      breaker_case_t{"TextLatin1", [](Painter& p) { p.text(red, 40, 40, "caf\xe9"); }},
                      breaker_case_t{"TextNonCharacter", [](Painter& p) { p.text(red, 40, 40, "\xef\xbf\xbf"); }},
                      breaker_case_t{"MeasureLatin1", [](Painter& p) { p.measure_text("\xff\xfe"); }},
                      breaker_case_t{"TextZeroByte", [](Painter& p) { p.text(red, 40, 40, std::string("a\0b", 3)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// filled_x and filled_y name the one quadrant, in image directions, that the pie must cover.
struct quadrant_case_t {
  double from;
  double to;
  int filled_x;  // -1 left, 1 right
  int filled_y;  // -1 up, 1 down
};

class PieAngles : public ::testing::TestWithParam<quadrant_case_t> {};

TEST_P(PieAngles, TurnCounterClockwiseOnTheScreen) {
  const auto& c = GetParam();
  constexpr double cx = 60;
  constexpr double cy = 60;
  constexpr double r = 40;
  const auto image = drawn(120, 120, [&](PainterPNG& p) {
    // Cancelling the margin puts area coordinates on image pixels, so the centre (60, 60) is pixel
    // (60, 60).
    p.set_area(-p.margin_x(), -p.margin_y(), 120, 120);  // origin at the surface's corner
    p.fill_pie(red, cx, cy, r, c.from, c.to);
  });
  for (const int sx : {-1, 1}) {
    for (const int sy : {-1, 1}) {
      // Each probe sits 20 pixels left or right and up or down of the centre. That is about 28
      // pixels out, inside the radius of 40, so each probe lies in exactly one quadrant.
      const auto& pixel = image.at(static_cast<int>(cx + sx * r / 2), static_cast<int>(cy + sy * r / 2));
      // The expected quadrant must be red and the other three must not be.
      EXPECT_EQ(pixel == red_pixel, sx == c.filled_x && sy == c.filled_y) << sx << "," << sy;
    }
  }
}

// 0 to pi/2 fills the upper right, so angles grow counter-clockwise on a screen whose y points
// down. The last row shows that a negative start, -pi/2 to 0, fills the lower right.
INSTANTIATE_TEST_SUITE_P(Table, PieAngles,
                         ::testing::Values(quadrant_case_t{0, pi / 2, 1, -1}, quadrant_case_t{pi / 2, pi, -1, -1},
                                           quadrant_case_t{pi, 3 * pi / 2, -1, 1},
                                           quadrant_case_t{3 * pi / 2, 2 * pi, 1, 1},
                                           quadrant_case_t{-pi / 2, 0, 1, 1}));

TEST(ArcOutline, RunsFromTheCentreAlongTheArcAndBack) {
  const auto image = drawn(120, 120, [](PainterPNG& p) {
    p.set_area(-p.margin_x(), -p.margin_y(), 120, 120);
    // A quarter arc from 0 to pi/2 with line width 2; its two radii end at (100, 60) and (60, 20).
    p.arc(red, 60, 60, 40, 0, pi / 2, 2);
  });
  EXPECT_EQ(image.at(80, 60), red_pixel);  // radius to the right
  EXPECT_EQ(image.at(60, 40), red_pixel);  // radius upwards
  // Left of and below the centre lie outside the quarter, so neither a radius nor the arc passes
  // there.
  EXPECT_EQ(image.at(40, 60) == red_pixel, false);
  EXPECT_EQ(image.at(60, 80) == red_pixel, false);
  EXPECT_EQ(image.at(80, 40) == red_pixel, false);  // inside: an outline only
}

// vertical picks the axis. from and to are the line's ends along that axis. on and off list
// offsets from the area origin that must or must not be red.
struct dash_probe_t {
  bool vertical;
  double from;
  double to;
  std::vector<int> on;
  std::vector<int> off;
};

class DashedLinePixels : public ::testing::TestWithParam<dash_probe_t> {};

TEST_P(DashedLinePixels, FourOnFourOffFromTheStart) {
  const auto& c = GetParam();
  const auto image = drawn(100, 100, [&](PainterPNG& p) {
    // The area origin lands on image pixel (20, 20), so the line at 10 runs along image row or
    // column 30, and offset v is pixel 20 + v.
    p.set_area(-p.margin_x() + 20, -p.margin_y() + 20, 80, 80);  // origin at (20, 20)
    // Line width 4 makes the stroke span image rows or columns 28 to 32, so a probe at 30 falls
    // well inside it.
    if (c.vertical)
      p.dashed_line(red, 10, c.from, 10, c.to, 4);
    else
      p.dashed_line(red, c.from, 10, c.to, 10, 4);
  });
  const auto at = [&](int along) { return c.vertical ? image.at(30, 20 + along) : image.at(20 + along, 30); };
  for (const int v : c.on) EXPECT_EQ(at(v), red_pixel) << v;
  for (const int v : c.off) EXPECT_NE(at(v), red_pixel) << v;
}

INSTANTIATE_TEST_SUITE_P(Table, DashedLinePixels,
                         ::testing::Values(dash_probe_t{false, 0, 20, {1, 2, 9, 10}, {5, 6, 13, 14, 17, 18}},
                                           dash_probe_t{true, 0, 20, {1, 2, 9, 10}, {5, 6, 13, 14, 17, 18}},
                                           dash_probe_t{false, 0, 21, {1, 9, 17, 18}, {5, 13, 22}},
                                           dash_probe_t{false, 20, 0, {}, {1, 5, 9, 17}},  // backwards draws nothing
                                           dash_probe_t{true, 20, 0, {}, {1, 5, 9, 17}}));

// name names the test; check runs its rule on a fresh 400 x 400 painter.
struct measure_case_t {
  const char* name;
  std::function<void(Painter&)> check;
};

class MeasureText : public ::testing::TestWithParam<measure_case_t> {};

TEST_P(MeasureText, Rule) {
  // The painter only measures here and nothing is drawn, so the file is never read back.
  PainterPNG painter(scratch_dir("measure") / "m.png", 400, 400);
  GetParam().check(painter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeasureText,
    ::testing::Values(measure_case_t{"SpaceIsAFullStop",
                                     [](Painter& p) {
                                       const auto spaced = p.measure_text("a b");
                                       const auto dotted = p.measure_text("a.b");
                                       // A space measures exactly like a full stop in both width
                                       // and height. Two spaces measure wider, so spaces are not
                                       // dropped.
                                       EXPECT_EQ(spaced.width, dotted.width);
                                       EXPECT_EQ(spaced.height, dotted.height);
                                       EXPECT_GT(p.measure_text("a  b").width, spaced.width);
                                     }},
                      measure_case_t{"EmptyIsZeroByThree",
                                     [](Painter& p) {
                                       // An empty text is zero wide but 3 high: the per-line step,
                                       // measured on its own.
                                       EXPECT_EQ(p.measure_text("").width, 0);
                                       EXPECT_EQ(p.measure_text("").height, 3);
                                     }},
                      measure_case_t{"NewLineOnlyIsTwoEmptyLines",
                                     [](Painter& p) {
                                       EXPECT_EQ(p.measure_text("\n").width, 0);
                                       // A lone newline counts as two empty lines, each 3 high,
                                       // giving 6.
                                       EXPECT_EQ(p.measure_text("\n").height, 6);
                                     }},
                      measure_case_t{"EachLineAddsItsInkAndThree",
                                     [](Painter& p) {
                                       const auto one = p.measure_text("A");
                                       EXPECT_GT(one.height, 3);
                                       // Each line's height is its ink height plus 3. With
                                       // one.height = h + 3, two lines give 2h + 6, and an empty
                                       // line between them adds 3 more.
                                       EXPECT_DOUBLE_EQ(p.measure_text("A\nA").height, 2 * one.height);
                                       EXPECT_DOUBLE_EQ(p.measure_text("A\n\nA").height, 2 * one.height + 3);
                                     }},
                      measure_case_t{"WidthOfTheWidestLine",
                                     [](Painter& p) {
                                       // The width is that of the widest line, not the sum of the
                                       // lines or the last line's width.
                                       EXPECT_DOUBLE_EQ(p.measure_text("A\nAAAA\nAA").width,
                                                        p.measure_text("AAAA").width);
                                     }},
                      measure_case_t{"LargerFontMeasuresLarger",
                                     [](Painter& p) {
                                       p.use_font_small();
                                       const auto small = p.measure_text("Wide text");
                                       p.use_font_large();
                                       // The test asks for more than twice, not just larger, so a
                                       // font change that barely scaled would fail.
                                       EXPECT_GT(p.measure_text("Wide text").width, 2 * small.width);
                                     }},
                      measure_case_t{"MonoIsFixedWidth",
                                     [](Painter& p) {
                                       p.use_font_mono();
                                       // a full stop's ink is narrow; "." and "W" advance alike only
                                       // in the monospace font, seen through the widths of pairs
                                       const double w1 = p.measure_text("W.W").width;
                                       const double w2 = p.measure_text("WiW").width;
                                       // Equal widths for W.W and WiW mean that narrow glyphs
                                       // advance as far as wide ones in the mono font.
                                       EXPECT_NEAR(w1, w2, 1e-9);
                                       p.use_font_small();
                                       // In the small font, W.W and WMW must differ by more than
                                       // 0.5, which shows the pair test can tell a proportional
                                       // font apart.
                                       EXPECT_GT(std::abs(p.measure_text("W.W").width - p.measure_text("WMW").width),
                                                 0.5);
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// margin is expected on both axes; fonts holds the expected large, medium and small sizes.
struct state_case_t {
  double width;
  double height;
  double margin;
  font_sizes_t fonts;
};

class PageState : public ::testing::TestWithParam<state_case_t> {};

TEST_P(PageState, MarginsAreaAndFontsOfANewPainter) {
  const auto& c = GetParam();
  PainterPNG painter(scratch_dir("state") / "s.png", c.width, c.height);
  // A new painter's origin equals its margin, and each side of the area is the surface side less
  // two margins.
  EXPECT_DOUBLE_EQ(painter.margin_x(), c.margin);
  EXPECT_DOUBLE_EQ(painter.margin_y(), c.margin);
  EXPECT_DOUBLE_EQ(painter.origin_x(), c.margin);
  EXPECT_DOUBLE_EQ(painter.origin_y(), c.margin);
  EXPECT_DOUBLE_EQ(painter.area_width(), c.width - 2 * c.margin);
  EXPECT_DOUBLE_EQ(painter.area_height(), c.height - 2 * c.margin);
  EXPECT_EQ(painter.font_size_large(), c.fonts.large);
  EXPECT_EQ(painter.font_size_medium(), c.fonts.medium);
  EXPECT_EQ(painter.font_size_small(), c.fonts.small);
}

// Worked row: 640 x 480 has margin 6.4, so its area is 627.2 x 467.2 with fonts 50/25/17. The 50 x
// 50 and 2000 x 100 rows both give the smallest set, 22/11/7.
INSTANTIATE_TEST_SUITE_P(Table, PageState,
                         ::testing::Values(state_case_t{840, 1188, 10, {60, 30, 20}},
                                           state_case_t{50, 50, 1, {22, 11, 7}},
                                           state_case_t{2000, 100, 10, {22, 11, 7}},
                                           state_case_t{640, 480, 6.4, {50, 25, 17}}));

TEST(PageState, PdfPageInPageUnits) {
  // The size is the same 840 x 1188 as the first PNG row. The PDF painter reports these page units
  // as its surface size and keeps the same margin and fonts.
  PainterPDF painter(scratch_dir("state") / "a4.pdf", 840, 1188);
  EXPECT_EQ(painter.surface_width(), 840);
  EXPECT_EQ(painter.surface_height(), 1188);
  EXPECT_EQ(painter.margin_x(), 10);
  EXPECT_EQ(painter.area_width(), 820);
  EXPECT_EQ(painter.area_height(), 1168);
  EXPECT_EQ(painter.font_size_large(), 60);
  EXPECT_EQ(painter.font_size_medium(), 30);
  EXPECT_EQ(painter.font_size_small(), 20);
}

// height is the area height passed to set_area; fonts are the sizes expected after the call.
struct area_case_t {
  double height;
  font_sizes_t fonts;
};

class SetArea : public ::testing::TestWithParam<area_case_t> {};

TEST_P(SetArea, MovesTheOriginAndSizesTheFonts) {
  PainterPNG painter(scratch_dir("area") / "a.png", 1000, 800);
  // The width stays 400 in every row, so only the height changes the fonts.
  painter.set_area(5, 7, 400, GetParam().height);
  // set_area's x and y are offsets from the margin corner, so the origin becomes 5 + margin and 7
  // + margin.
  EXPECT_EQ(painter.origin_x(), 5 + painter.margin_x());
  EXPECT_EQ(painter.origin_y(), 7 + painter.margin_y());
  EXPECT_EQ(painter.area_width(), 400);
  EXPECT_EQ(painter.area_height(), GetParam().height);
  EXPECT_EQ(painter.font_size_large(), GetParam().fonts.large);
  EXPECT_EQ(painter.font_size_medium(), GetParam().fonts.medium);
  EXPECT_EQ(painter.font_size_small(), GetParam().fonts.small);
}

// Heights 100 and -20 both give 22/11/7, and 1000 gives 60/30/20; these match the smallest and the
// A4 page states. A height of 300 falls between them with 32/16/11.
INSTANTIATE_TEST_SUITE_P(Table, SetArea,
                         ::testing::Values(area_case_t{300, {32, 16, 11}}, area_case_t{100, {22, 11, 7}},
                                           area_case_t{1000, {60, 30, 20}}, area_case_t{-20, {22, 11, 7}}));

TEST(SetArea, ClipsToTheArea) {
  const auto image = drawn(100, 100, [](PainterPNG& p) {
    // Cancelling the margin places the 40 x 10 area at image columns 20 to 60 and rows 30 to 40.
    p.set_area(-p.margin_x() + 20, -p.margin_y() + 30, 40, 10);
    // The rectangle covers the whole surface, so only the clip limits what turns red.
    p.fill_rectangle(red, -1000, -1000, 3000, 3000);
  });
  // The area must be fully red. The four checks after it cover the strips above, below, left and
  // right of the area, which must stay background.
  EXPECT_EQ(image.count_not(red_pixel, 20, 30, 60, 40), 0);
  EXPECT_EQ(image.count_not(background_pixel(0), 0, 0, 100, 30), 0);
  EXPECT_EQ(image.count_not(background_pixel(0), 0, 40, 100, 100), 0);
  EXPECT_EQ(image.count_not(background_pixel(0), 0, 30, 20, 40), 0);
  EXPECT_EQ(image.count_not(background_pixel(0), 60, 30, 100, 40), 0);
}

struct empty_area_case_t {
  const char* name;
  double w;
  double h;
};

class EmptyArea : public ::testing::TestWithParam<empty_area_case_t> {};

TEST_P(EmptyArea, DrawsNothing) {
  const auto image = drawn(100, 100, [](PainterPNG& p) {
    // An area with a negative, zero or NaN side must clip away everything drawn after it.
    p.set_area(40, 40, GetParam().w, GetParam().h);
    p.fill_rectangle(red, -1000, -1000, 3000, 3000);
    // The text is drawn at negative offsets outside the area, so the check also covers text
    // escaping an empty clip.
    p.text(red, -20, -20, "WWWW");
  });
  EXPECT_EQ(image.count_not(background_pixel(0), 0, 0, 100, 100), 0);
}

// A zero-by-zero area counts as empty, just as negative and NaN sides do.
INSTANTIATE_TEST_SUITE_P(Table, EmptyArea,
                         ::testing::Values(empty_area_case_t{"NegativeWidth", -20, 30},
                                           empty_area_case_t{"NegativeHeight", 30, -20},
                                           empty_area_case_t{"NaN", nan, 30}, empty_area_case_t{"Zero", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Clear, FillsTheWholeSurfaceAndKeepsTheClip) {
  const auto image = drawn(100, 100, [](PainterPNG& p) {
    p.set_area(10, 10, 5, 5);
    // clear ignores the 5 x 5 area and paints the entire surface green.
    p.clear(green);
    // This is drawn after clear and must still be clipped to the area, so clear leaves the clip as
    // set_area made it.
    p.fill_rectangle(red, -1000, -1000, 3000, 3000);
  });
  const int m = 1;  // margin of a 100 x 100 surface
  // With margin 1, the area spans image pixels 11 to 16 on each axis.
  EXPECT_EQ(image.count_not(red_pixel, 10 + m, 10 + m, 15 + m, 15 + m), 0);
  // The rows above and below the area, across the full width, must be green, which shows clear
  // reached beyond the clip.
  EXPECT_EQ(image.count_not(green_pixel, 0, 0, 100, 10 + m), 0);
  EXPECT_EQ(image.count_not(green_pixel, 0, 15 + m, 100, 100), 0);
}

TEST(Text, LinesStepByInkHeightAndThree) {
  const double top = 20;
  double h = 0;  // ink height of "A"
  const auto image = drawn(200, 200, [&](PainterPNG& p) {
    p.set_area(-p.margin_x(), -p.margin_y(), 200, 200);
    p.use_font_large();
    // measure_text adds 3 per line, so subtracting 3 leaves the ink height of a single line.
    h = p.measure_text("A").height - 3;
    p.text(red, 20, top, "A\n\nA");
  });
  // The windows below only separate the lines when the ink height is real, so this must hold
  // first.
  ASSERT_GT(h, 5);
  // Rows [y0, y1) of the image with ink.
  const auto ink = [&](double y0, double y1) {
    // ceil and floor shrink each window to whole rows lying inside it.
    return image.count_not(background_pixel(0), 0, static_cast<int>(std::ceil(y0)), 200,
                           static_cast<int>(std::floor(y1)));
  };
  // Line k's ink lies between its baseline and h above it; baseline k is at
  // top + k h + 3 (k - 0.5).
  EXPECT_GT(ink(top, top + h + 3), 0);                  // line 1
  EXPECT_EQ(ink(top + h + 3, top + 2 * h + 7), 0);      // line 2 is empty
  EXPECT_GT(ink(top + 2 * h + 7, top + 3 * h + 9), 0);  // line 3
  // Nothing may appear above the first line or below the last.
  EXPECT_EQ(ink(0, top), 0);
  EXPECT_EQ(ink(top + 3 * h + 9, 200), 0);
}

TEST(Square, CoversTwiceItsSizeAroundItsMiddle) {
  const auto image = drawn(100, 100, [](PainterPNG& p) {
    p.set_area(-p.margin_x(), -p.margin_y(), 100, 100);
    // Size 10 at (40, 40): the expected box 35..55 is 20 wide and centred on 45, which is 40 + 10
    // / 2.
    p.square(red, 40, 40, 10);
  });
  EXPECT_EQ(image.count_not(red_pixel, 35, 35, 55, 55), 0);
  // The areas above and to the right of the box stay empty; the left and lower sides are not
  // checked.
  EXPECT_EQ(image.count_not(background_pixel(0), 0, 0, 100, 35), 0);
  EXPECT_EQ(image.count_not(background_pixel(0), 55, 0, 100, 100), 0);
}

TEST(Rectangle, StrokedWithHalfTheLineWidth) {
  const auto image = drawn(100, 100, [](PainterPNG& p) {
    p.set_area(-p.margin_x(), -p.margin_y(), 100, 100);
    p.rectangle(red, 20, 20, 60, 60, 8);  // a 4 wide stroke: 18..22 on each edge
  });
  // The top edge band must be solid red across its full 18..82 extent.
  EXPECT_EQ(image.count_not(red_pixel, 18, 18, 82, 22), 0);
  // One pixel in from the stroke's inner edge at 22, the interior stays background, so rectangle
  // draws only an outline.
  EXPECT_EQ(image.count_not(background_pixel(0), 23, 23, 77, 77), 0);
  // Rows above 17 stay clear; row 17 itself is not checked.
  EXPECT_EQ(image.count_not(background_pixel(0), 0, 0, 100, 17), 0);
}

TEST(Fill, TriangleAndCircle) {
  const auto image = drawn(100, 100, [](PainterPNG& p) {
    p.set_area(-p.margin_x(), -p.margin_y(), 100, 100);
    // A right triangle with its right angle at (10, 10) and legs of 40.
    p.fill_triangle(red, 10, 10, 50, 10, 10, 50);
    p.circle(green, 70, 70, 10, 2);
  });
  // (15, 15) lies inside the triangle. (45, 45) lies past the hypotenuse x + y = 60, since its sum
  // is 90.
  EXPECT_EQ(image.at(15, 15), red_pixel);
  EXPECT_NE(image.at(45, 45), red_pixel);
  // (80, 70) is on the ring of radius 10 and width 2. Bounds are used instead of equality to allow
  // for antialiasing.
  EXPECT_GT(image.at(80, 70).g, 200);  // on the ring, nearly covered
  EXPECT_LT(image.at(80, 70).r, 30);
  // The centre stays background, so circle draws a ring, not a disc.
  EXPECT_EQ(image.at(70, 70), background_pixel(0));
}

}  // namespace
}  // namespace selkar::gfx

/*
 * Checks the ImGui chart painter by running each drawing call inside a headless ImGui frame and
 * looking at the vertices it appends to the window's draw list. The fixture's draw helper places a
 * 400 by 300 painter area inside a fixed window, counts the new vertices and takes their screen
 * bounds, so tests compare those bounds with the area origin. Table-driven suites cover where each
 * primitive lands and which inputs draw nothing: clear colours, empty text, NaN, infinite or
 * out-of-float-range values. Further tests check fixed vertex counts, font choice and text
 * measuring against the UI metrics, which SetUp recomputes at a DPI scale of 1.
 */
#include "ui/charts/painter_imgui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"

namespace selkar::gfx {
namespace {

using ombrix::test::HeadlessImGui;

// NaN and infinity feed the cases where a painter call must add no vertex.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pi = std::numbers::pi;

// White at full alpha is the visible colour of most cases; clear_colour is the same white with
// alpha 0.
const rgba_t white{1.0f, 1.0f, 1.0f, 1.0f};
const rgba_t clear_colour{1.0f, 1.0f, 1.0f, 0.0f};
// Alpha that packs to 0 (0.001 * 255 + 0.5 truncates to 0).
const rgba_t almost_clear{1.0f, 0.0f, 0.0f, 0.001f};

// Where the window and the painter's area sit on the screen.
const ImVec2 window_pos(100.0f, 60.0f);
// Offsets of the painter's area from the window's content start, so the origin check can tell the
// area offset apart from the window padding.
constexpr double area_dx = 12.0;
constexpr double area_dy = 30.0;

// What one drawing call added to the window's draw list.
struct added_t {
  // Stays 0 when the call adds nothing; min and max then keep their starting extremes.
  int vertices = 0;
  // Starts inverted, min at the largest float and max at its negative, so the first vertex sets
  // both.
  ImVec2 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  ImVec2 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  // Screen position of the painter's origin; tests subtract it to get bounds relative to the area.
  ImVec2 area_origin;
};

class PainterImGuiTest : public ::testing::Test {
 protected:
  // Each test starts at a DPI scale of 1, so metrics and font sizes are the unscaled ones.
  void SetUp() override {
    Platform::dpi_scale = 1.0;
    metrics::update();
    imgui_ = std::make_unique<HeadlessImGui>();
  }
  // Destroys the headless context first, then recomputes metrics from whatever DPI scale the test
  // left.
  void TearDown() override {
    imgui_.reset();
    metrics::update();
  }

  // Runs `draw` on a painter placed inside a window and reports the new vertices.
  added_t draw(const std::function<void(PainterImGui&)>& draw_call) {
    added_t out;
    // All the work happens inside one frame: the window must be begun before its draw list and
    // cursor position exist, and ended before the frame closes.
    imgui_->frame([&] {
      ImGui::SetNextWindowPos(window_pos);
      ImGui::SetNextWindowSize(ImVec2(600, 400));
      ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration);
      const ImVec2 pos = ImGui::GetCursorScreenPos();
      // The area sits area_dx, area_dy from the window's content start; with the window at (100,
      // 60) and padding p, the origin x is 112 + p.
      PainterImGui painter(pos.x + area_dx, pos.y + area_dy, 400.0, 300.0);
      out.area_origin = ImVec2(static_cast<float>(painter.origin_x()), static_cast<float>(painter.origin_y()));
      ImDrawList* dl = ImGui::GetWindowDrawList();
      // Vertices already in the list, such as those from Begin, are left out by counting from
      // here.
      const int before = dl->VtxBuffer.Size;
      draw_call(painter);
      for (int i = before; i < dl->VtxBuffer.Size; ++i) {
        const ImVec2 p = dl->VtxBuffer[i].pos;
        out.min = ImVec2(std::min(out.min.x, p.x), std::min(out.min.y, p.y));
        out.max = ImVec2(std::max(out.max.x, p.x), std::max(out.max.y, p.y));
      }
      out.vertices = dl->VtxBuffer.Size - before;
      ImGui::End();
    });
    return out;
  }

  // Owns the headless ImGui context for one test; TearDown resets it.
  std::unique_ptr<HeadlessImGui> imgui_;
};

// ---- what each primitive adds, relative to the area origin ------------------

struct shape_case_t {
  std::string name;
  std::function<void(PainterImGui&)> draw;
  // Expected bounds of the new vertices relative to the area origin, within `slack`.
  float min_x, min_y, max_x, max_y;
  // Tolerance for stroke width and the anti-aliasing fringe around the exact geometry.
  float slack;
};

class Shapes : public PainterImGuiTest, public testing::WithParamInterface<shape_case_t> {};

// Also checks the origin against window position plus style padding plus area_dx, so a painter
// that ignored its offset fails here before any shape bound is compared.
TEST_P(Shapes, LandAtTheAreaOrigin) {
  const auto& c = GetParam();
  const added_t a = draw(c.draw);
  ASSERT_GT(a.vertices, 0);
  const ImVec2 o = a.area_origin;
  EXPECT_NEAR(o.x, window_pos.x + ImGui::GetStyle().WindowPadding.x + area_dx, 0.01);
  EXPECT_NEAR(a.min.x - o.x, c.min_x, c.slack);
  EXPECT_NEAR(a.min.y - o.y, c.min_y, c.slack);
  EXPECT_NEAR(a.max.x - o.x, c.max_x, c.slack);
  EXPECT_NEAR(a.max.y - o.y, c.max_y, c.slack);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Shapes,
    testing::Values(
        // lines run through pixel centres, half a pixel right of and below the points
        shape_case_t{"line", [](PainterImGui& p) { p.line(white, 10, 20, 110, 20, 1); }, 10.5, 20.5, 110.5, 20.5, 2.0f},
        shape_case_t{"rectangle", [](PainterImGui& p) { p.rectangle(white, 5, 6, 50, 30, 2); }, 5, 6, 55, 36, 2.0f},
        // stroked with its size as the width: a square of twice the side around the middle
        shape_case_t{"square", [](PainterImGui& p) { p.square(white, 20, 20, 6); }, 17, 17, 29, 29, 2.0f},
        shape_case_t{"fill_rectangle", [](PainterImGui& p) { p.fill_rectangle(white, 5, 6, 50, 30); }, 5, 6, 55, 36,
                     1.0f},
        shape_case_t{"fill_triangle", [](PainterImGui& p) { p.fill_triangle(white, 0, 0, 40, 10, 20, 30); }, 0, 0, 40,
                     30, 1.5f},
        // counter-clockwise on screen: from 0 to a quarter turn is the upper right quadrant
        shape_case_t{"fill_pie_quarter", [](PainterImGui& p) { p.fill_pie(white, 100, 100, 40, 0, pi / 2); }, 100, 60,
                     140, 100, 1.0f},
        shape_case_t{"fill_pie_left", [](PainterImGui& p) { p.fill_pie(white, 100, 100, 40, pi / 2, pi); }, 60, 60, 100,
                     100, 1.0f},
        shape_case_t{"arc_lower", [](PainterImGui& p) { p.arc(white, 100, 100, 40, pi, 1.5 * pi, 1); }, 60, 100, 100,
                     140, 2.0f},
        // drawn at radius - 0.5
        shape_case_t{"circle", [](PainterImGui& p) { p.circle(white, 50, 50, 20.5, 1); }, 30, 30, 70, 70, 2.0f},
        shape_case_t{"dashed_vertical", [](PainterImGui& p) { p.dashed_line(white, 10, 0, 10, 40, 1); }, 10.5, 0.5,
                     10.5, 24.5, 2.0f}),
    [](const auto& info) { return info.param.name; });

// ---- what draws nothing -------------------------------------------------------

struct nothing_case_t {
  std::string name;
  std::function<void(PainterImGui&)> draw;
};

class DrawsNothing : public PainterImGuiTest, public testing::WithParamInterface<nothing_case_t> {};

// An empty draw leaves the vertex count at 0, and that count is all this checks.
TEST_P(DrawsNothing, AddsNoVertex) { EXPECT_EQ(draw(GetParam().draw).vertices, 0); }

// The tiny circle would be drawn at radius 0.4 - 0.5 = -0.1; 1e300 does not fit in a float; the
// backwards dashed line runs from 40 to 0; the zero-byte case passes a two-byte view whose first
// byte is zero.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawsNothing,
    testing::Values(
        nothing_case_t{"clear_text", [](PainterImGui& p) { p.text(clear_colour, 0, 0, "hidden"); }},
        nothing_case_t{"packed_clear_text", [](PainterImGui& p) { p.text(almost_clear, 0, 0, "hidden"); }},
        nothing_case_t{"empty_text", [](PainterImGui& p) { p.text(white, 0, 0, ""); }},
        nothing_case_t{"text_from_zero_byte", [](PainterImGui& p) { p.text(white, 0, 0, std::string_view("\0A", 2)); }},
        nothing_case_t{"clear_circle", [](PainterImGui& p) { p.circle(clear_colour, 50, 50, 20, 1); }},
        nothing_case_t{"tiny_circle", [](PainterImGui& p) { p.circle(white, 50, 50, 0.4, 1); }},
        nothing_case_t{"negative_circle", [](PainterImGui& p) { p.circle(white, 50, 50, -3, 1); }},
        nothing_case_t{"clear_triangle", [](PainterImGui& p) { p.fill_triangle(almost_clear, 0, 0, 9, 0, 0, 9); }},
        nothing_case_t{"nan_line", [](PainterImGui& p) { p.line(white, 0, 0, nan, 10, 1); }},
        nothing_case_t{"nan_width_line", [](PainterImGui& p) { p.line(white, 0, 0, 10, 10, nan); }},
        nothing_case_t{"inf_rectangle", [](PainterImGui& p) { p.fill_rectangle(white, 0, 0, inf, 10); }},
        nothing_case_t{"beyond_float", [](PainterImGui& p) { p.rectangle(white, 1e300, 0, 10, 10, 1); }},
        nothing_case_t{"nan_circle", [](PainterImGui& p) { p.circle(white, nan, 5, 10, 1); }},
        nothing_case_t{"nan_pie_angle", [](PainterImGui& p) { p.fill_pie(white, 50, 50, 10, 0, nan); }},
        nothing_case_t{"inf_arc_radius", [](PainterImGui& p) { p.arc(white, 50, 50, inf, 0, 1, 1); }},
        nothing_case_t{"nan_triangle", [](PainterImGui& p) { p.fill_triangle(white, 0, 0, 9, nan, 0, 9); }},
        nothing_case_t{"nan_text", [](PainterImGui& p) { p.text(white, nan, 0, "A"); }},
        nothing_case_t{"nan_dashes", [](PainterImGui& p) { p.dashed_line(white, 0, 5, nan, 5, 1); }},
        nothing_case_t{"backwards_dashes", [](PainterImGui& p) { p.dashed_line(white, 40, 5, 0, 5, 1); }}),
    [](const auto& info) { return info.param.name; });

// ---- counts ---------------------------------------------------------------------

TEST_F(PainterImGuiTest, CircleIsA48PointOutline) {
  // Radii from 1 to 200 must all give a multiple of 48 vertices, so the segment count does not
  // grow with the radius.
  for (double radius : {1.0, 3.0, 20.0, 200.0}) {
    const added_t a = draw([&](PainterImGui& p) { p.circle(white, 50, 50, radius, 1); });
    ASSERT_GT(a.vertices, 0) << radius;
    EXPECT_EQ(a.vertices % 48, 0) << radius << ": " << a.vertices;
  }
}

TEST_F(PainterImGuiTest, DashesAreEightOnEightOff) {
  // Vertex count of one solid 8-pixel segment, the unit that dash counts are measured in.
  const int one = draw([](PainterImGui& p) { p.line(white, 0, 5, 8, 5, 1); }).vertices;
  ASSERT_GT(one, 0);
  // 0-8 and 16-24; 32 is not below 40 - 8.
  const added_t a = draw([](PainterImGui& p) { p.dashed_line(white, 0, 5, 40, 5, 1); });
  EXPECT_EQ(a.vertices, 2 * one);
  // The last dash ends at 24, plus its stroke fringe, not at the line's end at 40.
  EXPECT_NEAR(a.max.x - a.area_origin.x, 24, 1.5);
  // Lengthening the line to 41 lets a third dash start at 32, since 32 is below 41 - 8 = 33.
  EXPECT_EQ(draw([](PainterImGui& p) { p.dashed_line(white, 0, 5, 41, 5, 1); }).vertices, 3 * one);
  // A line far longer than the window stops at its clip rectangle.
  EXPECT_LT(draw([](PainterImGui& p) { p.dashed_line(white, 0, 5, 1e12, 5, 1); }).vertices, 200 * one);
}

// Each glyph is one quad of 4 vertices, so "Ab" gives 8; the quads lie within the measured box
// placed at (10, 20), give or take a pixel.
TEST_F(PainterImGuiTest, TextIsOneQuadPerGlyphAtItsPlace) {
  extent_t size;
  const added_t a = draw([&](PainterImGui& p) {
    size = p.measure_text("Ab");
    p.text(white, 10, 20, "Ab");
  });
  EXPECT_EQ(a.vertices, 8);
  EXPECT_GE(a.min.x - a.area_origin.x, 9.0f);
  EXPECT_GE(a.min.y - a.area_origin.y, 19.0f);
  EXPECT_LE(a.max.x - a.area_origin.x, 10.0f + size.width + 1.0f);
  EXPECT_LE(a.max.y - a.area_origin.y, 20.0f + size.height + 1.0f);
}

// clear ignores the area origin: its vertices cover screen (0, 0) to (400, 300), the painter's
// width and height.
TEST_F(PainterImGuiTest, ClearFillsTheSurfaceWithoutOrigin) {
  const added_t a = draw([](PainterImGui& p) { p.clear(white); });
  ASSERT_GT(a.vertices, 0);
  EXPECT_NEAR(a.min.x, 0, 0.01);
  EXPECT_NEAR(a.min.y, 0, 0.01);
  EXPECT_NEAR(a.max.x, 400, 0.01);
  EXPECT_NEAR(a.max.y, 300, 0.01);
}

// set_area replaces both origin and size, so a 3 by 4 rectangle at (1, 2) lands at screen x
// 301..304 and y 202..206.
TEST_F(PainterImGuiTest, SetAreaMovesTheOrigin) {
  const added_t a = draw([](PainterImGui& p) {
    p.set_area(300, 200, 50, 40);
    EXPECT_EQ(p.area_width(), 50);
    EXPECT_EQ(p.area_height(), 40);
    p.fill_rectangle(white, 1, 2, 3, 4);
  });
  EXPECT_NEAR(a.min.x, 301, 0.01);
  EXPECT_NEAR(a.min.y, 202, 0.01);
  EXPECT_NEAR(a.max.x, 304, 0.01);
  EXPECT_NEAR(a.max.y, 206, 0.01);
}

// ---- fonts ------------------------------------------------------------------------

struct font_case_t {
  std::string name;
  std::function<void(PainterImGui&)> use;
  // Index into Fonts::maps.
  int family;
  // Points at the metrics value, so the expected size is read when the test runs, after SetUp has
  // updated metrics.
  float* size;
};

class FontChoice : public PainterImGuiTest, public testing::WithParamInterface<font_case_t> {};

// Each use_font_ call must pick its family's atlas font at the current metrics size, and a freshly
// constructed painter must already hold the small text font.
TEST_P(FontChoice, TakesTheFontSetAtTheUiSize) {
  const auto& c = GetParam();
  draw([&](PainterImGui& p) {
    c.use(p);
    EXPECT_EQ(p.font_size(), *c.size);
    ASSERT_NE(p.font(), nullptr);
    EXPECT_EQ(p.font(), Fonts::maps[c.family].at(*c.size));
    // Every character the charts draw has a glyph of its own.
    for (ImWchar ch : {0x2192, 0x0394, 0x2022, 0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074, 0x2075, 0x2076, 0x2077, 0x2078,
                       0x2079, 0x207B})
      EXPECT_TRUE(compat::font_has_glyph(p.font(), ch)) << c.name << " U+" << std::hex << ch;
  });
}

// Large maps to the heading size, medium to the large size, and small and mono to the text size.
INSTANTIATE_TEST_SUITE_P(
    Table, FontChoice,
    testing::Values(
        font_case_t{"large", [](PainterImGui& p) { p.use_font_large(); }, Fonts::text, &metrics::font_heading},
        font_case_t{"medium", [](PainterImGui& p) { p.use_font_medium(); }, Fonts::text, &metrics::font_large},
        font_case_t{"small", [](PainterImGui& p) { p.use_font_small(); }, Fonts::text, &metrics::font_text},
        font_case_t{"mono", [](PainterImGui& p) { p.use_font_mono(); }, Fonts::mono, &metrics::font_text},
        font_case_t{"constructed", [](PainterImGui&) {}, Fonts::text, &metrics::font_text}),
    [](const auto& info) { return info.param.name; });

// At DPI scale 1.5 the reported sizes must be 39, 27 and 23, taken from the metrics recomputed
// after the scale change rather than from sizes set in SetUp.
TEST_F(PainterImGuiTest, SizesAreTheUiTextSizes) {
  Platform::dpi_scale = 1.5;
  metrics::update();
  draw([](PainterImGui& p) {
    EXPECT_EQ(p.font_size_large(), 39.0);
    EXPECT_EQ(p.font_size_medium(), 27.0);
    EXPECT_EQ(p.font_size_small(), 23.0);  // roundf(22.5)
  });
}

// A size absent from the atlas leaves font() null; measuring then uses the requested size as the
// line height, and text still draws one glyph of 4 vertices with the default font.
TEST_F(PainterImGuiTest, MissingSizeDrawsWithTheDefaultFont) {
  const float built = metrics::font_heading;
  metrics::font_heading = 77.0f;  // not in the atlas
  extent_t one, two;
  const added_t a = draw([&](PainterImGui& p) {
    p.use_font_large();
    EXPECT_EQ(p.font(), nullptr);
    EXPECT_EQ(p.font_size(), 77.0f);
    one = p.measure_text("A");
    two = p.measure_text("A\nA");
    p.text(white, 0, 0, "A");
  });
  // Restores the global heading size so later tests see the built one.
  metrics::font_heading = built;
  EXPECT_EQ(a.vertices, 4);
  EXPECT_FLOAT_EQ(one.height, 77.0f);
  EXPECT_FLOAT_EQ(two.height, 2 * 77.0f);
  EXPECT_GT(one.width, 0.0);
}

// Height is the current font size times the line count; an empty string still measures one line
// tall with zero width.
TEST_F(PainterImGuiTest, MeasuresLinesInTheCurrentFont) {
  draw([](PainterImGui& p) {
    p.use_font_small();
    const extent_t small = p.measure_text("Wide text");
    p.use_font_large();
    const extent_t large = p.measure_text("Wide text");
    EXPECT_GT(large.width, small.width);
    EXPECT_FLOAT_EQ(large.height, metrics::font_heading);
    EXPECT_FLOAT_EQ(p.measure_text("a\nb\nc").height, 3 * metrics::font_heading);
    EXPECT_EQ(p.measure_text("").width, 0.0);
    EXPECT_FLOAT_EQ(p.measure_text("").height, metrics::font_heading);
  });
}

}  // namespace
}  // namespace selkar::gfx

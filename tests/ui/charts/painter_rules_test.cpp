/*
 * Checks the plain layout rules behind chart export with table-driven cases: the margin from the
 * surface size, the three font sizes from the area height, whether a surface is tall enough for
 * the stamp, the stamp's text, the numbered PNG path of each page, and the spans of a dashed line
 * cut to the visible range. Each rule is a free function of plain numbers or strings, so every
 * case is one call compared with its expected result.
 */
#include "ui/charts/painter_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace selkar::gfx {
namespace {

struct margin_case_t {
  double width;
  double height;
  double margin;
};

class MarginRule : public ::testing::TestWithParam<margin_case_t> {};

// The table expects the larger side divided by 100, held within 1..10: 640 by 480 gives 6.4, 840
// by 1188 gives 11.88 capped to 10, and 50 by 50 gives 0.5 raised to 1.
TEST_P(MarginRule, LargerOfTheClampedSides) {
  const auto& c = GetParam();
  EXPECT_DOUBLE_EQ(margin_for(c.width, c.height), c.margin);
}

INSTANTIATE_TEST_SUITE_P(Table, MarginRule,
                         ::testing::Values(margin_case_t{840, 1188, 10}, margin_case_t{50, 50, 1},
                                           margin_case_t{2000, 100, 10}, margin_case_t{100, 2000, 10},
                                           margin_case_t{350, 250, 3.5}, margin_case_t{640, 480, 6.4},
                                           margin_case_t{10, 10, 1}));

struct font_case_t {
  double area_height;
  double large;
  double medium;
  double small;
};

class FontRule : public ::testing::TestWithParam<font_case_t> {};

// The table fits s = 0.036 times the area height, held within 7.2..20, with large = 3s, medium =
// 1.5s and small = s, each rounded; a height of 300 gives s = 10.8, and 32.4, 16.2 and 10.8 round
// to 32, 16 and 11.
TEST_P(FontRule, SizesFromTheAreaHeight) {
  const auto& c = GetParam();
  const auto sizes = font_sizes_for(c.area_height);
  EXPECT_EQ(sizes.large, c.large);
  EXPECT_EQ(sizes.medium, c.medium);
  EXPECT_EQ(sizes.small, c.small);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Zero, negative and NaN heights all give the floor's sizes, and infinity gives the cap's.
INSTANTIATE_TEST_SUITE_P(Table, FontRule,
                         ::testing::Values(font_case_t{1168, 60, 30, 20},  // an A4 page inside margins of 10
                                           font_case_t{300, 32, 16, 11},   // s = 10.8
                                           font_case_t{100, 22, 11, 7},    // floor 7.2
                                           font_case_t{0, 22, 11, 7}, font_case_t{-50, 22, 11, 7},
                                           font_case_t{nan, 22, 11, 7}, font_case_t{inf, 60, 30, 20},
                                           // s = 12.5 exactly: the halves round away from zero
                                           font_case_t{12.5 / 0.036, 38, 19, 13}));

struct stamp_case_t {
  double surface_height;
  bool stamped;
};

class StampRule : public ::testing::TestWithParam<stamp_case_t> {};

// 349.9 must be false, so the rule compares the height itself with 350 rather than a rounded
// height.
TEST_P(StampRule, OnlyOnSurfacesAtLeast350High) { EXPECT_EQ(has_stamp(GetParam().surface_height), GetParam().stamped); }

INSTANTIATE_TEST_SUITE_P(Table, StampRule,
                         ::testing::Values(stamp_case_t{349, false}, stamp_case_t{349.9, false},
                                           stamp_case_t{350, true}, stamp_case_t{1188, true}, stamp_case_t{0, false}));

// The version is padded with a trailing space to eight characters, so the stamp is the name, a
// space and those eight characters.
TEST(StampText, ProductAndTheVersionPaddedToEight) {
  EXPECT_EQ(stamp_text(), "ombrix 24.12.0 ");
  EXPECT_EQ(stamp_text().size(), std::string("ombrix ").size() + 8);
}

struct page_case_t {
  std::string base;
  std::uint64_t counter;
  std::string path;
};

class PngPageName : public ::testing::TestWithParam<page_case_t> {};

// Counter 0 keeps the base unchanged. Any other counter goes in as _n before the file name's last
// extension, or at the end when there is none. Dots in directory names are not taken as
// extensions, and the name's bytes are kept as they are.
TEST_P(PngPageName, CounterBeforeTheExtension) {
  const auto& c = GetParam();
  EXPECT_EQ(png_page_path(c.base, c.counter).string(), c.path);
}

INSTANTIATE_TEST_SUITE_P(Table, PngPageName,
                         ::testing::Values(page_case_t{"out/pages.png", 0, "out/pages.png"},
                                           page_case_t{"out/pages.png", 1, "out/pages_1.png"},
                                           page_case_t{"out/pages.png", 2, "out/pages_2.png"},
                                           page_case_t{"out/pages.png", 10, "out/pages_10.png"},
                                           page_case_t{"name", 1, "name_1"}, page_case_t{"name", 2, "name_2"},
                                           page_case_t{"pages.png", 1, "pages_1.png"},
                                           page_case_t{"/a.b/c.d.png", 3, "/a.b/c.d_3.png"},
                                           page_case_t{"dir/\xff\xfe.png", 1, "dir/\xff\xfe_1.png"}));

struct dash_case_t {
  double from;
  double to;
  double visible_from;
  double visible_to;
  std::vector<double> starts;
};

class DashSpans : public ::testing::TestWithParam<dash_case_t> {};

// Dashes of length 4 start every 8, and each returned span must be exactly 4 long.
TEST_P(DashSpans, FourOnFourOff) {
  const auto& c = GetParam();
  const auto spans = dash_spans(c.from, c.to, 4, 8, c.visible_from, c.visible_to);
  std::vector<double> starts;
  for (const auto& span : spans) {
    EXPECT_DOUBLE_EQ(span.to - span.from, 4);
    starts.push_back(span.from);
  }
  EXPECT_EQ(starts, c.starts);
}

// From -1003 the dashes fall at -1003 + 8k, so the first to reach the visible range 0..30 starts
// at -3. The last starts at 21, since 29 is not below 30 - 4. A NaN end gives no dashes.
INSTANTIATE_TEST_SUITE_P(Table, DashSpans,
                         ::testing::Values(dash_case_t{0, 20, -100, 100, {0, 8}},  // not at 16: 16 is not below 20 - 4
                                           dash_case_t{0, 21, -100, 100, {0, 8, 16}}, dash_case_t{20, 0, -100, 100, {}},
                                           dash_case_t{0, 4, -100, 100, {}}, dash_case_t{0, 4.5, -100, 100, {0}},
                                           dash_case_t{-3, 14, -100, 100, {-3, 5}},
                                           // only the dashes on the surface, in their places
                                           dash_case_t{-1000, 20, 0, 30, {0, 8}},
                                           dash_case_t{-1003, 30, 0, 30, {-3, 5, 13, 21}},
                                           dash_case_t{0, 1e300, 0, 30, {0, 8, 16, 24}},
                                           dash_case_t{0, nan, -100, 100, {}}));

// At ends of plus and minus 1e300, adding 8 no longer changes a double, yet the result must hold
// only the dashes near 0..100: at most 14, each ending at -8 or later and starting by 100.
TEST(DashSpans, AFarStartGivesOnlyTheVisibleDashes) {
  const auto spans = dash_spans(-1e300, 1e300, 4, 8, 0, 100);
  ASSERT_FALSE(spans.empty());
  EXPECT_LE(spans.size(), 14u);
  for (const auto& span : spans) {
    EXPECT_GE(span.to, -8);
    EXPECT_LE(span.from, 100);
  }
}

}  // namespace
}  // namespace selkar::gfx

/*
 * Tests text_size, a global cache of measured text sizes keyed by font, font size and text, and
 * name_hash, whose collisions the cache must tell apart. Sizes are measured inside a headless
 * frame with a font pushed, because the result depends on the current font. Each test clears the
 * cache before and after it runs, and text_size_entries reports how many sizes the cache holds.
 */
#include "ui/shell/text_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/imgui_headless.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"

namespace {

using selkar::Fonts;
using selkar::widgets::text_size;

struct hash_case {
  std::string text;
  std::uint32_t hash;
};

// Each value follows h = h * 33 xor byte in 32 bits, starting from 5381. For "a", 5381 * 33 =
// 177573, and xor 97 gives 177604. The byte is taken as signed, so 0xE9 enters as 0xFFFFFFE9 and
// flips the high bits.
const hash_case hash_cases[] = {
    {"", 5381u}, {"a", 177604u}, {"ab", 5860902u}, {"\xe9", 4294789708u},  // signed byte
};

class NameHash : public ::testing::TestWithParam<hash_case> {};

TEST_P(NameHash, Value) { EXPECT_EQ(selkar::widgets::name_hash(GetParam().text), GetParam().hash); }

INSTANTIATE_TEST_SUITE_P(Cases, NameHash, ::testing::ValuesIn(hash_cases));

class TextSize : public ::testing::Test {
 protected:
  void SetUp() override { selkar::widgets::text_size_clear(); }
  void TearDown() override { selkar::widgets::text_size_clear(); }
  ombrix::test::HeadlessImGui imgui;

  // The size measured inside a frame with the given font pushed.
  ImVec2 in_font(int family, float size, const std::string &text) {
    ImVec2 out;
    imgui.frame([&] {
      Fonts::push(family, size);
      out = text_size(text);
      ImGui::PopFont();
    });
    return out;
  }
};

// The same text in two fonts gets two sizes, in whichever order it is asked.
TEST_F(TextSize, KeyedByFontAndSize) {
  const std::string text = "Average power";
  const ImVec2 large = in_font(Fonts::text, selkar::metrics::font_title, text);
  const ImVec2 small = in_font(Fonts::text, selkar::metrics::font_small, text);
  const ImVec2 mono = in_font(Fonts::mono, selkar::metrics::font_small, text);
  EXPECT_GT(large.x, small.x);
  EXPECT_FLOAT_EQ(large.y, selkar::metrics::font_title);
  EXPECT_FLOAT_EQ(small.y, selkar::metrics::font_small);
  EXPECT_NE(mono.x, small.x);
  EXPECT_EQ(in_font(Fonts::text, selkar::metrics::font_small, text).x, small.x);
  EXPECT_EQ(selkar::widgets::text_size_entries(), 3u);
}

TEST_F(TextSize, WidthRoundedUpAndEmptyIsFontHigh) {
  const ImVec2 a = in_font(Fonts::text, selkar::metrics::font_text, "x");
  EXPECT_EQ(a.x, std::floor(a.x));
  EXPECT_GT(a.x, 0);
  const ImVec2 empty = in_font(Fonts::text, selkar::metrics::font_text, "");
  EXPECT_EQ(empty.x, 0);
  EXPECT_FLOAT_EQ(empty.y, selkar::metrics::font_text);
}

// "aaB" and "aba" have the same name hash: each still gets its own size.
TEST_F(TextSize, SameHashDifferentText) {
  // Both strings hash to 193409671. "aa" gives 5860901 and "ab" gives 5860902, and multiplying by
  // 33 then xoring 'B' (66) or 'a' (97) lands both on the same value.
  ASSERT_EQ(selkar::widgets::name_hash("aaB"), selkar::widgets::name_hash("aba"));
  const float size = selkar::metrics::font_title;
  const ImVec2 first = in_font(Fonts::text, size, "aaB");
  const ImVec2 second = in_font(Fonts::text, size, "aba");
  ImVec2 direct;
  imgui.frame([&] {
    Fonts::push(Fonts::text, size);
    direct = ImGui::CalcTextSize("aba");
    ImGui::PopFont();
  });
  EXPECT_NE(first.x, second.x);
  EXPECT_EQ(second.x, std::floor(direct.x + 0.99999f));
}

TEST_F(TextSize, Bounded) {
  imgui.frame([&] {
    // This asks for ten more distinct strings than the capacity holds. The cache must stay within
    // its capacity and still keep some entries.
    for (std::size_t i = 0; i < selkar::widgets::text_size_capacity + 10; ++i) text_size("row " + std::to_string(i));
  });
  EXPECT_LE(selkar::widgets::text_size_entries(), selkar::widgets::text_size_capacity);
  EXPECT_GT(selkar::widgets::text_size_entries(), 0u);
}

}  // namespace

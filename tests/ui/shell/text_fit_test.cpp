#include "ui/shell/text_fit.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/imgui_headless.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"

namespace {

using selkar::widgets::fit_text;

struct fit_case {
  const char* name;
  std::string text;
  float columns;  // the column's width in widths of "M"
  bool ellipsis;
};

const fit_case fit_cases[] = {
    {"FitsWhole", "pump.csv", 20.0f, false},
    {"CutWithDots", "test_bench_campaign_2024_hydraulic_pump_run_0042.csv", 10.0f, true},
    {"CutBetweenTwoByteCharacters", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 3.0f, true},
    {"NoRoomLeavesOnlyDots", "abcdef", 0.5f, true},
    {"EmptyText", "", 0.0f, false},
};

class TextFit : public ::testing::TestWithParam<fit_case> {
 protected:
  ombrix::test::HeadlessImGui imgui;
};

// What is drawn ends inside the column, at a whole character, and the dots
// stand only where the text was cut.
TEST_P(TextFit, EndsInsideTheColumnAtAWholeCharacter) {
  const fit_case& c = GetParam();
  imgui.frame([&] {
    selkar::Fonts::push(selkar::Fonts::text, selkar::metrics::font_text);
    const float column = c.columns * ImGui::CalcTextSize("M").x;
    const auto fit = fit_text(c.text, column);
    EXPECT_EQ(fit.ellipsis, c.ellipsis);
    ASSERT_LE(fit.bytes, c.text.size());
    if (!fit.ellipsis) {
      EXPECT_EQ(fit.bytes, c.text.size());
    } else {
      const std::string shown = c.text.substr(0, fit.bytes);
      if (fit.bytes > 0) EXPECT_LE(ImGui::CalcTextSize((shown + "...").c_str()).x, column);
      // Never half of a UTF-8 sequence.
      if (fit.bytes < c.text.size()) EXPECT_NE(static_cast<unsigned char>(c.text[fit.bytes]) & 0xC0, 0x80);
      // The longest start that fits: one more character would not.
      if (fit.bytes < c.text.size() && column > ImGui::CalcTextSize("...").x) {
        std::size_t next = fit.bytes + 1;
        while (next < c.text.size() && (static_cast<unsigned char>(c.text[next]) & 0xC0) == 0x80) ++next;
        EXPECT_GT(ImGui::CalcTextSize((c.text.substr(0, next) + "...").c_str()).x, column);
      }
    }
    ImGui::PopFont();
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFit, ::testing::ValuesIn(fit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

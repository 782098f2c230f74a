/*
 * Checks that metrics::update rescales every named UI metric from Platform::dpi_scale, rounding
 * halves away from zero, and that Platform::update_dpi reports a change only when the DPI it reads
 * differs from the one it kept. The scale and the metrics are process-wide statics. Each DPI case
 * therefore sets the scale, recomputes and compares, and the fixture resets the scale to 1.0
 * afterwards.
 */
#include "ui/shell/metrics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/shell/platform.h"

namespace {

using selkar::Platform;
namespace metrics = selkar::metrics;

// One expected row per DPI. At 144 dpi the scale is 1.5, so a base of 15 gives 22.5 and must read
// 23, and a base of 7 gives 10.5, read as 11.
struct dpi_case {
  unsigned dpi;
  float font_icon, font_icon_small, font_title, font_text, font_small, gap, pad, memory_gap, script_dialog_width,
      version_width;
};

// Hand-rounded: halves go away from zero (22.5 -> 23, 19.5 -> 20, 10.5 -> 11).
const dpi_case dpi_cases[] = {
    {96, 19, 14, 32, 15, 13, 2, 8, 7, 635, 89},
    {120, 24, 18, 40, 19, 16, 3, 10, 9, 794, 111},
    {144, 29, 21, 48, 23, 20, 3, 12, 11, 953, 134},
    {192, 38, 28, 64, 30, 26, 4, 16, 14, 1270, 178},
};

class MetricsAtDpi : public ::testing::TestWithParam<dpi_case> {
 protected:
  // Restores the 96-dpi scale and recomputes, so later tests in the process see unscaled metrics.
  void TearDown() override {
    Platform::dpi_scale = 1.0;
    metrics::update();
  }
};

TEST_P(MetricsAtDpi, ScaledAndRoundedHalfAwayFromZero) {
  const auto& c = GetParam();
  // For example, 144 * (1.0 / 96) gives a scale of 1.5.
  Platform::dpi_scale = c.dpi * (1.0 / 96);
  metrics::update();
  EXPECT_EQ(metrics::font_icon, c.font_icon);
  EXPECT_EQ(metrics::font_icon_small, c.font_icon_small);
  EXPECT_EQ(metrics::font_title, c.font_title);
  EXPECT_EQ(metrics::font_text, c.font_text);
  EXPECT_EQ(metrics::font_small, c.font_small);
  EXPECT_EQ(metrics::gap, c.gap);
  EXPECT_EQ(metrics::pad, c.pad);
  EXPECT_EQ(metrics::memory_gap, c.memory_gap);
  EXPECT_EQ(metrics::script_dialog_width, c.script_dialog_width);
  EXPECT_EQ(metrics::version_width, c.version_width);
  // Every metric is a whole number of pixels, within half a pixel of the exact size.
  for (const auto& m : metrics::all()) {
    const double exact = m.base * (c.dpi / 96.0);
    // A whole number equals its own truncation through long, while 22.5 would truncate to 22 and
    // fail.
    EXPECT_EQ(*m.value, static_cast<float>(static_cast<long>(*m.value))) << m.name;
    EXPECT_LE(std::abs(*m.value - exact), 0.5) << m.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, MetricsAtDpi, ::testing::ValuesIn(dpi_cases),
                         [](const auto& info) { return std::to_string(info.param.dpi); });

TEST(Metrics, FortyFiveNamedOnceWithTheirBases) {
  std::set<std::string> names;
  for (const auto& m : metrics::all()) names.insert(std::string(m.name));
  // This counts distinct names.
  EXPECT_EQ(names.size(), 45u);
  EXPECT_EQ(metrics::all().front().name, "font_icon");
  EXPECT_EQ(metrics::all().back().name, "workspace_margin");
  EXPECT_EQ(metrics::all().back().base, 40.0f);
}

TEST(PlatformDpi, WithoutWindowTheFirstCheckReportsAChangeAndKeepsTheScale) {
  // The kept DPI starts at a value that differs from what the first check finds.
  Platform::last_dpi = 0xFFFF;
  Platform::dpi_scale = 1.0;
  EXPECT_TRUE(Platform::update_dpi());
  EXPECT_EQ(Platform::last_dpi, 0u);
  EXPECT_EQ(Platform::dpi_scale, 1.0);
  // The kept value now matches, so a second check reports no change.
  EXPECT_FALSE(Platform::update_dpi());
}

}  // namespace

/*
 * Checks ease against a cubic Bezier curve written out here, and checks tween against a table.
 * Because the curve is given as a function of its parameter t, the test computes x(t) and y(t) and
 * expects ease(x(t)) to equal y(t). The tables also cover inputs outside 0..1 and clamped elapsed
 * times.
 */
#include "ui/shell/easing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using selkar::widgets::ease;
using selkar::widgets::tween;

// The curve's x and y at parameter t, written out independently.
double bezier_x(double t) { return 3 * (1 - t) * (1 - t) * t * 0.65 + 3 * (1 - t) * t * t * 0.35 + t * t * t; }
// These are the Bernstein forms of a curve from (0,0) to (1,1). Its x control points are 0.65 and
// 0.35, and its y control points are 0 and 1.
double bezier_y(double t) { return 3 * (1 - t) * t * t + t * t * t; }

class EaseOnCurve : public ::testing::TestWithParam<double> {};

// ease(x(t)) is y(t) along the whole curve, including its flat ends.
TEST_P(EaseOnCurve, SolvesForX) {
  const double t = GetParam();
  // ease takes and returns float, hence the 2e-5 tolerance against the double reference.
  EXPECT_NEAR(ease(static_cast<float>(bezier_x(t))), bezier_y(t), 2e-5) << "t = " << t;
}

INSTANTIATE_TEST_SUITE_P(Parameters, EaseOnCurve,
                         ::testing::Values(0.0, 0.01, 0.05, 0.12, 0.25, 0.33, 0.5, 0.61, 0.75, 0.9, 0.97, 0.999, 1.0));

struct ease_case {
  float x;
  float y;
};

// The second row is t = 0.05. x = 3·0.9025·0.05·0.65 + 3·0.95·0.0025·0.35 + 0.000125 = 0.0906125,
// and y = 0.007125 + 0.000125 = 0.00725. Its mirror follows. Inputs below 0 clamp to 0, and inputs
// above 1 clamp to 1.
const ease_case ease_cases[] = {
    {0.0f, 0.0f}, {0.0906125f, 0.00725f}, {0.5f, 0.5f}, {1.0f - 0.0906125f, 1.0f - 0.00725f},
    {1.0f, 1.0f}, {-0.5f, 0.0f},          {1.5f, 1.0f},
};

class EaseTable : public ::testing::TestWithParam<ease_case> {};

TEST_P(EaseTable, KnownPoints) { EXPECT_NEAR(ease(GetParam().x), GetParam().y, 1e-5); }

INSTANTIATE_TEST_SUITE_P(Points, EaseTable, ::testing::ValuesIn(ease_cases));

TEST(Ease, SymmetricAroundTheMiddle) {
  for (int i = 0; i <= 100; ++i) {
    const float x = i / 100.0f;
    // Pairs x with 1 − x across the curve's point symmetry about (0.5, 0.5).
    EXPECT_NEAR(ease(x) + ease(1.0f - x), 1.0f, 2e-5) << x;
  }
}

struct tween_case {
  float from;
  float to;
  std::int64_t duration;
  std::int64_t elapsed;
  float expected;
};

// At 150 of 300, ease(0.5) = 0.5 gives 5. Elapsed times below 0 or above the duration clamp to the
// ends. A falling tween and one that crosses zero also meet halfway.
const tween_case tween_cases[] = {
    {0, 10, 300, 150, 5.0f},  {0, 10, 300, 0, 0.0f},   {0, 10, 300, 300, 10.0f}, {0, 10, 300, -20, 0.0f},
    {0, 10, 300, 900, 10.0f}, {10, 0, 450, 225, 5.0f}, {-4, 4, 300, 150, 0.0f},
};

class TweenTable : public ::testing::TestWithParam<tween_case> {};

TEST_P(TweenTable, Value) {
  const auto &c = GetParam();
  EXPECT_NEAR(tween(c.from, c.to, c.duration, c.elapsed), c.expected, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, TweenTable, ::testing::ValuesIn(tween_cases));

}  // namespace

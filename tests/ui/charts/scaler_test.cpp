/*
 * Checks the chart axis scalers, ScalerLinear and ScalerLog10, through floor_to_decade, tick_step,
 * autoscale, the pixel transforms, valid, and the tick walk that first_tick starts and next_tick
 * continues. Tables of worked cases pin exact results, including non-finite, reversed, flat and
 * overflowing ranges. Seeded random runs check that the transforms invert and that walks end
 * within Scaler::max_ticks with rising values. The helpers linear_view, walk and expect_sane_walk
 * are shared by the table tests and the random tests.
 */
#include "ui/charts/scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace selkar::tb4::ch {
namespace {

// The non-finite values feed the table cases; eps scales the round-trip tolerance of the random
// transform checks.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double eps = std::numeric_limits<double>::epsilon();

// Only the view range is set, so the data range keeps the constructor's unknown bounds; the step
// is the constructor argument, used as given.
ScalerLinear linear_view(double min, double max, double step = 0.0) {
  ScalerLinear s(step);
  s.set_view_range(min, max);
  return s;
}

// Every value of a walk as the axis drawing runs it: first_tick, then
// next_tick until the value passes the view maximum (with a far higher guard
// than the cap, so that a walk that does not end fails instead of hanging).
struct walk_t {
  std::vector<double> ticks;  // the values not past the view maximum
  double last = 0.0;          // the value that ended the walk
  bool ended = false;
};

walk_t walk(Scaler& s) {
  walk_t w;
  double v = s.first_tick();
  while (w.ticks.size() < 10 * Scaler::max_ticks) {
    // The test is negated so that a NaN tick also ends the walk, since any comparison with NaN is
    // false.
    if (!(v <= s.view_max)) {
      w.last = v;
      w.ended = true;
      break;
    }
    w.ticks.push_back(v);
    v = s.next_tick();
  }
  return w;
}

void expect_sane_walk(const walk_t& w, const std::string& where) {
  EXPECT_TRUE(w.ended) << where;
  EXPECT_LE(w.ticks.size(), static_cast<size_t>(Scaler::max_ticks)) << where;
  for (size_t i = 1; i < w.ticks.size(); ++i) {
    // ASSERT leaves the helper at the first pair that does not rise, so a broken walk is reported
    // once instead of once per tick.
    ASSERT_GT(w.ticks[i], w.ticks[i - 1]) << where << " tick " << i;
  }
}

// ---- floor_to_decade ------------------------------------------------------

struct decade_case_t {
  double a, span, expected;
};

class FloorToDecade : public testing::TestWithParam<decade_case_t> {};

TEST_P(FloorToDecade, Floors) {
  const auto& c = GetParam();
  const double got = floor_to_decade(c.a, c.span);
  // NaN never equals itself, so an expected NaN is checked with isnan; other results get a
  // relative tolerance with a floor of 1e-12.
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(got));
  } else {
    EXPECT_NEAR(got, c.expected, 1e-12 * std::max(1.0, std::abs(c.expected))) << c.a << " " << c.span;
  }
}

// a is floored to a multiple of the largest power of ten not above span. For 123, span 50 uses 10
// and gives 120, while span 9.99 uses 1 and keeps 123. For 7, span 100 gives 0.
INSTANTIATE_TEST_SUITE_P(Table, FloorToDecade,
                         testing::Values(decade_case_t{-3.7, 11.9, -10.0}, decade_case_t{123.0, 50.0, 120.0},
                                         decade_case_t{123.0, 9.99, 123.0}, decade_case_t{0.37, 0.1, 0.3},
                                         decade_case_t{-0.0051, 0.002, -0.006}, decade_case_t{7.0, 100.0, 0.0},
                                         decade_case_t{1.7e9 + 0.25, 0.5, 1.7e9 + 0.2},
                                         // spans that cannot be floored to leave a unchanged
                                         decade_case_t{5.0, 0.0, 5.0}, decade_case_t{5.0, -3.0, 5.0},
                                         decade_case_t{5.0, nan, 5.0}, decade_case_t{5.0, inf, 5.0},
                                         decade_case_t{1e100, -2e100, 1e100}, decade_case_t{1e300, 1e-300, 1e300},
                                         decade_case_t{nan, 1.0, nan}));

// ---- tick_step --------------------------------------------------------------

struct step_case_t {
  double min, max, pixels, expected;
};

class TickStep : public testing::TestWithParam<step_case_t> {};

TEST_P(TickStep, Steps) {
  const auto& c = GetParam();
  const double got = linear_view(c.min, c.max).tick_step(c.pixels);
  EXPECT_NEAR(got, c.expected, 1e-9 * std::abs(c.expected)) << c.min << ".." << c.max << " over " << c.pixels;
}

// Equal pairs across the clamp show the tick count saturating: 0..3 over 50 and over 10 pixels
// both give 4, and 0..7.3 over 5000 and over 1e9 pixels both give 0.4. A NaN pixel count lands on
// the low clamp. -5..-5 gives a positive 0.5. In the last case 1.7e308 - -1.7e308 overflows to
// infinity, so it counts as having no span and gets a tenth of 1.7e308.
INSTANTIATE_TEST_SUITE_P(
    Table, TickStep,
    testing::Values(step_case_t{0, 100, 1000, 20}, step_case_t{0, 7.3, 500, 2}, step_case_t{0, 18.2, 300, 6},
                    step_case_t{10, 28.2, 300, 6},
                    // the wanted tick count is clamped to 1..20
                    step_case_t{0, 3, 50, 4}, step_case_t{0, 3, 10, 4}, step_case_t{0, 7.3, 5000, 0.4},
                    step_case_t{0, 7.3, 1e9, 0.4}, step_case_t{0, 3, nan, 4},
                    // large and small spans stay in doubles
                    step_case_t{0, 1e19, 1000, 2e18}, step_case_t{-1e300, 1e300, 1000, 2e299},
                    step_case_t{1.7e18, 1.7e18 + 4096, 1000, 600}, step_case_t{0, 1e-12, 1000, 2e-13},
                    // no span to divide: a tenth of the view maximum, else 0.1
                    step_case_t{5, 5, 300, 0.5}, step_case_t{-5, -5, 300, 0.5}, step_case_t{0, 0, 300, 0.1},
                    step_case_t{1e100, -1e100, 300, 1e99}, step_case_t{3, 1, 300, 0.1}, step_case_t{nan, 4, 300, 0.4},
                    step_case_t{0, nan, 300, 0.1}, step_case_t{-inf, inf, 300, 0.1},
                    step_case_t{-1.7e308, 1.7e308, 300, 1.7e307}));

// ---- autoscale --------------------------------------------------------------

struct autoscale_case_t {
  std::string name;
  double lo, hi, pixels;
  bool auto_tick, auto_limits;
  double given_step;  // the step before autoscale
  double view_min, view_max, step;
};

class Autoscale : public testing::TestWithParam<autoscale_case_t> {};

TEST_P(Autoscale, SetsViewAndStep) {
  const auto& c = GetParam();
  ScalerLinear s(c.given_step);
  s.set_data_range(c.lo, c.hi);
  // The view is set to 0..1 first, so each case shows what autoscale replaces: with auto_limits
  // false the view stays 0..1, and with auto_tick false the given step stays.
  s.set_view_range(0.0, 1.0);
  s.autoscale(c.pixels, c.auto_tick, c.auto_limits);
  const double tol = 1e-12 * std::max({1.0, std::abs(c.view_min), std::abs(c.view_max)});
  EXPECT_NEAR(s.view_min, c.view_min, tol);
  EXPECT_NEAR(s.view_max, c.view_max, tol);
  EXPECT_NEAR(s.step, c.step, 1e-12 * std::abs(c.step));
}

// In hand_set_step, floor_to_decade(-1, 10) = -10, so the unshifted view is -13 to 12. It crosses
// zero; the grid -13, -10, -7, -4, -1, 2 comes nearest zero at -1, and shifting by it gives
// -12..13 with 0 on the grid. In positive, 10 - 6 = 4 and 28.2 + 6 = 34.2, with no shift because
// the view stays above zero.
INSTANTIATE_TEST_SUITE_P(
    Table, Autoscale,
    testing::Values(autoscale_case_t{"flat", 5, 5, 300, true, true, 0, 3, 7, 1},
                    autoscale_case_t{"zero_on_grid", -3.7, 8.2, 300, true, true, 0, -18, 12.2, 6},
                    autoscale_case_t{"positive", 10, 28.2, 300, true, true, 0, 4, 34.2, 6},
                    autoscale_case_t{"hand_set_step", -1, 9, 300, false, true, 3, -12, 13, 3},
                    autoscale_case_t{"ticks_only", -1, 9, 300, true, false, 0, 0, 1, 0.4},
                    autoscale_case_t{"limits_flat_hand_step", 2, 2, 300, false, true, 0.5, 0.5, 3.5, 0.5},
                    autoscale_case_t{"tiny_hand_step_across_zero", -1, 1, 300, false, true, 1e-300, -1, 1, 1e-300},
                    autoscale_case_t{"nothing", -1, 9, 300, false, false, 7, 0, 1, 7}),
    [](const auto& info) { return info.param.name; });

// The zero shift found directly equals the Part's walk over the grid wherever
// that walk is short.
TEST(Autoscale, ZeroShiftMatchesGridWalk) {
  std::mt19937_64 rng(35);
  std::uniform_real_distribution<double> centre(-50.0, 50.0), width(0.5, 200.0), pixels(50.0, 2000.0);
  int shifted = 0;
  for (int i = 0; i < 2000; ++i) {
    const double lo = centre(rng);
    const double hi = lo + width(rng);
    ScalerLinear s(0.0);
    s.set_data_range(lo, hi);
    s.autoscale(pixels(rng), true, true);

    // Reference view: floor the low end to its decade, widen both ends by one step, and, when the
    // view spans zero, shift it by the grid point nearest zero.
    const double unshifted_min = floor_to_decade(lo, hi - lo);
    double vmin = unshifted_min - s.step, vmax = hi + s.step;
    if (vmin * vmax < 0) {
      double e = unshifted_min, h = e - s.step;
      // The grid is walked up from the floored low end while values get no farther from zero, so h
      // ends on the point nearest zero. With step 6 from -10, h moves through -10, -4 and 2, and
      // the walk stops because |8| > |2|.
      while (std::abs(e) <= std::abs(h)) {
        h = e;
        e += s.step;
      }
      vmin -= h;
      vmax -= h;
      ++shifted;
    }
    EXPECT_NEAR(s.view_min, vmin, 1e-9 * s.step) << lo << ".." << hi;
    EXPECT_NEAR(s.view_max, vmax, 1e-9 * s.step) << lo << ".." << hi;
  }
  // More than 100 of the 2000 ranges must cross zero, so the shifted branch really gets compared.
  EXPECT_GT(shifted, 100);
}

// ---- transforms ---------------------------------------------------------------

TEST(ScalerLinear, TransformsBothWays) {
  ScalerLinear s = linear_view(-2.0, 8.0);
  // The view -2..8 spans 10. The value 3 sits halfway, giving 200 x 0.5 = 100. With k = -1 and o =
  // 1 the fraction is flipped, so 0, at fraction 0.2, maps to 200 x (1 - 0.2) = 160.
  EXPECT_DOUBLE_EQ(s.to_pixel(3.0, 200.0, 1.0, 0.0), 100.0);
  EXPECT_DOUBLE_EQ(s.to_pixel(0.0, 200.0, -1.0, 1.0), 160.0);
  EXPECT_DOUBLE_EQ(s.to_value(0.0, 300.0, -1.0, 1.0), 8.0);
  EXPECT_DOUBLE_EQ(s.to_value(300.0, 300.0, -1.0, 1.0), -2.0);
  EXPECT_DOUBLE_EQ(s.to_value(50.0, 200.0, 1.0, 0.0), 0.5);
  EXPECT_DOUBLE_EQ(s.length_to_pixel(2.5, 200.0), 50.0);
  EXPECT_DOUBLE_EQ(s.pixel_to_length(50.0, 200.0), 2.5);
  // The scale becomes 300 x 2 / 10 = 60, so to_screen(0) = 5 + (0 + 2) x 60 = 125.
  EXPECT_DOUBLE_EQ(s.set_transform(300.0, 2.0, 5.0), 10.0);
  EXPECT_DOUBLE_EQ(s.scale, 60.0);
  EXPECT_DOUBLE_EQ(s.to_screen(0.0), 125.0);
}

TEST(ScalerLinear, NewScalerDoesNotKnowItsRanges) {
  ScalerLinear s(-1.0);
  EXPECT_EQ(s.data_min, 1e100);
  EXPECT_EQ(s.data_max, -1e100);
  EXPECT_EQ(s.view_min, 1e100);
  EXPECT_EQ(s.view_max, -1e100);
  EXPECT_EQ(s.step, -1.0);
  EXPECT_EQ(s.cursor, 0.0);
  EXPECT_EQ(s.scale, 1.0);
  EXPECT_EQ(s.offset, 0.0);
  // The unknown bounds are reversed, min 1e100 above max -1e100, yet valid still holds because it
  // only looks at the data range. The first tick already lies past view_max.
  EXPECT_TRUE(s.valid());
  // The walk over an unknown view yields nothing.
  EXPECT_TRUE(walk(s).ticks.empty());
}

struct valid_case_t {
  double min, max;
  bool valid;
};

class Valid : public testing::TestWithParam<valid_case_t> {};

// Only finiteness of both ends counts, not their order: 3..-3 is valid.
TEST_P(Valid, NeedsTwoFiniteNumbers) {
  ScalerLinear s(0.0);
  s.set_data_range(GetParam().min, GetParam().max);
  EXPECT_EQ(s.valid(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, Valid,
                         testing::Values(valid_case_t{0, 1, true}, valid_case_t{3, -3, true},
                                         valid_case_t{nan, 1, false}, valid_case_t{0, nan, false},
                                         valid_case_t{-inf, 1, false}, valid_case_t{0, inf, false}));

// ---- linear tick walks ----------------------------------------------------------

struct linear_walk_case_t {
  std::string name;
  double min, max, step;
  std::vector<double> expected;  // empty: only checked to be sane
  size_t at_most;
};

class LinearWalk : public testing::TestWithParam<linear_walk_case_t> {};

TEST_P(LinearWalk, EndsWithinTheCap) {
  const auto& c = GetParam();
  ScalerLinear s = linear_view(c.min, c.max, c.step);
  const walk_t w = walk(s);
  expect_sane_walk(w, c.name);
  EXPECT_LE(w.ticks.size(), c.at_most);
  if (!c.expected.empty()) {
    ASSERT_EQ(w.ticks.size(), c.expected.size());
    for (size_t i = 0; i < w.ticks.size(); ++i) EXPECT_NEAR(w.ticks[i], c.expected[i], 1e-12) << i;
  }
  if (std::isnan(c.step)) {
    EXPECT_TRUE(std::isnan(s.step));
  } else {
    EXPECT_DOUBLE_EQ(s.step, c.step) << "the stored step is kept";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinearWalk,
    testing::Values(linear_walk_case_t{"plain", -3.7, 8.2, 2, {-10, -8, -6, -4, -2, 0, 2, 4, 6, 8}, 10},
                    linear_walk_case_t{"exact_end", 0, 10, 2.5, {0, 2.5, 5, 7.5, 10}, 5},
                    linear_walk_case_t{"hand_set_tiny", 0, 1, 1e-300, {}, Scaler::max_ticks},
                    linear_walk_case_t{"hand_set_small", 0, 1, 1e-4, {}, Scaler::max_ticks},
                    linear_walk_case_t{"below_ulp", 1.7e9, 1.7e9 + 1e-6, 1e-8, {}, 10},
                    linear_walk_case_t{"nanoseconds", 1.7e18, 1.7e18 + 4096, 1, {}, 20},
                    linear_walk_case_t{"zero_step", 0, 1, 0, {0}, 1},
                    linear_walk_case_t{"negative_step", 0, 1, -1, {0}, 1},
                    linear_walk_case_t{"nan_step", 0, 1, nan, {0}, 1},
                    linear_walk_case_t{"unknown_view", 1e100, -1e100, 1, {}, 0},
                    linear_walk_case_t{"flat_view", 4, 4, 0.4, {4}, 1},
                    linear_walk_case_t{"huge_view", -1e308, 1e308, 1, {}, Scaler::max_ticks}),
    [](const auto& info) { return info.param.name; });

TEST(LinearWalk, WidenedStepIsAMultipleOfTheHandSetStep) {
  ScalerLinear s = linear_view(0.0, 1.0, 1e-4);
  const walk_t w = walk(s);
  ASSERT_GE(w.ticks.size(), 2u);
  const double walk_step = w.ticks[1] - w.ticks[0];
  EXPECT_NEAR(walk_step, 1.1e-3, 1e-12);  // ceil(10000 / 999) = 11 steps of 1e-4
  // The widened walk still reaches the view maximum: one more step from the last tick passes 1.0.
  EXPECT_GE(w.ticks.back() + walk_step, 1.0);
}

// A zero step makes next_tick return infinity for good; setting a usable step and calling
// first_tick again restarts the walk.
TEST(LinearWalk, EndedWalkStaysEnded) {
  ScalerLinear s = linear_view(0.0, 1.0, 0.0);
  s.first_tick();
  EXPECT_EQ(s.next_tick(), inf);
  EXPECT_EQ(s.next_tick(), inf);
  s.step = 0.5;
  EXPECT_EQ(s.first_tick(), 0.0);
  EXPECT_EQ(s.next_tick(), 0.5);
}

// ---- logarithmic ------------------------------------------------------------

TEST(ScalerLog10, ClampsRangesAt001) {
  ScalerLog10 s(0.0);
  s.set_data_range(0.0, 1000.0);
  EXPECT_EQ(s.data_min, 0.01);
  EXPECT_EQ(s.data_max, 1000.0);
  // Values below 0.01, NaN and negative infinity are all raised to 0.01, for the data range and
  // the view range alike.
  s.set_data_range(-5.0, nan);
  EXPECT_EQ(s.data_min, 0.01);
  EXPECT_EQ(s.data_max, 0.01);
  s.set_view_range(0.01, 0.02);
  EXPECT_EQ(s.view_min, 0.01);
  EXPECT_EQ(s.view_max, 0.02);
  s.set_view_range(0.005, -inf);
  EXPECT_EQ(s.view_min, 0.01);
  EXPECT_EQ(s.view_max, 0.01);
}

TEST(ScalerLog10, SequenceGrowsTenfoldAtEachDecade) {
  ScalerLog10 s(0.0);
  s.set_view_range(1.0, 10.0);
  std::vector<double> got{s.first_tick()};
  for (int i = 0; i < 20; ++i) got.push_back(s.next_tick());
  // The increment is the power of ten of the current decade: 0.01 up to 0.09, then 0.1 from 0.1,
  // then 1 from 1.0. s.step follows it and ends at 1.
  const std::vector<double> expected{0.009, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.1,
                                     0.2,   0.3,  0.4,  0.5,  0.6,  0.7,  0.8,  0.9,  1.0,  2.0};
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9 * expected[i]) << i;
  EXPECT_NEAR(s.step, 1.0, 1e-9);
}

struct log_pixel_case_t {
  double v, pixels, k, o, expected;
};

class Log10ToPixel : public testing::TestWithParam<log_pixel_case_t> {};

TEST_P(Log10ToPixel, MapsDecades) {
  ScalerLog10 s(0.0);
  s.set_view_range(1.0, 1000.0);
  const auto& c = GetParam();
  EXPECT_NEAR(s.to_pixel(c.v, c.pixels, c.k, c.o), c.expected, 1e-9);
}

// The view 1..1000 holds three decades on 300 pixels, so each decade gets 100. The value 10 maps
// to 100, and with k = -1 and o = 1 the value 100 maps to 300 - 200 = 100.
INSTANTIATE_TEST_SUITE_P(Table, Log10ToPixel,
                         testing::Values(log_pixel_case_t{10, 300, 1, 0, 100}, log_pixel_case_t{1000, 300, 1, 0, 300},
                                         log_pixel_case_t{100, 300, -1, 1, 100}, log_pixel_case_t{1, 300, -1, 1, 300},
                                         // below the view (or not a number): 0
                                         log_pixel_case_t{0.5, 300, 1, 0, 0}, log_pixel_case_t{0.5, 300, -1, 1, 0},
                                         log_pixel_case_t{-3, 300, 1, 0, 0}, log_pixel_case_t{nan, 300, 1, 0, 0}));

TEST(ScalerLog10, OtherTransforms) {
  ScalerLog10 s(0.0);
  s.set_view_range(1.0, 1000.0);
  EXPECT_NEAR(s.to_value(100.0, 300.0, 1.0, 0.0), 10.0, 1e-12);
  EXPECT_NEAR(s.to_value(0.0, 300.0, -1.0, 1.0), 1000.0, 1e-9);
  EXPECT_NEAR(s.to_value(300.0, 300.0, -1.0, 1.0), 1.0, 1e-12);
  // A length is a factor here: 10 is one decade, so it spans 100 pixels.
  EXPECT_NEAR(s.length_to_pixel(10.0, 300.0), 100.0, 1e-9);
  EXPECT_NEAR(s.pixel_to_length(100.0, 300.0), 10.0, 1e-12);
  s.set_view_range(10.0, 1000.0);
  // The view 10..1000 is two decades, so the scale is 400 x 0.5 / 2 = 100 and to_screen(100) = 7 +
  // (2 - 1) x 100 = 107. The value 5 lies below the view and maps to 0.
  EXPECT_NEAR(s.set_transform(400.0, 0.5, 7.0), 1.0, 1e-12);
  EXPECT_NEAR(s.scale, 100.0, 1e-9);
  EXPECT_NEAR(s.to_screen(100.0), 107.0, 1e-9);
  EXPECT_EQ(s.to_screen(5.0), 0.0);
}

TEST(ScalerLog10, WalkEndsWithinTheCapForAnyView) {
  // A view up to 1.7e308 spans over 300 decades, yet its walk must still end within the cap.
  for (double max : {0.01, 1e3, 1e100, 1e300, 1.7e308}) {
    ScalerLog10 s(0.0);
    s.set_view_range(0.01, max);
    expect_sane_walk(walk(s), std::to_string(max));
  }
}

// ---- properties over random views ----------------------------------------------

TEST(ScalerProperties, InverseAndWalksOverRandomViews) {
  std::mt19937_64 rng(1035);
  std::uniform_real_distribution<double> exponent(-12.0, 15.0), unit(0.0, 1.0), pixels(10.0, 4000.0);
  std::uniform_real_distribution<double> step_exponent(-300.0, 0.0);
  const double offsets[] = {0.0, 1.0, -250.0, 1.7e9, -1.7e9, 1.7e18};
  for (int i = 0; i < 3000; ++i) {
    // Spans from 1e-12 to 1e15 on bases up to 1.7e18 give views whose width is near or below the
    // spacing of doubles.
    const double span = std::pow(10.0, exponent(rng));
    const double base = offsets[i % std::size(offsets)] * unit(rng);
    ScalerLinear s = linear_view(base, base + span);
    const double px = pixels(rng);
    const bool hand_set = i % 3 == 0;
    // Every third view gets a hand-set step as small as 1e-300 of its span, which the walk must
    // still keep within the cap. The others take tick_step.
    s.step = hand_set ? span * std::pow(10.0, step_exponent(rng)) : s.tick_step(px);
    const std::string where = std::to_string(base) + " + " + std::to_string(span) + " step " + std::to_string(s.step);

    ASSERT_TRUE(std::isfinite(s.step) && s.step > 0.0) << where;
    const walk_t w = walk(s);
    expect_sane_walk(w, where);
    // An automatic step gives about pixels / 100 ticks, never more than 41 in the view.
    if (!hand_set) {
      size_t in_view = 0;
      // The first tick may lie below view_min, so only ticks inside the view are counted.
      for (double t : w.ticks) in_view += t >= s.view_min;
      EXPECT_LE(in_view, 41u) << where;
    }

    const double real_span = s.view_max - s.view_min;
    // When base + span rounds back to base, the view has no width and the transforms are not
    // checked.
    if (real_span > 0.0) {
      for (int j = 0; j < 4; ++j) {
        const double v = s.view_min + unit(rng) * real_span;
        // The tolerance grows with the magnitudes involved, because at a base near 1.7e18 a pixel
        // round trip loses bits relative to the span.
        const double tol = 16 * eps * (std::abs(s.view_min) + std::abs(v) + real_span);
        EXPECT_NEAR(s.to_value(s.to_pixel(v, px, 1.0, 0.0), px, 1.0, 0.0), v, tol) << where;
        EXPECT_NEAR(s.to_value(s.to_pixel(v, px, -1.0, 1.0), px, -1.0, 1.0), v, tol) << where;
      }
    }
  }
}

TEST(ScalerProperties, Log10InvertsOverRandomViews) {
  std::mt19937_64 rng(2035);
  std::uniform_real_distribution<double> exponent(-2.0, 12.0), unit(0.0, 1.0);
  for (int i = 0; i < 1000; ++i) {
    const double a = std::pow(10.0, exponent(rng)), b = std::pow(10.0, exponent(rng));
    // Nearly equal ends leave almost no decades to divide, so those draws are skipped.
    if (std::abs(std::log10(a / b)) < 1e-6) continue;
    ScalerLog10 s(0.0);
    s.set_view_range(std::min(a, b), std::max(a, b));
    const double v = std::pow(10.0, std::log10(s.view_min) + unit(rng) * std::log10(s.view_max / s.view_min));
    EXPECT_NEAR(s.to_value(s.to_pixel(v, 500.0, -1.0, 1.0), 500.0, -1.0, 1.0), v, 1e-9 * v);
    EXPECT_NEAR(s.to_value(s.to_pixel(v, 500.0, 1.0, 0.0), 500.0, 1.0, 0.0), v, 1e-9 * v);
  }
}

}  // namespace
}  // namespace selkar::tb4::ch

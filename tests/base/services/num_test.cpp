/*
 * Checks the numeric helpers in trenka::num against hand-traced and table-driven results. The
 * helpers covered are the xorshift id generator with its shared atomic state id_state, wrapped
 * angle differences in degrees and radians, and 1-D and 2-D table interpolation that either clips
 * at the ends or extends the end segment's line. The last two groups cover breakpoint axis
 * validation and the sorted union of two breakpoint lists. Most groups are parameterized suites,
 * and their PrintTo overloads name each case in failure output. The id tests write id_state
 * directly, so they assume nothing else draws ids while they run.
 */
#include "base/services/num.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace num = trenka::num;
constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = 3.141592653589793;

// ---------------------------------------------------------------- identifiers

TEST(NumId, FollowsTheXorshiftSequence) {
  // Seeding id_state with 1 fixes the next draws, so the expected values can be traced by hand.
  num::id_state = 1;
  // 1 -> 1 ^ 1<<13 = 0x2001 -> (>>17 adds nothing) -> 0x2001 ^ 0x2001<<5 = 0x42021
  EXPECT_EQ(num::create_id(), 0x42021u);
  // The second draw is rebuilt from the first with the same three shift-xor steps (left 13, right
  // 17, left 5), so create_id must feed each result back in as its next state.
  const uint64_t x = 0x42021u;
  uint64_t y = x ^ (x << 13);
  y ^= y >> 17;
  y ^= y << 5;
  EXPECT_EQ(num::create_id(), y);
}

// check_id passes a non-zero id through and swaps zero for a fresh draw. The last check shows that
// draw comes from create_id's sequence, since id_state ends equal to the id returned.
TEST(NumId, CheckIdKeepsNonZeroAndDrawsForZero) {
  EXPECT_EQ(num::check_id(42), 42u);
  const uint64_t a = num::check_id(0);
  const uint64_t b = num::check_id(0);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(num::id_state.load(), b);
}

// Eight threads drawing 20000 ids each give 160000 draws. Any id handed out twice, as when two
// threads advance id_state from the same value, leaves the set smaller than that.
TEST(NumId, UniqueAndNonZeroAcrossThreads) {
  constexpr int thread_count = 8;
  constexpr int per_thread = 20000;
  std::vector<std::vector<uint64_t>> drawn(thread_count);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&drawn, t] {
      drawn[t].reserve(per_thread);
      for (int i = 0; i < per_thread; ++i) drawn[t].push_back(num::create_id());
    });
  }
  for (auto& t : threads) t.join();
  std::set<uint64_t> all;
  for (const auto& ids : drawn) all.insert(ids.begin(), ids.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(thread_count * per_thread));
  // Zero must never come out, since check_id treats zero as asking for a new id.
  EXPECT_EQ(all.count(0), 0u);
}

// ------------------------------------------------------------- angle distance

struct dist_case_t {
  // want is the signed difference a - b wrapped into range; radians selects rad_dist instead of
  // deg_dist.
  double a;
  double b;
  double want;
  bool radians;
};

// Lets gtest print a case as, say, deg_dist(10, 350) rather than raw bytes.
void PrintTo(const dist_case_t& c, std::ostream* os) {
  *os << (c.radians ? "rad" : "deg") << "_dist(" << c.a << ", " << c.b << ")";
}

class NumDist : public ::testing::TestWithParam<dist_case_t> {};

TEST_P(NumDist, Wrapped) {
  const auto& c = GetParam();
  const double got = c.radians ? num::rad_dist(c.a, c.b) : num::deg_dist(c.a, c.b);
  EXPECT_NEAR(got, c.want, 1e-12);
}

// The range is half-open, [-180, 180) or [-pi, pi). For example, 10 - 350 = -340 wraps to 20, and
// a difference of exactly 180 comes back as -180 in either order. 720 wraps to 0, and -pi/2 - pi =
// -3pi/2 wraps to pi/2.
INSTANTIATE_TEST_SUITE_P(
    Table, NumDist,
    ::testing::Values(dist_case_t{10, 350, 20, false}, dist_case_t{350, 10, -20, false},
                      dist_case_t{180, 0, -180, false}, dist_case_t{0, 180, -180, false},
                      dist_case_t{-190, 0, 170, false}, dist_case_t{720, 0, 0, false},
                      dist_case_t{0.5, 0, 0.5, false}, dist_case_t{-10, 10, -20, false},
                      dist_case_t{0.1, 2 * pi - 0.1, 0.2, true}, dist_case_t{pi, 0, -pi, true},
                      dist_case_t{-pi / 2, pi, pi / 2, true}));

// -------------------------------------------------------------- interpolation

// One table: xs [0, 1, 3], ys [10, 20, 0]; clip values checked against numpy.interp.
const std::vector<double> xs1 = {0, 1, 3};
const std::vector<double> ys1 = {10, 20, 0};

// clip is the expected value when x beyond the table is held at the end breakpoint, and extend is
// the value when the end segment's line is continued.
struct interp1_case_t {
  const char* name;
  std::vector<double> xs;
  std::vector<double> ys;
  double x;
  double clip;
  double extend;
};

void PrintTo(const interp1_case_t& c, std::ostream* os) { *os << c.name; }

class NumInterp1 : public ::testing::TestWithParam<interp1_case_t> {};

// NaN never compares equal to itself, so a NaN expectation is checked with isnan; other values go
// through EXPECT_DOUBLE_EQ, which allows a few ulps.
void expect_same(double got, double want) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else {
    EXPECT_DOUBLE_EQ(got, want);
  }
}

TEST_P(NumInterp1, ClipAndExtend) {
  const auto& c = GetParam();
  // The length is taken from xs, so each case's ys must be the same length.
  expect_same(num::interpolate1d_clip(c.x, c.xs.data(), c.ys.data(), c.xs.size()), c.clip);
  expect_same(num::interpolate1d_extend(c.x, c.xs.data(), c.ys.data(), c.xs.size()), c.extend);
}

// Traces with xs1 and ys1: at 0.5 the value is 10 + 0.5 * 10 = 15. At 4, clip holds the last y, 0,
// while extend continues the slope -10 of (1, 20) to (3, 0), giving -10. With a zero-width end
// segment, extend holds that end's value: {0, 0, 1} gives 5 below, and {0, 1, 1} gives 9 above. A
// duplicated inner breakpoint yields the later value, 5.
INSTANTIATE_TEST_SUITE_P(
    Table, NumInterp1,
    ::testing::Values(interp1_case_t{"below", xs1, ys1, -1, 10, 0},
                      interp1_case_t{"at_first", xs1, ys1, 0, 10, 10},
                      interp1_case_t{"inside_first", xs1, ys1, 0.5, 15, 15},
                      interp1_case_t{"at_breakpoint", xs1, ys1, 1, 20, 20},
                      interp1_case_t{"inside_last", xs1, ys1, 2, 10, 10},
                      interp1_case_t{"at_last", xs1, ys1, 3, 0, 0},
                      interp1_case_t{"above", xs1, ys1, 4, 0, -10},
                      interp1_case_t{"nan", xs1, ys1, nan_d, nan_d, nan_d},
                      interp1_case_t{"single_point", {2}, {7}, 5, 7, 7},
                      interp1_case_t{"equal_first_pair_below", {0, 0, 1}, {5, 7, 9}, -1, 5, 5},
                      interp1_case_t{"equal_first_pair_above", {0, 0, 1}, {5, 7, 9}, 2, 9, 11},
                      interp1_case_t{"equal_last_pair_above", {0, 1, 1}, {5, 7, 9}, 2, 9, 9},
                      interp1_case_t{"equal_inner_pair", {0, 1, 1, 2}, {0, 1, 5, 6}, 1, 5, 5}));

// Table of 3 x 2: xs [0, 1, 2], ys [0, 2], z(i, j) = zs[i * 2 + j]. Expected values
// from scipy's RegularGridInterpolator (linear, fill_value=None for extend).
const std::vector<double> xs2 = {0, 1, 2};
const std::vector<double> ys2 = {0, 2};
// Row i holds the values at xs2[i] for y = 0 and y = 2: (0, 2), (10, 30) and (20, 40).
const std::vector<double> zs2 = {0, 2, 10, 30, 20, 40};

struct interp2_case_t {
  const char* name;
  double x;
  double y;
  double clip;
  double extend;
};

void PrintTo(const interp2_case_t& c, std::ostream* os) { *os << c.name; }

class NumInterp2 : public ::testing::TestWithParam<interp2_case_t> {};

TEST_P(NumInterp2, ClipAndExtend) {
  const auto& c = GetParam();
  // 3 and 2 are the row and column counts of zs2.
  expect_same(num::interpolate2d_clip(c.x, c.y, xs2.data(), ys2.data(), zs2.data(), 3, 2), c.clip);
  expect_same(num::interpolate2d_extend(c.x, c.y, xs2.data(), ys2.data(), zs2.data(), 3, 2),
              c.extend);
}

// Trace of right_of_table at (3, 1). Clip holds x at 2 and gives (20 + 40) / 2 = 30. Extend
// continues x to 3, giving 30 at y = 0 and 50 at y = 2, so 40 at y = 1. For below_both, extend
// gives -10 and -26 at x = -1, and continuing that y slope of -8 to y = -2 gives 6.
INSTANTIATE_TEST_SUITE_P(Table, NumInterp2,
                         ::testing::Values(interp2_case_t{"inside", 0.5, 1, 10.5, 10.5},
                                           interp2_case_t{"inside_second_column", 1.25, 0.5, 17.5,
                                                          17.5},
                                           interp2_case_t{"corner", 2, 2, 40, 40},
                                           interp2_case_t{"first_corner", 0, 0, 0, 0},
                                           interp2_case_t{"right_of_table", 3, 1, 30, 40},
                                           interp2_case_t{"below_both", -1, -2, 0, 6},
                                           interp2_case_t{"nan_x", nan_d, 1, nan_d, nan_d},
                                           interp2_case_t{"nan_y", 1, nan_d, nan_d, nan_d}));

// --------------------------------------------------------------- table axes

struct axis_case_t {
  const char* name;
  std::vector<double> xs;
  // The expected text for a bad axis names the index and printed value of the first faulty
  // breakpoint.
  const char* at;  // "value I is V", empty for an axis without a fault
};

void PrintTo(const axis_case_t& c, std::ostream* os) { *os << c.name; }

class NumAxisFault : public ::testing::TestWithParam<axis_case_t> {};

// axis_fault returns an empty string for a usable axis; otherwise it returns the given label
// followed by the fixed sentence and that detail.
TEST_P(NumAxisFault, NamesTheFirstBreakpointThatCannotBeBracketed) {
  const auto& c = GetParam();
  const std::string at = c.at;
  const std::string want =
      at.empty() ? at : "Breakpoints 2 (columns) must be finite and strictly ascending (" + at + ")";
  EXPECT_EQ(num::axis_fault("Breakpoints 2 (columns)", c.xs.data(), c.xs.size()), want);
}

constexpr double inf_d = std::numeric_limits<double>::infinity();

// Empty and one-value axes pass. -0.0 and 0.0 compare equal, so the pair is not strictly ascending
// and the fault at index 1 prints as 0. NaN is caught even as the only value, and infinities fail
// as not finite. The last argument names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    Axes, NumAxisFault,
    ::testing::Values(axis_case_t{"ascending", {-1, 0, 2.5, 1e300}, ""}, axis_case_t{"empty", {}, ""},
                      axis_case_t{"one", {4}, ""}, axis_case_t{"descending", {2, 1, 0}, "value 1 is 1"},
                      axis_case_t{"out_of_order", {1, 0, 2}, "value 1 is 0"},
                      axis_case_t{"repeated", {0, 0.5, 0.5}, "value 2 is 0.5"},
                      axis_case_t{"signed_zeros", {-0.0, 0.0}, "value 1 is 0"},
                      axis_case_t{"nan_first", {nan_d, 1}, "value 0 is nan"},
                      axis_case_t{"one_nan", {nan_d}, "value 0 is nan"},
                      axis_case_t{"nan_after_ascending", {0, 1, nan_d, 3}, "value 2 is nan"},
                      axis_case_t{"infinite_last", {0, 1, inf_d}, "value 2 is inf"},
                      axis_case_t{"infinite_first", {-inf_d, 1}, "value 0 is -inf"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------- merge

struct merge_case_t {
  const char* name;
  std::vector<double> a;
  std::vector<double> b;
  std::vector<double> want;
};

void PrintTo(const merge_case_t& c, std::ostream* os) { *os << c.name; }

class NumMerge : public ::testing::TestWithParam<merge_case_t> {};

// merge returns the ascending union as a vector<double>. repeats_dropped shows that duplicates are
// dropped both inside one input and across the two inputs.
TEST_P(NumMerge, Union) {
  const auto& c = GetParam();
  EXPECT_EQ(num::merge(c.a.data(), c.b.data(), c.a.size(), c.b.size()), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumMerge,
    ::testing::Values(merge_case_t{"interleaved", {0, 1, 2}, {1, 1.5, 3}, {0, 1, 1.5, 2, 3}},
                      merge_case_t{"equal_tails", {0, 2, 5}, {1, 5}, {0, 1, 2, 5}},
                      merge_case_t{"single_in_middle", {3}, {1, 2, 3, 4}, {1, 2, 3, 4}},
                      merge_case_t{"single_after", {5}, {1, 2}, {1, 2, 5}},
                      merge_case_t{"both_single", {2}, {2}, {2}},
                      merge_case_t{"repeats_dropped", {0, 0, 1}, {0, 1, 1}, {0, 1}},
                      merge_case_t{"disjoint", {3, 4}, {0, 1}, {0, 1, 3, 4}},
                      merge_case_t{"one_empty", {}, {1, 2}, {1, 2}}));

}  // namespace

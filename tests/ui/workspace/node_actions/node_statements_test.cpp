/*
 * Compares the Python text built by the tree's statement builders with exact expected strings, one
 * parameterized case per builder and name shape. Further suites cover how time_offset sums its
 * fields, which context menu entries each row state enables, and the fixed layout of the convert
 * menu tables. The expected strings record the spelling rules: non-finite numbers, names that are
 * keywords or no plain identifiers, slice bounds and escaped generic patterns.
 */
#include "ui/workspace/node_statements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace tb4 = selkar::tb4;

// label becomes the gtest instance name, made is the builder's output, and expected is the exact
// text it must equal.
struct statement_case_t {
  std::string label;
  std::string made;
  std::string expected;
};

// Used to show that non-finite arguments are written as float('nan'), float('inf') or
// float('-inf'), never as bare nan or inf.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Starts from the default unpack_values_t, whose values UnpackStartValues shows (msb 3, lsb 1,
// base 1, gain 1, bias 0, type 'USGN'), and overrides four fields. Type 0 reads as 'BCD'.
tb4::unpack_values_t unpack_with(std::int32_t msb, std::int32_t lsb, int type, double gain) {
  tb4::unpack_values_t values;
  values.msb = msb;
  values.lsb = lsb;
  values.type = type;
  values.gain = gain;
  return values;
}

std::vector<statement_case_t> statement_cases() {
  // The slice target truncates each bound toward zero, writes a minus sign as m and clamps to
  // int32: -0.5 gives 0, -1e30 gives m2147483648 and 1.6e12 gives 2147483647, while the arguments
  // keep the full values. The drop and lowpass targets carry the index, stale never does, quick1
  // joins the whole dotted name with underscores, and split calls on the container before the
  // first dot.
  return {
      {"DropFirst", tb4::statement_drop("speed", "data.speed", 1, 0, 0),
       "speed_drop1 = ombrix.drop(data.speed, lim1=0, lim2=0)"},
      {"DropLowerThenUpper", tb4::statement_drop("speed", "data.speed", 2, -1.5, 0.25),
       "speed_drop2 = ombrix.drop(data.speed, lim1=-1.5, lim2=0.25)"},
      {"DropNaNAndInfinity", tb4::statement_drop("speed", "data.speed", 3, nan, -inf),
       "speed_drop3 = ombrix.drop(data.speed, lim1=float('nan'), lim2=float('-inf'))"},
      {"ConvertSpeed",
       tb4::statement_convert("speed", "data.speed", "kph", 1, "Meters per Second", "Kilometers per Hour"),
       "speed_kph1 = ombrix.convert(data.speed, 'Meters per Second', 'Kilometers per Hour')"},
      {"SliceView", *tb4::statement_slice("speed", "data.speed", 10.7, 20.2),
       "speed_10_20 = data.speed.slice(tini=10.7, tend=20.2)"},
      {"SliceNegativeStart", *tb4::statement_slice("speed", "data.speed", -5, 10),
       "speed_m5_10 = data.speed.slice(tini=-5, tend=10)"},
      {"SliceTruncatesTowardZero", *tb4::statement_slice("speed", "data.speed", -0.5, 1e3),
       "speed_0_1000 = data.speed.slice(tini=-0.5, tend=1000)"},
      {"SliceClampsToInt32", *tb4::statement_slice("speed", "data.speed", -1e30, 1.6e12),
       "speed_m2147483648_2147483647 = data.speed.slice(tini=-1e+30, tend=1600000000000)"},
      {"UnpackStartValues", tb4::statement_unpack("speed", "data.speed", tb4::unpack_values_t{}),
       "speed_unpacked_3_1 = ombrix.unpack(data.speed, msb=3, lsb=1, base=1, gain=1, bias=0, type='USGN')"},
      {"UnpackNegativeBitAndBcd", tb4::statement_unpack("speed", "data.speed", unpack_with(-2, 0, 0, inf)),
       "speed_unpacked_m2_0 = ombrix.unpack(data.speed, msb=-2, lsb=0, base=1, gain=float('inf'), bias=0, "
       "type='BCD')"},
      {"Accumulate", tb4::statement_quick1("data.speed", "accumulate"),
       "data_speed_accumulate = ombrix.accumulate(data.speed)"},
      {"AdjacentDifferenceTopLevel", tb4::statement_quick1("x", "diff"), "x_diff = ombrix.diff(x)"},
      {"LowPass", tb4::statement_lowpass("speed", "data.speed", 1, 0.25),
       "speed_lowpass1 = ombrix.lowpass(data.speed, tau=0.25)"},
      {"Stale", tb4::statement_stale("speed", "data.speed", 1), "speed_staled = ombrix.stale(data.speed, pers=1)"},
      {"Inspect", tb4::statement_inspect("data.speed"), "data.speed.inspect()"},
      {"SplitTopLevel", tb4::statement_split("x"), "x.split(event=x, prefix='x')"},
      {"SplitChild", tb4::statement_split("data.a.b"), "data.split(event=data.a.b, prefix='data')"},
      {"Delete", tb4::statement_delete("data.speed"), "del data.speed"},
      {"DeleteContainer", tb4::statement_delete("data"), "del data"},
      // Names that are no plain Python names.
      {"KeyIsAKeyword", tb4::statement_drop("class", "data.class", 1, 0, 0),
       "class_drop1 = ombrix.drop(getattr(data, 'class'), lim1=0, lim2=0)"},
      {"KeyStartsWithDigit", tb4::statement_stale("1st", "data.1st", 2),
       "_1st_staled = ombrix.stale(getattr(data, '1st'), pers=2)"},
      {"QuoteInTopLevelName", tb4::statement_inspect("x'); import os; ('"),
       "globals()['x\\'); import os; (\\''].inspect()"},
      {"LineBreakInName", tb4::statement_quick1("a\nb", "integral"),
       "ab_integral = ombrix.integral(globals()['a\\nb'])"},
      {"BackslashInKey", tb4::statement_lowpass("a\\b", "d.a\\b", 7, 1),
       "a_b_lowpass7 = ombrix.lowpass(getattr(d, 'a\\\\b'), tau=1)"},
      {"NonAsciiName", tb4::statement_convert("vitesse_é", "données.vitesse_é", "kn", 4, "Knots", "Knots"),
       "vitesse____kn4 = ombrix.convert(getattr(globals()['données'], 'vitesse_é'), 'Knots', 'Knots')"},
      {"DeleteOddTopLevel", tb4::statement_delete("a b"), "del globals()['a b']"},
      {"DeleteOddMember", tb4::statement_delete("data.a b"), "delattr(data, 'a b')"},
      {"DeleteMemberOfOddContainer", tb4::statement_delete("a b.speed"), "del globals()['a b'].speed"},
      {"SplitOddContainer", tb4::statement_split("a'b.speed"),
       "globals()['a\\'b'].split(event=globals()['a\\'b'].speed, prefix='a\\'b')"},
      {"DebugIsNoPlainName", tb4::statement_delete("__debug__"), "del globals()['__debug__']"},
      {"GenericName", tb4::generic_name("speed (m/s)"), "ombrix.find('^speed \\\\(m/s\\\\)$')"},
      {"GenericNameEveryMetacharacter", tb4::generic_name("a[1]{2}.b*c+d?e|f^g$h\\i"),
       "ombrix.find('^a\\\\[1\\\\]\\\\{2\\\\}\\\\.b\\\\*c\\\\+d\\\\?e\\\\|f\\\\^g\\\\$h\\\\\\\\i$')"},
      {"GenericNameQuote", tb4::generic_name("it's"), "ombrix.find('^it\\'s$')"},
  };
}

class Statements : public ::testing::TestWithParam<statement_case_t> {};

// An exact string comparison, so spacing and number spelling (0.25, 1e+30, 1000) are part of the
// contract.
TEST_P(Statements, ReadAsExpected) { EXPECT_EQ(GetParam().made, GetParam().expected); }

// The label names each instance; gtest accepts only letters, digits and underscores there, and the
// labels must be unique.
INSTANTIATE_TEST_SUITE_P(NodeStatements, Statements, ::testing::ValuesIn(statement_cases()),
                         [](const auto& info) { return info.param.label; });

// Only a start equal to view_unset is refused. -1e49 with a 1e50 end still yields a statement, so
// large bounds alone do not cause a refusal.
TEST(NodeStatements, SliceIsRefusedWhileTheViewIsUnset) {
  EXPECT_FALSE(tb4::statement_slice("speed", "data.speed", tb4::view_unset, 1e50).has_value());
  EXPECT_TRUE(tb4::statement_slice("speed", "data.speed", -1e49, 1e50).has_value());
}

struct offset_case_t {
  tb4::time_adjust_t time;
  double seconds;
};

class TimeOffset : public ::testing::TestWithParam<offset_case_t> {};

// EXPECT_DOUBLE_EQ allows a few units of rounding, which the sums of fractional seconds need.
TEST_P(TimeOffset, SumsTheFields) { EXPECT_DOUBLE_EQ(tb4::time_offset(GetParam().time), GetParam().seconds); }

// The fields are days, hours, minutes, seconds and milliseconds: {0,1,0,0,500} is 3600 + 0.5 =
// 3600.5, {0,0,2,3,0} is 120 + 3 = 123, and negative fields subtract, so {0,0,0,-1,-250} is -1 -
// 0.25 = -1.25.
INSTANTIATE_TEST_SUITE_P(NodeStatements, TimeOffset,
                         ::testing::Values(offset_case_t{{0, 1, 0, 0, 500}, 3600.5},
                                           offset_case_t{{1, 0, 0, 0, 0}, 86400.0},
                                           offset_case_t{{0, 0, 2, 3, 0}, 123.0},
                                           offset_case_t{{0, 0, 0, -1, -250}, -1.25},
                                           offset_case_t{{0, 0, 0, 0, 0}, 0.0}));

struct enable_case_t {
  std::string label;
  // The fields, as the cases vary them: online flag, row kind, whether the row has children, and
  // the view start.
  tb4::row_state_t state;
  // inspect, value menus, split, charts, other functions, slice, delete, copy
  std::vector<bool> enabled;
};

class EnableRules : public ::testing::TestWithParam<enable_case_t> {};

TEST_P(EnableRules, FollowTheState) {
  // This order must match the order in the enabled vector's comment, since the two vectors are
  // compared element by element.
  const std::vector<tb4::entry_t> entries = {
      tb4::entry_t::inspect,         tb4::entry_t::value_menu, tb4::entry_t::split,  tb4::entry_t::chart,
      tb4::entry_t::other_functions, tb4::entry_t::slice,      tb4::entry_t::remove, tb4::entry_t::copy};
  std::vector<bool> got;
  for (const auto entry : entries) got.push_back(tb4::entry_enabled(entry, GetParam().state));
  EXPECT_EQ(got, GetParam().enabled);
}

// Only these two kinds are used; the cases show that split is enabled for the second kind offline
// but never for the first.
constexpr std::int32_t series = 0x81;
constexpr std::int32_t event = 0x181;

// Going online disables everything except chart, delete and copy. Children disable delete, an
// unset view disables slice, and chart and copy are enabled in every case.
INSTANTIATE_TEST_SUITE_P(
    NodeStatements, EnableRules,
    ::testing::Values(
        enable_case_t{"Offline", {false, series, false, 0.0}, {true, true, false, true, true, true, true, true}},
        enable_case_t{"OfflineEvent", {false, event, false, 0.0}, {true, true, true, true, true, true, true, true}},
        enable_case_t{"Online", {true, event, false, 0.0}, {false, false, false, true, false, false, true, true}},
        enable_case_t{"WithChildren", {false, series, true, 0.0}, {true, true, false, true, true, true, false, true}},
        enable_case_t{
            "ViewUnset", {false, series, false, tb4::view_unset}, {true, true, false, true, true, false, true, true}},
        enable_case_t{"OnlineWithChildren",
                      {true, series, true, tb4::view_unset},
                      {false, false, false, true, false, false, false, true}}),
    [](const auto& info) { return info.param.label; });

// Checks fixed positions: menu 3 is speed, with kph first and Meters per Second third; menu 1 has
// six units; menu 4 starts with degC. Reordering the tables breaks these indices.
TEST(NodeStatements, ConvertMenusListTheirUnits) {
  ASSERT_EQ(tb4::convert_menus.size(), 5u);
  EXPECT_EQ(tb4::convert_menus[3].label, "Convert Speed");
  EXPECT_EQ(tb4::convert_menus[3].units[2].name, "Meters per Second");
  EXPECT_EQ(tb4::convert_menus[3].units[0].code, "kph");
  EXPECT_EQ(tb4::convert_menus[1].units.size(), 6u);
  EXPECT_EQ(tb4::convert_menus[4].units[0].code, "degC");
}

}  // namespace

// The flag word of the line and spectrum charts.
#include "ui/charts/chart2d.h"
#include "ui/charts/chart2d_cross.h"
#include "ui/charts/chart_spectral.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ch = selkar::tb4::ch;

namespace {

// Builds a line, cross or spectrum chart for each case, clears one flag bit, applies a list of
// set_flag calls in order, and compares the bits under a mask with the wanted value. The cases
// expect these rules: at most one fit kind stays set, and a later one replaces an earlier one.
// Fits are refused on the cross chart, and on a line chart whose flag_fit_offered was cleared. A
// call whose bits include one that is already on sets none of them. Construction leaves
// flag_legend_offered on for the spectrum chart. The kind constants only pick which chart a case
// builds.
constexpr int kind_cross = 2;
constexpr int kind_fft = 3;
constexpr int kind_line = 6;

// ------------------------------------------------------------- flag word

struct flag_case_t {
  const char* name;
  int type;
  // Bits cleared before any set_flag call; 0 clears nothing.
  std::uint64_t cleared_first;
  // Applied in order, so a later fit kind meets the earlier one; an empty list tests the state the
  // constructor leaves.
  std::vector<std::uint64_t> sets;
  // Only the bits under mask are compared with want; a want of 0 means every masked bit must be
  // off.
  std::uint64_t mask;
  std::uint64_t want;
};

// Prints the case name, so a failing case is reported by name instead of as raw bytes.
void PrintTo(const flag_case_t& c, std::ostream* os) { *os << c.name; }

class FlagWord : public ::testing::TestWithParam<flag_case_t> {};

TEST_P(FlagWord, SetFlagKeepsFitKindsExclusive) {
  const flag_case_t& c = GetParam();
  std::unique_ptr<ch::Chart2D> made;
  // Any kind other than line or cross builds the spectrum chart, so kind_fft needs no branch of
  // its own.
  if (c.type == kind_line)
    made = std::make_unique<ch::Chart2DLine>(1);
  else if (c.type == kind_cross)
    made = std::make_unique<ch::Chart2DCross>(1);
  else
    made = std::make_unique<ch::Chart2DFFT>(1);
  ch::Chart2D& chart = *made;
  chart.clear_flag(c.cleared_first);
  // Starts from the current word so that an empty sets list still passes the equality check below.
  std::uint64_t returned = chart.flags;
  // Only the last return value is kept; the check below expects set_flag to return the whole flag
  // word after the change.
  for (std::uint64_t bits : c.sets) returned = chart.set_flag(bits);
  EXPECT_EQ(returned, chart.flags);
  // In AlreadySetBitBlocksTheOthers, legend_shown was just cleared yet stays off, because
  // left_tick_auto is expected to be on from construction and that blocks the whole call.
  EXPECT_EQ(chart.flags & c.mask, c.want);
}

// The name lambda turns each case's name into the test's suffix, for example
// Chart/FlagWord.FitOnLine.
INSTANTIATE_TEST_SUITE_P(
    Chart, FlagWord,
    ::testing::Values(
        flag_case_t{"FitOnLine", kind_line, 0, {ch::flag_fit_exponential}, ch::flags_fit, ch::flag_fit_exponential},
        flag_case_t{"SecondFitReplacesFirst",
                    kind_line,
                    0,
                    {ch::flag_fit_exponential, ch::flag_fit_polynomial},
                    ch::flags_fit,
                    ch::flag_fit_polynomial},
        flag_case_t{"ThirdFitReplacesSecond",
                    kind_line,
                    0,
                    {ch::flag_fit_linear, ch::flag_fit_exponential, ch::flag_fit_linear},
                    ch::flags_fit,
                    ch::flag_fit_linear},
        flag_case_t{"FitRefusedWithoutFitOffered", kind_cross, 0, {ch::flag_fit_linear}, ch::flags_fit, 0},
        flag_case_t{"FitRefusedWhenOfferCleared",
                    kind_line,
                    ch::flag_fit_offered,
                    {ch::flag_fit_exponential},
                    ch::flags_fit,
                    0},
        flag_case_t{"LegendShownSetsPlainly",
                    kind_fft,
                    ch::flag_legend_shown,
                    {ch::flag_legend_shown},
                    ch::flag_legend_shown,
                    ch::flag_legend_shown},
        flag_case_t{"AlreadySetBitBlocksTheOthers",
                    kind_line,
                    ch::flag_legend_shown,
                    {ch::flag_left_tick_auto | ch::flag_legend_shown},
                    ch::flag_legend_shown,
                    0},
        flag_case_t{"ClearedBitSetsAgain",
                    kind_line,
                    ch::flag_left_limits_auto,
                    {ch::flag_left_limits_auto},
                    ch::flag_left_limits_auto,
                    ch::flag_left_limits_auto},
        flag_case_t{
            "LegendOfferedFromConstruction", kind_fft, 0, {}, ch::flag_legend_offered, ch::flag_legend_offered}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

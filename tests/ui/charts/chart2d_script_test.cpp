/*
 * Checks the text that chart2d_script turns into ombrix calls. series_script_lines gives one call
 * per series, with side and style added only when they differ from the default.
 * settings_script_lines writes limits, ticks and fit for whatever the flag word leaves manual. A
 * last test writes every kind of line to a file and has a Python interpreter parse and run it
 * against a recording ombrix module, then compares the names and the call count that come back.
 */
#include "ui/charts/chart2d_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "base/python/script_text.h"
#include "tests/support/temp_home.h"
#include "ui/charts/scaler.h"

namespace {

namespace ch = selkar::tb4::ch;
using lines_t = std::vector<std::string>;

// These are the four bits the settings cases clear to ask for output. Clearing 0x8 brings the left
// limits, 0x10 the right limits and 0x3 both tick lines, so with all four set and no fit bit
// nothing is written.
constexpr std::uint64_t all_auto = 0x1 | 0x2 | 0x8 | 0x10;

// Each case holds the chart kind, the series as expression text with side and style, and the exact
// lines expected back.
struct SeriesCase {
  const char* name;
  const char* kind;
  std::vector<ch::series_script_t> series;
  lines_t lines;
};

std::ostream& operator<<(std::ostream& os, const SeriesCase& c) { return os << c.name; }

class SeriesScript : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(SeriesScript, OneLinePerSeriesWithSideAndStyle) {
  const auto& c = GetParam();
  // The id text is copied into each call as given, so id=0x1f in every expected line comes from
  // this argument.
  EXPECT_EQ(ch::series_script_lines(c.kind, "0x1f", c.series), c.lines);
}

// Side 1 adds side='right'; style 1 adds 'bool', 2 adds 'dots' and 3 adds nothing. A series with
// an empty expression and its own lines is replaced by those lines, and an empty kind gives no
// lines at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesScript,
    ::testing::Values(
        SeriesCase{"line_left", "plot", {{"name='a'", 0, 0}}, {"ombrix.plot(id=0x1f, name='a')"}},
        SeriesCase{"right_side", "plot", {{"obj=ts_1", 1, 0}}, {"ombrix.plot(id=0x1f, obj=ts_1, side='right')"}},
        SeriesCase{"bool_style", "plot", {{"name='b'", 0, 1}}, {"ombrix.plot(id=0x1f, name='b', style='bool')"}},
        SeriesCase{"dots_on_the_right",
                   "plot",
                   {{"name='c'", 1, 2}},
                   {"ombrix.plot(id=0x1f, name='c', side='right', style='dots')"}},
        SeriesCase{"histogram_styles_add_nothing", "plot", {{"name='d'", 0, 3}}, {"ombrix.plot(id=0x1f, name='d')"}},
        SeriesCase{"in_order",
                   "crossplot",
                   {{"name='x'", 0, 0}, {"name='y'", 0, 0}},
                   {"ombrix.crossplot(id=0x1f, name='x')", "ombrix.crossplot(id=0x1f, name='y')"}},
        // A series the script cannot name: its own lines in its place.
        SeriesCase{"lines_in_place_of_a_series",
                   "plot",
                   {{"obj=a", 0, 0, {}}, {"", 1, 2, {"# why", "raise Exception('why')"}}, {"obj=b", 0, 0, {}}},
                   {"ombrix.plot(id=0x1f, obj=a)", "# why", "raise Exception('why')", "ombrix.plot(id=0x1f, obj=b)"}},
        SeriesCase{"no_kind_no_lines", "", {{"name='a'", 0, 0}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// left_unset leaves the left scaler without a view range, so even a left-limit request writes
// nothing for it.
struct SettingsCase {
  const char* name;
  std::uint64_t flags;
  bool left_unset;
  lines_t lines;
};

std::ostream& operator<<(std::ostream& os, const SettingsCase& c) { return os << c.name; }

class SettingsScript : public ::testing::TestWithParam<SettingsCase> {};

// Left view [2e-7, 1.5] step 0.25, right view [-10, 1e20] step 2.5.
TEST_P(SettingsScript, WritesWhatIsNotAutomatic) {
  const auto& c = GetParam();
  // The constructor argument is the scaler step, which comes out as ltick and rtick.
  ch::ScalerLinear left(0.25), right(2.5);
  if (!c.left_unset) left.set_view_range(2e-7, 1.5);
  right.set_view_range(-10, 1e20);
  EXPECT_EQ(ch::settings_script_lines("0x1f", c.flags, left, right), c.lines);
}

// Lines keep a fixed order: left limits, right limits, left tick, right tick, fit. With 0x8000000
// and 0x10000000 both set the fit is linear; with 0x4000000 and 0x10000000 it is exp.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsScript,
    ::testing::Values(
        SettingsCase{"all_automatic", all_auto, false, {}},
        SettingsCase{"left_limits_keep_small_values",
                     all_auto & ~0x8,
                     false,
                     {"ombrix.set_chart(id=0x1f, lmin=2e-07, lmax=1.5)"}},
        SettingsCase{"unset_left_limits_are_not_written", all_auto & ~0x8, true, {}},
        SettingsCase{"right_limits", all_auto & ~0x10, false, {"ombrix.set_chart(id=0x1f, rmin=-10, rmax=1e+20)"}},
        SettingsCase{"ticks",
                     all_auto & ~0x3,
                     false,
                     {"ombrix.set_chart(id=0x1f, ltick=0.25)", "ombrix.set_chart(id=0x1f, rtick=2.5)"}},
        SettingsCase{"everything_in_order",
                     0x4000000 | 0x10000000,
                     false,
                     {"ombrix.set_chart(id=0x1f, lmin=2e-07, lmax=1.5)",
                      "ombrix.set_chart(id=0x1f, rmin=-10, rmax=1e+20)", "ombrix.set_chart(id=0x1f, ltick=0.25)",
                      "ombrix.set_chart(id=0x1f, rtick=2.5)", "ombrix.set_chart(id=0x1f, fit='exp')"}},
        SettingsCase{"linear_fit_before_poly",
                     all_auto | 0x8000000 | 0x10000000,
                     false,
                     {"ombrix.set_chart(id=0x1f, fit='linear')"}},
        SettingsCase{"poly_fit", all_auto | 0x10000000, false, {"ombrix.set_chart(id=0x1f, fit='poly')"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every line of every kind, side, style and setting, with hostile series
// names, runs against the recording module; the names come back unchanged.
TEST(ChartScript, EveryLineRunsAgainstTheModule) {
  // These names hold quotes, backslashes, control characters and non-ASCII text, and each must
  // come through python_literal, the file and the interpreter unchanged.
  const std::vector<std::string> names{"plain",           "it's \"odd\"",       "back\\slash",
                                       "line\nbreak\r\t", "x'); import os; ('", "\u00e9t\u00e9 \u2192 \u2070"};
  lines_t script{"import ombrix"};
  std::string want_names;
  // Four kinds, three styles, two sides and six names make 144 series lines. Each name is appended
  // to want_names followed by the 0x1f separator the check script also uses.
  for (const char* kind : {"plot", "boolplot", "crossplot", "xcorrplot"}) {
    for (std::int32_t style = 0; style < 3; ++style) {
      for (std::uint64_t side = 0; side < 2; ++side) {
        std::vector<ch::series_script_t> series;
        for (const auto& n : names) {
          series.push_back({"name=" + python::python_literal(n), side, style});
          want_names += n + '\x1f';
        }
        for (auto& line : ch::series_script_lines(kind, "0x1f3a", series)) script.push_back(line);
      }
    }
  }
  std::size_t settings = 0;
  // Flags 0 writes all four settings lines, 0x4000000 and 0x8000000 each add a fit line to those,
  // and 0x10000000 with all_auto writes only the fit.
  for (const std::uint64_t flags : {0ULL, 0x4000000ULL, 0x8000000ULL, 0x10000000ULL | all_auto}) {
    ch::ScalerLinear left(1e-9), right(0.1);
    left.set_view_range(-1e-300, 2e300);
    right.set_view_range(0.1, 0.7);
    for (auto& line : ch::settings_script_lines("0x1f3a", flags, left, right)) {
      script.push_back(line);
      ++settings;
    }
  }
  const auto dir = ombrix::test::scratch_dir("chart2d_script");
  const auto path = dir / "script.py";
  {
    std::ofstream out(path);
    for (const auto& line : script) out << line << '\n';
  }
  // The file is parsed before it is run, so a syntax error fails like a wrong call. Names are
  // rebuilt only from calls with a name keyword, while the count covers every call but the import,
  // hence script.size() - 1.
  const std::string check =
      "import ast, sys, runpy\n"
      "source = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
      "ast.parse(source)\n"
      "runpy.run_path(sys.argv[1])\n"
      "import ombrix\n"
      "names = ''.join(kw['name'] + '\\x1f' for f, kw in ombrix.calls if 'name' in kw)\n"
      "want = open(sys.argv[2], encoding='utf-8', newline='').read()\n"
      "sys.exit(0 if names == want and len(ombrix.calls) == int(sys.argv[3]) else 3)\n";
  {
    std::ofstream(dir / "check.py") << check;
    // Binary mode here and newline='' when reading keep \r and \n inside names byte for byte.
    std::ofstream(dir / "names.txt", std::ios::binary) << want_names;
  }
  // With the recording stub on PYTHONPATH, import ombrix loads it, and its calls list is what the
  // check reads.
  const std::string stub = (ombrix::test::source_dir() / "tests/support/ombrix_recording").string();
  const std::string command = "PYTHONPATH='" + stub + "' " + std::string(OMBRIX_PYTHON) + " '" +
                              (dir / "check.py").string() + "' '" + path.string() + "' '" +
                              (dir / "names.txt").string() + "' " + std::to_string(script.size() - 1);
  EXPECT_EQ(std::system(command.c_str()), 0) << ombrix::test::read_file(path);
  // All four settings without a fit, then with each fit, then the fit alone.
  EXPECT_EQ(settings, 4u + 5u + 5u + 1u);
}

}  // namespace

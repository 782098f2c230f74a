// The statement of each chart object: exact text per kind, and with hostile
// names and texts a script that parses and runs against the recording module
// with the keywords the module takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/sys.h"
#include "tests/support/mock_chart.h"
#include "tests/support/script_host.h"
#include "tests/support/temp_home.h"
#include "ui/charts/chart.h"
#include "ui/charts/objects.h"

namespace ch = selkar::tb4::ch;
using ombrix::test::MockChart;

namespace {

// Checks the script statement each chart object writes. Fixed cases compare exact text per kind
// and per series-naming situation. A final test writes every kind with hostile texts, runs the
// result under Python against a recording ombrix module, and compares the texts that come back.
// statements() collects what one write_script call puts in a file, and ScriptHost gives series
// variable names so that gauges can write obj=.... The PrintTo template prints the name of any
// case struct that has one.
template <typename T>
void PrintTo(const T& c, std::ostream* os) requires requires {
  c.name;
}
{ *os << c.name; }

std::shared_ptr<ch::dco_t> series_named(const std::string& full_name) {
  // The shown name is always "v". The one sample at x 1.5 is what a data tip on the series writes
  // as x=1.5.
  auto s = std::make_shared<ch::dco_t>();
  s->name = "v";
  s->full_name = full_name;
  s->x.push_back(1.5);
  s->y.push_back(2.0);
  return s;
}

// The statements `write` puts into a file, as one text.
std::string statements(const std::function<void(trenka::sys::File&)>& write) {
  const auto path = ombrix::test::scratch_dir("object_statements") / "objects.py";
  {
    // The file is closed when this scope ends, before the read, so everything written is on disk.
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    write(file);
  }
  return ombrix::test::read_file(path);
}

// The id of the series that the variable `g` holds.
constexpr std::uint64_t held_id = 0x77;

struct statement_case_t {
  const char* name;
  // Builds the object on the given chart; want is the whole file text, and "" means the kind
  // writes nothing.
  std::function<std::unique_ptr<ch::Object>(ch::Chart*)> make;
  const char* want;
};

class Statement : public ::testing::TestWithParam<statement_case_t> {};

TEST_P(Statement, OneLinePerKind) {
  ombrix::test::ScriptHost names;
  // Binds g to held_id, so a gauge whose series has that id is expected to write obj=g.
  names.host.add("g", "TimeSeries", held_id);
  MockChart chart(0x2a);
  // c.speed is the full name the datatip_by_full_name case expects to see.
  chart.series.push_back(series_named("c.speed"));
  auto object = GetParam().make(&chart);
  EXPECT_EQ(statements([&](trenka::sys::File& f) { object->write_script(f, "0x2a", false); }), GetParam().want);
}

// A series without a full name is written by the name its chart shows, which
// the replayed tip finds it by; never name=''.
TEST(Statement, ADataTipOnASeriesWithoutAFullNameNamesItsShownName) {
  MockChart chart(0x2a);
  // An empty full name is expected to fall back to the shown name "v".
  chart.series.push_back(series_named(""));
  ch::ObjectDataTip tip(&chart, ch::no_color, 0, chart.series[0].get());
  EXPECT_EQ(statements([&](trenka::sys::File& f) { tip.write_script(f, "0x2a", false); }),
            "ombrix.datatip(chart=0x2a, name='v', x=1.5)\n");
}

// Channels scale by 255 and drop the fraction: 0.5 gives 127, 0.2 gives 51 and 1.0 gives 255, as
// the statements below show.
constexpr selkar::gfx::rgba_t own{0.5f, 0.2f, 1.0f, 1.0f};

INSTANTIATE_TEST_SUITE_P(
    Object, Statement,
    ::testing::Values(
        statement_case_t{"circle_diameter_twice_the_radius",
                         [](ch::Chart* c) { return std::make_unique<ch::ObjectCircle>(c, ch::no_color, 1, 0.1, 2); },
                         "ombrix.circle(chart=0x2a, xcenter=1, ycenter=0.1, diameter=4)\n"},
        statement_case_t{"circle_own_colour",
                         [](ch::Chart* c) { return std::make_unique<ch::ObjectCircle>(c, own, 1e-7, -3, 0.25); },
                         "ombrix.circle(chart=0x2a, xcenter=1e-07, ycenter=-3, diameter=0.5, red=127, green=51, "
                         "blue=255)\n"},
        statement_case_t{"rectangle_corner_as_centre",
                         [](ch::Chart* c) { return std::make_unique<ch::ObjectQuad>(c, ch::no_color, 1, 2, 3, 4.5); },
                         "ombrix.rectangle(chart=0x2a, xcenter=1, ycenter=2, width=3, height=4.5)\n"},
        statement_case_t{
            "text_quoted",
            [](ch::Chart* c) { return std::make_unique<ch::ObjectText>(c, ch::no_color, 0, 1, "it's a \\ \"b\"\n"); },
            "ombrix.text(chart=0x2a, x=0, y=1, text='it\\'s a \\\\ \"b\"\\n')\n"},
        statement_case_t{"flag", [](ch::Chart* c) { return std::make_unique<ch::ObjectFlagEW>(c, own, 0.3, "top"); },
                         "ombrix.flag(chart=0x2a, y=0.3, text='top', red=127, green=51, blue=255)\n"},
        statement_case_t{"vertical_flag_written_elsewhere",
                         [](ch::Chart* c) { return std::make_unique<ch::ObjectFlagNS>(c, ch::make_obj2d()); }, ""},
        statement_case_t{"mark_written_elsewhere",
                         [](ch::Chart* c) { return std::make_unique<ch::ObjectMark>(c, ch::make_obj2d()); }, ""},
        statement_case_t{
            "datatip_by_full_name",
            [](ch::Chart* c) { return std::make_unique<ch::ObjectDataTip>(c, ch::no_color, 0, c->series[0].get()); },
            "ombrix.datatip(chart=0x2a, name='c.speed', x=1.5)\n"},
        statement_case_t{"datatip_without_series_writes_nothing",
                         [](ch::Chart* c) { return std::make_unique<ch::ObjectDataTip>(c, own, 0, nullptr); }, ""},
        statement_case_t{"gauge_box_in_whole_pixels",
                         [](ch::Chart* c) {
                           // Held through g by held_id.
                           auto s = series_named("c.rpm");
                           s->series_id = held_id;
                           // Box values are rounded to whole pixels: 10.4 gives 10, 20.6 gives 21
                           // and 99.5 gives 100; min and max keep their fractions.
                           return std::make_unique<ch::ObjectGauge>(c, ch::no_color, 10.4, 20.6, 99.5, -1, 2.5, s);
                         },
                         "ombrix.synoptic(id=0x2a, obj=g, x=10, y=21, width=100, min=-1, max=2.5, red=54, "
                         "green=123, blue=245)\n"},
        statement_case_t{"legend_always_visible",
                         [](ch::Chart* c) {
                           auto legend = std::make_unique<ch::ObjectLegend>(c);
                           // A fractional px is kept as 12.5 in the legend's statement, unlike the
                           // gauge's whole pixels.
                           legend->geometry->px = 12.5;
                           legend->geometry->flag = 1;
                           return legend;
                         },
                         "ombrix.legend(chart=0x2a, x=12.5, y=0, full=True, visible=True)\n"},
        statement_case_t{"fit_is_a_chart_setting", [](ch::Chart* c) { return std::make_unique<ch::ObjectFit>(c); }, ""},
        statement_case_t{"statistics_are_a_chart_setting",
                         [](ch::Chart* c) { return std::make_unique<ch::ObjectStatistics>(c); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A gauge names its series as the chart lines do, by what holds it when the
// script is written, in a backup and in a template alike; one the script
// cannot name stops its chart's statements with the reason.
struct gauge_case_t {
  // Each case sets the series' full name, label and lost reason, says whether the variable v holds
  // it and whether a backup is written, and gives the expected statement.
  const char* name;
  const char* full_name;
  const char* label;
  const char* lost;  // the reason in the source taken at the plot, or ""
  bool held;         // the variable `v` holds it
  // Passed to write_script as its third argument. The cases with full set are the backups, the
  // others the templates.
  bool full;
  std::string want;
};

class GaugeScript : public ::testing::TestWithParam<gauge_case_t> {};

TEST_P(GaugeScript, NamesItsSeriesAsChartLinesDo) {
  const gauge_case_t& c = GetParam();
  ombrix::test::ScriptHost names;
  MockChart chart(0x2a);
  auto s = series_named(c.full_name);
  // Only a held series can be written as obj=v; the others are expected to produce the comment and
  // raise pair.
  if (c.held) names.hold(*s, "v");
  s->label = c.label;
  // A non-empty lost reason is expected to replace the statement, even when the series is held.
  s->source.lost = c.lost;
  ch::ObjectGauge gauge(&chart, ch::no_color, 10, 20, 100, 0, 300, s);
  EXPECT_EQ(statements([&](trenka::sys::File& f) { gauge.write_script(f, "0x2a", c.full); }), c.want);
}

// The box and colour tail shared by every statement that names its series.
const std::string gauge_box = ", x=10, y=20, width=100, min=0, max=300, red=54, green=123, blue=245)\n";
// The message is written twice, once as a comment and once quoted inside raise, with its
// apostrophes escaped.
const std::string no_file =
    "# series 'Speed [kt]' cannot be opened again: no container holds it and the file it was read from is not "
    "known\nraise Exception('series \\'Speed [kt]\\' cannot be opened again: no container holds it and the file "
    "it was read from is not known')\n";

INSTANTIATE_TEST_SUITE_P(
    Object, GaugeScript,
    ::testing::Values(
        gauge_case_t{"template_of_a_held_file_series", "Speed [kt]", "", "", true, false,
                     "ombrix.synoptic(id=0x2a, obj=v" + gauge_box},
        gauge_case_t{"labelled", "Speed [kt]", "Speed, km/h", "", true, true,
                     "ombrix.synoptic(id=0x2a, obj=v, name='Speed, km/h'" + gauge_box},
        gauge_case_t{"backup_of_a_file_series_no_one_holds", "Speed [kt]", "", "", false, true, no_file},
        gauge_case_t{"template_of_a_file_series_no_one_holds", "Speed [kt]", "Speed", "", false, false, no_file},
        gauge_case_t{"backup_of_a_live_source", "Speed [kt]", "", "it comes from a live source", true, true,
                     "# series 'Speed [kt]' cannot be opened again: it comes from a live source\n"
                     "raise Exception('series \\'Speed [kt]\\' cannot be opened again: it comes from a live "
                     "source')\n"},
        gauge_case_t{"series_made_in_python", "", "", "", true, true, "ombrix.synoptic(id=0x2a, obj=v" + gauge_box},
        gauge_case_t{"series_made_in_python_no_one_holds", "", "Speed, km/h", "", false, false,
                     "# it was made in Python and no variable holds it now\n"
                     "raise Exception('it was made in Python and no variable holds it now')\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every kind with hostile names and texts: the script parses, runs against
// the recording module, and the texts come back unchanged.
TEST(ObjectScript, HostileTextsRunAgainstTheModule) {
  // The texts cover quotes, a backslash, control characters, an attempt to close the call and run
  // code, and non-ASCII text.
  const std::vector<std::string> texts{"plain",           "it's \"odd\"",       "back\\slash",
                                       "line\nbreak\r\t", "x'); import os; ('", "\u00e9t\u00e9 \u2192 \u2070"};
  ombrix::test::ScriptHost names;
  MockChart chart(0x1f3a);
  std::string want;
  const std::string script = statements([&](trenka::sys::File& f) {
    // The import is a statement but not a call, so it does not count in the expected call number.
    f.print("import ombrix");
    for (const auto& t : texts) {
      ch::ObjectText(&chart, own, 1, 2, t).write_script(f, "0x1f3a", false);
      ch::ObjectFlagEW(&chart, ch::no_color, 3, t).write_script(f, "0x1f3a", false);
      auto s = series_named(t);
      s->label = t;
      // The gauge is written as obj=g, and the check script predefines g so that the run resolves
      // it.
      names.hold(*s, "g");
      ch::ObjectDataTip(&chart, own, 0, s.get()).write_script(f, "0x1f3a", false);
      ch::ObjectGauge(&chart, ch::no_color, 1, 2, 3, 0, 1, s).write_script(f, "0x1f3a", false);
      // Four statements per text each return it: text and flag through their text keyword, data
      // tip and gauge through their name keyword. Each is followed by the 0x1f separator that the
      // check appends.
      want += t + '\x1f' + t + '\x1f' + t + '\x1f' + t + '\x1f';
    }
    // Written last, so that the check can expect these three kinds as the final three calls.
    ch::ObjectCircle(&chart, own, 1, 2, 3).write_script(f, "0x1f3a", false);
    ch::ObjectQuad(&chart, ch::no_color, 1, 2, 3, 4).write_script(f, "0x1f3a", false);
    ch::ObjectLegend(&chart).write_script(f, "0x1f3a", false);
  });
  const auto dir = ombrix::test::scratch_dir("object_script");
  const auto path = dir / "script.py";
  ombrix::test::write_file(path, script);
  ombrix::test::write_file(dir / "texts.txt", want);
  // The check reads the script byte for byte, parses it, runs it, and exits with 3 unless the
  // texts, the last three kinds and the call count all match.
  const std::string check =
      "import ast, sys, runpy\n"
      "source = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
      "ast.parse(source)\n"
      "runpy.run_path(sys.argv[1], init_globals={'g': object()})\n"
      "import ombrix\n"
      "got = ''.join(kw.get('text', kw.get('name', '')) + '\\x1f' for f, kw in ombrix.calls\n"
      "              if f in ('text', 'flag', 'datatip', 'synoptic'))\n"
      "want = open(sys.argv[2], encoding='utf-8', newline='').read()\n"
      "kinds = [f for f, kw in ombrix.calls]\n"
      "ok = got == want and kinds[-3:] == ['circle', 'rectangle', 'legend'] and len(kinds) == int(sys.argv[3])\n"
      "sys.exit(0 if ok else 3)\n";
  ombrix::test::write_file(dir / "check.py", check);
  // Put first on PYTHONPATH, so that import ombrix loads the recording module whose calls list the
  // check reads.
  const std::string stub = (ombrix::test::source_dir() / "tests/support/ombrix_recording").string();
  const std::string command = "PYTHONPATH='" + stub + "' " + std::string(OMBRIX_PYTHON) + " '" +
                              (dir / "check.py").string() + "' '" + path.string() + "' '" +
                              (dir / "texts.txt").string() + "' " + std::to_string(4 * texts.size() + 3);
  // A non-zero status from Python or the check fails the test and prints the whole script.
  EXPECT_EQ(std::system(command.c_str()), 0) << script;
}

}  // namespace

// The script lines of the 3D line, surface and synoptic charts: exact text,
// and, with hostile series names, Python's parser and the recording module
// accept every line and get the names back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/services/sys.h"
#include "tests/support/script_host.h"
#include "tests/support/temp_home.h"
#include "ui/charts/chart3d.h"
#include "ui/charts/chart3d_mesh.h"
#include "ui/charts/chart_synop.h"

namespace {

namespace ch = selkar::tb4::ch;

// The name mixes an apostrophe, double quotes, a newline and a backslash with call punctuation, so
// a line is only well formed if the writer quotes the name fully.
constexpr const char* hostile = "it's \"odd\"\n\\x'); import os; ('";

// Builds a series whose name and full name are both the given text, with x and y both 0..n-1.
std::shared_ptr<ch::dco_t> named(const std::string& name, std::size_t n = 2) {
  auto s = std::make_shared<ch::dco_t>();
  s->name = name;
  s->full_name = name;
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i);
  s->x.assign(n, v.data());
  s->y.assign(n, v.data());
  return s;
}

// The four heights 0..3 come from named; x and z become a 2 x 2 grid of {0, 1}, so the mesh chart
// accepts the series. Its full name is cleared.
std::shared_ptr<ch::dco_t> mesh(const std::string& variable) {
  auto s = named(variable, 4);
  s->full_name.clear();
  const double grid[] = {0, 1};
  s->x.assign(2, grid);
  s->z.assign(2, grid);
  return s;
}

std::string written(ch::Chart& chart, bool settings) {
  const auto path = ombrix::test::scratch_dir("chart3d_script") / "one.py";
  {
    // The file is closed at the end of this block, so everything written is on disk before it is
    // read back.
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    chart.write_script(file, settings, false);
  }
  return ombrix::test::read_file(path);
}

struct ScriptCase {
  const char* name;
  bool settings;
  std::string line3d, surface, synoptic;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ChartScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ChartScript, LinesOfEachKind) {
  const auto& c = GetParam();
  ombrix::test::ScriptHost names;
  ch::Chart3DLine line(0x1f);
  // held gives each series the variable name that the script then writes after obj=.
  line.add_series(names.held(named("a"), "a"));
  line.add_series(names.held(named("b"), "b"));
  ch::Chart3DMesh surface(0x20);
  surface.add_series(names.held(mesh("m"), "m"));
  ch::Chart1DSynop synoptic(0x21);
  synoptic.add_series(names.held(named("g"), "g"));
  EXPECT_EQ(written(line, c.settings), c.line3d);
  EXPECT_EQ(written(surface, c.settings), c.surface);
  EXPECT_EQ(written(synoptic, c.settings), c.synoptic);
}

// With settings, the line and mesh charts each add a legend line and a blank line. The mesh names
// itself through the mesh_chart variable instead of an id, and the synoptic's output is the same
// either way.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChartScript,
    ::testing::Values(
        ScriptCase{
            "series_only", false, "ombrix.plot3d(id=0x1f, obj=a)\nombrix.plot3d(id=0x1f, obj=b)\n",
            "mesh_chart = ombrix.mesh(obj=m)\n",
            "ombrix.synoptic(id=0x21, obj=g, x=4, y=4, width=250, min=0, max=10, red=54, green=123, blue=245)\n\n"},
        ScriptCase{
            "with_settings", true,
            "ombrix.plot3d(id=0x1f, obj=a)\nombrix.plot3d(id=0x1f, obj=b)\n"
            "ombrix.legend(chart=0x1f, x=20, y=0, full=False, visible=True)\n\n",
            "mesh_chart = ombrix.mesh(obj=m)\n"
            "ombrix.legend(chart=mesh_chart, x=20, y=0, full=False, visible=True)\n\n",
            "ombrix.synoptic(id=0x21, obj=g, x=4, y=4, width=250, min=0, max=10, red=54, green=123, blue=245)\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChartScript, HostileNamesRunAgainstTheRecordingModule) {
  ombrix::test::ScriptHost names;
  ch::Chart3DLine line(0x1f);
  line.add_series(names.held(named(hostile), "v1"));
  line.series.back()->label = hostile;
  ch::Chart3DMesh surface(0x20);
  surface.add_series(names.held(mesh("m"), "surface_1"));
  ch::Chart1DSynop synoptic(0x21);
  synoptic.add_series(names.held(named(hostile), "v2"));
  synoptic.add_series(names.held(named("second"), "v3"));
  for (const auto& s : synoptic.series) s->label = s->name;
  const auto dir = ombrix::test::scratch_dir("chart3d_script");
  const auto path = dir / "all.py";
  {
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    // All three charts write into one script, each with settings.
    for (ch::Chart* chart : std::vector<ch::Chart*>{&line, &surface, &synoptic}) chart->write_script(file, true, true);
  }
  // The name goes into a file so the checker compares against the exact text; reading it with
  // newline='' keeps its newline as written.
  ombrix::test::write_file(dir / "name.txt", hostile);
  // The checker parses the script first. It then runs it with each obj variable bound to a
  // distinct object and ombrix set to the recording module, and compares the recorded calls other
  // than legend. plot3d and synoptic carry their id and the name, while the mesh carries neither.
  // Exit code 3 means a mismatch.
  ombrix::test::write_file(
      dir / "check.py",
      "import ast, runpy, sys\n"
      "import ombrix\n"
      "ast.parse(open(sys.argv[1], encoding='utf-8').read())\n"
      "v = {k: object() for k in ('surface_1', 'v1', 'v2', 'v3')}\n"
      "runpy.run_path(sys.argv[1], init_globals=dict(v, ombrix=ombrix))\n"
      "name = open(sys.argv[2], encoding='utf-8', newline='').read()\n"
      "got = [(f, kw.get('id'), kw.get('name'), kw.get('obj')) for f, kw in ombrix.calls if f != 'legend']\n"
      "want = [('plot3d', 0x1f, name, v['v1']), ('mesh', None, None, v['surface_1']),\n"
      "        ('synoptic', 0x21, name, v['v2']), ('synoptic', 0x21, 'second', v['v3'])]\n"
      "sys.exit(0 if got == want else 3)\n");
  const std::string stub = (ombrix::test::source_dir() / "tests/support/ombrix_recording").string();
  // PYTHONPATH points at the recording module, so the script's ombrix is the stub. Every path is
  // wrapped in single quotes for the shell.
  const std::string command = "PYTHONPATH='" + stub + "' " + std::string(OMBRIX_PYTHON) + " '" +
                              (dir / "check.py").string() + "' '" + path.string() + "' '" +
                              (dir / "name.txt").string() + "'";
  // std::system returns 0 only when the checker exits 0; on failure the written script is printed.
  EXPECT_EQ(std::system(command.c_str()), 0) << ombrix::test::read_file(path);
}

}  // namespace

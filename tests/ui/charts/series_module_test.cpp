// How the workspace script names a plotted series, over the real interpreter
// and module: files written by pandas and h5py are opened and referred to
// the ways a user does (a loop's variable, aliases, a group of an HDF5 file,
// a series made in Python and put into a container, a container deleted or
// rebound, or freed before the plot) and plotted with ombrix.plot or shown
// as a synoptic gauge; the name written must be the one the workspace
// resolves to that same series.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/python/host.h"
#include "base/python/script_text.h"
#include "base/services/format.h"
#include "base/services/ilc.h"
#include "base/services/sys.h"
#include "tests/support/real_interpreter.h"
#include "tests/support/temp_home.h"
#include "ui/charts/chart_synop.h"
#include "ui/charts/series.h"

namespace {

namespace ch = selkar::tb4::ch;

struct module_case_t {
  const char* name;
  std::string before;   // statements run before the series is taken
  const char* plotted;  // what ombrix.plot is given
  std::string after;    // statements run after
  const char* reference;
  bool resolves;  // the workspace itself resolves the object written
  bool gauge = false;  // shown by ombrix.synoptic, named by the gauge's statement
};

// Every variable of the user's gone: the next case starts on an empty list.
constexpr const char* clear_workspace =
    "for _k in [k for k in list(globals()) if not k.startswith('__') and k != 'ombrix']:\n"
    "    del globals()[_k]\n";

// The object part of a reference: "obj=c.a, name='x'" gives "c.a".
std::string object_of(const std::string& reference) {
  const std::string rest = reference.substr(4);
  return rest.substr(0, rest.find(", name="));
}

// What the backup's statement of a synoptic chart's gauge names its series by.
std::string gauge_reference(const std::shared_ptr<ch::dco_t>& series) {
  ch::Chart1DSynop chart(0x22);
  chart.add_series(series);
  const std::filesystem::path path = ombrix::test::scratch_dir("gauge") / "gauge.py";
  {
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    chart.write_script(file, true, true);
  }
  const std::string text = ombrix::test::read_file(path);
  const std::string head = "ombrix.synoptic(id=0x22, ";
  const std::size_t at = text.find(head);
  if (at != 0) return "not one gauge statement: " + text;
  const std::size_t end = text.find(", x=", at);
  return end == std::string::npos ? text : text.substr(head.size(), end - head.size());
}

TEST(SeriesRealModule, FileSeriesAreNamedByTheirContainerPath) {
  const std::filesystem::path dir = ombrix::test::scratch_dir("files");
  const std::string write = std::string(OMBRIX_PYTHON) + " -c \"import sys, numpy as np, pandas as pd, h5py; " +
                            "d = sys.argv[1]; t = np.arange(50) * 0.5; " +
                            "pd.DataFrame({'Time': t, 'Altitude [m]': 1000 + t, 'Speed [kt]': 100 + np.sin(t)})" +
                            ".to_csv(d + '/c.csv', index=False); f = h5py.File(d + '/n.h5', 'w'); " +
                            "f['time'] = t; f['air/alt'] = np.cos(t); f['air/eng/rpm'] = 2000 + t; f['gnd/alt'] = np.sin(t); " +
                            "f.close(); " +
                            "pd.DataFrame({'Time': t + 3, 'Altitude [m]': 11000 - t, 'Speed [kt]': 300 - t})" +
                            ".to_csv(d + '/t.csv', index=False)\" '" + dir.string() + "'";
  ASSERT_EQ(std::system(write.c_str()), 0);
  const std::string csv = "c = ombrix.Container(path=" + python::python_literal((dir / "c.csv").string()) + ")\n";
  const std::string h5 = "n = ombrix.Container(path=" + python::python_literal((dir / "n.h5").string()) + ")\n";
  // t.csv has c.csv's layout; c stays open while t's container is freed.
  const std::string t_csv = python::python_literal((dir / "t.csv").string());
  const std::string loader = csv + "def alt_of(p): return ombrix.Container(path=p).Altitude__m_\n";
  const std::string loaded = "alt_of(" + t_csv + ")";

  python::IPythonWrap* host = ombrix::test::start_real_interpreter();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->is_initialized());
  // The line chart's command record, as the window's handler gets it.
  std::shared_ptr<trenka::ilc::dto_chart_t> plotted;
  host->set_callback_morvit([&plotted](std::shared_ptr<trenka::ilc::msgdata_t> message) {
    if (message && (message->id == trenka::ilc::id::chart2d_line || message->id == trenka::ilc::id::chart1d_synoptic))
      plotted = std::make_shared<trenka::ilc::dto_chart_t>(
          *static_cast<const trenka::ilc::dto_chart_t*>(message->data.get()));
  });

  const std::vector<module_case_t> cases = {
      {"loop_variable", csv + "for s in (c.Altitude__m_, c.Speed__kt_): s.load()\n", "s", "",
       "obj=c.Speed__kt_", true},
      {"loop_variable_rebound", csv + "for s in (c.Altitude__m_, c.Speed__kt_): s.load()\n", "s",
       "s = c.Altitude__m_ * 0.3048\n", "obj=c.Speed__kt_", true},
      {"series_alias", csv + "alt = c.Altitude__m_\n", "alt", "", "obj=c.Altitude__m_", true},
      {"container_alias", csv + "b = c\n", "c.Speed__kt_", "", "obj=c.Speed__kt_", true},
      {"container_alias_left", csv + "b = c\n", "c.Speed__kt_", "del c\n", "obj=b.Speed__kt_", true},
      {"hdf5_group", h5, "n.air.alt", "", "obj=n.air.alt", true},
      {"sub_group_alias", h5 + "g = n.air\n", "g.alt", "", "obj=n.air.alt", true},
      // The loop's variable met the group before n's own row did.
      {"group_loop_variable", h5 + "for grp in (n.air, n.gnd): pass\n", "grp.alt", "",
       "obj=n.gnd.alt", true},
      {"group_alias_deeper", h5 + "gr = n.air\n", "gr.eng.rpm", "", "obj=n.air.eng.rpm",
       true},
      {"python_series_put_into_a_container", csv + "d = c.Speed__kt_ * 2\nc.d = d\n", "d", "", "obj=d", true},
      // No top-level container holds it: the script opens its file itself.
      {"no_container_holds_it", csv + "s = c.Speed__kt_\n", "s", "del c\n", "obj=c_1.Speed__kt_",
       false},
      {"container_kept_in_a_list", "cs = [" + csv.substr(4, csv.size() - 5) + ", " + h5.substr(4, h5.size() - 5) + "]\n",
       "cs[1].air.eng.rpm", "", "obj=n_1.air.eng.rpm", false},
      // The script opens the CSV again under the next free name.
      {"rebound_container", csv + "s = c.Speed__kt_\n", "s", h5 + "c = n\ndel n\n",
       "obj=c_1.Speed__kt_", false},
      // The container is freed before the plot: the opening its series kept.
      {"container_freed_in_a_function", loader, loaded.c_str(), "", "obj=t_1.Altitude__m_",
       false},
      {"containers_freed_in_a_list_comprehension",
       csv + "spds = [ombrix.Container(path=p).Speed__kt_ for p in (" + t_csv + ",)]\n", "spds[0]", "",
       "obj=t_1.Speed__kt_", false},
      // Gauges take the chart lines' names.
      {"gauge_of_a_container_variable", csv, "c.Speed__kt_", "", "obj=c.Speed__kt_", true, true},
      {"gauge_of_a_freed_container", loader, loaded.c_str(), "", "obj=t_1.Altitude__m_", false,
       true},
  };
  // Each line as a job of the window: recorded, the list rebuilt after it.
  const auto typed = [host](const std::string& lines) {
    std::size_t start = 0;
    for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
      if (end == start) continue;
      if (host->run_text(lines.substr(start, end - start), true) != 0) return false;
      host->update();
    }
    return true;
  };
  for (const module_case_t& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(host->run_text(clear_workspace, false), 0);
    host->update();
    ASSERT_TRUE(typed(c.before));
    plotted.reset();
    const std::string shown = c.gauge ? std::string("ombrix.synoptic(id=0x22, obj=") + c.plotted +
                                            ", x=10, y=10, width=200, min=0, max=300)"
                                      : std::string("ombrix.plot(id=0x21, obj=") + c.plotted + ")";
    ASSERT_EQ(host->run_text(shown, true), 0);
    ASSERT_TRUE(plotted);
    auto series = ch::create_dco(*plotted);
    ASSERT_TRUE(series);
    ASSERT_TRUE(typed(c.after));
    host->update();
    host->begin_script(true);
    const std::string reference = c.gauge ? gauge_reference(series) : ch::series_script_ref(*series, true, host);
    EXPECT_EQ(reference, c.reference);
    if (c.resolves) {
      const std::string check = "assert (" + object_of(reference) + ").id64 == " + std::to_string(series->series_id);
      EXPECT_EQ(host->run_text(check, false), 0) << check;
      continue;
    }
    // The data part opens the file under the name written, and that name
    // gives the same samples.
    const std::filesystem::path part = dir / "data_part.py";
    FILE* stream = std::fopen(part.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    host->write_script(stream, true);
    std::fclose(stream);
    const std::string opened = object_of(reference).substr(0, object_of(reference).find('.'));
    const std::string replay =
        "import numpy as _np\n_ns = {'ombrix': ombrix}\n"
        "for _line in open(" + python::python_literal(part.string()) + ").read().split('\\n\\n'):\n"
        "    if _line.startswith('# opening'): exec(_line, _ns)\n"
        "_s = eval(" + python::python_literal(object_of(reference)) + ", _ns)\n_s.load()\n"
        "assert " + python::python_literal(opened) + " in _ns\n"
        "assert _np.array_equal(_np.asarray(_s.ydata), _np.asarray(_series_y))\n";
    std::string plotted_y;
    for (const double v : series->y) plotted_y += trenka::format("{:.17g}\n", v);
    ombrix::test::write_file(dir / "plotted_y.txt", plotted_y);
    ASSERT_EQ(host->run_text("_series_y = [float(v) for v in open(" +
                                 python::python_literal((dir / "plotted_y.txt").string()) + ").read().split()]",
                             false),
              0);
    EXPECT_EQ(host->run_text(replay, false), 0) << replay;
  }
}

}  // namespace

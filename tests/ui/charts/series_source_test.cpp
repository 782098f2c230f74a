// File series named in the workspace script from their own files: by their
// place in a container the workspace holds, else below the opening the
// script makes for their file, else lost with why.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/services/ilc.h"
#include "tests/support/fake_host.h"
#include "tests/ui/charts/series_fixture.h"
#include "ui/charts/series.h"

namespace ch = selkar::tb4::ch;
using ombrix::test::FakeHost;
using ombrix::test::FakeObject;

namespace {

using namespace ombrix::test::series_fixture;

// A host that opens a file for the script under one name per opening asked
// for ("opened_1", ...), and names id 12 as a rebound container's series when
// `superseded`.
struct OpeningHost : FakeHost {
  bool superseded = false;
  std::vector<trenka::ilc::dto_source_t> asked;
  std::string superseded_series_name(std::uint64_t id) override {
    return superseded && id == 12 ? "c_1.Speed__kt_" : "";
  }
  std::string script_opening(const trenka::ilc::dto_source_t& source) override {
    std::size_t k = 0;
    while (k < asked.size() && !asked[k].same_opening(source)) ++k;
    if (k == asked.size()) asked.push_back(source);
    return "opened_" + std::to_string(k + 1);
  }
};

trenka::ilc::dto_source_t file_source(std::vector<std::string> paths, const char* member) {
  trenka::ilc::dto_source_t source;
  source.paths = std::move(paths);
  source.member = member;
  return source;
}

// n = Container('n.h5'), its own tree air/alt (31), air/eng/rpm (32) and
// gnd/alt (33), its rows as the workspace walk left them after `grp` (the
// loop over n.air and n.gnd) and `gr = n.air` met its groups first.
void hdf5_groups(OpeningHost& h) {
  auto n = h.add("n", "Container", 30);
  n->path = {"/d/n.h5"};
  member(*n, "air", "object", 0);
  member(*n, "gnd", "object", 0);
  FakeObject& air = own_group(*n, "air");
  air.add_child(std::make_shared<FakeObject>("alt", "TimeSeries", 31));
  air.add_child(std::make_shared<FakeObject>("eng", "object", 0))
      ->add_child(std::make_shared<FakeObject>("rpm", "TimeSeries", 32));
  own_group(*n, "gnd").add_child(std::make_shared<FakeObject>("alt", "TimeSeries", 33));
  auto grp = h.add("grp", "object", 0);
  member(*grp, "alt", "TimeSeries", 33, "/gnd/alt/");
  auto gr = h.add("gr", "object", 0);
  member(*gr, "alt", "TimeSeries", 31, "/air/alt/");
  member(*member(*gr, "eng", "object", 0), "rpm", "TimeSeries", 32, "/air/eng/rpm/");
}

struct source_case_t {
  const char* name;
  void (*workspace)(OpeningHost&);
  std::uint64_t id;
  const char* full_name;
  trenka::ilc::dto_source_t source;  // taken when it was plotted
  const char* cached;                // a reference made by an earlier write, or nullptr
  std::string reference;             // series_script_name's ref with `full`
  std::string lost;                  // ... and its lost
  std::size_t openings;              // files the host was asked to open
  bool superseded = false;
};

void PrintTo(const source_case_t& c, std::ostream* os) { *os << c.name; }

class ScriptSource : public ::testing::TestWithParam<source_case_t> {};

TEST_P(ScriptSource, FileSeriesAreNamedFromTheirOwnFile) {
  const source_case_t& c = GetParam();
  OpeningHost host;
  c.workspace(host);
  host.superseded = c.superseded;
  trenka::ilc::dto_chart_t r = record("s", 2, 2, 0);
  r.full_name = c.full_name;
  r.id64 = c.id;
  r.source = c.source;
  auto series = ch::create_dco(r);
  ASSERT_TRUE(series);
  EXPECT_EQ(series->source.member, c.source.member);
  if (c.cached != nullptr) series->script_ref = c.cached;
  for (int write = 0; write < 2; ++write) {
    SCOPED_TRACE(write);
    const ch::series_name_t named = ch::series_script_name(*series, true, &host);
    EXPECT_EQ(named.ref, c.reference);
    EXPECT_EQ(named.lost, c.lost);
    EXPECT_EQ(host.asked.size(), c.openings);
  }
  if (c.openings == 1 && c.source.read()) EXPECT_TRUE(host.asked.front().same_opening(c.source));
  // The template names it as the backup does, but opens no file.
  const ch::series_name_t template_name = ch::series_script_name(*series, false, &host);
  const bool opened = c.openings != 0 && !c.reference.empty();
  EXPECT_EQ(template_name.ref, opened ? "" : c.reference);
  EXPECT_EQ(template_name.lost, opened ? "series '" + std::string(c.full_name) +
                                             "' cannot be opened again: no variable holds its file now, and only a "
                                             "backup opens it again"
                                       : c.lost);
}

INSTANTIATE_TEST_SUITE_P(
    Series, ScriptSource,
    ::testing::Values(
        // for grp in (n.air, n.gnd): ombrix.plot(obj=grp.alt)
        source_case_t{"group_loop_variable", hdf5_groups, 33, "/gnd/alt/", file_source({"/d/n.h5"}, "gnd.alt"),
                      nullptr, "obj=n.gnd.alt", "", 0},
        // gr = n.air: ombrix.plot(obj=gr.eng.rpm)
        source_case_t{"group_alias", hdf5_groups, 32, "/air/eng/rpm/", file_source({"/d/n.h5"}, "air.eng.rpm"),
                      nullptr, "obj=n.air.eng.rpm", "", 0},
        // The first write named it by the alias; the container's place wins.
        source_case_t{"group_alias_cached_before", hdf5_groups, 31, "/air/alt/", file_source({"/d/n.h5"}, "air.alt"),
                      "obj=gr.alt", "obj=n.air.alt", "", 0},
        // A top-level container holds it: its place there, no opening of its own.
        source_case_t{"held_by_a_top_level_container", [](OpeningHost& h) { csv_container(h, "c"); }, 12,
                      "Speed [kt]", file_source({"/d/c.csv"}, "Speed__kt_"), nullptr,
                      "obj=c.Speed__kt_", "", 0},
        // for p in ('ga.csv', 'gb.csv'): c = ombrix.Container(path=p); ...:
        // c holds gb now, ga's series goes by an opening of ga.
        source_case_t{"file_opened_in_a_loop", [](OpeningHost& h) { csv_container(h, "c"); }, 41, "Altitude [m]",
                      file_source({"/d/ga.csv"}, "Altitude__m_"), nullptr,
                      "obj=opened_1.Altitude__m_", "", 1},
        // cs = [ombrix.Container(path=p) for p in paths]: lists are not walked.
        source_case_t{"container_kept_in_a_list", [](OpeningHost& h) { h.add("cs", "list", 0); }, 42,
                      "/air/eng/rpm/", file_source({"/d/la.h5"}, "air.eng.rpm"), nullptr,
                      "obj=opened_1.air.eng.rpm", "", 1},
        // Written as e.Speed__kt_, then del e: never the cached reference.
        source_case_t{"container_deleted_after_a_write", [](OpeningHost&) {}, 12, "Speed [kt]",
                      file_source({"/d/e.csv"}, "Speed__kt_"), "obj=e.Speed__kt_",
                      "obj=opened_1.Speed__kt_", "", 1},
        // Merged files, a plug-in and a window: one opening with all of them.
        source_case_t{"merged_files_with_a_window",
                      [](OpeningHost&) {},
                      12,
                      "Speed [kt]",
                      [] {
                        auto s = file_source({"/d/a.dfd", "/d/b.dfd"}, "Speed__kt_");
                        s.plugin = "/p/dfd.so";
                        s.tini = 5;
                        s.tend = 50;
                        return s;
                      }(),
                      nullptr,
                      "obj=opened_1.Speed__kt_",
                      "",
                      1},
        // A holder no script can bind: named through globals(), so that the
        // replay says which variable it misses.
        source_case_t{"holder_no_script_binds", [](OpeningHost& h) { csv_container(h, "x y"); }, 12, "Speed [kt]",
                      file_source({"/d/c.csv"}, "Speed__kt_"), nullptr,
                      "obj=globals()['x y'].Speed__kt_", "", 0},
        // A rebound container's name comes first.
        source_case_t{"rebound_container_first", [](OpeningHost&) {}, 12, "Speed [kt]",
                      file_source({"/d/c.csv"}, "Speed__kt_"), nullptr, "obj=c_1.Speed__kt_", "",
                      0, true},
        // The clipboard's table held by a top-level container: never a plot by name.
        source_case_t{"clipboard_table_held_at_top_level",
                      [](OpeningHost& h) {
                        auto c = csv_container(h, "c");
                        c->opening.lost = "it was read from the clipboard";
                      },
                      12, "Speed [kt]", lost_source("it was read from the clipboard"), nullptr, "",
                      "series 'Speed [kt]' cannot be opened again: it was read from the clipboard", 0},
        source_case_t{"live_source", [](OpeningHost&) {}, 12, "Speed [kt]", lost_source("it comes from a live source"),
                      nullptr, "", "series 'Speed [kt]' cannot be opened again: it comes from a live source", 0},
        // Never the cached reference either.
        source_case_t{"path_that_cannot_be_read", [](OpeningHost& h) { h.add("s", "TimeSeries", 12); }, 12,
                      "Speed [kt]", lost_source("the path of its file cannot be read"), "obj=s", "",
                      "series 'Speed [kt]' cannot be opened again: the path of its file cannot be read", 0},
        // def alt_of(p): return ombrix.Container(path=p).Altitude__m_, plotted
        // as alt_of('ta.csv') with c.csv of the same layout open: the opening
        // its series kept, never c's series of that name.
        source_case_t{"container_freed_before_the_plot", [](OpeningHost& h) { csv_container(h, "c"); }, 51,
                      "Altitude [m]", file_source({"/d/ta.csv"}, "Altitude__m_"), nullptr,
                      "obj=opened_1.Altitude__m_", "", 1, false},
        // A file's series with no source and no object: not restored, with
        // the reason, never a plot by its full name alone.
        source_case_t{"file_series_without_a_source", [](OpeningHost& h) { csv_container(h, "c"); }, 51,
                      "Altitude [m]", {}, nullptr, "",
                      "series 'Altitude [m]' cannot be opened again: no container holds it and the file it was read "
                      "from is not known",
                      0, false},
        // ... but a variable that holds it still names it.
        source_case_t{"file_series_without_a_source_held_by_a_variable",
                      [](OpeningHost& h) { h.add("s", "TimeSeries", 51); }, 51, "Altitude [m]", {}, nullptr,
                      "obj=s", "", 0, false},
        // d = c.Speed__kt_ * 2; c.d = d: made in Python, named as before.
        source_case_t{"python_series_put_into_a_container",
                      [](OpeningHost& h) {
                        auto c = csv_container(h, "c");
                        member(*c, "d", "TimeSeries", 20);
                        h.add("d", "TimeSeries", 20);
                      },
                      20, "", {}, nullptr, "obj=d", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Two series of one file plotted in a loop: one opening for both.
TEST(ScriptSourceOpenings, OneOpeningPerFilePluginAndWindow) {
  OpeningHost host;
  std::vector<std::shared_ptr<ch::dco_t>> plotted;
  for (const auto& [id, member, file, tend] :
       std::vector<std::tuple<std::uint64_t, const char*, const char*, double>>{
           {1, "Altitude__m_", "/d/ga.csv", 1e300}, {2, "Speed__kt_", "/d/ga.csv", 1e300},
           {3, "Speed__kt_", "/d/gb.csv", 1e300}, {4, "Speed__kt_", "/d/ga.csv", 60}}) {
    trenka::ilc::dto_chart_t r = record("s", 2, 2, 0);
    r.id64 = id;
    r.full_name = member;
    r.source = file_source({file}, member);
    r.source.tend = tend;
    plotted.push_back(ch::create_dco(r));
  }
  std::vector<std::string> refs;
  for (auto& s : plotted) refs.push_back(ch::series_script_ref(*s, true, &host));
  EXPECT_EQ(refs, (std::vector<std::string>{"obj=opened_1.Altitude__m_",
                                            "obj=opened_1.Speed__kt_",
                                            "obj=opened_2.Speed__kt_",
                                            "obj=opened_3.Speed__kt_"}));
  EXPECT_EQ(host.asked.size(), 3u);
}

}  // namespace

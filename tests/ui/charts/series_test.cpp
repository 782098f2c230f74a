// Series from chart commands and from interpreter variables (through the
// in-memory host), their script references, and the generated Python they
// carry. File series named from their own files: series_source_test.cpp.
#include "ui/charts/series.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/ilc.h"
#include "tests/support/console_spy.h"
#include "tests/support/fake_host.h"
#include "tests/support/temp_home.h"
#include "tests/ui/charts/series_fixture.h"

namespace ch = selkar::tb4::ch;
using ombrix::test::ConsoleSpy;
using ombrix::test::FakeHost;
using ombrix::test::FakeObject;

namespace {

using namespace ombrix::test::series_fixture;

trenka::ilc::dto_chart_t labelled(trenka::ilc::dto_chart_t r, const char* label) {
  r.label = label;
  return r;
}

struct dco_case_t {
  const char* name;
  trenka::ilc::dto_chart_t record;
  const char* message;  // nullptr: none
  bool made;
};

void PrintTo(const dco_case_t& c, std::ostream* os) { *os << c.name; }

class CreateDco : public ::testing::TestWithParam<dco_case_t> {};

TEST_P(CreateDco, RefusesEmptyAndMismatchedDataWithTheirMessage) {
  dco_case_t c = GetParam();
  c.record.side = 1;
  c.record.ival[2] = 7;
  ConsoleSpy console;
  auto series = ch::create_dco(c.record);
  if (c.message == nullptr) {
    EXPECT_TRUE(console.lines.empty());
  } else {
    EXPECT_EQ(console.lines, std::vector<std::string>{c.message});
  }
  if (!c.made) {
    EXPECT_FALSE(series);
    return;
  }
  ASSERT_TRUE(series);
  // The chart command's name text is the label only, apart from the name.
  EXPECT_EQ(series->label, c.record.label);
  EXPECT_EQ(series->name, c.record.name);
  EXPECT_EQ(series->side, 1u);
  EXPECT_EQ(series->options[2], 7);
  EXPECT_EQ(series->first, 0u);
  EXPECT_TRUE(series->script_ref.empty());
  // The buffers are shared with the record, not copied.
  EXPECT_EQ(series->y.data(), c.record.y.data.data());
}

INSTANTIATE_TEST_SUITE_P(
    Series, CreateDco,
    ::testing::Values(dco_case_t{"NoName", record("", 3, 3, 0), nullptr, false},
                      dco_case_t{"EmptyX", record("rpm", 0, 3, 0), "Variable 'rpm' is empty", false},
                      dco_case_t{"EmptyY", record("rpm", 3, 0, 0), "Variable 'rpm' is empty", false},
                      dco_case_t{"SizesDiffer", record("rpm", 10, 9, 0),
                                 "Variable 'rpm' xdata and ydata must have the same size", false},
                      dco_case_t{"SizesDifferWithZ", record("mesh", 10, 9, 90), nullptr, true},
                      dco_case_t{"NoLabel", record("rpm", 3, 3, 0), nullptr, true},
                      dco_case_t{"Label", labelled(record("n/a", 3, 3, 0), "Speed, km/h"), nullptr, true},
                      dco_case_t{"LabelThatReadsAsCode",
                                 labelled(record("rpm", 3, 3, 0), "__import__('os').system('touch P'))#"), nullptr,
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the legend shows: the label, else the variable (or the full name).
struct shown_case_t {
  const char* name;
  const char* label;
  const char* variable;
  const char* full_name;
  const char* shown;
  const char* shown_full;
};

void PrintTo(const shown_case_t& c, std::ostream* os) { *os << c.name; }

class ShownName : public ::testing::TestWithParam<shown_case_t> {};

TEST_P(ShownName, LabelFirst) {
  const auto& c = GetParam();
  ch::dco_t s;
  s.label = c.label;
  s.name = c.variable;
  s.full_name = c.full_name;
  EXPECT_EQ(ch::shown_name(s), c.shown);
  EXPECT_EQ(ch::shown_name(s, true), c.shown_full);
}

INSTANTIATE_TEST_SUITE_P(Series, ShownName,
                         ::testing::Values(shown_case_t{"all", "Speed, km/h", "kmh", "Speed [kt]", "Speed, km/h",
                                                        "Speed, km/h"},
                                           shown_case_t{"no_label", "", "c", "Speed [kt]", "c", "Speed [kt]"},
                                           shown_case_t{"variable_only", "", "kmh", "", "kmh", ""},
                                           shown_case_t{"full_name_only", "", "", "Speed [kt]", "", "Speed [kt]"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Series, TwoDimensionalKindsRefuseUnequalSizes) {
  ConsoleSpy console;
  auto mesh = ch::create_dco(record("mesh", 10, 9, 90));
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(ch::refuse_unequal_sizes(*mesh));
  auto line = ch::create_dco(record("rpm", 4, 4, 0));
  EXPECT_FALSE(ch::refuse_unequal_sizes(*line));
  EXPECT_EQ(console.lines, std::vector<std::string>{"Variable 'mesh' xdata and ydata must have the same size"});
}

// ------------------------------------------------------------- from variables

struct FromVar : ::testing::Test {
  FromVar() {
    auto engine = host.add("engine", "Container", 1);
    rpm = engine->add_child(std::make_shared<FakeObject>("rpm", "TimeSeries", 2));
    rpm->x = FakeObject::buffer({0, 1, 2});
    rpm->y = FakeObject::buffer({5, 6, 7});
  }
  FakeHost host;
  std::shared_ptr<FakeObject> rpm;
  ConsoleSpy console;
};

TEST_F(FromVar, SharesTheHostsBuffers) {
  rpm->set_flags(0x101);
  auto series = ch::create_dco_from_var("engine.rpm", &host);
  ASSERT_TRUE(series);
  EXPECT_EQ(series->x.data(), rpm->x.data());
  EXPECT_EQ(series->y.data(), rpm->y.data());
  EXPECT_EQ(series->full_name, "engine.rpm");
  EXPECT_EQ(series->name, "engine");
  EXPECT_EQ(series->series_id, 2u);
  EXPECT_EQ(series->series_flags, 0x101u);
  EXPECT_EQ(series->label, "");
  EXPECT_EQ(series->options[0], -1);
  EXPECT_EQ(series->limits[3], 1e100);
  EXPECT_EQ(rpm->count_calls("load"), 1);
  rpm->y[1] = 60.0;
  EXPECT_EQ(series->y[1], 60.0);
  EXPECT_TRUE(console.lines.empty());
}

struct refusal_case_t {
  const char* name;
  const char* variable;
  void (*prepare)(FakeObject&);
  std::vector<std::string> lines;
};

void PrintTo(const refusal_case_t& c, std::ostream* os) { *os << c.name; }

struct FromVarRefusal : FromVar, ::testing::WithParamInterface<refusal_case_t> {};

TEST_P(FromVarRefusal, GivesNoSeries) {
  GetParam().prepare(*rpm);
  EXPECT_FALSE(ch::create_dco_from_var(GetParam().variable, &host));
  EXPECT_EQ(console.lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Series, FromVarRefusal,
    ::testing::Values(refusal_case_t{"MissingName", "engine.speed", [](FakeObject&) {}, {}},
                      refusal_case_t{"MissingTop", "nothing", [](FakeObject&) {}, {}},
                      refusal_case_t{
                          "Empty", "engine.rpm", [](FakeObject& o) { o.y = {}; }, {"Variable 'engine' is empty"}},
                      refusal_case_t{"UnequalSizes",
                                     "engine.rpm",
                                     [](FakeObject& o) {
                                       o.y = FakeObject::buffer({1, 2});
                                     },
                                     {"Variable 'engine' xdata and ydata must have the same size"}},
                      refusal_case_t{"LoadFails",
                                     "engine.rpm",
                                     [](FakeObject& o) { o.load_result = -1; },
                                     {"Error while loading variable 'engine.rpm'"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FromVar, LoadCanFillTheBuffers) {
  rpm->x = {};
  rpm->y = {};
  rpm->on_load = [](FakeObject& o) {
    o.x = FakeObject::buffer({0, 1});
    o.y = FakeObject::buffer({3, 4});
  };
  auto series = ch::create_dco_from_var("engine.rpm", &host);
  ASSERT_TRUE(series);
  EXPECT_EQ(series->y[1], 4.0);
}

// A series taken from the tree keeps where it was read from: the first
// top-level container holding it, with its files and the series' place.
TEST_F(FromVar, TakesItsSourceFromTheContainerHoldingIt) {
  auto& engine = static_cast<FakeObject&>(*host.objects().front());
  engine.path = {"/d/engine.csv"};
  engine.opening.plugin = "/p/engine.so";
  auto series = ch::create_dco_from_var("engine.rpm", &host);
  ASSERT_TRUE(series);
  EXPECT_EQ(series->source.paths, std::vector<std::string>{"/d/engine.csv"});
  EXPECT_EQ(series->source.plugin, "/p/engine.so");
  EXPECT_EQ(series->source.member, "rpm");
  EXPECT_TRUE(series->source.lost.empty());
}

TEST_F(FromVar, NoHostGivesNoSeries) { EXPECT_FALSE(ch::create_dco_from_var("engine.rpm", nullptr)); }

// A container's series is named where the container holds it at every
// write, in a backup and in a template alike, and that name is kept as the
// script reference.
TEST_F(FromVar, ScriptReferenceOfAContainersSeriesFollowsItsPlace) {
  auto series = ch::create_dco_from_var("engine.rpm", &host);
  ASSERT_TRUE(series);
  EXPECT_EQ(ch::series_script_ref(*series, false, &host), "obj=engine.rpm");
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=engine.rpm");
  rpm->name = "renamed";
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=engine.renamed");
  EXPECT_EQ(series->script_ref, "obj=engine.renamed");
}

// Outside every container a series goes by the variable that holds it when
// the script is written: a reference written before is never reused.
TEST_F(FromVar, ScriptReferenceOutsideAContainerFollowsTheVariable) {
  auto speed = host.add("speed", "TimeSeries", 5);
  speed->x = FakeObject::buffer({0, 1});
  speed->y = FakeObject::buffer({2, 3});
  speed->full_name = "Speed [kt]";
  auto series = ch::create_dco_from_var("speed", &host);
  ASSERT_TRUE(series);
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=speed");
  speed->name = "renamed";
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=renamed");
  EXPECT_EQ(series->script_ref, "obj=renamed");
  // No longer a variable whose line the script writes: not restored, never
  // the reference written before.
  host.script_lost[5] = "'renamed' was last set by a command the window does not record";
  const ch::series_name_t named = ch::series_script_name(*series, true, &host);
  EXPECT_EQ(named.ref, "");
  EXPECT_EQ(named.lost,
            "series 'Speed [kt]' cannot be opened again: no container holds it and the file it was read from is not "
            "known");
}

// What Python made goes by the variable whose recorded line the script
// writes, with the label beside it; else it is not restored with the host's
// reason, never named by its label or its plot-time name.
struct python_case_t {
  const char* name;
  const char* label;
  const char* variable;  // what the record names it by
  const char* lost;      // the host's reason for id 7, or nullptr
  bool held;             // a top-level variable "kmh" holds id 7
  const char* reference;
  const char* expected_lost;
};

void PrintTo(const python_case_t& c, std::ostream* os) { *os << c.name; }

class PythonMade : public ::testing::TestWithParam<python_case_t> {};

TEST_P(PythonMade, GoesByTheVariableTheScriptBinds) {
  const auto& c = GetParam();
  FakeHost host;
  // `alt` holds another series, whatever the label says.
  host.add("alt", "TimeSeries", 8);
  if (c.held) host.add("kmh", "TimeSeries", 7);
  if (c.lost != nullptr) host.script_lost[7] = c.lost;
  trenka::ilc::dto_chart_t r = labelled(record(c.variable, 2, 2, 0), c.label);
  r.full_name.clear();
  r.id64 = 7;
  auto series = ch::create_dco(r);
  ASSERT_TRUE(series);
  for (const bool full : {true, false}) {
    const ch::series_name_t named = ch::series_script_name(*series, full, &host);
    EXPECT_EQ(named.ref, c.reference) << full;
    EXPECT_EQ(named.lost, c.expected_lost) << full;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Series, PythonMade,
    ::testing::Values(
        python_case_t{"variable", "", "kmh", nullptr, true, "obj=kmh", ""},
        python_case_t{"labelled", "Speed, km/h", "kmh", nullptr, true, "obj=kmh, name='Speed, km/h'", ""},
        python_case_t{"label_names_another_variable", "alt", "kmh", nullptr, true, "obj=kmh, name='alt'", ""},
        python_case_t{"label_that_reads_as_code", "__import__('os').system('touch P'))#", "kmh", nullptr, true,
                      "obj=kmh, name='__import__(\\'os\\').system(\\'touch P\\'))#'", ""},
        python_case_t{"no_variable_holds_it", "Speed, km/h", "n/a", nullptr, false, "",
                      "it was made in Python and no variable holds it now"},
        python_case_t{"its_line_is_not_written", "", "kmh", "it was last changed in place by `kmh += 1`", true, "",
                      "it was last changed in place by `kmh += 1`"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FromVar, ScriptReferenceOfAVanishedObjectIsLostNeverItsName) {
  auto series = ch::create_dco_from_var("engine.rpm", &host);
  ASSERT_TRUE(series);
  series->series_id = 99;
  const ch::series_name_t named = ch::series_script_name(*series, true, &host);
  EXPECT_EQ(named.ref, "");
  EXPECT_EQ(named.lost,
            "series 'engine.rpm' cannot be opened again: no container holds it and the file it was read from is not "
            "known");
  EXPECT_EQ(ch::series_script_name(*series, true, nullptr).lost, "Python is not running");
}

// ------------------------------------------------------------- superseded containers

// A host whose `engine` variable came to hold another file: its series go by
// the name the script opens that file under.
struct SupersedingHost : FakeHost {
  std::string superseded_series_name(std::uint64_t id) override { return id == 2 ? "engine_1.rpm" : ""; }
};

struct superseded_case_t {
  const char* name;
  const char* label;
  std::uint64_t id;       // 2: a series of the superseded container
  bool cached_first;      // a reference was made before
  const char* reference;  // series_script_ref, in a backup and in a template
};

void PrintTo(const superseded_case_t& c, std::ostream* os) { *os << c.name; }

class Superseded : public ::testing::TestWithParam<superseded_case_t> {};

TEST_P(Superseded, SeriesGoByTheNameTheScriptOpensTheirFileUnder) {
  const auto& c = GetParam();
  SupersedingHost host;
  auto engine = host.add("engine", "Container", 1);
  engine->add_child(std::make_shared<FakeObject>("rpm", "TimeSeries", 2));
  host.add("other", "TimeSeries", 3);
  trenka::ilc::dto_chart_t r = labelled(record(c.id == 2 ? "engine.rpm" : "other", 2, 2, 0), c.label);
  r.full_name = "rpm [1/min]";
  r.id64 = c.id;
  auto series = ch::create_dco(r);
  ASSERT_TRUE(series);
  if (c.cached_first) series->script_ref = "obj=engine.rpm";
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), c.reference);
  EXPECT_EQ(ch::series_script_ref(*series, false, &host), c.reference);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Superseded,
    ::testing::Values(
        superseded_case_t{"full_name", "", 2, false, "obj=engine_1.rpm"},
        superseded_case_t{"over_a_reference_made_before", "", 2, true, "obj=engine_1.rpm"},
        superseded_case_t{"label", "RPM", 2, false, "obj=engine_1.rpm, name='RPM'"},
        superseded_case_t{"another_series_keeps_its_names", "", 3, false, "obj=other"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- container paths

// n = Container('n.h5') with the group air holding alt (31).
std::shared_ptr<FakeObject> hdf5_container(FakeHost& host) {
  auto n = host.add("n", "Container", 30);
  auto air = member(*n, "air", "object", 0);
  member(*air, "alt", "TimeSeries", 31, "air/alt");
  return n;
}

struct path_case_t {
  const char* name;
  void (*workspace)(FakeHost&);
  std::uint64_t id;
  const char* full_name;
  const char* variable;   // the record's variable name (its label)
  const char* cached;     // a reference made by an earlier write, or nullptr
  const char* reference;  // series_script_ref with `full`
  bool superseded = false;  // the host names id 12 as a rebound container's series
};

void PrintTo(const path_case_t& c, std::ostream* os) { *os << c.name; }

// Whatever the superseded rule gives: id 12 of a container `c` rebound since.
struct RenamingHost : FakeHost {
  bool superseded = false;
  std::string superseded_series_name(std::uint64_t id) override {
    return superseded && id == 12 ? "c_1.Speed__kt_" : "";
  }
};

class ContainerPath : public ::testing::TestWithParam<path_case_t> {};

TEST_P(ContainerPath, FileSeriesGoByTheirPlaceInTheFirstContainerHoldingThem) {
  const path_case_t& c = GetParam();
  RenamingHost host;
  c.workspace(host);
  host.superseded = c.superseded;
  trenka::ilc::dto_chart_t r = record(c.variable, 2, 2, 0);
  r.full_name = c.full_name;
  r.id64 = c.id;
  auto series = ch::create_dco(r);
  ASSERT_TRUE(series);
  if (c.cached != nullptr) series->script_ref = c.cached;
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), c.reference);
  // The template names it as the backup does, by what holds it now.
  EXPECT_EQ(ch::series_script_ref(*series, false, &host), c.reference);
  // Written again: the same.
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), c.reference);
}

INSTANTIATE_TEST_SUITE_P(
    Series, ContainerPath,
    ::testing::Values(
        // for s in (c.Altitude__m_, c.Speed__kt_): ombrix.plot(obj=s)
        path_case_t{"loop_variable",
                    [](FakeHost& h) {
                      csv_container(h, "c");
                      h.add("s", "TimeSeries", 12);
                    },
                    12, "Speed [kt]", "s", nullptr, "obj=c.Speed__kt_", false},
        // The reference the first write made under `s` gives way.
        path_case_t{"over_a_variable_cached_before",
                    [](FakeHost& h) {
                      csv_container(h, "c");
                      h.add("s", "TimeSeries", 12);
                    },
                    12, "Speed [kt]", "s", "obj=s", "obj=c.Speed__kt_", false},
        // alt = c.Altitude__m_
        path_case_t{"series_alias",
                    [](FakeHost& h) {
                      h.add("alt", "TimeSeries", 11);
                      csv_container(h, "c");
                    },
                    11, "Altitude [m]", "alt", nullptr, "obj=c.Altitude__m_", false},
        // b = c: the alias is met second and not walked.
        path_case_t{"container_alias",
                    [](FakeHost& h) {
                      csv_container(h, "c");
                      h.add("b", "Container", 10);
                    },
                    12, "Speed [kt]", "b", nullptr, "obj=c.Speed__kt_", false},
        // The first container of the list that holds it, not the first one.
        path_case_t{"first_holding_container",
                    [](FakeHost& h) {
                      auto other = h.add("other", "Container", 40);
                      member(*other, "Speed__kt_", "TimeSeries", 41, "Speed [kt]");
                      csv_container(h, "b");
                      csv_container(h, "c");
                    },
                    12, "Speed [kt]", "c", nullptr, "obj=b.Speed__kt_", false},
        // Held by a plain object only: found by id, top level first.
        path_case_t{"held_by_a_plain_object",
                    [](FakeHost& h) {
                      auto holder = h.add("holder", "Namespace", 0);
                      member(*holder, "Speed__kt_", "TimeSeries", 12, "Speed [kt]");
                      h.add("s", "TimeSeries", 12);
                    },
                    12, "Speed [kt]", "s", nullptr, "obj=s", false},
        path_case_t{"hdf5_group", [](FakeHost& h) { hdf5_container(h); }, 31, "air/alt", "n", nullptr,
                    "obj=n.air.alt", false},
        // g = n.air: the group is walked under g, which is no container; n's
        // own tree still holds it.
        path_case_t{"sub_group_alias",
                    [](FakeHost& h) {
                      auto n = h.add("n", "Container", 30);
                      member(*n, "air", "object", 0);
                      auto g = h.add("g", "object", 0);
                      member(*g, "alt", "TimeSeries", 31, "air/alt");
                      own_group(*n, "air").add_child(std::make_shared<FakeObject>("alt", "TimeSeries", 31));
                    },
                    31, "air/alt", "g", nullptr, "obj=n.air.alt", false},
        // d = c.Speed__kt_ * 2; c.d = d: made in Python, no full name.
        path_case_t{"python_series_put_into_a_container",
                    [](FakeHost& h) {
                      auto c = csv_container(h, "c");
                      member(*c, "d", "TimeSeries", 20);
                      h.add("d", "TimeSeries", 20);
                    },
                    20, "", "d", nullptr, "obj=d", false},
        // del c: no container holds it any more.
        path_case_t{"no_container_holds_it", [](FakeHost& h) { h.add("s", "TimeSeries", 12); }, 12, "Speed [kt]",
                    "s", nullptr, "obj=s", false},
        // ... after a write that named it by its container: what holds it now.
        path_case_t{"no_container_holds_it_any_more", [](FakeHost& h) { h.add("s", "TimeSeries", 12); }, 12,
                    "Speed [kt]", "s", "obj=c.Speed__kt_", "obj=s", false},
        // c came to hold another file: the name the script opens the old one under.
        path_case_t{"rebound_container_first",
                    [](FakeHost& h) {
                      csv_container(h, "b");
                      h.add("s", "TimeSeries", 12);
                    },
                    12, "Speed [kt]", "s", nullptr, "obj=c_1.Speed__kt_", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- generated Python

// Hostile labels are one keyword value each, never code; a full name is
// never written.
TEST(Series, HostileLabelsStayOneKeywordValue) {
  const std::vector<std::string> names = {"it's",        "a\"b",
                                          "back\\slash", "line\nbreak",
                                          "cr\rtab\t",   "x'); import os; ('",
                                          "ünïcode €",   std::string("nul\0byte", 8),
                                          "Speed, km/h", "__import__('os').system('touch P'))#"};
  FakeHost host;
  std::string script;
  std::string expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    host.add("v" + std::to_string(i), "Array", 100 + i);
    host.add("w" + std::to_string(i), "Array", 200 + i);
    // Labelled, and named by its full name only.
    trenka::ilc::dto_chart_t r = labelled(record("v", 2, 2, 0), names[i].c_str());
    r.label = names[i];
    r.full_name = "Speed [kt]";
    r.id64 = 100 + i;
    trenka::ilc::dto_chart_t f = record(names[i].c_str(), 2, 2, 0);
    f.full_name = names[i];
    f.id64 = 200 + i;
    for (const auto& one : {r, f}) {
      auto series = ch::create_dco(one);
      ASSERT_TRUE(series);
      script += "f(" + ch::series_script_ref(*series, true, &host) + ")\n";
      script += "f(" + ch::series_script_ref(*series, false, &host) + ")\n";
    }
    expected += names[i] + '\x1f' + names[i] + '\x1f';
  }
  const auto dir = ombrix::test::scratch_dir("series_script");
  const auto script_path = dir / "labels.py";
  const auto expected_path = dir / "expected.bin";
  ombrix::test::write_file(script_path, script);
  ombrix::test::write_file(expected_path, expected);
  const std::string check =
      std::string(OMBRIX_PYTHON) +
      " -c \"import ast,sys; t=ast.parse(open(sys.argv[1],encoding='utf-8').read()); "
      "got=''.join(k.value.value+chr(31) for s in t.body for k in s.value.keywords if k.arg=='name'); "
      "sys.exit(0 if got==open(sys.argv[2],encoding='utf-8',newline='').read() else 3)\" '" +
      script_path.string() + "' '" + expected_path.string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0) << script;
}

// The lines of a series the script cannot name: one comment line and one
// raise of the reason, whatever the full name holds.
TEST(Series, LostLinesRaiseTheirReasonWithHostileFullNames) {
  const std::vector<std::string> names = {"it's", "a\"b", "back\\slash", "line\nbreak", "cr\rtab\t",
                                          "x'); import os; ('", "ünïcode €", std::string("nul\0byte", 8)};
  std::string script;
  std::string expected;
  FakeHost host;
  for (const std::string& name : names) {
    trenka::ilc::dto_chart_t r = record("v", 2, 2, 0);
    r.full_name = name;
    r.source = lost_source("it comes from a live source");
    auto series = ch::create_dco(r);
    ASSERT_TRUE(series);
    const std::vector<std::string> lines = ch::script_lost_lines(ch::series_script_name(*series, true, &host).lost);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("# ", 0), 0u);
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    script += lines[0] + "\n" + lines[1] + "\n";
    expected += "series '" + name + "' cannot be opened again: it comes from a live source" + '\x1f';
  }
  const auto dir = ombrix::test::scratch_dir("series_lost");
  ombrix::test::write_file(dir / "lost.py", script);
  ombrix::test::write_file(dir / "expected.bin", expected);
  const std::string check =
      std::string(OMBRIX_PYTHON) +
      " -c \"import ast,sys; t=ast.parse(open(sys.argv[1],encoding='utf-8').read()); "
      "got=''.join(s.exc.args[0].value+chr(31) for s in t.body if isinstance(s, ast.Raise)); "
      "sys.exit(0 if len(t.body)==" + std::to_string(names.size()) +
      " and got==open(sys.argv[2],encoding='utf-8',newline='').read() else 3)\" '" + (dir / "lost.py").string() +
      "' '" + (dir / "expected.bin").string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0) << script;
}

}  // namespace

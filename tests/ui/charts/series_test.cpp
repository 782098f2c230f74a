// Series from chart commands and from interpreter variables (through the
// in-memory host), their script references, and the generated Python they
// carry.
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

namespace ch = selkar::tb4::ch;
using ombrix::test::ConsoleSpy;
using ombrix::test::FakeHost;
using ombrix::test::FakeObject;

namespace {

trenka::shared_vector<double> samples(std::size_t count) {
  trenka::shared_vector<double> v;
  v.reserve(count);
  for (std::size_t i = 0; i < count; ++i) v.push_back(static_cast<double>(i));
  return v;
}

trenka::ilc::dto_chart_t record(const char* name, std::size_t nx, std::size_t ny, std::size_t nz) {
  trenka::ilc::dto_chart_t r;
  r.name = name;
  r.full_name = "engine.rpm";
  r.x.data = samples(nx);
  r.y.data = samples(ny);
  r.z.data = samples(nz);
  return r;
}

struct dco_case_t {
  const char* name;
  trenka::ilc::dto_chart_t record;
  std::uint64_t flags;
  const char* message;  // nullptr: none
  const char* label;    // nullptr: refused
};

void PrintTo(const dco_case_t& c, std::ostream* os) { *os << c.name; }

class CreateDco : public ::testing::TestWithParam<dco_case_t> {};

TEST_P(CreateDco, RefusesEmptyAndMismatchedDataWithTheirMessage) {
  dco_case_t c = GetParam();
  c.record.flags = c.flags;
  c.record.side = 1;
  c.record.ival[2] = 7;
  ConsoleSpy console;
  auto series = ch::create_dco(c.record);
  if (c.message == nullptr) {
    EXPECT_TRUE(console.lines.empty());
  } else {
    EXPECT_EQ(console.lines, std::vector<std::string>{c.message});
  }
  if (c.label == nullptr) {
    EXPECT_FALSE(series);
    return;
  }
  ASSERT_TRUE(series);
  EXPECT_EQ(series->label, c.label);
  EXPECT_EQ(series->side, 1u);
  EXPECT_EQ(series->options[2], 7);
  EXPECT_EQ(series->first, 0u);
  EXPECT_TRUE(series->script_ref.empty());
  // The buffers are shared with the record, not copied.
  EXPECT_EQ(series->y.data(), c.record.y.data.data());
}

INSTANTIATE_TEST_SUITE_P(
    Series, CreateDco,
    ::testing::Values(dco_case_t{"NoName", record("", 3, 3, 0), 0, nullptr, nullptr},
                      dco_case_t{"EmptyX", record("rpm", 0, 3, 0), 0, "Variable 'rpm' is empty", nullptr},
                      dco_case_t{"EmptyY", record("rpm", 3, 0, 0), 0, "Variable 'rpm' is empty", nullptr},
                      dco_case_t{"SizesDiffer", record("rpm", 10, 9, 0), 0,
                                 "Variable 'rpm' xdata and ydata must have the same size", nullptr},
                      dco_case_t{"SizesDifferWithZ", record("mesh", 10, 9, 90), 0, nullptr, "obj=mesh"},
                      dco_case_t{"LabelByVariable", record("rpm", 3, 3, 0), 0, nullptr, "obj=rpm"},
                      dco_case_t{"LabelByFullName", record("rpm", 3, 3, 0), 0x100, nullptr, "name='engine.rpm'"}),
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
  EXPECT_EQ(series->label, "name='engine.rpm'");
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

TEST_F(FromVar, NoHostGivesNoSeries) { EXPECT_FALSE(ch::create_dco_from_var("engine.rpm", nullptr)); }

// A container's series is named where the container holds it at every
// write, and that name is kept as the cached reference.
TEST_F(FromVar, ScriptReferenceOfAContainersSeriesFollowsItsPlace) {
  auto series = ch::create_dco_from_var("engine.rpm", &host);
  ASSERT_TRUE(series);
  EXPECT_EQ(ch::series_script_ref(*series, false, &host), "obj=engine");
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=rpm, name='engine.rpm'");
  rpm->name = "renamed";
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=renamed, name='engine.rpm'");
  EXPECT_EQ(series->script_ref, "obj=renamed, name='engine.rpm'");
}

// Outside every container the reference, once made, stays whatever becomes
// of the object.
TEST_F(FromVar, ScriptReferenceOutsideAContainerIsCached) {
  auto speed = host.add("speed", "TimeSeries", 5);
  speed->x = FakeObject::buffer({0, 1});
  speed->y = FakeObject::buffer({2, 3});
  speed->full_name = "Speed [kt]";
  auto series = ch::create_dco_from_var("speed", &host);
  ASSERT_TRUE(series);
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=speed, name='Speed [kt]'");
  speed->name = "renamed";
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=speed, name='Speed [kt]'");
  EXPECT_EQ(series->script_ref, "obj=speed, name='Speed [kt]'");
}

TEST_F(FromVar, ScriptReferenceWithoutAFullNameIsTheObjectAlone) {
  auto series = ch::create_dco_from_var("engine.rpm", &host);
  ASSERT_TRUE(series);
  series->full_name.clear();
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=rpm");
}

TEST_F(FromVar, ScriptReferenceOfAVanishedObjectIsTheLabel) {
  auto series = ch::create_dco_from_var("engine.rpm", &host);
  ASSERT_TRUE(series);
  series->series_id = 99;
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=engine");
  EXPECT_TRUE(series->script_ref.empty());
  EXPECT_EQ(ch::series_script_ref(*series, true, nullptr), "obj=engine");
}

// ------------------------------------------------------------- superseded containers

// A host whose `engine` variable came to hold another file: its series go by
// the name the script opens that file under.
struct SupersedingHost : FakeHost {
  std::string superseded_series_name(std::uint64_t id) override { return id == 2 ? "engine_1.rpm" : ""; }
};

struct superseded_case_t {
  const char* name;
  std::uint64_t flags;  // the record's flags (full-name labels or not)
  std::uint64_t id;     // 2: a series of the superseded container
  bool cached_first;    // a reference was made before
  const char* reference;  // series_script_ref with `full`
  const char* label;      // series_script_label, and series_script_ref without `full`
};

void PrintTo(const superseded_case_t& c, std::ostream* os) { *os << c.name; }

class Superseded : public ::testing::TestWithParam<superseded_case_t> {};

TEST_P(Superseded, SeriesGoByTheNameTheScriptOpensTheirFileUnder) {
  const auto& c = GetParam();
  SupersedingHost host;
  auto engine = host.add("engine", "Container", 1);
  engine->add_child(std::make_shared<FakeObject>("rpm", "TimeSeries", 2));
  host.add("other", "TimeSeries", 3);
  trenka::ilc::dto_chart_t r = record(c.id == 2 ? "engine.rpm" : "other", 2, 2, 0);
  r.full_name = "rpm [1/min]";
  r.flags = c.flags;
  r.id64 = c.id;
  auto series = ch::create_dco(r);
  ASSERT_TRUE(series);
  if (c.cached_first) series->script_ref = "obj=engine.rpm, name='rpm [1/min]'";
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), c.reference);
  EXPECT_EQ(ch::series_script_ref(*series, false, &host), c.label);
  EXPECT_EQ(ch::series_script_label(*series, &host), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Superseded,
    ::testing::Values(
        superseded_case_t{"variable_label", 0, 2, false, "obj=engine_1.rpm, name='rpm [1/min]'", "obj=engine_1.rpm"},
        superseded_case_t{"over_a_reference_made_before", 0, 2, true, "obj=engine_1.rpm, name='rpm [1/min]'",
                          "obj=engine_1.rpm"},
        superseded_case_t{"full_name_label_stays", ch::series_named_by_full_name, 2, false,
                          "obj=engine_1.rpm, name='rpm [1/min]'", "name='rpm [1/min]'"},
        superseded_case_t{"another_series_keeps_its_names", 0, 3, false, "obj=other, name='rpm [1/min]'",
                          "obj=other"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- container paths

// Wrappers as the host names them: a child's name is its path from the
// top-level variable ("c.Speed__kt_"). An object met by several paths is
// walked under the first met only, so an alias met later has no children.
std::shared_ptr<FakeObject> member(FakeObject& parent, const std::string& key, const char* type, std::uint64_t id,
                                   const char* full_name = "") {
  auto child = parent.add_child(std::make_shared<FakeObject>(key, type, id));
  child->name = parent.name + "." + key;
  child->full_name = full_name;
  return child;
}

// c = Container('c.csv'): Altitude__m_ (11) and Speed__kt_ (12), read from the file.
std::shared_ptr<FakeObject> csv_container(FakeHost& host, const char* name) {
  auto c = host.add(name, "Container", 10);
  member(*c, "Altitude__m_", "TimeSeries", 11, "Altitude [m]");
  member(*c, "Speed__kt_", "TimeSeries", 12, "Speed [kt]");
  return c;
}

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
  // The template names it as the chart does, whatever holds it (a rebound
  // container's series by the name its file opens under).
  EXPECT_EQ(ch::series_script_ref(*series, false, &host),
            c.superseded ? std::string("obj=c_1.Speed__kt_") : std::string("obj=") + c.variable);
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
                    12, "Speed [kt]", "s", nullptr, "obj=c.Speed__kt_, name='Speed [kt]'", false},
        // The reference the first write made under `s` gives way.
        path_case_t{"over_a_variable_cached_before",
                    [](FakeHost& h) {
                      csv_container(h, "c");
                      h.add("s", "TimeSeries", 12);
                    },
                    12, "Speed [kt]", "s", "obj=s, name='Speed [kt]'", "obj=c.Speed__kt_, name='Speed [kt]'", false},
        // alt = c.Altitude__m_
        path_case_t{"series_alias",
                    [](FakeHost& h) {
                      h.add("alt", "TimeSeries", 11);
                      csv_container(h, "c");
                    },
                    11, "Altitude [m]", "alt", nullptr, "obj=c.Altitude__m_, name='Altitude [m]'", false},
        // b = c: the alias is met second and not walked.
        path_case_t{"container_alias",
                    [](FakeHost& h) {
                      csv_container(h, "c");
                      h.add("b", "Container", 10);
                    },
                    12, "Speed [kt]", "b", nullptr, "obj=c.Speed__kt_, name='Speed [kt]'", false},
        // The first container of the list that holds it, not the first one.
        path_case_t{"first_holding_container",
                    [](FakeHost& h) {
                      auto other = h.add("other", "Container", 40);
                      member(*other, "Speed__kt_", "TimeSeries", 41, "Speed [kt]");
                      csv_container(h, "b");
                      csv_container(h, "c");
                    },
                    12, "Speed [kt]", "c", nullptr, "obj=b.Speed__kt_, name='Speed [kt]'", false},
        // Held by a plain object only: found by id, top level first.
        path_case_t{"held_by_a_plain_object",
                    [](FakeHost& h) {
                      auto holder = h.add("holder", "Namespace", 0);
                      member(*holder, "Speed__kt_", "TimeSeries", 12, "Speed [kt]");
                      h.add("s", "TimeSeries", 12);
                    },
                    12, "Speed [kt]", "s", nullptr, "obj=s, name='Speed [kt]'", false},
        path_case_t{"hdf5_group", [](FakeHost& h) { hdf5_container(h); }, 31, "air/alt", "n", nullptr,
                    "obj=n.air.alt, name='air/alt'", false},
        // g = n.air: the group is walked under g, which is no container.
        path_case_t{"sub_group_alias",
                    [](FakeHost& h) {
                      auto n = h.add("n", "Container", 30);
                      member(*n, "air", "object", 0);
                      auto g = h.add("g", "object", 0);
                      member(*g, "alt", "TimeSeries", 31, "air/alt");
                    },
                    31, "air/alt", "g", nullptr, "obj=g.alt, name='air/alt'", false},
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
                    "s", nullptr, "obj=s, name='Speed [kt]'", false},
        // ... after a write that named it by its container: that name stays.
        path_case_t{"no_container_holds_it_any_more", [](FakeHost& h) { h.add("s", "TimeSeries", 12); }, 12,
                    "Speed [kt]", "s", "obj=c.Speed__kt_, name='Speed [kt]'",
                    "obj=c.Speed__kt_, name='Speed [kt]'", false},
        // c came to hold another file: the name the script opens the old one under.
        path_case_t{"rebound_container_first",
                    [](FakeHost& h) {
                      csv_container(h, "b");
                      h.add("s", "TimeSeries", 12);
                    },
                    12, "Speed [kt]", "s", nullptr, "obj=c_1.Speed__kt_, name='Speed [kt]'", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- generated Python

TEST(Series, HostileFullNamesStayOneKeywordValue) {
  const std::vector<std::string> names = {"it's",        "a\"b",
                                          "back\\slash", "line\nbreak",
                                          "cr\rtab\t",   "x'); import os; ('",
                                          "ünïcode €",   std::string("nul\0byte", 8)};
  FakeHost host;
  std::string script;
  std::string expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto object = host.add("v" + std::to_string(i), "Array", 100 + i);
    trenka::ilc::dto_chart_t r = record("v", 2, 2, 0);
    r.full_name = names[i];
    r.flags = ch::series_named_by_full_name;
    r.id64 = 100 + i;
    auto series = ch::create_dco(r);
    ASSERT_TRUE(series);
    script += "f(" + series->label + ")\n";
    script += "f(" + ch::series_script_ref(*series, true, &host) + ")\n";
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

}  // namespace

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

TEST_F(FromVar, ScriptReferenceIsCached) {
  auto series = ch::create_dco_from_var("engine.rpm", &host);
  ASSERT_TRUE(series);
  EXPECT_EQ(ch::series_script_ref(*series, false, &host), "obj=engine");
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=rpm, name='engine.rpm'");
  // Once made, the reference stays whatever becomes of the object.
  rpm->name = "renamed";
  EXPECT_EQ(ch::series_script_ref(*series, true, &host), "obj=rpm, name='engine.rpm'");
  EXPECT_EQ(series->script_ref, "obj=rpm, name='engine.rpm'");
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

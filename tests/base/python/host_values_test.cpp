/*
 * Checks how the host moves values between Python and the program. evaluate and evaluate_list turn
 * expression results into var_t numbers or tables, and set_attr and assign put numbers and double
 * arrays onto workspace objects. make_identifier and is_attribute_name shape names. The Workspace
 * fixture builds a small object graph and calls update, after which objects, find_by_name and
 * find_by_id walk wrappers of the globals. The flag tests show where a wrapper's flag word lives:
 * only in the wrapper for ordinary objects, and in the flags attribute for types registered with
 * register_module_type, which each test unregisters with nullptr before its checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/python/module_types.h"
#include "base/python/python_wrap.h"
#include "base/python/runtime.h"
#include "base/python/script_text.h"
#include "base/services/sys.h"
#include "tests/base/python/python_session.h"
#include "tests/support/temp_home.h"

namespace {

using ombrix::test::captured;
using ombrix::test::python_session;

// One Evaluate row. kind and number are what the value holds after the call. Failing rows expect
// the starting -1.25 as a double, which shows that a refused result leaves the target untouched.
struct evaluate_case_t {
  const char* name;
  std::string expression;
  int code;
  std::uint8_t kind;  // of the value afterwards
  double number;      // the value afterwards, as a double
};

void PrintTo(const evaluate_case_t& c, std::ostream* os) { *os << c.name; }

class Evaluate : public ::testing::TestWithParam<evaluate_case_t> {};

TEST_P(Evaluate, ConvertsNumbersOnly) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  const auto& c = GetParam();
  // Starting from the double -1.25 lets a failed evaluate be seen as kind k_double with value
  // -1.25.
  var_t value(-1.25);
  EXPECT_EQ(host.evaluate("ev_value", c.expression, value), c.code);
  EXPECT_EQ(value.kind, c.kind);
  EXPECT_EQ(static_cast<double>(value), c.number);
}

// Only int and float convert. Ints that fit 32 bits become k_int32, down to -2**31; wider ones
// become k_int64, as 2**40 does. 2**70 is refused with 12. bool, None, str and even a float
// subclass also give 12, so the type must be exactly int or float. A raised exception gives 13.
INSTANTIATE_TEST_SUITE_P(Table, Evaluate,
                         ::testing::Values(evaluate_case_t{"float", "3.5", 0, var_t::k_double, 3.5},
                                           evaluate_case_t{"int", "7", 0, var_t::k_int32, 7.0},
                                           evaluate_case_t{"int32_low", "-2**31", 0, var_t::k_int32, -2147483648.0},
                                           evaluate_case_t{"int64", "2**40", 0, var_t::k_int64, 1099511627776.0},
                                           evaluate_case_t{"beyond_int64", "2**70", 12, var_t::k_double, -1.25},
                                           evaluate_case_t{"text", "'text'", 12, var_t::k_double, -1.25},
                                           evaluate_case_t{"bool", "True", 12, var_t::k_double, -1.25},
                                           evaluate_case_t{"none", "None", 12, var_t::k_double, -1.25},
                                           evaluate_case_t{"float_subclass", "type('F', (float,), {})(2.0)", 12,
                                                           var_t::k_double, -1.25},
                                           evaluate_case_t{"division_by_zero", "1/0", 13, var_t::k_double, -1.25}),
                         [](const auto& info) { return std::string(info.param.name); });

// A var_t that held text is switched to a double holding the result.
TEST(Evaluate, TextValueIsReplaced) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  var_t value("owned text");
  EXPECT_EQ(host.evaluate("ev_text", "0.5", value), 0);
  EXPECT_EQ(value.kind, var_t::k_double);
  EXPECT_EQ(static_cast<double>(value), 0.5);
}

// run_assignment makes the name an identifier first, so "1 odd name" is assigned as _1_odd_name,
// following the MakeIdentifier rows below.
TEST(Evaluate, NameIsMadeAnIdentifierForTheAssignment) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  EXPECT_EQ(host.run_assignment("1 odd name", "4"), 0);
  EXPECT_EQ(host.run_text("assert _1_odd_name == 4", false), 0);
}

// One EvaluateList row, with cells in row-major order and rows times columns of them. A nullopt
// cell expects the default var_t, which the test sees as kind k_uint64 with raw value 0.
struct list_case_t {
  const char* name;
  std::string expression;
  int code;
  int rows;
  int columns;
  std::vector<std::optional<double>> cells;  // nullopt: the default value
};

void PrintTo(const list_case_t& c, std::ostream* os) { *os << c.name; }

class EvaluateList : public ::testing::TestWithParam<list_case_t> {};

// dims and values start as sentinels, so a failed call can be seen to leave them unset.
TEST_P(EvaluateList, GivesRowsAndColumns) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  const auto& c = GetParam();
  var_t* values = nullptr;
  std::int32_t dims[2] = {-7, -7};
  EXPECT_EQ(host.evaluate_list("ev_list", c.expression, &values, dims), c.code);
  // The caller owns the returned array, released here with delete[]. Holding null after a failure
  // is harmless.
  std::unique_ptr<var_t[]> owned(values);
  if (c.code != 0) {
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(dims[0], -7);
    return;
  }
  ASSERT_EQ(dims[0], c.rows);
  ASSERT_EQ(dims[1], c.columns);
  ASSERT_EQ(c.cells.size(), static_cast<std::size_t>(c.rows * c.columns));
  for (std::size_t i = 0; i < c.cells.size(); ++i) {
    if (c.cells[i]) {
      EXPECT_NE(values[i].kind, var_t::k_uint64) << i;
      EXPECT_EQ(static_cast<double>(values[i]), *c.cells[i]) << i;
    } else {
      EXPECT_EQ(values[i].kind, var_t::k_uint64) << i;
      EXPECT_EQ(values[i].value.raw, 0u) << i;
    }
  }
}

// A flat list is one column: [1.5, 's'] gives 2 rows by 1 column. A scalar gives 1 by 1, and an
// empty list gives 0 rows by 1 column. A shorter row is padded with default cells, so [[1, 2],
// [3]] gives 2 by 2 with one default. A non-number cell or a row that is not a list gives a
// default cell rather than an error. A bare non-number gives 12 and a raised error gives 13.
INSTANTIATE_TEST_SUITE_P(
    Table, EvaluateList,
    ::testing::Values(list_case_t{"table", "[[1, 2], [3, 4]]", 0, 2, 2, {1.0, 2.0, 3.0, 4.0}},
                      list_case_t{"mixed_column", "[1.5, 's']", 0, 2, 1, {1.5, std::nullopt}},
                      list_case_t{"empty", "[]", 0, 0, 1, {}}, list_case_t{"scalar", "4.5", 0, 1, 1, {4.5}},
                      list_case_t{"short_row", "[[1, 2], [3]]", 0, 2, 2, {1.0, 2.0, 3.0, std::nullopt}},
                      list_case_t{"row_not_a_list", "[[1], 'x']", 0, 2, 1, {1.0, std::nullopt}},
                      list_case_t{"text", "'s'", 12, 0, 0, {}}, list_case_t{"raises", "[1/0]", 13, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The number overload returns -1 both for a missing object and when setattr itself raises. The
// __class__ case also leaves a TypeError in captured stderr.
TEST(SetAttr, NumberIsSetOnAWorkspaceObject) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  ASSERT_EQ(host.run_text("class Holder: pass\nsa_holder = Holder()", false), 0);
  EXPECT_EQ(host.set_attr("sa_holder", "gain", 2.5), 0);
  EXPECT_EQ(host.run_text("assert sa_holder.gain == 2.5", false), 0);
  EXPECT_EQ(host.set_attr("sa_missing", "gain", 1.0), -1);
  EXPECT_EQ(host.set_attr("sa_holder", "__class__", 1.0), -1);
  EXPECT_NE(captured().take_err().find("TypeError"), std::string::npos);
}

// Copies the values into a malloc'ed block, because the array overloads take a raw pointer. memcpy
// is skipped for an empty vector, whose data() may be null.
double* block_of(std::vector<double> values) {
  auto* block = static_cast<double*>(std::malloc(values.size() * sizeof(double) + 1));
  if (!values.empty()) std::memcpy(block, values.data(), values.size() * sizeof(double));
  return block;
}

// One Assign row: the dotted target, the doubles to pass, the expected code, the exact stdout, a
// stderr fragment, and a check run afterwards.
struct assign_case_t {
  const char* name;
  std::string target;
  std::vector<double> values;
  int code;
  std::string out;
  std::string err_part;
  std::string check;
};

void PrintTo(const assign_case_t& c, std::ostream* os) { *os << c.name; }

class Assign : public ::testing::TestWithParam<assign_case_t> {};

// Each row rebuilds as_box with an inner Box, so rows never see one another's attributes.
TEST_P(Assign, MakesAnArrayAttribute) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  ASSERT_EQ(host.run_text("class Box: pass\nas_box = Box()\nas_box.inner = Box()", false), 0);
  const auto& c = GetParam();
  EXPECT_EQ(host.assign(c.target, block_of(c.values), c.values.size()), c.code);
  EXPECT_EQ(captured().take_out(), c.out);
  const std::string err = captured().take_err();
  if (c.err_part.empty()) {
    EXPECT_EQ(err, "");
  } else {
    EXPECT_NE(err.find(c.err_part), std::string::npos) << err;
  }
  if (!c.check.empty()) {
    EXPECT_EQ(host.run_text(c.check, false), 0) << captured().take_err();
  }
}

// The part before the last dot names the parent, which may itself be dotted. The new attribute is
// an object whose values list equals the doubles. Without a dot, or with a missing parent, the
// code is 255; a missing parent also prints a not-found line to stdout. An empty array raises "no
// values" and nothing is set.
INSTANTIATE_TEST_SUITE_P(
    Table, Assign,
    ::testing::Values(
        assign_case_t{
            "parent", "as_box.values", {1.0, 2.5, -3.0}, 0, "", "", "assert as_box.values.values == [1.0, 2.5, -3.0]"},
        assign_case_t{
            "dotted_parent", "as_box.inner.values", {4.0}, 0, "", "", "assert as_box.inner.values.values == [4.0]"},
        assign_case_t{"no_dot", "as_plain", {1.0}, 255, "", "", "assert 'as_plain' not in globals()"},
        assign_case_t{"missing_parent", "as_nothing.values", {1.0}, 255, "Object 'as_nothing' not found\n", "", ""},
        assign_case_t{"array_refused",
                      "as_box.refused",
                      {},
                      255,
                      "",
                      "ValueError: no values",
                      "assert not hasattr(as_box, 'refused')"}),
    [](const auto& info) { return std::string(info.param.name); });

// For a missing object the array overload gives 255 and a line on stdout, unlike the number
// overload's -1.
TEST(SetAttr, ArrayIsSetOnAWorkspaceObject) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  ASSERT_EQ(host.run_text("class Box: pass\nsa_box = Box()", false), 0);
  EXPECT_EQ(host.set_attr("sa_box", "ydata", block_of({7.0, 8.0}), 2), 0);
  EXPECT_EQ(host.run_text("assert sa_box.ydata.values == [7.0, 8.0]", false), 0);
  EXPECT_EQ(host.set_attr("sa_none", "ydata", block_of({1.0}), 1), 255);
  EXPECT_EQ(captured().take_out(), "Object 'sa_none' not found\n");
}

struct identifier_case_t {
  const char* name;
  std::string text;
  std::string identifier;
};

void PrintTo(const identifier_case_t& c, std::ostream* os) { *os << c.name; }

class MakeIdentifier : public ::testing::TestWithParam<identifier_case_t> {};

TEST_P(MakeIdentifier, GivesAValidName) {
  OMBRIX_USE_SESSION();
  python_session();
  EXPECT_EQ(python::make_identifier(GetParam().text), GetParam().identifier);
}

// A leading digit gets an underscore in front, and blanks and punctuation become underscores. Dots
// are kept, so dotted paths survive. Quotes and line ends are dropped, and an empty result becomes
// "_". Multi-byte letters stay as they are, while a symbol or an invalid byte becomes one
// underscore. A keyword, even as the last part of a dotted name, gets a trailing underscore.
INSTANTIATE_TEST_SUITE_P(
    Table, MakeIdentifier,
    ::testing::Values(identifier_case_t{"leading_digit", "1abc", "_1abc"}, identifier_case_t{"blank", "a b", "a_b"},
                      identifier_case_t{"dotted", "a.b", "a.b"}, identifier_case_t{"empty", "", "_"},
                      identifier_case_t{"only_removed", "\"\r\n", "_"},
                      identifier_case_t{"removed_characters", "x\r\n\"y", "xy"},
                      identifier_case_t{"punctuation", "-a+b", "_a_b"},
                      identifier_case_t{"two_byte_letter", "\xce\x94p", "\xce\x94p"},
                      identifier_case_t{"letters_stay_apart", "\xce\xa3p", "\xce\xa3p"},
                      identifier_case_t{"symbol", "a\xe2\x82\xac", "a_"},
                      identifier_case_t{"invalid_utf8", "a\xff", "a_"}, identifier_case_t{"keyword", "class", "class_"},
                      identifier_case_t{"keyword_part", "data.import", "data.import_"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names a script may write after a dot, judged as Python does: each row's
// answer is checked against str.isidentifier and keyword.iskeyword too.
TEST(AttributeName, AgreesWithPython) {
  // Each text is put into a Python assertion through python_literal, so is_attribute_name is
  // checked against str.isidentifier and keyword.iskeyword in the running interpreter. A failing
  // case names its text.
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  for (const std::string text : {"alt", "_x1", "Altitude__m_", "1abc", "a b", "a.b", "", "class", "None", "\xce\x94p",
                                 "a\xe2\x82\xac", "a\xff", "x-y"}) {
    const bool expected = python::is_attribute_name(text);
    const std::string check = "import keyword\nassert (" + python::python_literal(text) +
                              ".isidentifier() and not keyword.iskeyword(" + python::python_literal(text) + ")) == " +
                              (expected ? "True" : "False");
    EXPECT_EQ(host.run_text(check, false), 0) << text;
  }
}

// Keywords, non-ASCII names and texts with a leading digit or a blank all assign without error
// once made identifiers.
TEST(MakeIdentifier, ResultsAreAssignable) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  for (const char* text : {"class", "\xce\x94p", "1abc", "a b"}) {
    EXPECT_EQ(host.run_assignment(text, "1"), 0) << text;
  }
}

class Workspace : public ::testing::Test {
 protected:
  // Builds ws_c with id64, flags, a nested b and a me attribute that points back at ws_c, plus a
  // plain int ws_x. It then calls update so the host's object list includes these globals before
  // each test looks them up.
  void SetUp() override {
    OMBRIX_USE_SESSION();
    auto& host = python_session();
    ASSERT_EQ(host.run_text("import math\n"
                            "class Node: pass\n"
                            "ws_c = Node()\n"
                            "ws_c.id64 = 77\n"
                            "ws_c.flags = 5\n"
                            "ws_c.a = 1\n"
                            "ws_c.b = Node()\n"
                            "ws_c.b.id64 = 78\n"
                            "ws_c.b.z = 5\n"
                            "ws_c.me = ws_c\n"
                            "ws_x = 1\n",
                            false),
              0);
    ASSERT_EQ(host.update(), 0);
  }
};

TEST_F(Workspace, ListsUserObjectsInWorkspaceOrder) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  // Popping the wo_ names first makes the reassignment append them to globals in the order 3, 1,
  // 2.
  ASSERT_EQ(host.run_text("for name in ('wo_3', 'wo_1', 'wo_2'):\n    globals().pop(name, None)\n"
                          "wo_3 = 3\nwo_1 = 1\nwo_2 = 2\n",
                          false),
            0);
  ASSERT_EQ(host.update(), 0);
  host.gil_ensure();
  std::vector<std::string> names;
  // The wrapper names are read with the GIL held, taken just above.
  for (auto& object : host.objects()) names.emplace_back(object->get_name());
  host.gil_release();
  // objects() leaves out dunder names and modules.
  for (const char* hidden : {"__builtins__", "__name__", "__doc__", "math", "ombrix"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), hidden), 0) << hidden;
  }
  std::vector<std::string> ours;
  std::copy_if(names.begin(), names.end(), std::back_inserter(ours),
               [](const std::string& name) { return name.rfind("wo_", 0) == 0; });
  // The list keeps the workspace order, not a sorted one.
  EXPECT_EQ(ours, std::vector<std::string>({"wo_3", "wo_1", "wo_2"}));
  EXPECT_EQ(std::count(names.begin(), names.end(), "Node"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ws_c"), 1);
}

TEST_F(Workspace, FindsByDottedNameAndById) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  auto c = host.find_by_name("ws_c");
  ASSERT_NE(c, nullptr);
  // The id comes from the id64 attribute, 77 here.
  EXPECT_EQ(c->get_id(), 77u);
  EXPECT_EQ(c->get_flags(), 1);  // its own "flags" is no flag word of the tree
  auto z = host.find_by_name("ws_c.b.z");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->get_name(), "ws_c.b.z");
  EXPECT_EQ(z->get_key(), "z");
  EXPECT_EQ(std::string(z->get_repr()), "5");
  // Text after a line feed is ignored, so "ws_c\n.b" finds ws_c itself rather than ws_c.b.
  EXPECT_EQ(host.find_by_name("ws_c\n.b"), c);
  EXPECT_EQ(host.find_by_name("ws_c.nothing"), nullptr);
  EXPECT_EQ(host.find_by_name("math"), nullptr);
  EXPECT_EQ(host.find_by_id(77), c);
  auto b = host.find_by_id(78);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->get_name(), "ws_c.b");
  EXPECT_EQ(host.find_by_id(123456789), nullptr);
  std::string long_name = "ws_c";
  // Each ".me" step exists, yet a path of 70 of them is refused and gives null.
  for (int i = 0; i < 70; ++i) long_name += ".me";
  EXPECT_EQ(host.find_by_name(long_name.c_str()), nullptr);
}

// ws_c.me is ws_c itself, so its wrapper lists no children and the walk down the cycle ends there.
TEST_F(Workspace, ObjectThatHoldsItselfEndsTheWalk) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  auto me = host.find_by_name("ws_c.me");
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->children_begin(), me->children_end());
}

// ws_x is an int without a flags attribute, so set_flag_on changes only the wrapper's copy, from
// the default 1 to 0x21.
TEST_F(Workspace, FlagsWithoutAnAttributeChangeOnlyTheCopy) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  auto x = host.find_by_name("ws_x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->get_flags(), 1);
  x->set_flag_on(0x20);
  EXPECT_EQ(x->get_flags(), 0x21);
}

struct foreign_flags_case_t {
  const char* name;
  const char* setup;  // makes ff_object; ff_check() is true while its flags are untouched
};

void PrintTo(const foreign_flags_case_t& c, std::ostream* os) { *os << c.name; }

// Objects with a flags attribute or key that is not the tree's: a plain int attribute, a read-only
// property, the numpy and pandas flags objects, and a dict entry.
const foreign_flags_case_t foreign_flags_cases[] = {
    {"writable_int_attribute",
     "class FfNode: pass\nff_object = FfNode()\nff_object.flags = 0x85\nff_check = lambda: ff_object.flags == 0x85\n"},
    {"read_only_property",
     "class FfReadOnly:\n    @property\n    def flags(self):\n        return 0x80\n"
     "ff_object = FfReadOnly()\nff_check = lambda: ff_object.flags == 0x80\n"},
    {"numpy_array",
     "import numpy\nff_object = numpy.arange(3.0)\nff_check = lambda: ff_object.flags.writeable\n"},
    {"dataframe",
     "import pandas\nff_object = pandas.DataFrame({'a': [1.0, 2.0]})\n"
     "ff_check = lambda: ff_object.flags.allows_duplicate_labels\n"},
    {"dict", "ff_object = {'flags': 3}\nff_check = lambda: ff_object == {'flags': 3}\n"},
};

class ForeignFlags : public ::testing::TestWithParam<foreign_flags_case_t> {};

// An object of another library keeps its "flags": the tree's flag word lives
// only in the wrapper, and nothing is printed.
TEST_P(ForeignFlags, AreNeitherReadNorWritten) {
  // Setting 0x60 and then clearing 0x40 on the starting 1 gives 0x21 in the wrapper. ff_check
  // shows the object's own flags are unchanged, and stderr stays empty.
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  ASSERT_EQ(host.run_text(GetParam().setup, false), 0) << captured().take_err();
  ASSERT_EQ(host.update(), 0);
  auto object = host.find_by_name("ff_object");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->get_flags(), 1);
  object->set_flag_on(0x60);
  object->set_flag_off(0x40);
  EXPECT_EQ(object->get_flags(), 0x21);
  EXPECT_EQ(host.run_text("assert ff_check()", false), 0);
  EXPECT_EQ(captured().take_err(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, ForeignFlags, ::testing::ValuesIn(foreign_flags_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct module_flags_case_t {
  const char* name;
  python::module_type_t kind;
};

void PrintTo(const module_flags_case_t& c, std::ostream* os) { *os << c.name; }

class ModuleFlags : public ::testing::TestWithParam<module_flags_case_t> {};

// The module's own flag-carrying types are read and written; the layout of a
// Result or a Model is never read, so a Python class stands in for either.
TEST_P(ModuleFlags, AreReadAndWrittenBack) {
  // The Python class's type is registered as the chosen module type, and update runs again so the
  // wrapper is rebuilt under that registration. The read and written flags are kept in locals, and
  // the type is unregistered before any check, so a failure cannot leave it registered for later
  // tests. Starting from 9, setting 0x20 gives 0x29, both in the wrapper and on the object.
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  ASSERT_EQ(host.run_text("class MfOwn: pass\nmf_object = MfOwn()\nmf_object.flags = 9\n", false), 0);
  ASSERT_EQ(host.update(), 0);
  auto probe = host.find_by_name("mf_object");
  ASSERT_NE(probe, nullptr);
  python::register_module_type(GetParam().kind, reinterpret_cast<PyTypeObject*>(Py_TYPE(probe->get_object())));
  std::int64_t read = 0;
  std::int64_t written = 0;
  if (host.update() == 0) {
    if (auto object = host.find_by_name("mf_object")) {
      read = object->get_flags();
      object->set_flag_on(0x20);
      written = object->get_flags();
    }
  }
  python::register_module_type(GetParam().kind, nullptr);
  EXPECT_EQ(read, 9);
  EXPECT_EQ(written, 0x29);
  EXPECT_EQ(host.run_text("assert mf_object.flags == 0x29, mf_object.flags", false), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleFlags,
                         ::testing::Values(module_flags_case_t{"result", python::module_type_t::result},
                                           module_flags_case_t{"model", python::module_type_t::model}),
                         [](const auto& info) { return std::string(info.param.name); });

// A module type whose flags cannot be written (a subclass made them
// read-only): one log line, nothing on the console, however often it fails.
TEST_F(Workspace, AnUnwritableModuleFlagIsLoggedOnce) {
  // The flags property has no setter, so every write made while the type is registered fails.
  // After five failing pairs of writes, stderr is empty and no Python error is left pending. The
  // log holds the message exactly once, since its first and last matches are the same position.
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  ASSERT_EQ(host.run_text("class UfLocked:\n    @property\n    def flags(self):\n        return 1\n"
                          "uf_object = UfLocked()\n",
                          false),
            0);
  ASSERT_EQ(host.update(), 0);
  auto object = host.find_by_name("uf_object");
  ASSERT_NE(object, nullptr);
  python::register_module_type(python::module_type_t::result,
                               reinterpret_cast<PyTypeObject*>(Py_TYPE(object->get_object())));
  for (int i = 0; i < 5; ++i) {
    object->set_flag_on(0x20);
    object->set_flag_off(0x40);
  }
  python::register_module_type(python::module_type_t::result, nullptr);
  EXPECT_EQ(captured().take_err(), "");
  host.gil_ensure();
  const bool pending = python::has_error();
  host.gil_release();
  EXPECT_FALSE(pending);
  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  const std::string line = "Cannot write the flags of a 'UfLocked' object: ";
  const auto first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(first, log.rfind(line)) << log;
}

// A plain class called Container is not found. Only an object whose type is registered as the
// container type is found, so the lookup goes by registration, not by class name. The type is
// unregistered before the ASSERT, so a failure cannot leave it registered.
TEST_F(Workspace, ContainersAreRecognisedByTheirRegisteredType) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  ASSERT_EQ(host.run_text("class Container: pass\n"
                          "ws_lookalike = Container()\n"
                          "class Source: pass\n"
                          "ws_real = Source()\n",
                          false),
            0);
  ASSERT_EQ(host.update(), 0);
  EXPECT_EQ(host.find_container(), nullptr);
  auto real = host.find_by_name("ws_real");
  ASSERT_NE(real, nullptr);
  python::register_module_type(python::module_type_t::container,
                               reinterpret_cast<PyTypeObject*>(Py_TYPE(real->get_object())));
  auto found = host.find_container();
  python::register_module_type(python::module_type_t::container, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->get_name(), "ws_real");
}

// A wrapper fetched before "del ws_c" and update still gives the object's repr, so wrappers held
// by a caller outlive the host's list.
TEST_F(Workspace, WrappersOutliveAnUpdate) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  auto c = host.find_by_name("ws_c");
  ASSERT_EQ(host.run_text("del ws_c", false), 0);
  ASSERT_EQ(host.update(), 0);
  EXPECT_EQ(host.find_by_name("ws_c"), nullptr);
  EXPECT_NE(std::string(c->get_repr()).find("Node object"), std::string::npos);
}

// After the callback is set, the last entry of the module's received list must be the string
// "PyCapsule".
TEST(MessageCallback, ModuleReceivesACapsule) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  host.set_callback_morvit([](std::shared_ptr<trenka::ilc::msgdata_t>) {});
  EXPECT_EQ(host.run_text("assert ombrix.received[-1] == 'PyCapsule'", false), 0);
}

}  // namespace

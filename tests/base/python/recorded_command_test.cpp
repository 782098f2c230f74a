/*
 * Checks how recorded commands are read as Python. The assign_case_t table feeds assignment_of and
 * leading_name, which are plain string functions and need no interpreter. The Statements fixture
 * runs written_statement, statement_reads and replace_names through a helper object built in the
 * shared interpreter. Each Statements test takes the GIL in SetUp, creates the helper object and
 * passes it to every call as helpers_.get(); TearDown drops that object and then releases the GIL.
 * The helper tests loop over their own tables and tag each failure with the row's name, so one
 * test reports every failing row.
 */
#include "base/python/recorded_command.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/python/object_ref.h"
#include "tests/base/python/python_session.h"

namespace {

using python::assigns_t;

// Which recorded command stands for a variable: its name, optional blanks,
// then "=" or an augmented operator, at any length.
struct assign_case_t {
  // Case label, used by PrintTo and as the generated test name, so it must be unique in the table
  // and made only of letters, digits and underscores.
  const char* name;
  std::string command;
  // The name asked about. It matches only when the command starts with exactly this name: 'xy = 5'
  // asked for 'x' gives none, because the name goes on with 'y'.
  std::string variable;
  assigns_t assigns;
  std::string leading;  // leading_name of the command
};

// Prints only the label, so failure messages name the row instead of dumping every field.
void PrintTo(const assign_case_t& c, std::ostream* os) { *os << c.name; }

class Assignment : public ::testing::TestWithParam<assign_case_t> {};

// Both functions are checked on the same command. leading_name yields a name only where the
// command assigns some name, plainly or augmented. So 'x == 1' and 'x.y = 1' give '', while 'y =
// x' gives 'y' even though x itself is not assigned.
TEST_P(Assignment, OnlyTheNameThenAnAssignment) {
  const auto& c = GetParam();
  EXPECT_EQ(python::assignment_of(c.command, c.variable), c.assigns);
  EXPECT_EQ(python::leading_name(c.command), c.leading);
}

// The comparisons '==', '>=', '<=' and '!=' and the walrus ':=' are not assignments. All thirteen
// augmented operators count as augmented, including the three-character '**=', '//=', '<<=' and
// '>>='. Non-ASCII UTF-8 bytes count as part of the name when deciding where it ends.
INSTANTIATE_TEST_SUITE_P(
    Table, Assignment,
    ::testing::Values(assign_case_t{"spaced", "x = 1", "x", assigns_t::plain, "x"},
                      assign_case_t{"short", "x=y", "x", assigns_t::plain, "x"},
                      assign_case_t{"blanks", "x \t = 1", "x", assigns_t::plain, "x"},
                      assign_case_t{"equal_test", "x == 1", "x", assigns_t::none, ""},
                      assign_case_t{"greater_or_equal", "x >= 3", "x", assigns_t::none, ""},
                      assign_case_t{"less_or_equal", "x <= 3", "x", assigns_t::none, ""},
                      assign_case_t{"not_equal", "x != 3", "x", assigns_t::none, ""},
                      assign_case_t{"longer_name", "xy = 5", "x", assigns_t::none, "xy"},
                      assign_case_t{"digit_after", "s19 = s1 * 2", "s1", assigns_t::none, "s19"},
                      assign_case_t{"letter_after", "alt2 = alt", "alt", assigns_t::none, "alt2"},
                      assign_case_t{"underscore_after", "alt_ft = 1", "alt", assigns_t::none, "alt_ft"},
                      assign_case_t{"attribute", "x.y = 1", "x", assigns_t::none, ""},
                      assign_case_t{"item", "x[0] = 1", "x", assigns_t::none, ""},
                      assign_case_t{"annotated", "x: float = 1", "x", assigns_t::none, ""},
                      assign_case_t{"walrus", "x := 1", "x", assigns_t::none, ""},
                      assign_case_t{"name_alone", "x", "x", assigns_t::none, ""},
                      assign_case_t{"other_name", "y = x", "x", assigns_t::none, "y"},
                      assign_case_t{"loop", "for s in a: t = s", "s", assigns_t::none, ""},
                      assign_case_t{"add", "x += 1", "x", assigns_t::augmented, "x"},
                      assign_case_t{"sub", "x -= 1", "x", assigns_t::augmented, "x"},
                      assign_case_t{"mul", "x *= 1", "x", assigns_t::augmented, "x"},
                      assign_case_t{"div", "x /= 1", "x", assigns_t::augmented, "x"},
                      assign_case_t{"floor_div", "x//=2", "x", assigns_t::augmented, "x"},
                      assign_case_t{"mod", "x %= 2", "x", assigns_t::augmented, "x"},
                      assign_case_t{"pow", "x **= 2", "x", assigns_t::augmented, "x"},
                      assign_case_t{"matmul", "x @= m", "x", assigns_t::augmented, "x"},
                      assign_case_t{"and", "x &= m", "x", assigns_t::augmented, "x"},
                      assign_case_t{"or", "x |= m", "x", assigns_t::augmented, "x"},
                      assign_case_t{"xor", "x ^= m", "x", assigns_t::augmented, "x"},
                      assign_case_t{"shift_left", "x <<= 1", "x", assigns_t::augmented, "x"},
                      assign_case_t{"shift_right", "x >>= 1", "x", assigns_t::augmented, "x"},
                      assign_case_t{"utf8_name", "h\xc3\xb6he = 1", "h\xc3\xb6he", assigns_t::plain, "h\xc3\xb6he"},
                      assign_case_t{"utf8_longer", "h\xc3\xb6he2 = 1", "h\xc3\xb6", assigns_t::none, "h\xc3\xb6he2"},
                      assign_case_t{"digit_first", "1x = 2", "x", assigns_t::none, ""},
                      assign_case_t{"empty_name", "= 2", "", assigns_t::none, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The helpers run in the shared interpreter.
class Statements : public ::testing::Test {
 protected:
  // Skips, before anything is started, when this process already loaded a runtime outside the
  // shared session. Otherwise the first call starts the session and later calls reuse it. The GIL
  // is taken before the helpers are made and stays held for the whole test body.
  void SetUp() override {
    OMBRIX_USE_SESSION();
    ombrix::test::python_session().gil_ensure();
    helpers_.reset(python::make_statement_helpers());
    // A null result means the helpers could not be built; ASSERT stops the test here, and TearDown
    // still runs.
    ASSERT_NE(helpers_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped. In that case the session flag is false and no GIL was
    // taken, so nothing is released.
    if (!ombrix::test::session_started()) return;
    // The helper object goes before the GIL is given up, reversing SetUp's order.
    helpers_.reset();
    python::wrap()->gil_release();
  }
  // Owns the helper object that is passed to every helper call in the tests below.
  python::owned_t helpers_;
};

// One row: the command as recorded, the statement expected back, and whether a non-empty error is
// expected.
struct written_case_t {
  const char* name;
  std::string command;
  std::string statement;
  bool error;
};

// written_statement returns the first statement together with any others that share its last line,
// so 'a = 1; b = 2' stays whole while the next line is cut. CRLF ends a line, and a lone CR inside
// the kept statement comes back as LF. When the text cannot be parsed (an open bracket, an
// embedded NUL), the error is filled and the whole command comes back unchanged.
TEST_F(Statements, TheFirstStatementWithTheOnesOnItsLastLine) {
  for (const written_case_t& c :
       {written_case_t{"two_lines", "a = 1\nb = 2", "a = 1", false},
        written_case_t{"same_line", "a = 1; b = 2\nc = 3", "a = 1; b = 2", false},
        written_case_t{"over_lines", "a = (1 +\n     2)\nb = 3", "a = (1 +\n     2)", false},
        written_case_t{"cr_lf", "a = 1\r\nb = 2", "a = 1", false},
        written_case_t{"lone_cr", "a = (1 +\r 2)\rb", "a = (1 +\n 2)", false},
        written_case_t{"comment_only", "# note", "# note", false},
        written_case_t{"open_bracket", "a = (", "a = (", true},
        written_case_t{"nul", std::string("a = 1\0 junk", 11), std::string("a = 1\0 junk", 11), true}}) {
    std::string error;
    EXPECT_EQ(python::written_statement(helpers_.get(), c.command, error), c.statement) << c.name;
    // Only whether an error was reported is compared, not its wording; the wording is printed on a
    // mismatch.
    EXPECT_EQ(!error.empty(), c.error) << c.name << ": " << error;
  }
}

// Expected names are in sorted order, not in order of appearance: 'x += k' gives k before x.
struct reads_case_t {
  const char* name;
  std::string statement;
  std::vector<std::string> reads;
};

// Names loaded at the statement's own scope count, as do names read free inside a comprehension or
// lambda. Names bound by a comprehension, a lambda argument or a walrus do not count, nor do
// attribute names, keyword names, strings or comments. An augmented target counts as read, and a
// name read by a later statement counts even if an earlier statement assigned it. A statement that
// fails to parse yields no names.
TEST_F(Statements, NamesReadAtTheStatementsScopeOrFreeInANestedOne) {
  for (const reads_case_t& c : {
           reads_case_t{"attribute", "x = c.Altitude__m_ / 0.3048", {"c"}},
           reads_case_t{"itself", "x = x * 2", {"x"}},
           reads_case_t{"augmented", "x += k", {"k", "x"}},
           reads_case_t{"keyword_and_string", "x = f(obj=c, name='d')  # e", {"c", "f"}},
           reads_case_t{"comprehension_target", "x = sum(c.a for c in runs)", {"runs", "sum"}},
           reads_case_t{"comprehension_free", "x = [c.a for y in r]", {"c", "r"}},
           reads_case_t{"lambda_argument", "x = (lambda c: c.a)(d)", {"d"}},
           reads_case_t{"walrus", "x = (c := d).a", {"d"}},
           reads_case_t{"two_statements", "x = c.a; y = x", {"c", "x"}},
           reads_case_t{"does_not_parse", "x = (", {}},
       }) {
    EXPECT_EQ(python::statement_reads(helpers_.get(), c.statement), c.reads) << c.name;
  }
}

// One row for replace_names: pairs of a name and its replacement text, and whether the call is
// expected to succeed.
struct replace_case_t {
  const char* name;
  std::string statement;
  std::vector<std::pair<std::string, std::string>> replace;
  bool replaced;
  std::string out;  // the statement, or the name that blocks it
};

// Each listed name is replaced where it is loaded at the statement's own scope, found by position.
// Attribute names, keywords, strings and comments that spell the same name stay as they are, and
// multi-byte UTF-8 text before the name must not shift the positions. The first iterable of a
// comprehension counts as the outer scope. If the name is also bound by a comprehension, loop,
// walrus or lambda, or is read inside a nested scope, the call fails and puts the name in blocked.
// An empty list succeeds even on text that does not parse; a parse failure otherwise fails with
// blocked left empty.
TEST_F(Statements, ReplacesLoadsOfTheStatementsOwnScopeByPosition) {
  for (const replace_case_t& c : {
           replace_case_t{"container", "alt_ft = c.Altitude__m_ / 0.3048", {{"c", "c_1"}}, true,
                          "alt_ft = c_1.Altitude__m_ / 0.3048"},
           replace_case_t{"file_series", "ft = alt / 0.3048", {{"alt", "c_1.Altitude__m_"}}, true,
                          "ft = c_1.Altitude__m_ / 0.3048"},
           replace_case_t{"keeps_attributes_keywords_strings_comments", "x = c.c + f(c=c, s='c')  # c",
                          {{"c", "c_1"}}, true, "x = c_1.c + f(c=c_1, s='c')  # c"},
           replace_case_t{"its_own_target", "x = x * 2", {{"x", "c.a"}}, true, "x = c.a * 2"},
           replace_case_t{"two_names", "x = a + b * a", {{"a", "p.q"}, {"b", "r"}}, true, "x = p.q + r * p.q"},
           replace_case_t{"over_lines", "x = (c.a\n     + c.b)", {{"c", "c_1"}}, true, "x = (c_1.a\n     + c_1.b)"},
           replace_case_t{"after_utf8", "x = '\xc3\xa9\xce\x94' + c.a", {{"c", "c_1"}}, true,
                          "x = '\xc3\xa9\xce\x94' + c_1.a"},
           replace_case_t{"first_iterable", "x = sum(s.a for s in c)", {{"c", "c_1"}}, true,
                          "x = sum(s.a for s in c_1)"},
           replace_case_t{"comprehension_target", "x = sum(c.a for c in runs) + c.b", {{"c", "r"}}, false, "c"},
           replace_case_t{"loop_target", "for c in r: x = c", {{"c", "r"}}, false, "c"},
           replace_case_t{"walrus", "x = (c := d).a + c.b", {{"c", "r"}}, false, "c"},
           replace_case_t{"lambda_argument", "x = c.a + (lambda c: c)(1)", {{"c", "r"}}, false, "c"},
           replace_case_t{"nested_read", "x = [c.a for y in r]", {{"c", "k"}}, false, "c"},
           replace_case_t{"does_not_parse", "x = (c", {{"c", "k"}}, false, ""},
           replace_case_t{"nothing_to_replace", "x = (c", {}, true, "x = (c"},
       }) {
    std::string out, blocked;
    // out and blocked start empty for each row, and the return value decides which of the two is
    // compared.
    EXPECT_EQ(python::replace_names(helpers_.get(), c.statement, c.replace, out, blocked), c.replaced) << c.name;
    EXPECT_EQ(c.replaced ? out : blocked, c.out) << c.name;
  }
}

}  // namespace

/*
 * Tests the functions that turn arbitrary bytes and numbers into Python source text:
 * python_literal, python_comment, python_guard and python_number. The literal and comment tables
 * are first compared with exact expected text. The same tables, and each guard, are then written
 * to a scratch folder and run by a separate Python process (OMBRIX_PYTHON via run_and_collect), so
 * Python itself confirms that the text parses and reads back as intended. Bytes outside valid
 * UTF-8 come out as surrogate escapes, the form os.fsdecode gives them, so every generated script
 * stays valid UTF-8.
 */
#include "base/python/script_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/support/temp_home.h"

namespace {

struct literal_case_t {
  std::string name;
  std::string text;
  std::string literal;
};

const std::vector<literal_case_t> literal_cases = {
    {"empty", "", "''"},
    {"plain_path", "/data/flight.csv", "'/data/flight.csv'"},
    {"quote", "it's", "'it\\'s'"},
    {"trailing_backslash", "C:\\data\\", "'C:\\\\data\\\\'"},
    {"line_feed", "a\nimport os", "'a\\nimport os'"},
    {"cr_tab", "\r\t", "'\\r\\t'"},
    {"nul", std::string("a\0b", 3), "'a\\x00b'"},
    {"delete", "\x7f", "'\\x7f'"},
    {"utf8", "caf\xc3\xa9 \xce\x94", "'caf\xc3\xa9 \xce\x94'"},
    {"double_quotes", "\"q\"", "'\"q\"'"},
    {"injection", "x'); import os; ('.csv", "'x\\'); import os; (\\'.csv'"},
    {"latin1_byte", "caf\xe9.csv", "'caf\\udce9.csv'"},
    {"stray_bytes", "\xff\xfe odd", "'\\udcff\\udcfe odd'"},
    {"truncated_sequence", "\xe2\x82", "'\\udce2\\udc82'"},
    {"overlong", "\xc0\xaf", "'\\udcc0\\udcaf'"},
    {"encoded_surrogate", "\xed\xa0\x80", "'\\udced\\udca0\\udc80'"},
    {"past_max", "\xf4\x90\x80\x80", "'\\udcf4\\udc90\\udc80\\udc80'"},
    {"four_bytes", "\xf0\x9f\x98\x80", "'\xf0\x9f\x98\x80'"},
    {"c1_control", "a\xc2\x85z", "'a\\x85z'"},
    {"line_separator", "a\xe2\x80\xa8z", "'a\\u2028z'"},
};

class ScriptLiteral : public ::testing::TestWithParam<literal_case_t> {};

// Checks the literal text byte for byte; the round-trip test below checks what Python makes of it.
TEST_P(ScriptLiteral, EscapesLikeRepr) { EXPECT_EQ(python::python_literal(GetParam().text), GetParam().literal); }

INSTANTIATE_TEST_SUITE_P(Texts, ScriptLiteral, ::testing::ValuesIn(literal_cases),
                         [](const auto& info) { return info.param.name; });

// Python itself reads every literal back as the text os.fsdecode makes of the
// bytes, and every comment as one line that leaves the next statement alone.
TEST(ScriptText, PythonReadsTheTextsBack) {
  std::string table;
  // Each table line is the hex of the input bytes, a space, then the literal. check.py splits only
  // at the first space, since the literal may hold spaces.
  for (const auto& c : literal_cases) table += ombrix::test::hex(c.text) + " " + python::python_literal(c.text) + "\n";
  std::string comments;
  // Each comment follows a statement on its own line and is followed by another statement. A
  // comment that let a line break through would change the statement count parsed below.
  for (const auto& c : literal_cases) comments += "x = 1  " + python::python_comment(c.text) + "\ny = 2\n";
  const auto dir = ombrix::test::scratch_dir("script_text");
  ombrix::test::write_file(dir / "table.txt", table);
  ombrix::test::write_file(dir / "comments.py", comments);
  // The files are read as bytes and decoded as UTF-8, so a literal carrying raw invalid bytes
  // would fail before any comparison. literal_eval must give exactly os.fsdecode of the bytes, and
  // os.fsencode must restore the bytes. The parsed comments file must hold two assignments per
  // case and nothing else.
  ombrix::test::write_file(dir / "check.py",
                           "import ast, os, sys\n"
                           "folder = sys.argv[1]\n"
                           "with open(os.path.join(folder, 'table.txt'), 'rb') as f:\n"
                           "    for line in f.read().decode('utf-8').splitlines():\n"
                           "        raw, literal = line.split(' ', 1)\n"
                           "        assert ast.literal_eval(literal) == os.fsdecode(bytes.fromhex(raw)), line\n"
                           "        assert os.fsencode(ast.literal_eval(literal)) == bytes.fromhex(raw), line\n"
                           "with open(os.path.join(folder, 'comments.py'), 'rb') as f:\n"
                           "    tree = ast.parse(f.read().decode('utf-8'))\n"
                           "assert [type(s).__name__ for s in tree.body] == ['Assign'] * 2 * " +
                               std::to_string(literal_cases.size()) +
                               "\n"
                               "print('ok')\n");
  // Runs a separate Python rather than the embedded one, so no runtime is loaded into this
  // process. A non-null failed_step means the child could not be run at all.
  const auto run = ombrix::os::run_and_collect(OMBRIX_PYTHON, {(dir / "check.py").string(), dir.string()});
  ASSERT_EQ(run.failed_step, nullptr);
  EXPECT_EQ(run.status, 0) << run.output;
  // The output must be exactly 'ok', so an assert's traceback shows up as the mismatch.
  EXPECT_EQ(run.output, "ok\n");
}

struct comment_case_t {
  std::string name;
  std::string text;
  std::string comment;
};

class ScriptComment : public ::testing::TestWithParam<comment_case_t> {};

// A comment is '# ' plus the text, with each CR, LF, tab and NUL replaced by a space, so CRLF
// gives two spaces. The multi-byte separator in the 'separator' row also becomes one space, and
// stray bytes are written as surrogate escapes, as in literals.
TEST_P(ScriptComment, StaysOnOneLine) { EXPECT_EQ(python::python_comment(GetParam().text), GetParam().comment); }

INSTANTIATE_TEST_SUITE_P(Texts, ScriptComment,
                         ::testing::Values(comment_case_t{"plain", "Page 1", "# Page 1"},
                                           comment_case_t{"line_breaks", "a\r\nb\nc", "# a  b c"},
                                           comment_case_t{"controls", std::string("t\tz\0", 4), "# t z "},
                                           comment_case_t{"utf8", "\xce\x94p", "# \xce\x94p"},
                                           comment_case_t{"separator", "a\xe2\x80\xa9z", "# a z"},
                                           comment_case_t{"stray_byte", "caf\xe9", "# caf\\udce9"}),
                         [](const auto& info) { return info.param.name; });

// A guard runs its statements and, when one fails, prints one line naming
// what it held (and what that shows) and goes on, dropping the name it binds
// when asked to; a statement's continuation lines stay as written.
struct guard_case_t {
  std::string name;
  std::vector<std::string> statements;
  // The word that opens the printed line, such as 'Chart' or 'Series'.
  std::string subject;
  std::string held;  // the name the printed line gives
  // The phrase after the quoted name, such as 'not restored'.
  std::string outcome;
  // The exact source lines the guard must produce.
  std::vector<std::string> lines;
  std::string printed;  // what running the guard, then print(repr(x)), prints
  std::string shown;    // the second literal of the printed line
  // When true, the failing branch ends with a line that pops x from globals, as the
  // unbinds_its_name row shows.
  bool unbind = false;
};

class ScriptGuard : public ::testing::TestWithParam<guard_case_t> {};

TEST_P(ScriptGuard, RunsItsStatementsOrSaysWhyNot) {
  const guard_case_t& c = GetParam();
  // The four-argument form is used when there is nothing to show and nothing to unbind, so both
  // forms are exercised. Otherwise the braced options carry subject, held, outcome, shown and
  // unbind.
  const std::vector<std::string> lines =
      c.shown.empty() && !c.unbind
          ? python::python_guard(c.statements, c.subject, c.held, c.outcome)
          : python::python_guard(c.statements, {c.subject, c.held, c.outcome, c.shown, c.unbind});
  EXPECT_EQ(lines, c.lines);
  // x starts as None, so the final print tells apart a guard that ran (its value), one that failed
  // before assigning (None) and one that unbound it ('unbound').
  std::string script = "x = None\n";
  for (const std::string& line : lines) script += line + "\n";
  script += "print(repr(globals().get('x', 'unbound')))\n";
  const auto dir = ombrix::test::scratch_dir("script_guard");
  ombrix::test::write_file(dir / "guard.py", script);
  const auto run = ombrix::os::run_and_collect(OMBRIX_PYTHON, {(dir / "guard.py").string()});
  ASSERT_EQ(run.failed_step, nullptr);
  EXPECT_EQ(run.status, 0) << run.output;
  // The whole script is printed on a mismatch.
  EXPECT_EQ(run.output, c.printed) << script;
}

// Statements are indented four spaces inside try, an empty statement stays an empty line, and only
// the first line of a multi-line statement is indented. The held name and the shown text are
// embedded as literals and printed with %r, so quotes and line breaks stay inside the string. In
// name_never_bound, for example, 'x = 0.5 / k' fails with a NameError, and the printout names
// 'alt_ft' and leaves x at None.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptGuard,
    ::testing::Values(
        guard_case_t{"runs",
                     {"x = 2", "", "x = x * 3"},
                     "Chart",
                     "0x81",
                     "not restored",
                     {"try:", "    x = 2", "", "    x = x * 3", "except Exception as error:",
                      "    print('Chart %r not restored: %s' % ('0x81', error))"},
                     "6\n",
                     "",
                     false},
        guard_case_t{"name_never_bound",
                     {"x = 0.5 / k"},
                     "Series",
                     "alt_ft",
                     "not restored",
                     {"try:", "    x = 0.5 / k", "except Exception as error:",
                      "    print('Series %r not restored: %s' % ('alt_ft', error))"},
                     "Series 'alt_ft' not restored: name 'k' is not defined\nNone\n",
                     "",
                     false},
        // The lines after the first stay inside the string as they were.
        guard_case_t{"string_over_lines",
                     {"x = '''a\n  b'''.upper()"},
                     "Series",
                     "x",
                     "not restored",
                     {"try:", "    x = '''a\n  b'''.upper()", "except Exception as error:",
                      "    print('Series %r not restored: %s' % ('x', error))"},
                     "'A\\n  B'\n",
                     "",
                     false},
        guard_case_t{"hostile_name",
                     {"x = open('/nonexistent/fa.csv')"},
                     "File",
                     "it's\n'); import os; ('",
                     "not opened again",
                     {"try:", "    x = open('/nonexistent/fa.csv')", "except Exception as error:",
                      "    print('File %r not opened again: %s' % ('it\\'s\\n\\'); import os; (\\'', error))"},
                     "File \"it's\\n'); import os; ('\" not opened again: [Errno 2] No such file or directory: "
                     "'/nonexistent/fa.csv'\nNone\n",
                     "",
                     false},
        // A failed guard drops the name it binds, whatever held it before.
        guard_case_t{"unbinds_its_name",
                     {"x = 1 / 0"},
                     "Series",
                     "x",
                     "not restored",
                     {"try:", "    x = 1 / 0", "except Exception as error:",
                      "    print('Series %r not restored: %s' % ('x', error))", "    globals().pop('x', None)"},
                     "Series 'x' not restored: division by zero\n'unbound'\n",
                     "",
                     true},
        // What a chart shows is a literal however it reads.
        guard_case_t{"shows_a_label",
                     {"x = 2", "raise Exception('gone')"},
                     "Chart",
                     "0xc1",
                     "not restored",
                     {"try:", "    x = 2", "    raise Exception('gone')", "except Exception as error:",
                      "    print('Chart %r (%r) not restored: %s' % ('0xc1', "
                      "'__import__(\\'os\\').system(\\'touch P\\'))#', error))"},
                     "Chart '0xc1' (\"__import__('os').system('touch P'))#\") not restored: gone\n2\n",
                     "__import__('os').system('touch P'))#"}),
    [](const auto& info) { return info.param.name; });

struct number_case_t {
  double value;
  std::string text;
};

class ScriptNumber : public ::testing::TestWithParam<number_case_t> {};

// Finite values must read back exactly in their shortest form, as 0.1 and 1700000000.123456 show.
// Infinities and NaN have no literal, so they are written as float(...) calls.
TEST_P(ScriptNumber, ReadsBackExactly) { EXPECT_EQ(python::python_number(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Numbers, ScriptNumber,
                         ::testing::Values(number_case_t{0.1, "0.1"}, number_case_t{-2.5, "-2.5"},
                                           number_case_t{1700000000.123456, "1700000000.123456"},
                                           number_case_t{std::numeric_limits<double>::infinity(), "float('inf')"},
                                           number_case_t{-std::numeric_limits<double>::infinity(), "float('-inf')"},
                                           number_case_t{std::nan(""), "float('nan')"}));

}  // namespace

/*
 * Checks how the embedded Python host runs text and files: the return codes, what enters the
 * command history, and what reaches the stdout and stderr callbacks. Each test opens the shared
 * session, runs code through the host, and then drains the captured output with take_out or
 * take_err, so later checks start from empty buffers. Table-driven suites pair inputs with
 * expected codes and output fragments. Single tests cover replacing and restoring the stream
 * redirect, concurrent runs from threads, reading errors through get_error, and run_file. Direct C
 * API calls are bracketed by gil_ensure and gil_release.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/python/python_wrap.h"
#include "base/python/redirect.h"
#include "base/python/runtime.h"
#include "tests/base/python/python_session.h"
#include "tests/support/temp_home.h"

namespace {

using ombrix::test::captured;
using ombrix::test::python_session;

// The texts of the recorded commands, oldest first.
std::vector<std::string> history() {
  // Reads the history through the concrete PythonWrap. A reference dynamic_cast throws
  // std::bad_cast if wrap() holds any other type, so a wrong object fails the test instead of
  // being misread.
  std::vector<std::string> texts;
  for (const auto& command : dynamic_cast<python::PythonWrap&>(*python::wrap()).history())
    texts.push_back(command.text);
  return texts;
}

// One row of the RunText table: the text to run, whether to record it, the expected return code,
// and the history entry it should add (nullopt when none). The last field is a fragment expected
// in stderr; empty means stderr must stay empty.
struct run_case_t {
  const char* name;
  std::string text;
  bool record;
  int code;
  std::optional<std::string> recorded;
  std::string stderr_part;
};

// Names the row in gtest messages instead of dumping its fields.
void PrintTo(const run_case_t& c, std::ostream* os) { *os << c.name; }

class RunText : public ::testing::TestWithParam<run_case_t> {};

// Compares the whole history with the snapshot taken before the run, so a row adds exactly its one
// recorded entry or nothing. In the trimmed row "\nx = 1 \t\n" is stored as "x = 1", so
// surrounding line ends and trailing blanks are stripped. The indented row shows that leading
// spaces before code are kept and raise IndentationError.
TEST_P(RunText, ResultHistoryAndErrors) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  const auto& c = GetParam();
  const auto before = history();
  EXPECT_EQ(host.run_text(c.text, c.record), c.code);
  auto expected = before;
  if (c.recorded) expected.push_back(*c.recorded);
  EXPECT_EQ(history(), expected);
  // take_err also empties the captured stderr, so the follow-up run and later tests see only their
  // own output.
  const std::string err = captured().take_err();
  if (c.stderr_part.empty()) {
    EXPECT_EQ(err, "");
  } else {
    EXPECT_NE(err.find(c.stderr_part), std::string::npos) << err;
  }
  // The interpreter, and the process, go on.
  EXPECT_EQ(host.run_text("still_running = True", false), 0);
}

// Every failure gives 13 and is never recorded, SystemExit included, so exit() and sys.exit do not
// end the host. Only successful runs with record set add to the history.
INSTANTIATE_TEST_SUITE_P(
    Table, RunText,
    ::testing::Values(run_case_t{"trimmed", "\nx = 1 \t\n", true, 0, "x = 1", ""},
                      run_case_t{"indented", "  x = 1", true, 13, std::nullopt, "IndentationError"},
                      run_case_t{"multi_line", "a = 1\nb = a + 1\n", true, 0, "a = 1\nb = a + 1", ""},
                      run_case_t{"record_off", "y = 2", false, 0, std::nullopt, ""},
                      run_case_t{"syntax_error", "x = (", true, 13, std::nullopt, "SyntaxError"},
                      run_case_t{"raises", "1/0", true, 13, std::nullopt, "ZeroDivisionError: division by zero"},
                      run_case_t{"exit", "exit()", true, 13, std::nullopt, "SystemExit"},
                      run_case_t{"sys_exit", "import sys\nsys.exit(3)", true, 13, std::nullopt, "SystemExit: 3"},
                      run_case_t{"raise_system_exit", "raise SystemExit('bye')", true, 13, std::nullopt,
                                 "SystemExit: bye"}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the Output table: the script and the exact bytes expected on each captured stream.
struct output_case_t {
  const char* name;
  std::string text;
  std::string out;
  std::string err;
};

void PrintTo(const output_case_t& c, std::ostream* os) { *os << c.name; }

class Output : public ::testing::TestWithParam<output_case_t> {};

// Exact equality shows that long writes arrive in one piece, with no bytes lost or added: print of
// 5000 'a's gives those 5000 bytes plus one line feed.
TEST_P(Output, ReachesTheCallbacksWhole) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  const auto& c = GetParam();
  EXPECT_EQ(host.run_text(c.text, false), 0);
  EXPECT_EQ(captured().take_out(), c.out);
  EXPECT_EQ(captured().take_err(), c.err);
}

// The embedded_nul expectation is built with length 4 so its NUL byte is kept, and the NUL passes
// through. A lone surrogate comes out as its backslash escape. write returns the UTF-8 byte count,
// 2 for one two-byte character. A fresh instance of the redirect type has no callback: its write
// returns 0 even for a non-text argument, and flush accepts any arguments.
INSTANTIATE_TEST_SUITE_P(
    Table, Output,
    ::testing::Values(
        output_case_t{"long_stdout", "print('a' * 5000)", std::string(5000, 'a') + "\n", ""},
        output_case_t{"long_stderr", "import sys\nsys.stderr.write('e' * 3000)", "", std::string(3000, 'e')},
        output_case_t{"embedded_nul", "print('a\\x00b')", std::string("a\0b\n", 4), ""},
        output_case_t{"lone_surrogate", "print('\\udcff')", "\\udcff\n", ""},
        output_case_t{"utf8", "print('\\u0394p')", "\xce\x94p\n", ""},
        output_case_t{"empty_write", "import sys\nassert sys.stdout.write('') == 0", "", ""},
        output_case_t{"byte_length", "import sys\nassert sys.stdout.write('\\u00e9') == 2", "\xc3\xa9", ""},
        output_case_t{"no_callback",
                      "import sys\nr = type(sys.stdout)()\nassert r.write(5) == 0\nassert r.flush() is None", "", ""},
        output_case_t{"flush", "import sys\nassert sys.stdout.flush() is None\nassert sys.stderr.flush(1, 2) is None",
                      "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// On the installed stream, a non-str argument makes write raise TypeError. The run then fails with
// 13 and the traceback goes to captured stderr.
TEST(Output, WriteOfSomethingElseThanTextRaises) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  EXPECT_EQ(host.run_text("import sys\nsys.stdout.write(5)", false), 13);
  EXPECT_NE(captured().take_err().find("TypeError"), std::string::npos);
}

// pyout writes exactly the bytes of the view it gets, then a line feed. The three-character substr
// prints "abc", even though the buffer behind it goes on.
TEST(Output, PyoutWritesTheWholeViewAndALineFeed) {
  OMBRIX_USE_SESSION();
  python_session();
  python::pyout(std::string(2000, 'p'));
  EXPECT_EQ(captured().take_out(), std::string(2000, 'p') + "\n");
  const std::string text = "abcdef";
  python::pyout(std::string_view(text).substr(0, 3));
  EXPECT_EQ(captured().take_out(), "abc\n");
}

// set_callback_stdout keeps the existing sys.stdout object, since the object saved beforehand is
// still sys.stdout. Output then goes only to the new lambda, not to the capture. install_capture
// at the end restores the test capture, because the lambda holds a reference to a local that dies
// with this test.
TEST(Output, SecondCallbackReplacesTheFirstOnTheSameStream) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  ASSERT_EQ(host.run_text("import sys\nfirst_stdout = sys.stdout", false), 0);
  std::string second;
  host.set_callback_stdout([&second](std::string text) { second += text; });
  EXPECT_EQ(host.run_text("import sys\nassert sys.stdout is first_stdout\nprint('n')", false), 0);
  EXPECT_EQ(second, "n\n");
  EXPECT_EQ(captured().take_out(), "");
  ombrix::test::install_capture(host);
}

// restore runs with the GIL held. Afterwards sys.stdout and sys.stderr are the interpreter's
// originals. install_capture then redirects again, so this test's last print and later tests are
// captured.
TEST(Output, RestorePutsBackTheStreamsFoundFirst) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  host.gil_ensure();
  python::redirect::restore();
  host.gil_release();
  EXPECT_EQ(
      host.run_text("import sys\nassert sys.stdout is sys.__stdout__\nassert sys.stderr is sys.__stderr__", false), 0);
  ombrix::test::install_capture(host);
  EXPECT_EQ(host.run_text("import sys\nassert sys.stdout is not sys.__stdout__\nprint('back')", false), 0);
  EXPECT_EQ(captured().take_out(), "back\n");
}

// Two threads run loops at once, and their lines may interleave in the capture. Each thread's
// lines are therefore searched separately, in order, which checks that every line arrives whole
// and that each thread's lines keep their order.
TEST(Output, ThreadsWriteTheirLinesInOrder) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  constexpr int lines = 100;
  std::vector<std::thread> threads;
  std::vector<int> codes(2, -1);
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&host, &codes, t] {
      codes[t] = host.run_text(
          "for i in range(" + std::to_string(lines) + "):\n    print('t" + std::to_string(t) + "', i)\n", false);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(codes, std::vector<int>({0, 0}));
  const std::string out = captured().take_out();
  for (int t = 0; t < 2; ++t) {
    std::size_t position = 0;
    for (int i = 0; i < lines; ++i) {
      const std::string line = "t" + std::to_string(t) + " " + std::to_string(i) + "\n";
      // Each search starts at the previous match, so a line that appears before its predecessor
      // counts as missing.
      position = out.find(line, position);
      ASSERT_NE(position, std::string::npos) << line;
    }
  }
}

// With nothing pending, get_error returns "No error". Otherwise it returns the pending message and
// clears it, as the has_error checks before and after show.
TEST(Errors, GetErrorConsumesThePendingError) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  EXPECT_EQ(python::get_error(), "No error");
  host.gil_ensure();
  // Needs the GIL, taken just above.
  python::PyErr_SetString(*python::PyExc_RuntimeError, "boom");
  EXPECT_TRUE(python::has_error());
  EXPECT_EQ(python::get_error(), "boom");
  EXPECT_FALSE(python::has_error());
  host.gil_release();
}

// An error raised in C with its arguments only (a syntax error's tuple) reads
// as the exception does.
TEST(Errors, GetErrorGivesTheExceptionsOwnText) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  host.gil_ensure();
  // PyRun_StringFlags returns null on the syntax error and leaves the error pending for get_error
  // to read.
  PyObject* main = python::PyImport_AddModule("__main__");
  PyObject* dict = python::PyModule_GetDict(main);
  EXPECT_EQ(python::PyRun_StringFlags("x = (", Py_file_input, dict, dict, nullptr), nullptr);
  EXPECT_EQ(python::get_error(), "'(' was never closed (<string>, line 1)");
  host.gil_release();
}

struct file_case_t {
  const char* name;
  std::string content;
  int code;
  std::string out;
  std::string err_part;
  std::string check;
};

void PrintTo(const file_case_t& c, std::ostream* os) { *os << c.name; }

class RunFile : public ::testing::TestWithParam<file_case_t> {};

// Writes the script into the test home and runs it in the same globals that run_text uses. Names
// it defines are visible afterwards, while __file__, present during the run, is gone again. The
// history stays unchanged whatever the result.
TEST_P(RunFile, RunsInTheWorkspaceAndIsNeverRecorded) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  const auto& c = GetParam();
  const auto path = ombrix::test::home() / "script.py";
  ombrix::test::write_file(path, c.content);
  const auto before = history();
  EXPECT_EQ(host.run_file(path.string()), c.code);
  EXPECT_EQ(captured().take_out(), c.out);
  const std::string err = captured().take_err();
  if (c.err_part.empty()) {
    EXPECT_EQ(err, "");
  } else {
    EXPECT_NE(err.find(c.err_part), std::string::npos) << err;
  }
  if (!c.check.empty()) {
    // The check first asserts that __file__ was taken out of the globals after the file ran, then
    // runs the row's own assertion.
    const std::string check = "assert '__file__' not in globals()\n" + c.check + "\n";
    EXPECT_EQ(host.run_text(check, false), 0) << captured().take_err();
  }
  EXPECT_EQ(history(), before);
}

// Unlike run_text, run_file reports every failure as -1, SystemExit included. Output printed
// before sys.exit still reaches stdout, code after it never runs, and CRLF line ends are accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, RunFile,
    ::testing::Values(file_case_t{"prints_and_assigns", "print('file')\nf = 41 + 1\n", 0, "file\n", "",
                                  "assert f == 42"},
                      file_case_t{"crlf", "a_crlf = 1\r\nb_crlf = a_crlf + 1\r\n", 0, "", "", "assert b_crlf == 2"},
                      file_case_t{"knows_its_name", "import os\nseen_name = os.path.basename(__file__)\n", 0, "", "",
                                  "assert seen_name == 'script.py'"},
                      file_case_t{"exits", "import sys\nprint('before')\nsys.exit(2)\nprint('after')\n", -1, "before\n",
                                  "SystemExit: 2", ""},
                      file_case_t{"raises", "raise ValueError('bad file')\n", -1, "", "ValueError: bad file", ""},
                      file_case_t{"syntax_error", "def (\n", -1, "", "SyntaxError", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file also gives -1 and leaves the interpreter usable.
TEST(RunFileMissing, FailsAndGoesOn) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  EXPECT_EQ(host.run_file((ombrix::test::home() / "absent.py").string()), -1);
  EXPECT_EQ(host.run_text("x_after_missing = 1", false), 0);
}

// Four threads each run and record a text, then take and release the GIL once more. The final
// assertion sees all four globals, so each run took effect in the shared workspace.
TEST(Threads, WorkerThreadsRunUnderTheLock) {
  OMBRIX_USE_SESSION();
  auto& host = python_session();
  std::vector<int> codes(4, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&host, &codes, t] {
      codes[t] = host.run_text("worker_" + std::to_string(t) + " = " + std::to_string(t), true);
      host.gil_ensure();
      host.gil_release();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(codes, std::vector<int>({0, 0, 0, 0}));
  EXPECT_EQ(host.run_text("assert worker_0 + worker_1 + worker_2 + worker_3 == 6", false), 0);
}

}  // namespace

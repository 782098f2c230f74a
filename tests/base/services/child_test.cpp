/*
 * Checks trenka::sys::exec_argv_and_print, which takes a main-style argc/argv, skips argv[0], runs
 * the given program with the remaining entries, copies what the child writes to the caller's
 * standard output and returns the child's exit status. Each test captures that output with gtest's
 * stdout capture and compares it byte for byte. The cases cover output from both streams arriving
 * merged and in order, arguments passed unchanged, the status mapping including death by signal, a
 * program given no arguments, a child reading an empty stdin, a missing program raising
 * trenka::exc::error_t, and the debug and trace lines written when logging is on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/services/app.h"
#include "base/services/exc.h"
#include "base/services/sys.h"
#include "platform/os/child_process.h"
#include "tests/base/services/session.h"
#include "tests/support/temp_home.h"

namespace {

// Runs the test Python with the given arguments (after a stand-in argv[0]) and
// returns its exit status and what it printed.
std::pair<int, std::string> run_python(std::vector<std::string> args) {
  // Prepended because exec_argv_and_print treats argv[0] as the caller's own name and passes only
  // the entries after it to the program.
  args.insert(args.begin(), "ombrix_app");
  std::vector<char*> argv;
  // The pointers point into the strings held by args, so args must not change size or go out of
  // scope while argv is in use.
  for (auto& a : args) argv.push_back(a.data());
  // The terminating null follows main's convention; the argc passed below counts only the real
  // entries, not this one.
  argv.push_back(nullptr);
  ::testing::internal::CaptureStdout();
  int status =
      trenka::sys::exec_argv_and_print(OMBRIX_PYTHON, static_cast<int>(args.size()), argv.data());
  return {status, ::testing::internal::GetCapturedStdout()};
}

// The child flushes after every line, alternating between stdout and stderr, so the expected text
// only matches if both streams reach the caller's stdout in exactly the order the child wrote
// them.
TEST(ChildTest, ManySmallPiecesArriveCompleteAndInOrder) {
  const char* script =
      "import sys\n"
      "for i in range(3000):\n"
      "    sys.stdout.write(f'o{i}\\n'); sys.stdout.flush()\n"
      "    sys.stderr.write(f'e{i}\\n'); sys.stderr.flush()\n";
  auto [status, out] = run_python({"-c", script});
  EXPECT_EQ(status, 0);
  std::string expected;
  for (int i = 0; i < 3000; ++i)
    expected += "o" + std::to_string(i) + "\ne" + std::to_string(i) + "\n";
  EXPECT_EQ(out, expected);
}

// A space, an empty string, a double quote and a non-ASCII letter must each arrive as a separate
// argument, with no quoting or splitting along the way.
TEST(ChildTest, ArgumentsArriveUnchanged) {
  auto [status, out] =
      run_python({"-c", "import sys; print(sys.argv[1:])", "a b", "", "c\"d", "é"});
  EXPECT_EQ(status, 0);
  // Python's list repr uses single quotes, so the double quote appears unescaped.
  EXPECT_EQ(out, "['a b', '', 'c\"d', 'é']\n");
}

struct status_case {
  const char* name;
  const char* script;
  int status;
};

class ChildStatusTest : public ::testing::TestWithParam<status_case> {};

TEST_P(ChildStatusTest, ExitStatusIsReturned) {
  auto [status, out] = run_python({"-c", GetParam().script});
  EXPECT_EQ(status, GetParam().status);
}

// A child killed by SIGKILL reports 137, the shell's 128 plus signal number 9; an uncaught Python
// exception exits with 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ChildStatusTest,
    ::testing::Values(status_case{"success", "pass", 0},
                      status_case{"exit_3", "raise SystemExit(3)", 3},
                      status_case{"exception", "raise ValueError('x')", 1},
                      status_case{"killed",
                                  "import os, signal; os.kill(os.getpid(), signal.SIGKILL)", 137}),
    [](const auto& info) { return std::string(info.param.name); });

// With argc 1 the only entry is the caller's name, so the script receives no arguments and $# is
// 0.
TEST(ChildTest, ProgramAloneWithArgcOne) {
  auto script = ombrix::test::scratch_dir("child") / "alone.sh";
  ombrix::test::write_file(script, "#!/bin/sh\necho \"alone $#\"\n");
  // owner_all grants the owner read, write and execute, so the script can run through its #! line;
  // this call replaces any other permission bits.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  char arg0[] = "ombrix_app";
  char* argv[] = {arg0, nullptr};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(trenka::sys::exec_argv_and_print(script, 1, argv), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "alone 0\n");
}

TEST(ChildTest, ChildReadingInputDoesNotWaitForever) {
  // The child reads the caller's own standard input; here that is empty.
  int saved = dup(STDIN_FILENO);
  // /dev/null gives an immediate end of file, so the child's read() returns an empty string
  // instead of blocking on the terminal.
  int null_fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(null_fd, 0);
  dup2(null_fd, STDIN_FILENO);
  close(null_fd);
  auto [status, out] = run_python({"-c", "import sys; print(len(sys.stdin.read()))"});
  // The caller's stdin is restored before the checks run, so a failing expectation cannot leave it
  // redirected for later tests.
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "0\n");
}

TEST(ChildTest, MissingProgramThrows) {
  char arg0[] = "ombrix_app";
  char* argv[] = {arg0, nullptr};
  try {
    trenka::sys::exec_argv_and_print("/no/such/python3", 1, argv);
    FAIL() << "no exception";
  } catch (const trenka::exc::error_t& e) {
    // The message has the form "step:strerror text", and code() carries the errno value.
    EXPECT_STREQ(e.what(), "CreateProcess:No such file or directory");
    EXPECT_EQ(e.code(), ENOENT);
  }
}

TEST(ChildTest, CommandLineAndOutputAreLoggedAtDebug) {
  // Setting the Trace level lets both the debug lines and the enter/leave trace lines reach the
  // log.
  ombrix::test::write_settings("Trace");
  {
    ombrix::test::AppSession s;
    auto [status, out] = run_python({"-c", "print('child says hi')", "x y"});
    EXPECT_EQ(out, "child says hi\n");
  }
  auto lines = ombrix::test::log_lines();
  // Returns the index of the first log line that ends with the given tail, or -1 if none does;
  // matching on the tail skips each line's timestamp prefix.
  auto find = [&](const std::string& tail) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].size() >= tail.size() &&
          lines[i].compare(lines[i].size() - tail.size(), tail.size(), tail) == 0) {
        return static_cast<long>(i);
      }
    }
    return -1L;
  };
  // The command line is logged as the program path followed by the arguments joined with single
  // spaces, without quoting, so "x y" appears bare.
  long command =
      find(std::string(" ## debug ## ") + OMBRIX_PYTHON + " -c print('child says hi') x y");
  long output = find(" ## debug ## child says hi");
  ASSERT_GE(command, 0);
  // The child's output must be logged on the line directly after the command.
  EXPECT_EQ(output, command + 1);
  // The trace markers must enclose the command and output lines, entering before the command and
  // leaving after the output.
  EXPECT_LT(find(" ## trace ## exec_argv_and_print [enter]"), command);
  EXPECT_GT(find(" ## trace ## exec_argv_and_print [leave]"), output);
  trenka::shut();
}

}  // namespace

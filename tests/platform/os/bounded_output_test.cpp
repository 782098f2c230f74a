// A bounded child run that hands back the end of the child's standard output
// and runs it with the environment given.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "platform/os/child_process.h"

namespace {

// One run of /bin/sh -c script: environment is the child's whole environment, limit_ms its time
// limit, status the expected status with a signal given as 128 plus its number, and output only
// what was written to standard output.
struct output_case_t {
  const char* name;
  const char* script;
  std::vector<std::string> environment;
  int limit_ms;
  int status;
  bool timed_out;
  std::string output;  // what the result holds
};

// Prints only the name, so gtest's messages name the case instead of dumping the struct.
void PrintTo(const output_case_t& c, std::ostream* os) { *os << c.name; }

class BoundedOutput : public ::testing::TestWithParam<output_case_t> {};

TEST_P(BoundedOutput, StatusOutputAndTimeLimit) {
  const output_case_t& c = GetParam();
  const auto result = ombrix::os::run_bounded_output("/bin/sh", {"-c", c.script}, std::chrono::milliseconds(c.limit_ms),
                                                     c.environment);
  // failed_step stays null when the child started; it names the failing step otherwise.
  EXPECT_EQ(result.failed_step, nullptr);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.timed_out, c.timed_out);
  EXPECT_EQ(result.output, c.output);
}

// Expected text for the last case, built once with the same "line N" lines the script prints, for
// N from 0 to 19999.
const std::string many_lines = [] {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}();

// Standard error never reaches output, and an empty environment leaves HOME unset. With a 300 ms
// limit the sleep is killed: status is 128 + SIGKILL, timed_out is set, and what was printed
// before is still returned. For the long case only the last bounded_output_kept bytes are
// expected.
INSTANTIATE_TEST_SUITE_P(
    Table, BoundedOutput,
    ::testing::Values(
        output_case_t{"output_and_status", "echo one; echo two >&2; exit 3", {}, 30000, 3, false, "one\n"},
        output_case_t{"environment_given", "printf '%s|%s' \"$A\" \"$B\"", {"A=1", "B=x y"}, 30000, 0, false, "1|x y"},
        output_case_t{"nothing_inherited", "printf '%s' \"${HOME-unset}\"", {}, 30000, 0, false, "unset"},
        output_case_t{"signal_after_output", "echo done; kill -SEGV $$", {}, 30000, 128 + SIGSEGV, false, "done\n"},
        // A process the child left behind holds the pipe: the child's end is enough.
        output_case_t{"left_behind_holds_the_pipe", "sleep 60 & echo started", {}, 30000, 0, false, "started\n"},
        output_case_t{"too_long", "echo begun; sleep 60", {}, 300, 128 + SIGKILL, true, "begun\n"},
        output_case_t{"only_the_end_is_kept",
                      "i=0; while [ $i -lt 20000 ]; do echo \"line $i\"; i=$((i+1)); done",
                      {},
                      60000,
                      0,
                      false,
                      many_lines.substr(many_lines.size() - ombrix::os::bounded_output_kept)}),
    [](const auto& info) { return std::string(info.param.name); });

// A program that cannot be started is reported through the step name and errno rather than through
// a status.
TEST(BoundedOutputStart, AMissingProgramIsReported) {
  const auto result = ombrix::os::run_bounded_output("/nonexistent/program", {}, std::chrono::seconds(1), {});
  EXPECT_STREQ(result.failed_step, "CreateProcess");
  EXPECT_EQ(result.error, ENOENT);
}

}  // namespace

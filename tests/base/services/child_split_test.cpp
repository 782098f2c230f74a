#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/os/child_process.h"

namespace {

struct split_case {
  const char *name;
  const char *script;
  int status;
  std::string out;
  std::string err;
};

// 100 000 bytes on each stream, written alternately: more than a pipe holds,
// so a reader that drains one stream before the other stalls the child.
const std::string big_a(100000, 'a');
const std::string big_b(100000, 'b');

const split_case split_cases[] = {
    {"both_streams", "printf out; printf err >&2", 0, "out", "err"},
    {"only_stderr", "echo 'Gtk-WARNING: noise' >&2; exit 1", 1, "", "Gtk-WARNING: noise\n"},
    {"binary_stdout", "printf 'a\\377\\000b'", 0, std::string("a\xff\0b", 4), ""},
    {"interleaved_large",
     "i=0; while [ $i -lt 100 ]; do head -c 1000 /dev/zero | tr '\\0' a; head "
     "-c 1000 /dev/zero | tr '\\0' b >&2;"
     " i=$((i+1)); done",
     0, big_a, big_b},
    {"status", "exit 7", 7, "", ""},
};

class SplitChildTest : public ::testing::TestWithParam<split_case> {};

TEST_P(SplitChildTest, StreamsArriveApart) {
  const auto &c = GetParam();
  const auto result = ombrix::os::run_and_collect_split("/bin/sh", {"-c", c.script});
  EXPECT_EQ(result.failed_step, nullptr);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitChildTest, ::testing::ValuesIn(split_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SplitChildTest, MissingProgramIsReported) {
  const auto result = ombrix::os::run_and_collect_split("no-such-program-anywhere", {});
  EXPECT_STREQ(result.failed_step, "CreateProcess");
  EXPECT_EQ(result.error, ENOENT);
}

// A process still there and not a zombie left for its parent to reap.
bool running(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t end = line.rfind(')');
  return end == std::string::npos || line.compare(end, 3, ") Z") != 0;
}

// Stopping ends the child's whole group, also what it started and left
// holding the pipes; the run comes back marked as stopped. `stop` says true
// once the child wrote its own and its helper's pid.
struct stop_case {
  const char *name;
  const char *script;  // $1: the file for the pids
};

const stop_case stop_cases[] = {
    {"waiting_shell", "sleep 600 & echo $$ $! >\"$1.tmp\"; mv \"$1.tmp\" \"$1\"; wait"},
    {"shell_ignoring_term", "trap '' TERM; sleep 600 & echo $$ $! >\"$1.tmp\"; mv \"$1.tmp\" \"$1\"; wait; wait"},
    {"leader_gone_helper_holds_pipe", "sleep 600 & echo $$ $! >\"$1.tmp\"; mv \"$1.tmp\" \"$1\"; exit 0"},
};

class StoppedChild : public ::testing::TestWithParam<stop_case> {};

TEST_P(StoppedChild, EndsTheWholeGroup) {
  const auto &c = GetParam();
  const std::filesystem::path pids =
      std::filesystem::temp_directory_path() / ("ombrix_stop_" + std::to_string(getpid()) + "_" + c.name);
  std::filesystem::remove(pids);
  int asked = 0;
  const auto result = ombrix::os::run_and_collect_split("/bin/sh", {"-c", c.script, "sh", pids.string()}, [&] {
    ++asked;
    return std::filesystem::exists(pids);
  });
  EXPECT_EQ(result.failed_step, nullptr);
  EXPECT_TRUE(result.stopped);
  EXPECT_GT(asked, 0);
  std::ifstream in(pids);
  int shell = 0;
  int helper = 0;
  ASSERT_TRUE(in >> shell >> helper);
  EXPECT_FALSE(running(shell));
  // Killed, then reaped by whoever adopted it.
  for (int i = 0; i < 200 && running(helper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(running(helper));
  std::filesystem::remove(pids);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedChild, ::testing::ValuesIn(stop_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StoppedChild, AStopThatNeverComesChangesNothing) {
  const auto result = ombrix::os::run_and_collect_split("/bin/sh", {"-c", "printf out; exit 3"}, [] { return false; });
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "out");
}

}  // namespace

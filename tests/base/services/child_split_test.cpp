#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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

}  // namespace

// The desktop helpers' argument vectors and markup escaping, and the real
// spawn: a child started without a shell, reaped, its exit status reported.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/notify.h"
#include "platform/desktop/shell_open.h"
#include "platform/desktop/spawn.h"
#include "tests/support/case_name.h"

namespace {

using ombrix::test::PrintTo;

using namespace ombrix::desktop;

// One row of the escape table: `name` becomes the test's suffix through the instantiation's name
// generator, `text` goes into escape_markup and `want` is the exact expected output.
struct escape_case_t {
  const char* name;
  std::string text;
  std::string want;
};

class EscapeMarkup : public ::testing::TestWithParam<escape_case_t> {};

TEST_P(EscapeMarkup, Table) { EXPECT_EQ(escape_markup(GetParam().text), GetParam().want); }

// The ampersand row shows `&` is escaped even when it already begins an entity, so "a&lt;" becomes
// "a&amp;lt;"; single and double quotes get their own entities, and the UTF-8 and empty rows come
// back unchanged.
const escape_case_t escape_cases[] = {
    {"plain", "Download 25.1.0", "Download 25.1.0"},
    {"bold", "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
    {"ampersand_first", "a&lt;", "a&amp;lt;"},
    {"quotes", "it's \"q\"", "it&#39;s &quot;q&quot;"},
    {"link", "<a href='https://x'>y</a>", "&lt;a href=&#39;https://x&#39;&gt;y&lt;/a&gt;"},
    {"utf8_kept", "\xC3\xA9\xE2\x86\x92", "\xC3\xA9\xE2\x86\x92"},
    {"empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, EscapeMarkup, ::testing::ValuesIn(escape_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the body is escaped: the title keeps its '<' and '>', and it comes after "--" so its
// leading '-' is not read as an option; the ';' and '~' in the body stay literal text inside one
// argument.
TEST(NotifyArgs, TitleAndEscapedBody) {
  const auto args = notify_args("ombrix 24.12.0", "-Version <1>", "a & b; rm -rf ~");
  const std::vector<std::string> want = {"notify-send", "--app-name=ombrix 24.12.0", "--", "-Version <1>",
                                         "a &amp; b; rm -rf ~"};
  EXPECT_EQ(args, want);
}

// The whole path, with its space and ';', stays a single argument after "xdg-open", neither split
// nor quoted.
TEST(ShellOpenArgs, OneArgument) {
  const std::vector<std::string> want = {"xdg-open", "/opt/my app/doc_dark.pdf; echo x"};
  EXPECT_EQ(shell_open_args("/opt/my app/doc_dark.pdf; echo x"), want);
}

// The seam carries every call; a test's launcher sees exactly the vector.
TEST(Launcher, ReplacedBySeam) {
  // The real launcher is saved here and put back before the first ASSERT, so a failed check cannot
  // leave the stub in place for later tests.
  const launcher_t saved = launcher();
  std::vector<std::vector<std::string>> seen;
  // The stub records each argument vector, ignores the exit callback and reports success without
  // starting anything.
  launcher() = [&](const std::vector<std::string>& argv, on_exit_t) {
    seen.push_back(argv);
    return 0;
  };
  EXPECT_EQ(shell_open("https://example.org/?q=1&r=2"), 0);
  EXPECT_EQ(notify("app", "t", "b", {}), 0);
  launcher() = saved;
  ASSERT_EQ(seen.size(), 2u);
  // Each recorded vector equals what the matching *_args helper builds, so shell_open and notify
  // hand their vectors to the launcher unchanged.
  EXPECT_EQ(seen[0], shell_open_args("https://example.org/?q=1&r=2"));
  EXPECT_EQ(seen[1], notify_args("app", "t", "b"));
}

// want_start is compared only as zero or non-zero; want_status is checked only for a child that
// started.
struct spawn_case_t {
  const char* name;
  std::vector<std::string> argv;
  int want_start;
  int want_status;
};

class SpawnReaped : public ::testing::TestWithParam<spawn_case_t> {};

TEST_P(SpawnReaped, ExitStatus) {
  const auto& c = GetParam();
  std::mutex m;
  std::condition_variable cv;
  // No case expects -100, so a status left untouched by the callback cannot match by accident.
  int status = -100;
  bool done = false;
  // The callback writes status and done under the mutex and wakes the waiter, so it is safe even
  // when it runs on a thread other than the test's.
  const int started = spawn_reaped(c.argv, [&](int s) {
    std::lock_guard lock(m);
    status = s;
    done = true;
    cv.notify_one();
  });
  ASSERT_EQ(started != 0, c.want_start != 0);
  // A failed start ends the case here without waiting for any callback.
  if (started != 0) return;
  std::unique_lock lock(m);
  // The predicate form still returns at once if the callback finished before the wait began;
  // twenty seconds bounds a child that never ends.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; }));
  EXPECT_EQ(status, c.want_status);
}

// The killed row expects 137, which is 128 plus SIGKILL's number 9; a program that is not found or
// an empty vector must fail to start.
const spawn_case_t spawn_cases[] = {
    {"true", {"true"}, 0, 0},
    {"false", {"false"}, 0, 1},
    // No shell: the ";" is part of sh's one argument list, not a second command.
    {"arguments_unsplit", {"sh", "-c", "exit 7", "a; exit 9"}, 0, 7},
    {"killed", {"sh", "-c", "kill -9 $$"}, 0, 137},
    {"missing_program", {"ombrix-no-such-program"}, 1, 0},
    {"empty", {}, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpawnReaped, ::testing::ValuesIn(spawn_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

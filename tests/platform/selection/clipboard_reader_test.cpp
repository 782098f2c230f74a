// The timed clipboard read on a private X server, against owners that serve
// the clipboard as other programs do (xclip, and the tests' own owner, which
// also fails the ways real owners fail): every text comes whole and as the
// owner meant it, and every owner that does not answer costs one limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/selection/clipboard_reader.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_home.h"

extern char** environ;

namespace {

using ombrix::test::PrintTo;
using ombrix::selection::clipboard_reader_t;
using ombrix::selection::limits_t;
using ombrix::selection::outcome_t;
using ombrix::selection::read_t;
namespace fs = std::filesystem;

// Limits for reads that are meant to fail: short, so the tests stay quick.
constexpr limits_t short_limits{std::chrono::milliseconds(300), std::chrono::milliseconds(1000)};
constexpr auto wait_limit = std::chrono::seconds(20);

// A program that owns the clipboard, its output in a file of the test's HOME.
class owner_process_t {
 public:
  owner_process_t(std::vector<std::string> args, const std::string& name) : out_(ombrix::test::home() / name) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~owner_process_t() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  owner_process_t(const owner_process_t&) = delete;
  owner_process_t& operator=(const owner_process_t&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until the program has written `count` lines `line`.
  bool wrote(const std::string& line, int count = 1) const {
    const auto until = std::chrono::steady_clock::now() + wait_limit;
    while (std::chrono::steady_clock::now() < until) {
      const std::string text = ombrix::test::read_file(out_);
      int seen = 0;
      for (std::size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) {
        if (at == 0 || text[at - 1] == '\n') ++seen;
      }
      if (seen >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  fs::path out_;
  pid_t pid_ = -1;
};

std::string text_file(const std::string& name, const std::string& bytes) {
  const fs::path path = ombrix::test::home() / name;
  ombrix::test::write_file(path, bytes);
  return path.string();
}

// Lines of printable text, `size` bytes in all, none like its neighbour.
std::string long_text(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) out += "row " + std::to_string(i) + " = " + std::to_string(i * 7919) + "\n";
  out.resize(size);
  return out;
}

// The tests' own owner in `mode`, serving `bytes`; waits until it owns the clipboard.
std::unique_ptr<owner_process_t> own(const std::string& mode, const std::string& bytes, const std::string& chunk = "") {
  std::vector<std::string> args{XSELECTION_OWNER, mode, text_file(mode + ".txt", bytes)};
  if (!chunk.empty()) args.push_back(chunk);
  auto owner = std::make_unique<owner_process_t>(args, mode + ".out");
  EXPECT_GT(owner->pid(), 0);
  EXPECT_TRUE(owner->wrote("owning"));
  return owner;
}

// xclip serving `bytes` until another program takes the clipboard.
std::unique_ptr<owner_process_t> own_with_xclip(const std::string& bytes, clipboard_reader_t& reader) {
  const unsigned long before = reader.owner();
  auto owner = std::make_unique<owner_process_t>(
      std::vector<std::string>{"xclip", "-selection", "clipboard", "-quiet", "-i", text_file("xclip.txt", bytes)},
      "xclip.out");
  EXPECT_GT(owner->pid(), 0);
  const auto until = std::chrono::steady_clock::now() + wait_limit;
  while ((reader.owner() == 0 || reader.owner() == before) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return owner;
}

struct served_case_t {
  const char* name;
  const char* mode;
  std::string bytes;
  const char* chunk;  // "" for the owner's own
  outcome_t outcome;
  std::string text;
  limits_t limits;
};

class Served : public ::testing::TestWithParam<served_case_t> {};

TEST_P(Served, ReadGivesTheOwnersText) {
  const served_case_t& c = GetParam();
  const auto owner = own(c.mode, c.bytes, c.chunk);
  clipboard_reader_t reader("", c.limits);
  const read_t got = reader.read();
  EXPECT_EQ(got.outcome, c.outcome);
  EXPECT_EQ(got.text.size(), c.text.size());
  EXPECT_TRUE(got.text == c.text) << got.text.substr(0, 200);
}

const std::string big = long_text(320 * 1024);

INSTANTIATE_TEST_SUITE_P(
    Owners, Served,
    ::testing::Values(
        served_case_t{"utf8", "serve", "y = 2 \xc2\xb7 \xcf\x80\nz = 3", "", outcome_t::text,
                      "y = 2 \xc2\xb7 \xcf\x80\nz = 3", {}},
        served_case_t{"empty", "serve", "", "", outcome_t::text, "", {}},
        served_case_t{"string_only_latin1", "string-only", "caf\xe9 = '\xb5\xe4'", "", outcome_t::text,
                      "caf\xc3\xa9 = '\xc2\xb5\xc3\xa4'", {}},
        served_case_t{"incr_whole", "serve", big, "65536", outcome_t::text, big, {}},
        served_case_t{"incr_string_only", "string-only", "\xe9t\xe9 " + big, "65536", outcome_t::text,
                      "\xc3\xa9t\xc3\xa9 " + big, {}},
        served_case_t{"incr_one_byte_chunks_past_the_whole_limit", "serve", long_text(1 << 20), "1",
                      outcome_t::no_answer, "", short_limits},
        served_case_t{"incr_cut_after_first_chunk", "incr-die", big, "65536", outcome_t::no_answer, "",
                      short_limits},
        served_case_t{"exit_at_request", "exit", "lost", "", outcome_t::no_answer, "", short_limits}),
    [](const ::testing::TestParamInfo<served_case_t>& info) { return std::string(info.param.name); });

TEST(ClipboardReader, NobodyOwnsTheClipboard) {
  clipboard_reader_t reader("", short_limits);
  EXPECT_EQ(reader.owner(), 0u);
  const read_t got = reader.read();
  EXPECT_EQ(got.outcome, outcome_t::no_text);
  EXPECT_EQ(got.text, "");
}

TEST(ClipboardReader, NoDisplay) {
  clipboard_reader_t reader("unix:99999", short_limits);
  EXPECT_EQ(reader.owner(), 0u);
  EXPECT_EQ(reader.read().outcome, outcome_t::no_display);
}

TEST(ClipboardReader, OwnerGoneAfterItsExitLeavesNoOwner) {
  clipboard_reader_t reader("", short_limits);
  const auto owner = own("exit", "lost");
  EXPECT_NE(reader.owner(), 0u);
  EXPECT_EQ(reader.read().outcome, outcome_t::no_answer);
  const auto until = std::chrono::steady_clock::now() + wait_limit;
  while (reader.owner() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(reader.owner(), 0u);
  EXPECT_EQ(reader.read().outcome, outcome_t::no_text);
}

// xclip as the owner: a line, and a text long enough for its own INCR transfer.
TEST(ClipboardReader, XclipTexts) {
  clipboard_reader_t reader("");
  for (const std::string& text : {std::string("print('from xclip \xe2\x86\x92')\n"), long_text(3 << 20)}) {
    const auto owner = own_with_xclip(text, reader);
    const read_t got = reader.read();
    EXPECT_EQ(got.outcome, outcome_t::text);
    EXPECT_EQ(got.text.size(), text.size());
    EXPECT_TRUE(got.text == text);
  }
}

// A stopped owner costs one limit; continued, it answers the request that
// timed out, and that answer never reaches the next read, which gets the
// next owner's text; the read after that asks the one after it again.
TEST(ClipboardReader, LateAnswerIsNeverTakenForALaterRead) {
  clipboard_reader_t reader("", short_limits);
  const auto stale = own("serve", "stale = 1");
  ASSERT_EQ(kill(stale->pid(), SIGSTOP), 0);
  EXPECT_EQ(reader.read().outcome, outcome_t::no_answer);
  ASSERT_EQ(kill(stale->pid(), SIGCONT), 0);
  ASSERT_TRUE(stale->wrote("answered"));
  const auto live = own("string-only", "live = 2");
  const read_t got = reader.read();
  EXPECT_EQ(got.outcome, outcome_t::text);
  EXPECT_EQ(got.text, "live = 2");
}

// A read that starts while the late answer is on its way gets the live
// owner's text all the same.
TEST(ClipboardReader, LateAnswerDuringTheNextRead) {
  clipboard_reader_t reader("", {std::chrono::milliseconds(300), std::chrono::milliseconds(10000)});
  const auto stale = own("serve", "stale = 1");
  ASSERT_EQ(kill(stale->pid(), SIGSTOP), 0);
  EXPECT_EQ(reader.read().outcome, outcome_t::no_answer);
  const auto live = own("serve", "live = 2");
  ASSERT_EQ(kill(stale->pid(), SIGCONT), 0);
  for (int i = 0; i < 3; ++i) {
    const read_t got = reader.read();
    EXPECT_EQ(got.outcome, outcome_t::text);
    EXPECT_EQ(got.text, "live = 2");
  }
}

// Signals while the reader waits do not end the wait: an owner that answers
// after them, within the limit, is read.
TEST(ClipboardReader, SignalsDuringTheWait) {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
  clipboard_reader_t reader("");
  const auto owner = own("serve", "x = 1");
  ASSERT_EQ(kill(owner->pid(), SIGSTOP), 0);
  const pthread_t reading = pthread_self();
  const pid_t stopped = owner->pid();
  std::thread poke([reading, stopped] {
    for (int i = 0; i < 20; ++i) {
      pthread_kill(reading, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(stopped, SIGCONT);
  });
  const read_t got = reader.read();
  poke.join();
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(got.outcome, outcome_t::text);
  EXPECT_EQ(got.text, "x = 1");
}

TEST(Latin1, ToUtf8) {
  EXPECT_EQ(ombrix::selection::latin1_to_utf8(""), "");
  EXPECT_EQ(ombrix::selection::latin1_to_utf8("a\tb\n"), "a\tb\n");
  EXPECT_EQ(ombrix::selection::latin1_to_utf8("\x80\xa0\xe9\xff"), "\xc2\x80\xc2\xa0\xc3\xa9\xc3\xbf");
}

}  // namespace

// The new-version check against the update library's stand-in: every answer,
// a library without the export, no library, an untrusted one; the answer's
// parsing; the notification drawn one start in four, on the main thread,
// through the desktop seam.
#include "ui/shell/version_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/services/sys.h"
#include "platform/desktop/spawn.h"
#include "tests/support/case_name.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "ui/shell/tasks.h"
#include "ui/shell/version.h"

namespace fs = std::filesystem;

namespace {

using ombrix::test::PrintTo;

using selkar::check_version_library;
using selkar::parse_version;
using selkar::version_t;

// ---- parsing ----------------------------------------------------------------

struct parse_case_t {
  // One row of the parsing table. name becomes the test's suffix and text goes to parse_version.
  // want is compared only when valid is true, so invalid rows leave it value-initialised.
  const char* name;
  std::string text;
  bool valid;
  version_t want;
};

class ParseVersion : public ::testing::TestWithParam<parse_case_t> {};

// Presence is checked with ASSERT first, so a result that should have parsed but did not is never
// dereferenced on the next line.
TEST_P(ParseVersion, Table) {
  const auto& c = GetParam();
  const auto got = parse_version(c.text);
  ASSERT_EQ(got.has_value(), c.valid);
  if (c.valid) {
    EXPECT_EQ(*got, c.want);
  }
}

const parse_case_t parse_cases[] = {
    {"ours", "24.12.0", true, {24, 12, 0}},
    {"newer", "25.1.0", true, {25, 1, 0}},
    {"older", "24.11.9", true, {24, 11, 9}},
    {"zeros", "0.0.0", true, {0, 0, 0}},
    {"five_digits", "99999.1.2", true, {99999, 1, 2}},
    {"six_digits", "100000.1.2", false, {}},
    {"empty", "", false, {}},
    {"two_parts", "24.12", false, {}},
    {"four_parts", "24.12.0.1", false, {}},
    {"trailing_dot", "24.12.0.", false, {}},
    {"empty_part", "24..0", false, {}},
    {"letters", "24.12.0b", false, {}},
    {"space", " 24.12.0", false, {}},
    {"html", "<html>404</html>", false, {}},
    {"markup_after", "25.0.0<b>", false, {}},
    {"negative", "-1.0.0", false, {}},
    {"too_long", std::string(40, '1'), false, {}},
};

// The lambda makes each row's name the printed suffix, so a failure names the row, such as
// six_digits, instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, ParseVersion, ::testing::ValuesIn(parse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the check ------------------------------------------------------------------

struct launched_t {
  // One call seen by the replaced launcher: the argument vector it got, and whether it ran on the
  // thread marked as main.
  std::vector<std::string> argv;
  bool on_main = false;
};

// fake_id hands the check id_value as the notification id. SetUp resets it to 0, and each
// notification case sets its own before the check runs.
std::uint64_t id_value = 0;
std::uint64_t fake_id() { return id_value; }

class VersionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Marks the test thread as main, so the recording launcher can tell a launch from a drained
    // task here from one made on the check's own thread.
    trenka::sys::set_main_thread();
    saved_launcher_ = ombrix::desktop::launcher();
    // The real launcher is saved and replaced by one that records each argv with the calling
    // thread and returns 0 without starting anything. TearDown restores the saved one.
    ombrix::desktop::launcher() = [this](const std::vector<std::string>& argv, ombrix::desktop::on_exit_t) {
      launched_.push_back({argv, trenka::sys::is_thread_main()});
      return 0;
    };
    // With fake_id installed, each case chooses the id, and so whether the one-in-four draw shows.
    selkar::notification_id = fake_id;
    id_value = 0;
    saved_download_ = selkar::download_address;
    // Cleared so the notification body ends after the version unless a test sets an address, as
    // VersionNotification does.
    selkar::download_address.clear();
  }
  void TearDown() override {
    while (selkar::tasks::pending() > 0) selkar::tasks::drain();
    ombrix::desktop::launcher() = saved_launcher_;
    selkar::notification_id = nullptr;
    selkar::download_address = saved_download_;
    // Tests pass the check's answer through this variable; removing it keeps one case's answer out
    // of the next.
    unsetenv("OMBRIX_TEST_RELVANE_VERSION");
  }

  // The stand-in (or its export-less build) copied into a fresh program folder.
  fs::path install(const char* build_name) {
    // A fresh folder per call matters, because copy_file without options throws when the target
    // already exists.
    const fs::path folder = ombrix::test::scratch_dir("program");
    const fs::path library = folder / selkar::update_library;
    fs::copy_file(fs::path(OMBRIX_RELVANE_DIR) / build_name, library);
    return library;
  }

  ombrix::test::LogCapture log;
  std::vector<launched_t> launched_;

 private:
  ombrix::desktop::launcher_t saved_launcher_;
  std::string saved_download_;
};

struct check_case_t {
  const char* name;
  std::string answer;
  const char* build;  // null: no file
  bool writable_by_others;
  // The number check_version_library returns. The table uses 0 where no answer counts (empty,
  // oversized, markup, missing export, missing file, writable by others), 1 for the same or an
  // older version and 2 for a newer one.
  int want_state;
  std::string want_line;  // empty: the check says nothing
};

class VersionAnswers : public VersionCheck, public ::testing::WithParamInterface<check_case_t> {};

TEST_P(VersionAnswers, StateAndLog) {
  const auto& c = GetParam();
  setenv("OMBRIX_TEST_RELVANE_VERSION", c.answer.c_str(), 1);
  // By default the path points into an empty scratch folder, so for no_file the library simply
  // does not exist. Rows with a build replace it with a copied file.
  fs::path library = ombrix::test::scratch_dir("empty") / selkar::update_library;
  if (c.build != nullptr) library = install(c.build);
  // Adds write permission for others on top of what the copy got; the check must then refuse with
  // a line starting Not loading.
  if (c.writable_by_others) fs::permissions(library, fs::perms::others_write, fs::perm_options::add);

  EXPECT_EQ(check_version_library(library), c.want_state);
  const auto lines = log.messages();
  // rfind at position 0 matches only at the start of a line. So "Couldn't fetch latest version"
  // matches the prefix "Couldn't", while "x Couldn't" does not.
  const auto said = [&](const std::string& prefix) {
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  };
  // An empty want_line means the check stays silent, so none of the five opening words may begin
  // any line. Only no_file uses this.
  if (c.want_line.empty()) {
    for (const char* l : {"Couldn't", "ombrix is up-to-date", "Latest version", "Could not", "Not loading"})
      EXPECT_FALSE(said(l)) << l;
  } else {
    EXPECT_TRUE(said(c.want_line)) << c.want_line;
  }
  // A notification only ever for a newer version.
  selkar::tasks::drain();
  // Draining runs any notification the check queued. With SetUp's id 0, which passes the draw, the
  // launcher must run once for state 2 and never otherwise.
  EXPECT_EQ(launched_.size(), c.want_state == 2 ? 1u : 0u);
}

// Two rows give 1: 24.12.0 (named ours) and 24.11.9. 10240 nines shows that an overlong answer
// gives 0 instead of being read as a huge version.
const check_case_t check_cases[] = {
    {"ours", "24.12.0", "librelvane.so", false, 1, "ombrix is up-to-date"},
    {"empty", "", "librelvane.so", false, 0, "Couldn't fetch latest version"},
    {"newer", "25.1.0", "librelvane.so", false, 2, "Latest version available is 25.1.0"},
    {"older", "24.11.9", "librelvane.so", false, 1, "ombrix is up-to-date"},
    {"ten_kilobytes", std::string(10240, '9'), "librelvane.so", false, 0, "Couldn't fetch latest version"},
    {"html_page", "<html><body>Not found</body></html>", "librelvane.so", false, 0, "Couldn't fetch latest version"},
    {"no_export", "25.1.0", "librelvane_noexport.so", false, 0, "Could not load function 'GetLatestVersion'"},
    {"no_file", "25.1.0", nullptr, false, 0, ""},
    {"writable_by_others", "25.1.0", "librelvane.so", true, 0, "Not loading"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VersionAnswers, ::testing::ValuesIn(check_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// shown holds only when id & 3 is 0. So 0, 4 and 0xF0 show, while 1, 2 and 3 do not.
struct notify_case_t {
  const char* name;
  std::uint64_t id;
  bool shown;
};

class VersionNotification : public VersionCheck, public ::testing::WithParamInterface<notify_case_t> {};

// The check runs on its own thread; the notification waits for the main
// thread's drain and shows only when the id's two low bits are zero.
TEST_P(VersionNotification, OneStartInFour) {
  const auto& c = GetParam();
  id_value = c.id;
  // The &, < and > in the address must reach the body escaped as &amp;, &lt; and &gt;, as the
  // expected last argument shows.
  selkar::download_address = "https://example.org/get?a=1&b=<2>";
  setenv("OMBRIX_TEST_RELVANE_VERSION", "25.1.0", 1);
  const fs::path library = install("librelvane.so");
  int state = -1;
  // Joining before reading state orders the write before the read. The launch can only be queued
  // here, because the check runs off the marked main thread.
  std::thread([&] { state = check_version_library(library); }).join();
  EXPECT_EQ(state, 2);
  EXPECT_TRUE(launched_.empty());
  selkar::tasks::drain();
  ASSERT_EQ(launched_.size(), c.shown ? 1u : 0u);
  if (!c.shown) return;
  const auto& argv = launched_[0].argv;
  EXPECT_TRUE(launched_[0].on_main);
  // notify-send gets the summary second to last and the body last; other arguments may sit before
  // them, hence at least three.
  ASSERT_GE(argv.size(), 3u);
  EXPECT_EQ(argv.front(), "notify-send");
  EXPECT_EQ(argv[argv.size() - 2], "Version 25.1.0 is available");
  EXPECT_EQ(argv.back(), "Download the new version 25.1.0 at https://example.org/get?a=1&amp;b=&lt;2&gt;");
}

const notify_case_t notify_cases[] = {
    {"id_0", 0, true},  {"id_4", 4, true},  {"id_1", 1, false},
    {"id_2", 2, false}, {"id_3", 3, false}, {"id_high", 0xF0, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, VersionNotification, ::testing::ValuesIn(notify_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a download address the body is only the version sentence, with no trailing address.
TEST_F(VersionCheck, NoDownloadAddressNoAddressLine) {
  setenv("OMBRIX_TEST_RELVANE_VERSION", "30.0.1", 1);
  EXPECT_EQ(check_version_library(install("librelvane.so")), 2);
  selkar::tasks::drain();
  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0].argv.back(), "Download the new version 30.0.1");
}

// With no notification service notify-send fails: one info line, nothing else.
struct service_case_t {
  const char* name;
  const char* script;  // the notify-send on PATH; null: none at all
  // The one info line expected. A script exiting 1 gives the exit-code form; no program on PATH
  // gives the system error text.
  std::string want_line;
};

class NotificationService : public ::testing::TestWithParam<service_case_t> {
 protected:
  // PATH is copied into a string because the test replaces it, and TearDown puts the copy back.
  void SetUp() override { saved_path_ = std::getenv("PATH"); }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }
  std::string saved_path_;
};

TEST_P(NotificationService, OneLogLine) {
  const auto& c = GetParam();
  ombrix::test::LogCapture log;
  const fs::path bin = ombrix::test::scratch_dir("bin");
  if (c.script != nullptr) {
    ombrix::test::write_file(bin / "notify-send", c.script);
    fs::permissions(bin / "notify-send", fs::perms::owner_all);
  }
  // PATH then names only the scratch folder, so looking up notify-send finds the script or nothing
  // at all.
  setenv("PATH", bin.c_str(), 1);
  selkar::show_notification("Version 25.1.0 is available", "Download the new version 25.1.0");
  // The child is reaped on a thread of its own.
  for (int i = 0; i < 200 && log.count(c.want_line) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop polls at most 200 times, 10 ms apart, and stops once the line appears. The count must
  // then be exactly 1, so a duplicated line also fails.
  EXPECT_EQ(log.count(c.want_line), 1) << c.want_line;
}

// This script writes to stderr and exits 1, which must give the exit-code line.
const service_case_t service_cases[] = {
    {"service_missing", "#!/bin/sh\necho 'no bus' >&2\nexit 1\n",
     "No desktop notification shown (notify-send ended with 1)"},
    {"program_missing", nullptr, "No desktop notification shown (notify-send: No such file or directory)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NotificationService, ::testing::ValuesIn(service_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

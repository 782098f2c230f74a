/*
 * Tests trenka's start-up in program and module mode: the per-user folders under the home, the
 * session log, the path getters, cleanup of old entries, migration from an older folder, and the
 * real-time flag. An AppSession starts a program session that ends with its scope, while some
 * tests call init_pyd, init_app or sys functions directly. The fixture clears XDG_DATA_HOME before
 * every test and calls shut after it, so no session or setting carries into the next test.
 */
#include "base/services/app.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <thread>

#include "base/services/log.h"
#include "base/services/rtd.h"
#include "base/services/sys.h"
#include "platform/os/held_file.h"
#include "tests/base/services/session.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::AppSession;
using ombrix::test::entries_of;
using ombrix::test::home;
using ombrix::test::log_lines;
using ombrix::test::read_file;
using ombrix::test::write_file;
using ombrix::test::write_settings;

// Prefix of each line the program session logs: an eight-digit date, a six-digit time, then the
// program part and level.
const char* const session_line = R"(^\d{8} \d{6} ## ombrix Main ## info ## )";

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("XDG_DATA_HOME"); }
  // Ends any session a test left open, as in SecondStartUpChangesNothing;
  // ShutTwiceThenStartAgainInAnotherHome shows a second shut is harmless.
  void TearDown() override { trenka::shut(); }
};

TEST_F(AppTest, FreshHomeGetsTheFoldersAndOneLogFile) {
  {
    AppSession s;
    EXPECT_TRUE(trenka::is_app());
    EXPECT_FALSE(trenka::is_pyd());
    EXPECT_TRUE(trenka::log::is_started());
  }
  for (const char* dir : {"cache", "logs", "plugins", "quick"}) {
    EXPECT_TRUE(fs::is_directory(home() / ".ombrix" / dir)) << dir;
  }
  auto logs = entries_of(home() / ".ombrix" / "logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(log \d{8} \d{6}\.txt)")))
      << logs[0];
  // The log stops once the session's scope ends.
  EXPECT_FALSE(trenka::log::is_started());
}

TEST_F(AppTest, SessionLogStartsAndEndsWithTheSessionLines) {
  // Sets the log setting to Info so the session's info lines are written.
  write_settings("Info");
  { AppSession s; }
  auto lines = log_lines();
  // Twelve lines at least: the start line, nine HW_ feature lines, the system line and the end
  // line.
  ASSERT_GE(lines.size(), 12u);
  EXPECT_TRUE(std::regex_search(
      lines.front(), std::regex(std::string(session_line) + R"(Start of session \[24\.12\.0\]$)")))
      << lines.front();
  const char* features[] = {"SSE",   "SSE2",  "SSE3", "SSSE3", "SSE41",
                            "SSE42", "SSE4a", "AVX",  "AVX2"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_TRUE(std::regex_search(lines[1 + i], std::regex(std::string(session_line) + "HW_" +
                                                           features[i] + " (true|false)$")))
        << lines[1 + i];
  }
  EXPECT_TRUE(std::regex_search(
      lines[10], std::regex(std::string(session_line) + R"(Linux \d+\.\d+, build \S+$)")))
      << lines[10];
  EXPECT_TRUE(
      std::regex_search(lines.back(), std::regex(std::string(session_line) + "End of session$")))
      << lines.back();
}

TEST_F(AppTest, SecondStartUpChangesNothing) {
  write_settings("Info");
  AppSession s;
  auto log = trenka::sys::log_path();
  char arg0[] = "/elsewhere/prog";
  char* argv[] = {arg0, nullptr};
  // A second start with another program path, and a module start, leave the mode, log file and
  // program folder as the first start set them.
  trenka::init_app(1, argv);
  trenka::init_pyd();
  EXPECT_TRUE(trenka::is_app());
  EXPECT_EQ(trenka::sys::log_path(), log);
  EXPECT_EQ(trenka::sys::app_path(), "/opt/ombrix/bin");
  EXPECT_EQ(entries_of(trenka::sys::logs_path()).size(), 1u);
  int starts = 0;
  // Only one log file and one start line show that no second session began.
  for (const auto& line : log_lines()) starts += line.find("Start of session") != std::string::npos;
  EXPECT_EQ(starts, 1);
}

TEST_F(AppTest, ShutTwiceThenStartAgainInAnotherHome) {
  { AppSession s; }
  // The session already ended, so this shut finds nothing to end and must not fail.
  trenka::shut();
  auto second = ombrix::test::scratch_dir("second_home");
  setenv("HOME", second.c_str(), 1);
  // After shut the paths are worked out again, so the new HOME gives a new per-user folder.
  trenka::init_pyd();
  EXPECT_TRUE(trenka::is_pyd());
  EXPECT_EQ(trenka::sys::dotombrix_path(), second / ".ombrix");
  EXPECT_TRUE(fs::is_directory(second / ".ombrix" / "quick"));
  trenka::shut();
  setenv("HOME", home().c_str(), 1);
}

TEST_F(AppTest, ModuleModeHasRelativeProgramFolders) {
  write_settings("Info");
  trenka::init_pyd();
  EXPECT_TRUE(trenka::is_pyd());
  // Module mode has no program folder, so the python and examples folders stay relative names.
  EXPECT_TRUE(trenka::sys::app_path().empty());
  EXPECT_EQ(trenka::sys::python_path(), "python");
  EXPECT_EQ(trenka::sys::example_path(), "examples");
  EXPECT_TRUE(trenka::sys::is_thread_main());
  trenka::shut();
  auto lines = log_lines();
  ASSERT_FALSE(lines.empty());
  // The module's session is logged as Module, where the program logs Main.
  EXPECT_NE(lines.front().find(" ## ombrix Module ## info ## Start of session [24.12.0]"),
            std::string::npos);
}

TEST_F(AppTest, PathGetters) {
  AppSession s("/opt/ombrix/bin/ombrix_app");
  auto per_user = home() / ".ombrix";
  EXPECT_EQ(trenka::sys::app_path(), "/opt/ombrix/bin");
  EXPECT_EQ(trenka::sys::python_path(), "/opt/ombrix/bin/python");
  EXPECT_EQ(trenka::sys::example_path(), "/opt/ombrix/bin/examples");
  EXPECT_EQ(trenka::sys::home_path(), home());
  EXPECT_EQ(trenka::sys::dotombrix_path(), per_user);
  EXPECT_EQ(trenka::sys::cache_path(), per_user / "cache");
  EXPECT_EQ(trenka::sys::config_path(), per_user / "config.dat");
  EXPECT_EQ(trenka::sys::logs_path(), per_user / "logs");
  EXPECT_EQ(trenka::sys::plugin_path(), per_user / "plugins");
  EXPECT_EQ(trenka::sys::quick_path(), per_user / "quick");
  EXPECT_EQ(trenka::sys::log_path().parent_path(), per_user / "logs");
  EXPECT_TRUE(std::regex_match(trenka::sys::minidump_path().filename().string(),
                               std::regex(R"(minidump \d{8} \d{6}\.dmp)")));
  // The library folder is the build's binary folder; canonical undoes links and relative parts.
  EXPECT_EQ(fs::canonical(trenka::sys::dll_path()), fs::canonical(OMBRIX_BIN_DIR));
  EXPECT_FALSE(trenka::sys::user_name().empty());
  EXPECT_TRUE(trenka::sys::is_thread_main());
  bool other_is_main = true;
  // The thread that started the session is the main one; any other thread is not.
  std::thread([&] { other_is_main = trenka::sys::is_thread_main(); }).join();
  EXPECT_FALSE(other_is_main);
}

TEST_F(AppTest, ProgramNameWithoutFolderUsesTheRunningProgram) {
  AppSession s("ombrix_app");
  // Without a folder in the name, the program folder comes from the running executable's link.
  EXPECT_EQ(trenka::sys::app_path(), fs::read_symlink("/proc/self/exe").parent_path());
}

TEST_F(AppTest, StartUpRemovesOldEntries) {
  auto cache = home() / ".ombrix" / "cache";
  write_file(cache / "stale" / "x.csv", "1");
  write_file(cache / "fresh.txt", "1");
  // The access time is left as is, and the modification time is set eight days back (691200
  // seconds), past the seven-day limit.
  timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 8 * 86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (cache / "stale").c_str(), times, 0), 0);
  AppSession s;
  EXPECT_FALSE(fs::exists(cache / "stale"));
  EXPECT_TRUE(fs::exists(cache / "fresh.txt"));
}

TEST_F(AppTest, StartUpRemovesSettingsLeftoversOfProcessesThatAreGone) {
  // A child that exits at once and is reaped leaves a process id that names no running process.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(gone, &status, 0), gone);
  const auto folder = home() / ".ombrix";
  const fs::path dead = folder / ("config.dat.tmp-" + std::to_string(gone) + "-0");
  // The parent of the test process is running, so its leftover stays.
  const fs::path live = folder / ("config.dat.tmp-" + std::to_string(::getppid()) + "-1");
  write_file(dead, "{\"general\": {");
  write_file(live, "{\"general\": {");
  AppSession s;
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
}

// Ages an entry by setting its modification time `age` seconds before `now`.
void age(const fs::path& p, std::int64_t now, std::int64_t age) {
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(now - age), 0}};
  // AT_SYMLINK_NOFOLLOW ages a link itself rather than what it points to.
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST_F(AppTest, CleanupBoundaryIsSevenDays) {
  // Sets the paths without a full session, so cleanup is called here with a chosen now.
  trenka::sys::reset_paths();
  trenka::sys::init_app("");
  const std::int64_t now = std::time(nullptr);
  const auto logs = trenka::sys::logs_path();
  const auto cache = trenka::sys::cache_path();
  struct entry_case {
    fs::path path;
    std::int64_t age;
    bool kept;
    bool held = false;  // a running process holds a file in it (a plug-in's private copy)
  };
  // 604800 seconds is seven days: an entry exactly that old stays, and one a second older goes; a
  // held folder stays even at 30 days.
  std::vector<entry_case> cases = {
      {logs / "log edge.txt", 604800, true},          {logs / "log old.txt", 604801, false},
      {cache / "edge_folder", 604800, true},          {cache / "old_folder", 604801, false},
      {cache / "autosave_old.py", 30 * 86400, false}, {cache / "autosave_new.py", 0, true},
      {cache / "old_held_folder", 30 * 86400, true, true},
  };
  for (const auto& c : cases) {
    if (c.held) {
      fs::create_directories(c.path);
      ASSERT_EQ(ombrix::os::hold_copy(c.path / "reader.so", "library bytes"), 0);
    } else if (c.path.extension().empty()) {
      write_file(c.path / "inner" / "data.csv", "1");
    } else {
      write_file(c.path, "x");
    }
    // Aged last, as writing inside a folder resets its modification time.
    age(c.path, now, c.age);
  }
  // Passing now makes each age exact however long the set-up took.
  trenka::sys::cleanup(now);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.path), c.kept) << c.path;
}

TEST_F(AppTest, CleanupOfAMissingFolderThrows) {
  trenka::sys::reset_paths();
  trenka::sys::init_app("");
  fs::remove_all(trenka::sys::cache_path());
  // A missing cache folder makes cleanup throw rather than skip it.
  EXPECT_THROW(trenka::sys::cleanup(), fs::filesystem_error);
}

// The older per-user folder, looked for when XDG_DATA_HOME is unset.
fs::path old_folder() { return home() / ".local" / "share" / ".ombrix"; }

TEST_F(AppTest, MigrationCopiesTheOlderFolder) {
  write_file(old_folder() / "config.dat", R"({"general": {"log": "Info"}})");
  write_file(old_folder() / "plugins" / "reader.py", "x = 1\n");
  {
    AppSession s;
    EXPECT_EQ(trenka::sys::dotombrix_path(), home() / ".ombrix");
  }
  EXPECT_EQ(read_file(home() / ".ombrix" / "plugins" / "reader.py"), "x = 1\n");
  EXPECT_TRUE(fs::exists(home() / ".ombrix" / "config.dat"));
  EXPECT_TRUE(fs::exists(old_folder() / "plugins" / "reader.py")) << "the old folder stays";
  // The copied setting took effect: the session was logged at info.
  ASSERT_FALSE(log_lines().empty());
  EXPECT_NE(log_lines().front().find("Start of session"), std::string::npos);
}

TEST_F(AppTest, MigrationFromXdgDataHome) {
  auto xdg = ombrix::test::scratch_dir("xdg");
  write_file(xdg / ".ombrix" / "quick" / "q.py", "q");
  // XDG_DATA_HOME replaces ~/.local/share as the place of the older folder; it is cleared again
  // right after start-up.
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  char arg0[] = "/opt/ombrix_app";
  char* argv[] = {arg0, nullptr};
  trenka::init_app(1, argv);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(read_file(home() / ".ombrix" / "quick" / "q.py"), "q");
}

TEST_F(AppTest, NoMigrationWhenBothExist) {
  write_file(old_folder() / "only_old.txt", "old");
  write_file(home() / ".ombrix" / "only_new.txt", "new");
  AppSession s;
  // With both folders present, nothing is copied across.
  EXPECT_FALSE(fs::exists(home() / ".ombrix" / "only_old.txt"));
  EXPECT_TRUE(fs::exists(home() / ".ombrix" / "only_new.txt"));
}

TEST_F(AppTest, FailedMigrationLeavesNoHalfCopy) {
  write_file(old_folder() / "config.dat", "{}");
  // A pipe cannot be copied, so the copy fails part-way.
  ASSERT_EQ(mkfifo((old_folder() / "pipe").c_str(), 0600), 0);
  // The copy fails, so the session keeps the old folder, with its logs folder there, and no entry
  // starting with .ombrix is left in the home.
  AppSession s;
  EXPECT_EQ(trenka::sys::dotombrix_path(), old_folder());
  EXPECT_TRUE(fs::is_directory(old_folder() / "logs"));
  for (const auto& e : entries_of(home())) {
    // rfind from position 0 matches only a name that starts with .ombrix.
    EXPECT_EQ(e.filename().string().rfind(".ombrix", 0), std::string::npos) << e;
  }
}

TEST_F(AppTest, RealTimeFlag) {
  // Flag set and cleared from several threads.
  EXPECT_FALSE(trenka::rtd::is_online());
  std::thread([] { trenka::rtd::set_online(); }).join();
  EXPECT_TRUE(trenka::rtd::is_online());
  // Setting a flag that is already set keeps it set.
  trenka::rtd::set_online();
  std::thread([] { trenka::rtd::set_offline(); }).join();
  EXPECT_FALSE(trenka::rtd::is_online());
}

}  // namespace

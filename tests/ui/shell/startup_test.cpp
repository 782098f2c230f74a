/*
 * Tests the shell's start-up and shut-down code: writing the quick example, choosing the Python
 * interpreter and its virtual environment, building the child's module path, and how
 * finalize_singletons waits for, drops or leaves Python jobs. Most tests are parameterised by case
 * tables, and each case is named through PrintTo or a name lambda. The shut-down fixtures share
 * the global host_releases counter, which is reset in SetUp. They set running_jobs back to zero in
 * TearDown so that no later test starts with jobs counted. The module-mode fixture resets run_mode
 * after each test.
 */
#include "ui/shell/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/services/app.h"
#include "platform/os/child_process.h"
#include "tests/support/fake_host.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "ui/shell/fonts.h"
#include "ui/shell/platform.h"
#include "ui/shell/python.h"
#include "ui/shell/singletons.h"
#include "ui/shell/status.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::LogCapture;
using ombrix::test::read_file;
using ombrix::test::scratch_dir;
using ombrix::test::write_file;

// Folder names with quotes, a backslash, a newline and non-ASCII bytes; the example must still run
// in each one and report its path verbatim.
const char* const folder_names[] = {"quick", "it's \"quoted\"", "back\\slash", "new\nline", "caf\xc3\xa9 \xce\x94"};

class QuickExample : public ::testing::TestWithParam<const char*> {};

// The example runs and prints its own path, whatever the folder is called.
TEST_P(QuickExample, PrintsItsOwnPath) {
  const fs::path folder = scratch_dir("home") / GetParam();
  selkar::create_quick_example(folder);
  const fs::path file = folder / "example.py";
  ASSERT_TRUE(fs::is_regular_file(file));
  // No leftover ".part" file may remain beside the finished example.
  EXPECT_FALSE(fs::exists(fs::path(file).concat(".part")));
  // failed_step stays null only when the child was started and its output collected.
  const auto run = ombrix::os::run_and_collect(OMBRIX_PYTHON, {file.string()});
  ASSERT_EQ(run.failed_step, nullptr);
  EXPECT_EQ(run.status, 0) << run.output;
  // An exact match means the path is printed unescaped, even when it holds quotes or a newline.
  EXPECT_EQ(run.output, "This is a quick function example. Source code available at '" + file.string() + "'\n");
}

INSTANTIATE_TEST_SUITE_P(Names, QuickExample, ::testing::ValuesIn(folder_names));

// A folder that already holds a file gets no example, and the user's file is kept byte for byte.
TEST(QuickExampleFolder, AnythingAlreadyThereIsLeftAlone) {
  const fs::path folder = scratch_dir("quick");
  write_file(folder / "mine.py", "print(1)\n");
  selkar::create_quick_example(folder);
  EXPECT_FALSE(fs::exists(folder / "example.py"));
  EXPECT_EQ(read_file(folder / "mine.py"), "print(1)\n");
}

TEST(QuickExampleFolder, AnUnwritableFolderIsOneErrorLine) {
  LogCapture log;
  // blocker is a regular file, so blocker/quick cannot be made as a folder; the call must not
  // throw and must log exactly one line with the error prefix.
  const fs::path blocker = scratch_dir("blocked") / "file";
  write_file(blocker, "x");
  selkar::create_quick_example(blocker / "quick");
  int errors = 0;
  // rfind with position 0 is a starts-with test.
  for (const auto& m : log.messages()) errors += m.rfind("Error creating quick example: ", 0) == 0;
  EXPECT_EQ(errors, 1);
}

// Each case creates one file or folder, calls find_python_executable and compares the result after
// {d} is expanded.
struct python_case {
  const char* name;
  const char* setting;  // "{d}" is the scratch folder
  const char* present;  // relative to the scratch folder; empty: none
  const char* expected;
  bool venv = false;  // root/venv.txt names the virtual environment {d}/venv
};

// For example, bin_beside_lib has only bin/python3.11 present and expects
// "{d}/lib/../bin/python3.11", so the result is not normalised; a_folder_is_no_program makes a
// directory, which is skipped in favour of the fallback.
const python_case python_cases[] = {
    {"beside_the_library", "{d}/lib/libpython3.11.so", "lib/python3.11", "{d}/lib/python3.11"},
    {"bin_beside_lib", "{d}/lib/libpython3.11.so", "bin/python3.11", "{d}/lib/../bin/python3.11"},
    {"short_setting_uses_python_root", "x", "root/bin/python3.11", "{d}/root/bin/python3.11"},
    {"default_library_path", "", "root/lib/python3.11", "{d}/root/lib/python3.11"},
    {"a_folder_is_no_program", "{d}/lib/libpython3.11.so", "lib/python3.11/", "/usr/bin/python3.11"},
    {"space_and_quote", "{d}/it's here/libpython3.11.so", "it's here/python3.11", "{d}/it's here/python3.11"},
    {"recorded_venv_first", "", "root/bin/python3.11", "{d}/venv/bin/python3.11", true},
    {"recorded_venv_without_other", "x", "", "{d}/venv/bin/python3.11", true},
    {"chosen_library_wins_over_venv", "{d}/lib/libpython3.11.so", "lib/python3.11", "{d}/lib/python3.11", true},
};

std::string expand(std::string text, const fs::path& d) {
  // Replaces every "{d}" with the scratch folder, searching again from the start after each
  // replacement.
  for (auto at = text.find("{d}"); at != std::string::npos; at = text.find("{d}")) text.replace(at, 3, d.string());
  return text;
}

// Lets gtest print a case by its name instead of its raw fields.
void PrintTo(const python_case& c, std::ostream* os) { *os << c.name; }

class PythonLookup : public ::testing::TestWithParam<python_case> {};

TEST_P(PythonLookup, FirstExistingCandidate) {
  const auto& c = GetParam();
  const fs::path d = scratch_dir("py");
  const std::string present = c.present;
  // The interpreter library's own folder exists (`lib/../bin` goes through it).
  fs::create_directories(d / "lib");
  // A trailing slash in present means a directory is created rather than a file.
  if (!present.empty() && present.back() == '/') {
    fs::create_directories(d / present);
  } else if (!present.empty()) {
    write_file(d / present, "#!/bin/sh\n");
  }
  if (c.venv) {
    write_file(d / "venv" / "pyvenv.cfg", "home = /usr/bin\n");
    write_file(d / "venv" / "bin" / "python3.11", "#!/bin/sh\n");
    write_file(d / "root" / "venv.txt", (d / "venv").string() + "\n");
  }
  std::string expected = expand(c.expected, d);
  // The fallback is expected only when this machine really has it as a regular file; otherwise the
  // lookup should return an empty path.
  if (expected == "/usr/bin/python3.11" && !fs::is_regular_file(expected)) expected.clear();
  // A non-empty starting value shows that the function writes the out-parameter, even when it
  // writes an empty path.
  fs::path venv = "unset";
  // Arguments: the setting, the Python root folder, the fallback interpreter and the out-parameter
  // for the chosen environment.
  EXPECT_EQ(selkar::find_python_executable(expand(c.setting, d), d / "root", "/usr/bin/python3.11", &venv).string(),
            expected);
  // The environment the program runs in: the recorded one only when its
  // interpreter is the one chosen.
  EXPECT_EQ(venv, expected == (d / "venv/bin/python3.11").string() ? d / "venv" : fs::path());
}

INSTANTIATE_TEST_SUITE_P(Cases, PythonLookup, ::testing::ValuesIn(python_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct child_path_case {
  const char* name;
  const char* inherited;
  const char* expected;
};

const child_path_case child_path_cases[] = {
    {"none", nullptr, "/opt/it's here/bin"},
    {"empty", "", "/opt/it's here/bin"},
    {"one_folder", "/home/me/lib", "/opt/it's here/bin:/home/me/lib"},
    {"several_folders", "/a:/b", "/opt/it's here/bin:/a:/b"},
};

void PrintTo(const child_path_case& c, std::ostream* os) { *os << c.name; }

class ChildPythonPath : public ::testing::TestWithParam<child_path_case> {};

// Command mode's child finds the program's module first, then the user's.
TEST_P(ChildPythonPath, ProgramFolderComesFirst) {
  // The program folder comes first, joined to the inherited value with ':'; null or empty
  // inherited values give only the program folder.
  EXPECT_EQ(selkar::child_python_path("/opt/it's here/bin", GetParam().inherited), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildPythonPath, ::testing::ValuesIn(child_path_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Shut-down waits for running jobs; one still counted leaves the interpreter's
// host alone (the caller ends the process).
int host_releases = 0;
// Installed through set_host_release so each test can count how often shut-down releases the host.
void count_host_release() { ++host_releases; }

// Each case gives the running-job count, the expected return of finalize_singletons and the
// expected number of host releases.
struct shutdown_case {
  const char* name;
  int jobs;
  bool finished;
  int releases;
};

class Shutdown : public ::testing::TestWithParam<shutdown_case> {
 protected:
  void SetUp() override {
    host_releases = 0;
    trenka::lifecycle::set_host_release(&count_host_release);
  }
  void TearDown() override { selkar::Status::running_jobs = 0; }
};

TEST_P(Shutdown, NeverReleasesTheHostUnderARunningJob) {
  const auto& c = GetParam();
  LogCapture log;
  // A short wait keeps the one_job case fast, because that job is never cleared.
  selkar::jobs_wait = std::chrono::milliseconds(60);
  selkar::Status::running_jobs = c.jobs;
  // As the cases show, with no job it returns true and releases the host once; with one job it
  // returns false and never releases it.
  EXPECT_EQ(selkar::finalize_singletons(), c.finished);
  EXPECT_EQ(host_releases, c.releases);
  EXPECT_EQ(log.count("End of session"), 1);
  EXPECT_EQ(log.count("1 Python job(s) still running: the interpreter is left as it is"), c.jobs == 1 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Shutdown,
                         ::testing::Values(shutdown_case{"no_job", 0, true, 1}, shutdown_case{"one_job", 1, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Shutdown, AJobEndingWithinTheWaitIsAwaited) {
  LogCapture log;
  selkar::jobs_wait = std::chrono::milliseconds(5000);
  selkar::Status::running_jobs = 1;
  // The job clears the count after 50 ms, well inside the 5000 ms wait, so finalize must return
  // true.
  std::thread job([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    selkar::Status::running_jobs = 0;
  });
  EXPECT_TRUE(selkar::finalize_singletons());
  // Joined before the check so the thread has ended either way.
  job.join();
  EXPECT_EQ(host_releases, 1);
}

// Shut-down drops the user jobs that have not started and says how many; the
// running one is awaited as before and ends on its own.
struct queued_case {
  const char* name;
  int submitted;  // user jobs, the first held until after shut-down
  bool finished;
  const char* dropped_line;  // nullptr: none
};

class QueuedAtShutdown : public ::testing::TestWithParam<queued_case> {
 protected:
  void SetUp() override {
    trenka::lifecycle::set_host_release(&count_host_release);
    // Sends Python runs to host_ so that the test decides when each run returns.
    selkar::Python::host_override = &host_;
  }
  void TearDown() override {
    selkar::Python::host_override = nullptr;
    selkar::Status::running_jobs = 0;
  }
  ombrix::test::FakeHost host_;
};

TEST_P(QueuedAtShutdown, JobsNotStartedAreDroppedAndCounted) {
  const auto& c = GetParam();
  LogCapture log;
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  // Each run blocks until open is set (at most 60 s), so the first job is still running at
  // shut-down and any later ones are still queued.
  host_.on_run = [&](const ombrix::test::run_call_t&) -> std::uint8_t {
    std::unique_lock lock(mutex);
    opened.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
    return 0;
  };
  for (int i = 0; i < c.submitted; ++i) selkar::Python::process_text("job" + std::to_string(i) + " = 1", true);
  // Waits until the first job has reached the host, so it counts as running before shut-down
  // starts.
  if (c.submitted > 0) ASSERT_TRUE(host_.wait_for_runs(1));
  selkar::jobs_wait = std::chrono::milliseconds(60);
  // While a job is held open, finalize gives up after the 60 ms wait and returns false.
  EXPECT_EQ(selkar::finalize_singletons(), c.finished);
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  // Releases the held run after shut-down, then polls for up to 60 s until no job is counted.
  opened.notify_all();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (selkar::Status::running_jobs.load() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(selkar::Status::running_jobs.load(), 0);
  // Only the job that had started ran.
  EXPECT_EQ(host_.runs().size(), c.submitted > 0 ? 1u : 0u);
  int dropped_lines = 0;
  for (const std::string& line : log.messages())
    dropped_lines += line.find("dropped at shut-down") != std::string::npos;
  EXPECT_EQ(dropped_lines, c.dropped_line != nullptr ? 1 : 0);
  // With 4 submitted, 1 is running and 3 are queued, which gives the "3 queued" line.
  if (c.dropped_line != nullptr) EXPECT_EQ(log.count(c.dropped_line), 1);
  // The handler captures locals of this test, so it is cleared before they go out of scope.
  host_.on_run = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueuedAtShutdown,
    ::testing::Values(queued_case{"no_job", 0, true, nullptr}, queued_case{"one_running", 1, false, nullptr},
                      queued_case{"one_running_three_queued", 4, false, "3 queued Python job(s) dropped at shut-down"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Module mode: no window; the first DPI check of a later loop always sees a
// change, and a missing font ends start-up with the font's own text.
class ModuleMode : public ::testing::Test {
 protected:
  // Resets run_mode so that the mode left by these tests does not carry into later ones.
  void TearDown() override { trenka::run_mode = trenka::run_mode_none; }
};

TEST_F(ModuleMode, FirstDpiCheckSeesAChange) {
  trenka::init_pyd();
  selkar::initialize_singletons();
  // Right after start-up, last_dpi holds 0xFFFF, so the first update_dpi reports a change and a
  // second call with the same DPI reports none.
  EXPECT_EQ(selkar::Platform::last_dpi, 0xFFFFu);
  EXPECT_TRUE(selkar::Platform::update_dpi());
  EXPECT_FALSE(selkar::Platform::update_dpi());
  EXPECT_TRUE(selkar::finalize_singletons());
}

TEST_F(ModuleMode, MissingFontThrows) {
  trenka::init_pyd();
  // The font path is saved and restored so later tests see the original path.
  const std::string saved = selkar::Fonts::text_file;
  selkar::Fonts::text_file = (scratch_dir("fonts") / "none.ttf").string();
  try {
    selkar::initialize_singletons();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Required system font is missing: " + selkar::Fonts::text_file);
  }
  selkar::Fonts::text_file = saved;
  // Shut-down still runs after the failed start-up, and its result is not checked.
  selkar::finalize_singletons();
}

}  // namespace

/*
 * Tests how the library finds, starts and refuses a Python runtime. Each test but the last starts
 * the library itself, with a chosen program folder and optionally the general/python311 setting,
 * and then calls initialize_full. A refused start shows up as a std::runtime_error whose text
 * start_error returns. expect_caller_goes_on_without_python then checks that each host call gives
 * back its failure value and that no C API function stays bound. A runtime can be loaded only once
 * per process, so these tests use OMBRIX_NEEDS_FRESH_PROCESS; the last test instead binds a second
 * time to the shared session's running runtime.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "base/python/capi.h"
#include "base/python/runtime.h"
#include "base/services/config.h"
#include "base/services/format.h"
#include "base/services/sys.h"
#include "tests/base/python/python_session.h"
#include "tests/support/temp_home.h"

namespace {

// The library in the built program folder. Tests that need a working runtime point the setting at
// its canonical path or link to it.
const std::filesystem::path bin_runtime = std::filesystem::path(OMBRIX_BIN_DIR) / "python" / "libpython3.11.so.1.0";

// A program folder without a python folder: only a configured runtime can start.
std::filesystem::path empty_program_folder() { return ombrix::test::scratch_dir("app"); }

// Returns the start error's text, or an empty string when initialize_full succeeds. Exceptions of
// other types are not caught here and fail the test.
std::string start_error() {
  try {
    python::wrap()->initialize_full();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// After a failed start the host object still exists but is not initialized, and a null Py_DecRef
// shows that no function pointer stayed bound. Each entry point returns its failure value: 255
// from run_text and evaluate, -1 from run_file, update and set_attr, and null from find_by_name.
// evaluate leaves its output at 1.5, and setting callbacks or calling pyout just returns.
void expect_caller_goes_on_without_python() {
  python::IPythonWrap* host = python::wrap();
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->is_initialized());
  EXPECT_EQ(python::Py_DecRef, nullptr);
  EXPECT_EQ(host->run_text("x = 1", true), 255);
  EXPECT_EQ(host->run_file("script.py"), -1);
  EXPECT_EQ(host->update(), -1);
  var_t value(1.5);
  EXPECT_EQ(host->evaluate("v", "2", value), 255);
  EXPECT_EQ(static_cast<double>(value), 1.5);
  EXPECT_EQ(host->set_attr("v", "a", 2.0), -1);
  EXPECT_EQ(host->find_by_name("x"), nullptr);
  host->set_callback_stdout([](std::string) {});
  host->set_callback_morvit({});
  python::pyout("nothing to write to");
  // With no interpreter running, the error state reads as empty and the minor version reads as 0.
  EXPECT_FALSE(python::has_error());
  EXPECT_EQ(python::get_error(), "No error");
  EXPECT_EQ(python::get_minor_version(), 0);
}

// The pinned version of a package in requirements.txt.
std::string pinned(const std::string& package) {
  // Reads requirements.txt from the source tree, so the version checks follow its pins instead of
  // fixed numbers.
  const std::string text = ombrix::test::read_file(std::filesystem::path(OMBRIX_SOURCE_DIR) / "requirements.txt");
  const std::string key = package + "==";
  // Finds the first 'package==' anywhere in the text; with no match the result is empty.
  const auto at = text.find(key);
  if (at == std::string::npos) return "";
  const auto end = text.find_first_of("\r\n", at);
  // Takes the text after '==' up to the next CR or LF, or to the end of the file. For a line
  // 'pkg==1.2\r\n', the key 'pkg==' is followed by '1.2'.
  return text.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

TEST(RuntimeStart, ProgramFolderRuntimeRunsInTheRecordedVenv) {
  // Nothing may have been loaded yet in this process. The macro then marks the process as used, so
  // a second such test in it skips.
  OMBRIX_NEEDS_FRESH_PROCESS();
  // Started from another environment: the embedded interpreter still is the
  // recorded one, on the runtime's own home.
  setenv("VIRTUAL_ENV", "/nonexistent/venv", 1);
  // The calling environment points at a venv that does not exist; the asserts below show that the
  // interpreter ignores it.
  setenv("PATH", ("/nonexistent/venv/bin:" + std::string(getenv("PATH"))).c_str(), 1);
  setenv("PYTHONPATH", OMBRIX_PYTHON_STUB, 1);
  ombrix::test::start_library(std::string(OMBRIX_BIN_DIR) + "/ombrix_app");
  const std::filesystem::path venv = python::recorded_venv(std::filesystem::path(OMBRIX_BIN_DIR) / "python");
  // Without a recorded venv the prefix checks below would mean nothing, so the test stops here.
  ASSERT_FALSE(venv.empty());
  python::IPythonWrap* host = python::wrap();
  ASSERT_NO_THROW(host->initialize_full());
  EXPECT_TRUE(host->is_initialized());
  // capi::complete reports the bindings as complete, and the version read back from the runtime is
  // 3.11.
  EXPECT_TRUE(python::capi::complete());
  EXPECT_EQ(python::get_minor_version(), 11);
  const std::string home = python::runtime_home(bin_runtime).string();
  ASSERT_FALSE(home.empty());
  ASSERT_FALSE(pinned("pandas").empty());
  // Placeholders: {0} is the runtime home, used as base prefix; {1} the program folder and {2} the
  // user plugins folder, which must be the last two sys.path entries; {3} the stub module folder;
  // {4} the recorded venv, which is both prefix and the home of the data packages; {5} and {6} the
  // pinned pandas and numpy versions. Each assert carries the actual value, which reaches stderr
  // on failure.
  const std::string checks = trenka::format(
      "import sys, os\n"
      "assert sys.base_prefix == '{0}', sys.base_prefix\n"
      "assert sys.prefix == '{4}', sys.prefix\n"
      "assert sys.executable == '{4}/bin/python3.11', sys.executable\n"
      "assert sys.path[-2:] == ['{1}', '{2}'], sys.path\n"
      "assert ombrix.__file__.startswith('{3}')\n"
      "import numpy, pandas, scipy, pyarrow, h5py\n"
      "for m in (numpy, pandas, scipy, pyarrow, h5py):\n"
      "    assert m.__file__.startswith('{4}/'), m.__file__\n"
      "assert pandas.__version__ == '{5}', pandas.__version__\n"
      "assert numpy.__version__ == '{6}', numpy.__version__\n",
      home, std::string(OMBRIX_BIN_DIR), (ombrix::test::home() / ".ombrix" / "plugins").string(),
      std::string(OMBRIX_PYTHON_STUB), venv.string(), pinned("pandas"), pinned("numpy"));
  std::string errors;
  // Collects stderr so that a failed assert's traceback appears in the test output.
  host->set_callback_stderr([&errors](std::string text) { errors += text; });
  EXPECT_EQ(host->run_text(checks, false), 0) << errors;
}

// A program folder whose runtime names no virtual environment.
std::filesystem::path program_folder_without_venv() {
  const auto app = empty_program_folder();
  std::filesystem::create_directories(app / "python");
  // Only a link to the built library goes into the python folder, with nothing else beside it.
  std::filesystem::create_symlink(std::filesystem::canonical(bin_runtime), app / "python" / bin_runtime.filename());
  return app;
}

TEST(RuntimeStart, WithoutAVenvTheSystemInterpreterRunsAndIsLogged) {
  OMBRIX_NEEDS_FRESH_PROCESS();
  setenv("PYTHONPATH", OMBRIX_PYTHON_STUB, 1);
  ombrix::test::start_library((program_folder_without_venv() / "ombrix_app").string());
  // The start must succeed anyway, with prefix and base prefix both at the runtime home.
  ASSERT_EQ(start_error(), "");
  const std::string home = python::runtime_home(bin_runtime).string();
  EXPECT_EQ(python::wrap()->run_text(
                trenka::format("import sys\n"
                               "assert sys.prefix == sys.base_prefix == '{0}', sys.prefix\n"
                               "assert sys.executable == '{0}/bin/python3.11', sys.executable\n",
                               home),
                false),
            0);
  // The fallback must appear in the log as a warning line naming the interpreter that runs.
  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  const std::string line = "Python runs as '" + home + "/bin/python3.11', without a virtual environment";
  EXPECT_NE(log.find(" ## warn ## " + line + "\n"), std::string::npos) << log;
  // find and rfind agree only when the line occurs exactly once.
  EXPECT_EQ(log.find(line), log.rfind(line)) << "logged more than once";
}

// A runtime the user chose runs as its own interpreter, even beside a venv.
TEST(RuntimeStart, AChosenRuntimeIgnoresTheRecordedVenv) {
  OMBRIX_NEEDS_FRESH_PROCESS();
  setenv("PYTHONPATH", OMBRIX_PYTHON_STUB, 1);
  ombrix::test::start_library(std::string(OMBRIX_BIN_DIR) + "/ombrix_app");
  ASSERT_FALSE(python::recorded_venv(std::filesystem::path(OMBRIX_BIN_DIR) / "python").empty());
  // The setting names the same library the program folder holds, yet with the recorded venv
  // present the interpreter must still start without it, its prefix equal to its base prefix.
  trenka::config::set("general", "python311", std::filesystem::canonical(bin_runtime).string());
  ASSERT_EQ(start_error(), "");
  EXPECT_EQ(python::wrap()->run_text("import sys\nassert sys.prefix == sys.base_prefix, sys.prefix", false), 0);
}

TEST(RuntimeStart, ConfiguredRuntimeIsLoaded) {
  OMBRIX_NEEDS_FRESH_PROCESS();
  setenv("PYTHONPATH", OMBRIX_PYTHON_STUB, 1);
  ombrix::test::start_library((empty_program_folder() / "ombrix_app").string());
  trenka::config::set("general", "python311", std::filesystem::canonical(bin_runtime).string());
  ASSERT_EQ(start_error(), "");
  EXPECT_TRUE(python::wrap()->is_initialized());
  // The ombrix module must already be bound in the main namespace and be the same object that a
  // fresh import returns.
  EXPECT_EQ(python::wrap()->run_text("import ombrix as o\nassert o is ombrix", false), 0);
}

struct setting_case_t {
  const char* name;
  // An absent optional leaves the setting unset; a present one is written, even when it is empty.
  std::optional<std::string> setting;
};

void PrintTo(const setting_case_t& c, std::ostream* os) { *os << c.name; }

class ShortSetting : public ::testing::TestWithParam<setting_case_t> {};

// Unset, empty and one-character settings are all passed over in favour of the default library
// path inside the program folder. That folder is empty, so loading fails with a message naming
// that path. rfind(expected, 0) equals 0 only when the message starts with expected, which leaves
// the system's own error text free.
TEST_P(ShortSetting, DefaultRuntimeOfTheProgramFolderIsTried) {
  OMBRIX_NEEDS_FRESH_PROCESS();
  const auto app = empty_program_folder();
  ombrix::test::start_library((app / "ombrix_app").string());
  if (GetParam().setting) trenka::config::set("general", "python311", *GetParam().setting);
  const std::string message = start_error();
  const std::string expected = "Could not load dynamic library at " +
                               (app / "python" / "libpython3.11.so.1.0").string() + ". System error message: ";
  EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
  expect_caller_goes_on_without_python();
}

INSTANTIATE_TEST_SUITE_P(Table, ShortSetting,
                         ::testing::Values(setting_case_t{"unset", std::nullopt}, setting_case_t{"empty", ""},
                                           setting_case_t{"one_character", "x"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct failure_case_t {
  const char* name;
  std::string library;
  // Matched as a prefix of the error text.
  std::string message_start;
};

void PrintTo(const failure_case_t& c, std::ostream* os) { *os << c.name; }

class FailedStart : public ::testing::TestWithParam<failure_case_t> {};

// Each row fails at a different stage: the file cannot be opened, the library lacks Py_DecRef, or
// the runtime reports a version other than 3.11. In every case the caller must still be able to go
// on without Python.
TEST_P(FailedStart, IsReportedAndNothingStaysBound) {
  OMBRIX_NEEDS_FRESH_PROCESS();
  ombrix::test::start_library((empty_program_folder() / "ombrix_app").string());
  trenka::config::set("general", "python311", GetParam().library);
  const std::string message = start_error();
  EXPECT_EQ(message.rfind(GetParam().message_start, 0), 0u) << message;
  expect_caller_goes_on_without_python();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedStart,
    ::testing::Values(
        failure_case_t{"missing_file", "/nonexistent/libpython3.11.so.1.0",
                       "Could not load dynamic library at /nonexistent/libpython3.11.so.1.0. System error message: "},
        failure_case_t{"not_a_runtime", std::string(OMBRIX_BIN_DIR) + "/libtrenka.so",
                       "Could not load function 'Py_DecRef'"},
        failure_case_t{"wrong_version", OMBRIX_FAKE_RUNTIME,
                       "ombrix is only compatible with Python 3.11. The version provided is 3.12.1 (main, fake "
                       "runtime)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused version must leave the fake runtime finalized exactly once, with every lock it took
// released, as its counters show.
TEST(RuntimeStart, WrongVersionIsEndedAgain) {
  OMBRIX_NEEDS_FRESH_PROCESS();
  ombrix::test::start_library((empty_program_folder() / "ombrix_app").string());
  trenka::config::set("general", "python311", OMBRIX_FAKE_RUNTIME);
  EXPECT_NE(start_error(), "");
  // The runtime stays mapped after its last close, so its counters can be read.
  void* fake = dlopen(OMBRIX_FAKE_RUNTIME, RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD returns a handle only for a library that is still mapped; a null here means the
  // counters cannot be read.
  ASSERT_NE(fake, nullptr);
  auto finalize_count = reinterpret_cast<int (*)()>(dlsym(fake, "fake_finalize_count"));
  auto lock_balance = reinterpret_cast<int (*)()>(dlsym(fake, "fake_lock_balance"));
  ASSERT_NE(finalize_count, nullptr);
  // One finalize and a zero lock balance mean the refused interpreter was ended once and left no
  // lock held.
  EXPECT_EQ(finalize_count(), 1);
  EXPECT_EQ(lock_balance(), 0);
  // Drops the reference that this dlopen added.
  dlclose(fake);
}

TEST(RuntimeStart, ModuleThatCannotBeImportedFailsTheStart) {
  OMBRIX_NEEDS_FRESH_PROCESS();
  // Without the stub folder on PYTHONPATH the ombrix module cannot be found, and the import
  // error's text becomes the start error.
  unsetenv("PYTHONPATH");
  ombrix::test::start_library((empty_program_folder() / "ombrix_app").string());
  trenka::config::set("general", "python311", std::filesystem::canonical(bin_runtime).string());
  EXPECT_EQ(start_error(), "No module named 'ombrix'");
  expect_caller_goes_on_without_python();
}

TEST(RuntimeStart, ShutDownEndsTheInterpreterAndReleasesTheCallbacks) {
  OMBRIX_NEEDS_FRESH_PROCESS();
  setenv("PYTHONPATH", OMBRIX_PYTHON_STUB, 1);
  ombrix::test::start_library(std::string(OMBRIX_BIN_DIR) + "/ombrix_app");
  python::IPythonWrap* host = python::wrap();
  ASSERT_NO_THROW(host->initialize_full());
  // The callbacks capture copies of this pointer, so its use count shows whether the host still
  // holds them.
  auto sentinel = std::make_shared<std::string>();
  host->set_callback_stdout([sentinel](std::string text) { *sentinel += text; });
  host->set_callback_stderr([sentinel](std::string text) { *sentinel += text; });
  ASSERT_EQ(host->run_text("x = [1, 2]\nprint(len(x))", true), 0);
  ASSERT_EQ(host->update(), 0);
  auto kept = host->find_by_name("x");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(*sentinel, "2\n");
  // The count is above one while the host keeps the callbacks.
  EXPECT_GT(sentinel.use_count(), 1);
  // Shutting down must clear the host and the bound C API and drop both callbacks, leaving the
  // test's pointer as the only owner.
  trenka::shut();
  EXPECT_EQ(python::wrap(), nullptr);
  EXPECT_EQ(python::Py_DecRef, nullptr);
  EXPECT_EQ(sentinel.use_count(), 1);
  // A wrapper kept past the shut-down calls nothing any more.
  EXPECT_EQ(kept->get_repr(), "n/a");
  kept->set_flag_on(0x20);
  // set_flag_on changes only the wrapper's own flags, which read 0x21 afterwards.
  EXPECT_EQ(kept->get_flags(), 0x21);
  EXPECT_TRUE(kept->call_get_path().empty());
  kept.reset();
  trenka::shut();  // a second shut-down does nothing
}

TEST(RuntimeStart, RunningRuntimeIsOnlyBoundAgain) {
  // Uses the shared session, so the runtime is already running when load_library binds it a second
  // time into a separate runtime_t.
  OMBRIX_USE_SESSION();
  auto& host = ombrix::test::python_session();
  python::runtime_t second;
  ASSERT_NO_THROW(python::load_library(second, bin_runtime));
  // No main interpreter state is recorded for a runtime this call did not start. finalize on it
  // therefore leaves the running interpreter alone, and the session keeps executing code.
  EXPECT_EQ(second.main_state, nullptr);
  python::finalize(second);  // not this runtime's interpreter: left running
  EXPECT_TRUE(host.is_initialized());
  EXPECT_EQ(host.run_text("y = 2", false), 0);
}

}  // namespace

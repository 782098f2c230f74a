// Which interpreter the program's runtime starts as: the virtual environment
// named beside the runtime, or the runtime's own home when there is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "base/python/runtime.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::scratch_dir;
using ombrix::test::write_file;

// The runtime library in the build's program folder, used where a real runtime home must be found.
const fs::path bin_runtime = fs::path(OMBRIX_BIN_DIR) / "python" / "libpython3.11.so.1.0";

// A virtual environment's two marks: its pyvenv.cfg and its interpreter.
void make_venv(const fs::path& folder, bool config, bool program) {
  // Either mark can be left out, so the tables can test folders that lack pyvenv.cfg or the
  // interpreter.
  fs::create_directories(folder / "bin");
  if (config) write_file(folder / "pyvenv.cfg", "home = /usr/bin\n");
  if (program) write_file(folder / python::venv_program, "#!/bin/sh\n");
}

// One RecordedVenv row. A null text means no pointer file is written; "{v}" is replaced with the
// venv's absolute path.
struct pointer_case_t {
  const char* name;
  const char* text;  // the pointer file's text ("{v}": the venv folder); null: no file
  bool config;
  bool program;
  bool found;
};

// Only an absolute path to an existing folder with both marks is accepted, with either style of
// line end. An empty file, a relative path, a missing folder or a missing mark gives an empty
// path.
const pointer_case_t pointer_cases[] = {
    {"no_file", nullptr, true, true, false},
    {"names_a_venv", "{v}\n", true, true, true},
    {"without_line_end", "{v}", true, true, true},
    {"windows_line_end", "{v}\r\n", true, true, true},
    {"empty_file", "", true, true, false},
    {"relative_path", "venv\n", true, true, false},
    {"folder_without_pyvenv_cfg", "{v}\n", false, true, false},
    {"venv_without_python311", "{v}\n", true, false, false},
    {"missing_folder", "{v}/gone\n", true, true, false},
};

void PrintTo(const pointer_case_t& c, std::ostream* os) { *os << c.name; }

class RecordedVenv : public ::testing::TestWithParam<pointer_case_t> {};

TEST_P(RecordedVenv, OnlyAnAbsoluteVenvFolderCounts) {
  const auto& c = GetParam();
  const fs::path runtime = scratch_dir("runtime");
  // The venv folder name holds a blank and an apostrophe, and the pointer text must still resolve
  // to it.
  const fs::path venv = scratch_dir("it's a venv");
  make_venv(venv, c.config, c.program);
  if (c.text != nullptr) {
    std::string text = c.text;
    if (auto at = text.find("{v}"); at != std::string::npos) text.replace(at, 3, venv.string());
    write_file(runtime / python::venv_file_name, text);
  }
  EXPECT_EQ(python::recorded_venv(runtime), c.found ? venv : fs::path());
}

INSTANTIATE_TEST_SUITE_P(Table, RecordedVenv, ::testing::ValuesIn(pointer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct choice_case_t {
  const char* name;
  bool venv_valid;
  bool pass_venv;
  bool in_venv;
};

// not_a_venv passes a folder without pyvenv.cfg, which is ignored as if no venv were given.
const choice_case_t choice_cases[] = {
    {"venv_given", true, true, true},
    {"no_venv", true, false, false},
    {"not_a_venv", false, true, false},
};

void PrintTo(const choice_case_t& c, std::ostream* os) { *os << c.name; }

class InterpreterChoice : public ::testing::TestWithParam<choice_case_t> {};

// The home always comes from the runtime. Only the program moves to the venv's bin/python3.11, and
// only when a valid venv is passed.
TEST_P(InterpreterChoice, TheHomeStaysTheProgramFollowsTheVenv) {
  const auto& c = GetParam();
  const fs::path home = python::runtime_home(bin_runtime);
  ASSERT_FALSE(home.empty());
  const fs::path venv = scratch_dir("venv");
  make_venv(venv, c.venv_valid, true);
  const auto chosen = python::choose_interpreter(bin_runtime, c.pass_venv ? venv : fs::path());
  EXPECT_EQ(chosen.home, home);
  EXPECT_EQ(chosen.program, (c.in_venv ? venv : home) / "bin" / "python3.11");
  EXPECT_EQ(chosen.venv, c.in_venv ? venv : fs::path());
}

INSTANTIATE_TEST_SUITE_P(Table, InterpreterChoice, ::testing::ValuesIn(choice_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bare library file with no home beside it gives all three paths empty, even when a valid venv
// is passed.
TEST(InterpreterChoice, ALibraryWithoutHomeChoosesNothing) {
  const fs::path venv = scratch_dir("venv");
  make_venv(venv, true, true);
  const fs::path library = scratch_dir("lib") / "libpython3.11.so.1.0";
  write_file(library, "");
  const auto chosen = python::choose_interpreter(library, venv);
  EXPECT_TRUE(chosen.home.empty());
  EXPECT_TRUE(chosen.program.empty());
  EXPECT_TRUE(chosen.venv.empty());
}

// The build names the project's virtual environment in the program folder.
TEST(InterpreterChoice, TheBuildRecordsTheProjectVenv) {
  // Reads the pointer file beside the build's runtime and checks that it names the source tree's
  // .venv. fs::equivalent compares the folders themselves rather than their path texts.
  const fs::path venv = python::recorded_venv(fs::path(OMBRIX_BIN_DIR) / "python");
  ASSERT_FALSE(venv.empty()) << "no " << python::venv_file_name << " in the program folder";
  EXPECT_TRUE(fs::equivalent(venv, fs::path(OMBRIX_SOURCE_DIR) / ".venv")) << venv;
}

}  // namespace

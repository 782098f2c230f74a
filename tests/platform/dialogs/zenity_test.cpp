/*
 * Checks the zenity dialog helpers, from the argument strings they build to a real run of the
 * program. Each file glob is rewritten so it ignores letter case, filter rows become --file-filter
 * arguments with the chosen row moved first, and open, folder and save dialogs each get their own
 * argument list. The run tests put a fake zenity first on PATH, set what it prints and its exit
 * status, then compare the parsed answer and the arguments the fake received. A last test empties
 * PATH to see a missing program reported with its errno.
 */
#include "platform/dialogs/zenity.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/platform/dialogs/fake_zenity.h"

namespace {

namespace dialogs = ombrix::dialogs;
using strings = std::vector<std::string>;

struct glob_case {
  const char* glob;
  const char* expected;
};

// Each ASCII letter becomes a bracket of its lower then upper case, while '*', '?', digits, '.'
// and '_' are copied, so "*.7z" gives "*.7[zZ]".
const glob_case glob_cases[] = {
    {"*.csv", "*.[cC][sS][vV]"},
    {"*", "*"},
    {"*.7z", "*.7[zZ]"},
    {"*.so*", "*.[sS][oO]*"},
    {"data_?.h5", "[dD][aA][tT][aA]_?.[hH]5"},
    {"*.\xc3\xa9t", "*.\xc3\xa9[tT]"},  // bytes above ASCII stay as they are
};

class CaseInsensitive : public ::testing::TestWithParam<glob_case> {};

TEST_P(CaseInsensitive, Glob) { EXPECT_EQ(dialogs::case_insensitive(GetParam().glob), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, CaseInsensitive, ::testing::ValuesIn(glob_cases));

// The second field of each row is its pattern list; filter_args splits it on ", " into separate
// case-insensitive globs joined by spaces.
const std::vector<dialogs::filter_t> data_filters = {
    {"All files (*)", "*"},
    {"Compressed Files (*.7z, *.zip)", "*.7z, *.zip"},
    {"Delimiter-separated Values (*.csv, *.tsv, *.txt)", "*.csv, *.tsv, *.txt"},
};

struct filter_case {
  const char* name;
  std::vector<dialogs::filter_t> filters;
  int index;
  strings expected;
};

// index counts from 1: 1 keeps the order, 2 moves the second row to the front, and 9, past the
// rows, leaves the order as given. A *.dll row is replaced whole by a shared-library row whose
// *.so* pattern also matches versioned names, ';' also separates patterns, and a '|' in a label
// becomes '/', leaving the one " | " between label and patterns. No rows give no arguments.
const filter_case filter_cases[] = {
    {"first_preselected",
     data_filters,
     1,
     {"--file-filter=All files (*) | *", "--file-filter=Compressed Files (*.7z, *.zip) | *.7[zZ] *.[zZ][iI][pP]",
      "--file-filter=Delimiter-separated Values (*.csv, *.tsv, *.txt) | *.[cC][sS][vV] *.[tT][sS][vV] "
      "*.[tT][xX][tT]"}},
    {"second_goes_first",
     data_filters,
     2,
     {"--file-filter=Compressed Files (*.7z, *.zip) | *.7[zZ] *.[zZ][iI][pP]", "--file-filter=All files (*) | *",
      "--file-filter=Delimiter-separated Values (*.csv, *.tsv, *.txt) | *.[cC][sS][vV] *.[tT][sS][vV] "
      "*.[tT][xX][tT]"}},
    {"index_out_of_range_keeps_order",
     {{"A", "*.a"}, {"B", "*.b"}},
     9,
     {"--file-filter=A | *.[aA]", "--file-filter=B | *.[bB]"}},
    {"dll_becomes_shared_library",
     {{"Dynamic-Link Libraries (*.dll)", "*.dll"}},
     1,
     {"--file-filter=Shared libraries (*.so) | *.[sS][oO]*"}},
    {"semicolons_and_bar",
     {{"Py | scripts", "*.py;*.pyw"}},
     1,
     {"--file-filter=Py / scripts | *.[pP][yY] *.[pP][yY][wW]"}},
    {"none", {}, 1, {}},
};

class FilterArgs : public ::testing::TestWithParam<filter_case> {};

TEST_P(FilterArgs, Rows) {
  const auto& c = GetParam();
  EXPECT_EQ(dialogs::filter_args(c.filters, c.index), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterArgs, ::testing::ValuesIn(filter_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// open_args adds a '/' to a folder that lacks one and leaves out --filename for an empty folder;
// the separator is a line break, so each chosen path comes back on its own line. save_args keeps
// the quotes in the name as they are.
TEST(ZenityArgs, Commands) {
  const std::vector<dialogs::filter_t> py = {{"Python Scripts (*.py)", "*.py"}};
  EXPECT_EQ(dialogs::open_args(py, 1, "/data/runs"),
            (strings{"--file-selection", "--multiple", "--separator=\n", "--filename=/data/runs/",
                     "--file-filter=Python Scripts (*.py) | *.[pP][yY]"}));
  EXPECT_EQ(dialogs::open_args({}, 1, "/data/runs/"),
            (strings{"--file-selection", "--multiple", "--separator=\n", "--filename=/data/runs/"}));
  EXPECT_EQ(dialogs::open_args({}, 1, ""), (strings{"--file-selection", "--multiple", "--separator=\n"}));
  EXPECT_EQ(dialogs::folder_args("Select a folder"),
            (strings{"--file-selection", "--directory", "--title=Select a folder"}));
  EXPECT_EQ(dialogs::save_args(py, 1, "model 'a'.py"),
            (strings{"--file-selection", "--save", "--confirm-overwrite", "--filename=model 'a'.py",
                     "--file-filter=Python Scripts (*.py) | *.[pP][yY]"}));
}

// These paths hold a space, quotes, a backslash and bytes above ASCII, so any quoting or decoding
// on the way back would change them.
const std::string odd_path_a = "/tmp/with space/it's \"quoted\"\\back.csv";
const std::string odd_path_b = std::string("/tmp/latin1-\xe9\xff.mat");

struct run_case {
  const char* name;
  std::string out;
  int status;
  dialogs::answer_t::status_t expected;
  strings paths;
};

// Output is split on line breaks and a missing final one is allowed; any status other than 0 gives
// cancelled with no paths, even when a path was printed, and status 0 with no output is a
// confirmed empty answer.
const run_case run_cases[] = {
    {"two_paths", odd_path_a + "\n" + odd_path_b + "\n", 0, dialogs::answer_t::confirmed, {odd_path_a, odd_path_b}},
    {"no_final_line_break", odd_path_b, 0, dialogs::answer_t::confirmed, {odd_path_b}},
    {"cancel", "", 1, dialogs::answer_t::cancelled, {}},
    {"error_status", "/tmp/x\n", 5, dialogs::answer_t::cancelled, {}},
    {"confirmed_nothing", "", 0, dialogs::answer_t::confirmed, {}},
};

class ZenityRun : public ::testing::TestWithParam<run_case> {};

// Only standard output counts; the noise on standard error is never a path.
TEST_P(ZenityRun, Answer) {
  const auto& c = GetParam();
  // The fake lives for this case only; its destructor puts PATH back.
  ombrix::test::FakeZenity zenity;
  zenity.answer(c.out, c.status);
  const strings args = dialogs::open_args({{"All", "*"}}, 1, "/tmp");
  const auto answer = dialogs::run(args);
  // The fake saved its arguments NUL-separated, so this shows each one arrived whole, the
  // line-break separator included.
  EXPECT_EQ(zenity.args(), args);
  EXPECT_EQ(answer.status, c.expected);
  EXPECT_EQ(answer.paths, c.paths);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZenityRun, ::testing::ValuesIn(run_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZenityRun, MissingProgram) {
  // PATH is pointed at an empty scratch folder so no zenity can be found, and is restored right
  // after the run.
  const std::string path_before = getenv("PATH");
  setenv("PATH", ombrix::test::scratch_dir("empty-path").c_str(), 1);
  const auto answer = dialogs::run(dialogs::folder_args("Select a folder"));
  setenv("PATH", path_before.c_str(), 1);
  // A program that cannot be found is its own status, with the errno of the failed start kept in
  // error.
  EXPECT_EQ(answer.status, dialogs::answer_t::missing);
  EXPECT_EQ(answer.error, ENOENT);
  EXPECT_TRUE(answer.paths.empty());
}

}  // namespace

/*
 * Checks the file dialogs against a fake zenity on PATH and against a preset back end read from an
 * answers file. Each zenity test queues the fake's output and exit status, calls open_files,
 * choose_folder or save_file, and then checks both the records the call updated and the argument
 * list zenity received. A false return must leave the records as they were. Files that do not
 * exist are dropped with one log line. The preset tests set an environment variable before
 * resetting the back end, so that dialogs::backend() builds a PresetBackend from that file.
 */
#include "ui/shell/dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/platform/dialogs/fake_zenity.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "ui/shell/preset_dialogs.h"

namespace {

namespace dialogs = selkar::dialogs;
namespace fs = std::filesystem;
using ombrix::test::FakeZenity;
using ombrix::test::LogCapture;
using ombrix::test::scratch_dir;
using ombrix::test::write_file;

// Each test talks to zenity (the fake on PATH) unless it installs another back end.
class Dialogs : public ::testing::Test {
 protected:
  // TearDown resets to null so that the zenity back end does not carry over into the preset tests,
  // which reset it themselves and expect it to be rebuilt.
  void SetUp() override { dialogs::set_backend(dialogs::make_zenity_backend()); }
  void TearDown() override { dialogs::set_backend(nullptr); }
};

// Three existing files with awkward names in one folder, plus one that is gone.
TEST_F(Dialogs, OpenAppendsExistingFilesInOrder) {
  LogCapture log;
  FakeZenity zenity;
  const fs::path folder = scratch_dir("runs");
  // Spaces, an apostrophe, double quotes, a backslash and bytes that are not UTF-8 check that each
  // output line comes back byte for byte, with no unquoting.
  const std::vector<std::string> names = {"a b.csv", "it's \"q\"\\x.mat", std::string("lat\xe9\xff.wav")};
  std::string out;
  for (const auto& n : names) {
    write_file(folder / n, "x");
    out += (folder / n).string() + "\n";
  }
  // This file is never written, so it must be dropped from the results and logged once, while the
  // three real files are kept.
  out += (folder / "gone.csv").string() + "\n";
  zenity.answer(out, 0);

  dialogs::open_dialog_t dialog;
  // Results are appended to, not replaced, so this entry must stay at index 0 and the chosen files
  // follow it.
  dialog.results = {"/already/there"};
  dialog.filter = {{"All Files (*)", "*"}, {"Delimiter-separated Values (*.csv)", "*.csv"}};
  // The index counts from 1, so 2 picks the csv entry. That entry becomes the first --file-filter
  // argument, with each letter of its pattern bracketed in both cases.
  dialog.filter_index = 2;
  ASSERT_TRUE(dialogs::open_files(dialog, folder));
  ASSERT_EQ(dialog.results.size(), 4u);
  EXPECT_EQ(dialog.results[0], "/already/there");
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(dialog.results[i + 1].string(), (folder / names[i]).string());
  EXPECT_EQ(log.count("File dialog: '" + (folder / "gone.csv").string() + "' does not exist, dropped"), 1);
  const auto args = zenity.args();
  ASSERT_GE(args.size(), 6u);
  // The start folder is passed with a trailing slash.
  EXPECT_EQ(args[3], "--filename=" + folder.string() + "/");
  EXPECT_EQ(args[4], "--file-filter=Delimiter-separated Values (*.csv) | *.[cC][sS][vV]");
}

// A dialog that ends with no usable choice, given as the fake's output and exit status.
struct cancel_case {
  const char* name;
  std::string out;
  int status;
};

// Two nonzero exit statuses and two zero-status answers that name no existing file.
const cancel_case cancel_cases[] = {
    {"cancel_button", "", 1},
    {"killed", "", 143},
    {"only_missing_files", "/no/such/file.csv\n", 0},
    {"confirmed_nothing", "", 0},
};

class DialogsCancel : public Dialogs, public ::testing::WithParamInterface<cancel_case> {};

// Nothing chosen: false and the records keep what they held.
TEST_P(DialogsCancel, RecordsUnchanged) {
  const auto& c = GetParam();
  LogCapture log;
  FakeZenity zenity;
  zenity.answer(c.out, c.status);
  dialogs::open_dialog_t open;
  open.results = {"/kept"};
  EXPECT_FALSE(dialogs::open_files(open, ""));
  EXPECT_EQ(open.results, (dialogs::paths_t{"/kept"}));
  fs::path folder = "/kept";
  EXPECT_FALSE(dialogs::choose_folder(folder));
  EXPECT_EQ(folder, "/kept");
  // Save is checked only for failing statuses: a save target need not exist, so a status of 0 with
  // "/no/such/file.csv" could be a real answer.
  if (c.status != 0) {
    dialogs::file_dialog_t save;
    save.path = "/kept";
    EXPECT_FALSE(dialogs::save_file(save));
    EXPECT_EQ(save.path, "/kept");
  }
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Cases, DialogsCancel, ::testing::ValuesIn(cancel_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogs, ChooseFolderAndSave) {
  LogCapture log;
  FakeZenity zenity;
  const fs::path folder = scratch_dir("out put");
  // The trailing newline is how the fake prints its answer. chosen must equal folder, so the
  // newline is stripped.
  zenity.answer(folder.string() + "\n", 0);
  fs::path chosen;
  ASSERT_TRUE(dialogs::choose_folder(chosen));
  EXPECT_EQ(chosen, folder);
  // With an empty start path, choose_folder sends no --filename at all.
  EXPECT_EQ(zenity.args(), (std::vector<std::string>{"--file-selection", "--directory", "--title=Select a folder"}));

  // A file to save need not exist yet; its name comes back byte for byte.
  const std::string target = (folder / "page \xe9\\1.pdf").string();
  zenity.answer(target + "\n", 0);
  dialogs::file_dialog_t save;
  // The buffer is passed unchanged as --filename, with no folder added.
  save.buffer = "page.pdf";
  save.filter = {{"All Files (*)", "*"}, {"Portable Document Format (*.pdf)", "*.pdf"}};
  save.filter_index = 2;
  ASSERT_TRUE(dialogs::save_file(save));
  EXPECT_EQ(save.path.string(), target);
  // The selected filter comes first and the rest follow in list order. Save also asks zenity to
  // confirm an overwrite.
  EXPECT_EQ(zenity.args(),
            (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--filename=page.pdf",
                                      "--file-filter=Portable Document Format (*.pdf) | *.[pP][dD][fF]",
                                      "--file-filter=All Files (*) | *"}));
}

TEST_F(Dialogs, MissingZenityIsOneLogLineAndACancel) {
  LogCapture log;
  // PATH is pointed at an empty folder so that no zenity can be found. It is restored before the
  // checks so that later tests find the fake again.
  const std::string path_before = getenv("PATH");
  setenv("PATH", scratch_dir("empty-path").c_str(), 1);
  dialogs::open_dialog_t dialog;
  const bool confirmed = dialogs::open_files(dialog, "/tmp");
  setenv("PATH", path_before.c_str(), 1);
  EXPECT_FALSE(confirmed);
  EXPECT_TRUE(dialog.results.empty());
  // The errno text appears in the one log line, and the failure reads as a cancel.
  EXPECT_EQ(log.count("File dialog: cannot run zenity (No such file or directory)"), 1);
}

// The real program takes preset answers from the file the variable names.
TEST(PresetDialogs, AnswersFromTheFileInOrder) {
  const fs::path folder = scratch_dir("data");
  write_file(folder / "a.csv", "1");
  write_file(folder / "b c.csv", "2");
  const fs::path answers = folder / "answers.txt";
  write_file(answers, (folder / "a.csv").string() + "\t" + (folder / "b c.csv").string() + "\ncancel\n" +
                          folder.string() + "\n" + (folder / "new.png").string() + "\n");
  // The variable must be set before the reset below, or backend() would not build the preset back
  // end.
  setenv("OMBRIX_TEST_DIALOG_ANSWERS", answers.c_str(), 1);
  dialogs::set_backend(nullptr);
  dialogs::open_dialog_t open;
  open.filter = {{"All", "*"}};
  // The first answer line holds two tab-separated paths, so this one open returns both files.
  EXPECT_TRUE(dialogs::open_files(open, folder));
  EXPECT_EQ(open.results, (dialogs::paths_t{folder / "a.csv", folder / "b c.csv"}));
  fs::path chosen;
  EXPECT_FALSE(dialogs::choose_folder(chosen));  // "cancel"
  EXPECT_TRUE(dialogs::choose_folder(chosen));
  EXPECT_EQ(chosen, folder);
  dialogs::file_dialog_t save;
  save.buffer = "chart.png";
  EXPECT_TRUE(dialogs::save_file(save));
  EXPECT_EQ(save.path, folder / "new.png");
  // A fifth request after four answers fails, but it is still recorded, which makes five requests
  // in all.
  EXPECT_FALSE(dialogs::save_file(save));  // no answers left
  auto* preset = dynamic_cast<dialogs::PresetBackend*>(&dialogs::backend());
  ASSERT_NE(preset, nullptr);
  ASSERT_EQ(preset->requests.size(), 5u);
  EXPECT_EQ(preset->requests[0].kind, "open");
  EXPECT_EQ(preset->requests[0].path, folder);
  // A save request records the buffer as its path, not a folder.
  EXPECT_EQ(preset->requests[3].kind, "save");
  EXPECT_EQ(preset->requests[3].path, "chart.png");
  // Both are cleared so that later tests do not rebuild the preset back end from this file.
  unsetenv("OMBRIX_TEST_DIALOG_ANSWERS");
  dialogs::set_backend(nullptr);
}

TEST(PresetDialogs, UnreadableAnswersFile) {
  // from_file throws a runtime_error when the answers file cannot be read.
  EXPECT_THROW(dialogs::PresetBackend::from_file("/no/such/answers.txt"), std::runtime_error);
}

}  // namespace

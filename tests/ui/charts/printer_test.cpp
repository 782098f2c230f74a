// Printers: page sizes, the grid, PDF and PNG files read back, the script.
#include "ui/charts/printer.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "base/python/script_text.h"
#include "tests/support/page_readback.h"
#include "tests/support/recording_painter.h"
#include "tests/support/temp_home.h"
#include "tests/support/unprivileged.h"
#include "ui/charts/output_file.h"
#include "ui/charts/objects.h"
#include "ui/workspace/tb4.h"
#include "ui/workspace/tb4_class.h"

namespace ch = selkar::tb4::ch;
namespace pn = selkar::tb4::pn;

namespace {

// Chart kind passed to create_chart in every test here; its value is used as it stands and is not
// interpreted.
constexpr int kind_line = 6;

// ------------------------------------------------------------- printers

class Printers : public ::testing::Test {
 protected:
  // The workspace is process-wide state, so each test starts with no pages and an empty report
  // list; report counts then cover only this test's saves.
  void SetUp() override {
    selkar::tb4::workspace.close_pages();
    pn::report_record().clear();
  }
  // Pages are closed again so the next suite, which may not derive from this fixture, does not
  // inherit them.
  void TearDown() override { selkar::tb4::workspace.close_pages(); }
};

// A page of `charts` line charts in `columns` columns, the only page.
ch::Page* line_page(std::size_t charts, double columns) {
  // SetUp closed every page, so front() is this new page with id 0. The charts get ids 100, 101,
  // and so on.
  selkar::tb4::workspace.new_page("Only", 0);
  ch::Page* page = selkar::tb4::workspace.pages.front().get();
  page->columns = columns;
  for (std::size_t i = 0; i < charts; ++i) page->create_chart(100 + i, kind_line);
  return page;
}

// A preset one-by-one grid puts each of the three charts on its own PDF page. Three stacked cells
// give a tall sheet of 595.276 x 841.89 pt.
TEST_F(Printers, PresetGridBreaksTheChartsOntoPdfPages) {
  ch::Page* page = line_page(3, 1.0);
  const auto path = ombrix::test::scratch_dir("print") / "grid.pdf";
  pn::PrinterPDF pdf(0, 0);
  pdf.columns = 1;
  pdf.rows = 1;
  pdf.save_page(path, page);
  const auto info = ombrix::test::pdf_info(path);
  EXPECT_EQ(info.at("Pages"), "3");
  // Three rows of one column: portrait.
  EXPECT_NE(info.at("Page size").find("595.276 x 841.89 pts"), std::string::npos) << info.at("Page size");
  // Pages are numbered from 1. Each page must carry the program's name and version, so the footer
  // or header repeats on every sheet.
  for (int i = 1; i <= 3; ++i) {
    const std::string text = ombrix::test::pdf_text(path, i);
    EXPECT_NE(text.find("ombrix 24.12.0"), std::string::npos) << text;
  }
  // A save that spans three sheets still files exactly one report, marked done, naming the path.
  ASSERT_EQ(pn::report_record().size(), 1u);
  EXPECT_TRUE(pn::report_record()[0].done);
  EXPECT_EQ(pn::report_record()[0].text, "Saved to " + path.string() + ".");
}

// With no page open, save_all still writes a one-page PDF. With two pages, one empty, it writes
// one sheet per page.
TEST_F(Printers, EveryPageAndNoPageGiveOnePdfPageEach) {
  const auto dir = ombrix::test::scratch_dir("print");
  pn::PrinterPDF(0, 0).save_all(dir / "none.pdf");
  EXPECT_EQ(ombrix::test::pdf_info(dir / "none.pdf").at("Pages"), "1");
  selkar::tb4::workspace.new_page("A", 0);
  selkar::tb4::workspace.pages.back()->create_chart(1, kind_line);
  selkar::tb4::workspace.new_page("B", 0);
  pn::PrinterPDF all(0, 0);
  all.save_all(dir / "all.pdf");
  const auto info = ombrix::test::pdf_info(dir / "all.pdf");
  EXPECT_EQ(info.at("Pages"), "2");
  EXPECT_NE(info.at("Page size").find("(A4)"), std::string::npos) << info.at("Page size");
}

// An explicit 640x480 printer sizes the image exactly. The unset grid (0 columns, 0 rows) is
// filled in on the printer from the page: 2.0 columns give 2, and 2 charts over 2 columns give 1
// row.
TEST_F(Printers, PngPageHasThePrinterSize) {
  ch::Page* page = line_page(2, 2.0);
  const auto path = ombrix::test::scratch_dir("print") / "page.png";
  pn::PrinterPNG png(640, 480);
  png.save_page(path, page);
  const auto image = ombrix::test::read_png(path);
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  EXPECT_EQ(png.columns, 2u);
  EXPECT_EQ(png.rows, 1u);
}

// The folder "missing" is never created, so the write fails. PDF chart saves report the failure
// with done false, rather than throwing, and leave no file behind.
TEST_F(Printers, ChartThatCannotBeWrittenIsReportedNotSaved) {
  ch::Page* page = line_page(1, 1.0);
  const auto path = ombrix::test::scratch_dir("print") / "missing" / "chart.pdf";
  pn::PrinterPDF(0, 0).save_chart(path, page->charts.front().get());
  ASSERT_EQ(pn::report_record().size(), 1u);
  EXPECT_FALSE(pn::report_record()[0].done);
  EXPECT_EQ(pn::report_record()[0].text, "Error saving to '" + path.string() + "'.");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Null chart and page are reported in call order and written to no file.
TEST_F(Printers, MissingChartOrPageIsReported) {
  pn::PrinterPNG png(0, 0);
  png.save_chart("x.png", nullptr);
  png.save_page("x.png", nullptr);
  ASSERT_EQ(pn::report_record().size(), 2u);
  EXPECT_EQ(pn::report_record()[0].text, "There's no active chart to save.");
  EXPECT_EQ(pn::report_record()[1].text, "There's no active page to save.");
}

// want_width and want_height are what a printer built with (0, 0) holds after save_all has sized
// it.
struct size_case_t {
  const char* name;
  std::size_t charts;
  double columns;
  double want_width;
  double want_height;
};

// Gives gtest the row's name for failure output, instead of a byte dump of the struct.
void PrintTo(const size_case_t& c, std::ostream* os) { *os << c.name; }

class PageSize : public Printers, public ::testing::WithParamInterface<size_case_t> {};

// Rows are ceil(charts / columns). OneRow: 2 charts over 2 columns gives 1 row, so the page is
// wide (1188 x 840). TwoRows: 3 over 2 gives 2 rows, so it is tall (840 x 1188). An empty page
// also comes out tall.
TEST_P(PageSize, UnsetSizeFollowsTheRowCount) {
  const size_case_t& c = GetParam();
  selkar::tb4::workspace.new_page("Only", 0);
  ch::Page* page = selkar::tb4::workspace.pages.front().get();
  page->columns = c.columns;
  for (std::size_t i = 0; i < c.charts; ++i) page->create_chart(100 + i, kind_line);
  pn::PrinterPDF pdf(0, 0);
  pdf.save_all(ombrix::test::scratch_dir("size") / "p.pdf");
  EXPECT_EQ(pdf.width, c.want_width);
  EXPECT_EQ(pdf.height, c.want_height);
}

// The name lambda turns each row's name into the test suffix, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Printers, PageSize,
                         ::testing::Values(size_case_t{"OneRow", 2, 2.0, 1188, 840},
                                           size_case_t{"TwoRows", 3, 2.0, 840, 1188},
                                           size_case_t{"EmptyPage", 0, 1.0, 840, 1188}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike the unwritable script below, an empty workspace is reported, not thrown, and nothing is
// created at the path.
TEST_F(Printers, ScriptWithoutPagesWritesNoFile) {
  const auto path = ombrix::test::scratch_dir("pyc") / "autosave.py";
  pn::PrinterPYC(0, 0, true, true).save_all(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(pn::report_record().size(), 1u);
  EXPECT_FALSE(pn::report_record()[0].done);
  EXPECT_EQ(pn::report_record()[0].text, "There's no page to save.");
}

// The first page name holds single and double quotes, a newline, a backslash and parentheses. Ids
// are expected back in hex (0x1f, 0x20), and a page with no chart is still set with cols=1.
TEST_F(Printers, ScriptWithHostileNamesIsValidPython) {
  selkar::tb4::workspace.new_page("it's \"odd\"\n\\x'); import os; ('", 0x1f);
  selkar::tb4::workspace.new_page("Page", 0x20);
  const auto path = ombrix::test::scratch_dir("pyc") / "script.py";
  pn::PrinterPYC(0, 0, true, false).save_all(path);
  const std::string text = ombrix::test::read_file(path);
  EXPECT_EQ(text.rfind("# auto-generated by ombrix 24.12.0 at ", 0), 0u) << text;
  EXPECT_NE(text.find("ombrix.new_page(id=0x1f, name="), std::string::npos) << text;
  EXPECT_NE(text.find("ombrix.set_page(id=0x20, cols=1)\n"), std::string::npos) << text;
  // Python's own parser reads it, and the odd name comes back unchanged.
  const std::string check = std::string(OMBRIX_PYTHON) +
                            " -c \"import ast,sys; t=ast.parse(open(sys.argv[1]).read()); "
                            "n=[k.value.value for s in t.body if isinstance(s, ast.Expr) "
                            "for k in s.value.keywords if k.arg=='name']; "
                            "sys.exit(0 if n[0]==sys.argv[2] else 3)\" '" +
                            path.string() + "' \"$ODD\"";
  // The name travels to Python through the environment and the shell's "$ODD", so it is never
  // spliced into the command line itself. It must be set before system() runs the shell.
  setenv("ODD", "it's \"odd\"\n\\x'); import os; ('", 1);
  EXPECT_EQ(std::system(check.c_str()), 0) << text;
}

// Script saves throw output_error_t instead of filing a report, so the report list stays empty.
// The missing parent folder must not be created as a side effect.
TEST_F(Printers, ScriptThatCannotBeWrittenFailsAndLeavesNothing) {
  selkar::tb4::workspace.new_page("A", 0);
  selkar::tb4::workspace.new_page("B", 0);
  const auto path = ombrix::test::scratch_dir("pyc") / "missing" / "script.py";
  // As every save: the error names the file and the system's reason.
  EXPECT_THROW(pn::PrinterPYC(0, 0, true, true).save_all(path), selkar::gfx::output_error_t);
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
  EXPECT_TRUE(pn::report_record().empty());
}

// ------------------------------------------------------------- script table

struct script_case_t {
  // Each row sets the two printer options and the time format. It states whether the replica
  // section, the time-limit line and the global configuration section should appear.
  const char* name;
  bool details;
  bool backup;
  int time_format;
  bool want_replicas;
  bool want_limits;
  bool want_configuration;
};

void PrintTo(const script_case_t& c, std::ostream* os) { *os << c.name; }

class ScriptSections : public Printers, public ::testing::WithParamInterface<script_case_t> {
 protected:
  // Flags, marks, bookmarks, the view window and time_format are globals that this suite changes.
  // They are reset before the base fixture closes pages, so later tests see the unset window
  // (-no_min, no_min) and format 0.
  void TearDown() override {
    selkar::tb4::workspace.flags.clear();
    selkar::tb4::workspace.marks.clear();
    selkar::tb4::workspace.cronos.bookmarks.clear();
    selkar::tb4::workspace.cronos.view_min = -selkar::tb4::Cronos::no_min;
    selkar::tb4::workspace.cronos.view_max = selkar::tb4::Cronos::no_min;
    selkar::tb4::time_format = 0;
    Printers::TearDown();
  }
};

// The same awkward name as in ScriptWithHostileNamesIsValidPython, shared by the page, the flag
// text and the ODD variable.
constexpr const char* hostile = "it's \"odd\"\n\\x'); import os; ('";

TEST_P(ScriptSections, SectionsFollowTheOptionsAndTheScriptRuns) {
  const script_case_t& c = GetParam();
  auto& ws = selkar::tb4::workspace;
  ws.new_page(hostile, 0x1f);
  ws.pages.back()->create_chart(0x21, kind_line);
  ws.new_page("Second", 0x20);
  // Colour {1, 0.5, 0, 1} is expected as red=255, green=127, blue=0: 0.5 * 255 = 127.5, and the
  // expected value truncates it to 127.
  auto flag = ch::make_obj2d();
  flag->x = 0.1;
  flag->text = hostile;
  flag->has_color = 1;
  flag->color = {1.0f, 0.5f, 0.0f, 1.0f};
  ws.flags.push_back(flag);
  auto mark = ch::make_obj2d();
  mark->x = 2.5;
  // A third is expected written with 16 significant digits (0.3333333333333333), the form Python
  // reads back unchanged.
  mark->w = 1.0 / 3.0;
  mark->text = "m";
  ws.marks.push_back(mark);
  ws.cronos.bookmarks.push_back({0, 1.0, 2.0});
  // The view window is only set for rows that want limits. Otherwise it keeps the unset values
  // restored by TearDown.
  if (c.want_limits) {
    ws.cronos.view_min = 0.1;
    ws.cronos.view_max = 7.25;
  }
  selkar::tb4::time_format = c.time_format;

  const auto dir = ombrix::test::scratch_dir("pyc");
  const auto path = dir / "ws.py";
  pn::PrinterPYC(0, 0, c.details, c.backup).save_all(path);
  const std::string text = ombrix::test::read_file(path);
  EXPECT_EQ(text.rfind("# auto-generated by ombrix 24.12.0 at ", 0), 0u) << text;
  EXPECT_NE(text.find("\nimport ombrix\n\n"), std::string::npos) << text;
  // In the page comment the newline of the name becomes a space, so the comment stays on one line.
  // The quotes are left as they are.
  EXPECT_NE(text.find("# page 'it's \"odd\" \\x'); import os; (''\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("# creating replicate objects\n") != std::string::npos, c.want_replicas) << text;
  if (c.want_replicas) {
    EXPECT_NE(
        text.find("ombrix.flag(x=0.1, text=" + python::python_literal(hostile) + ", red=255, green=127, blue=0)\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("ombrix.mark(x=2.5, width=0.3333333333333333, text='m')\n"), std::string::npos) << text;
  }
  // The time-limit line needs both a set window and the backup option. Bookmarks need only backup,
  // and replicas only details.
  EXPECT_EQ(text.find("ombrix.set('timelimits', 0.1, 7.25)\n") != std::string::npos, c.want_limits && c.backup) << text;
  EXPECT_EQ(text.find("ombrix.bookmark(tini=1, tend=2)\n") != std::string::npos, c.backup) << text;
  EXPECT_EQ(text.find("# setting global configuration\n") != std::string::npos, c.want_configuration) << text;
  // No row may carry the literal 1e+50 anywhere in the script, whatever its window state.
  EXPECT_EQ(text.find("1e+50"), std::string::npos) << text;
  // The scratch names a script save uses beside its target must be gone once save_all returns.
  EXPECT_FALSE(std::filesystem::exists(dir / ".ws.py.part"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".ws.py.chart"));

  // Python parses it and the recording module accepts every call.
  std::ofstream(dir / "check.py") << "import ast, runpy, sys\n"
                                     "import ombrix\n"
                                     "ast.parse(open(sys.argv[1], encoding='utf-8').read())\n"
                                     "runpy.run_path(sys.argv[1])\n"
                                     "names = [kw['name'] for f, kw in ombrix.calls if f == 'new_page']\n"
                                     "sys.exit(0 if names[0] == sys.argv[2] else 3)\n";
  setenv("ODD", hostile, 1);
  const std::string stub = (ombrix::test::source_dir() / "tests/support/ombrix_recording").string();
  const std::string command = "PYTHONPATH='" + stub + "' " + std::string(OMBRIX_PYTHON) + " '" +
                              (dir / "check.py").string() + "' '" + path.string() + "' \"$ODD\"";
  EXPECT_EQ(std::system(command.c_str()), 0) << text;
}

INSTANTIATE_TEST_SUITE_P(Printers, ScriptSections,
                         ::testing::Values(script_case_t{"Template", false, false, 0, false, false, false},
                                           script_case_t{"DetailsOnly", true, false, 1, true, false, true},
                                           script_case_t{"BackupUnsetWindow", false, true, 0, false, false, true},
                                           script_case_t{"DetailsAndBackup", true, true, 3, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- script file

namespace fs = std::filesystem;

// The script replaces its file as every other save does. Each row prepares
// the folder, saves (as the unprivileged user where `unprivileged`) and
// checks what is left.
struct script_file_case_t {
  // Used both as the test suffix and in the scratch folder name, so rows never share a folder.
  const char* name;
  // Prepares the folder; returns the path the script is saved to.
  std::function<fs::path(const fs::path& folder)> prepare;
  // Read-only permission only holds for a user without privileges, so rows that rely on it save
  // through run_unprivileged.
  bool unprivileged;
  bool saved;  // false: refused with the system's text, the file as it was
  std::function<void(const fs::path& folder, const fs::path& target)> check;
};

void PrintTo(const script_file_case_t& c, std::ostream* os) { *os << c.name; }

// Binary mode writes the text byte for byte, with no newline translation.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Masks off set-id and sticky bits so only the rwx bits are compared.
fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

bool is_script(const fs::path& path) {
  return ombrix::test::read_file(path).rfind("# auto-generated by ombrix 24.12.0 at ", 0) == 0;
}

// The process id of a process that has ended.
pid_t ended_process() {
  // The child exits at once and the parent reaps it, so the returned pid names no running process.
  // A temp file tagged with it looks abandoned.
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

class ScriptFile : public Printers, public ::testing::WithParamInterface<script_file_case_t> {};

TEST_P(ScriptFile, ReplacedAsEveryOtherSave) {
  const script_file_case_t& c = GetParam();
  selkar::tb4::workspace.new_page("A", 0x1f);
  selkar::tb4::workspace.pages.back()->create_chart(0x21, kind_line);
  selkar::tb4::workspace.new_page("B", 0x20);
  // The unprivileged user reaches the folder and may write in it.
  fs::permissions(ombrix::test::home(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path folder = ombrix::test::scratch_dir(std::string("script_file_") + c.name);
  // Mode 0777 on the row's folder so the unprivileged user can create and rename files there.
  fs::permissions(folder, fs::perms::all);
  const fs::path target = c.prepare(folder);
  // Outcome codes: 0 saved; 1 refused with exactly "Error writing <target>: Permission denied"; 2
  // any other exception, whose text goes to stderr so the failure shows what went wrong.
  const auto save = [&] {
    try {
      pn::PrinterPYC(0, 0, true, true).save_all(target);
      return 0;
    } catch (const std::exception& error) {
      const std::string text = error.what();
      if (text == "Error writing " + target.string() + ": Permission denied") return 1;
      std::fprintf(stderr, "%s\n", text.c_str());
      return 2;
    }
  };
  // The same lambda runs either in this process or through run_unprivileged, whose returned code
  // is compared as is.
  const int outcome = c.unprivileged ? ombrix::test::run_unprivileged(save) : save();
  EXPECT_EQ(outcome, c.saved ? 0 : 1) << "0 saved, 1 refused with the system's text, 2 another error";
  // check runs before the scan below, so a row can first inspect and then remove links of its own
  // that the scan would flag.
  c.check(folder, target);
  // Nothing but what the row made is left beside the target.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    EXPECT_EQ(name.find(".chart"), std::string::npos) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Printers, ScriptFile,
    ::testing::Values(
        script_file_case_t{"ReadOnlyFileIsRefused",
                           [](const fs::path& folder) {
                             // Mode 0444, saved as the unprivileged user. The save must be refused
                             // and both content and mode must stay as they were.
                             write_text(folder / "ro.py", "old\n");
                             fs::permissions(folder / "ro.py", fs::perms::owner_read | fs::perms::group_read |
                                                                   fs::perms::others_read);
                             return folder / "ro.py";
                           },
                           true, false,
                           [](const fs::path&, const fs::path& target) {
                             EXPECT_EQ(ombrix::test::read_file(target), "old\n");
                             EXPECT_EQ(mode_of(target),
                                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                           }},
        script_file_case_t{"ModeIsKept",
                           [](const fs::path& folder) {
                             // A 0600 file is replaced with a script, yet still ends with mode
                             // 0600 rather than a default mode.
                             write_text(folder / "mine.py", "old\n");
                             fs::permissions(folder / "mine.py", fs::perms::owner_read | fs::perms::owner_write);
                             return folder / "mine.py";
                           },
                           false, true,
                           [](const fs::path&, const fs::path& target) {
                             EXPECT_TRUE(is_script(target));
                             EXPECT_EQ(mode_of(target), fs::perms::owner_read | fs::perms::owner_write);
                           }},
        script_file_case_t{"LinkedTargetIsWrittenThrough",
                           [](const fs::path& folder) {
                             // The target is a relative link into real/. Saving must leave the
                             // link in place and write the script into real/ws.py.
                             fs::create_directories(folder / "real");
                             write_text(folder / "real" / "ws.py", "old\n");
                             fs::create_symlink(fs::path("real") / "ws.py", folder / "ws.py");
                             return folder / "ws.py";
                           },
                           false, true,
                           [](const fs::path& folder, const fs::path& target) {
                             EXPECT_TRUE(fs::is_symlink(target));
                             EXPECT_EQ(fs::read_symlink(target), fs::path("real") / "ws.py");
                             EXPECT_TRUE(is_script(folder / "real" / "ws.py"));
                           }},
        script_file_case_t{"LinksAtScratchNamesAreNotFollowed",
                           [](const fs::path& folder) {
                             // Every scratch name a save might use points at victim. The check
                             // requires victim to still read "keep" and ws.py to be a regular file
                             // holding the script.
                             write_text(folder / "victim", "keep\n");
                             // The names a save of this process could pick, and the old scratch names.
                             for (const std::string name : {".ws.py.part", ".ws.py.chart"})
                               fs::create_symlink("victim", folder / name);
                             // Suffixes 0 to 3 cover the first temp names this process's pid could
                             // produce.
                             for (int n = 0; n < 4; ++n)
                               fs::create_symlink("victim", folder / ("ws.py.tmp-" + std::to_string(getpid()) + "-" +
                                                                      std::to_string(n)));
                             return folder / "ws.py";
                           },
                           false, true,
                           [](const fs::path& folder, const fs::path& target) {
                             EXPECT_TRUE(is_script(target));
                             EXPECT_FALSE(fs::is_symlink(target));
                             EXPECT_EQ(ombrix::test::read_file(folder / "victim"), "keep\n");
                             // The links stay as they were; the row's own, they go.
                             for (const auto& entry : fs::directory_iterator(folder)) {
                               // Only links are touched here. Removing them keeps the folder scan
                               // after check from flagging the planted scratch names.
                               if (!fs::is_symlink(entry.path())) continue;
                               EXPECT_EQ(fs::read_symlink(entry.path()), "victim") << entry.path();
                               fs::remove(entry.path());
                             }
                           }},
        script_file_case_t{"LeftoversOfAnEndedSaveAreRemoved",
                           [](const fs::path& folder) {
                             // The half-written temp file belongs to a pid that has ended. The
                             // save must remove it, which the folder scan then confirms.
                             write_text(folder / "ws.py", "old\n");
                             write_text(folder / ("ws.py.tmp-" + std::to_string(ended_process()) + "-0"), "half");
                             return folder / "ws.py";
                           },
                           false, true, [](const fs::path&, const fs::path& target) { EXPECT_TRUE(is_script(target)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- draw_page grid

struct grid_case_t {
  // want_areas lists each distinct cell once, in the order the cells are first set. want_new_pages
  // counts page breaks, not pages.
  const char* name;
  std::size_t charts;
  double page_columns;
  std::uint64_t preset_columns;
  std::uint64_t preset_rows;
  std::size_t want_new_pages;
  std::vector<std::vector<double>> want_areas;
};

void PrintTo(const grid_case_t& c, std::ostream* os) { *os << c.name; }

class DrawPage : public Printers, public ::testing::WithParamInterface<grid_case_t> {};

TEST_P(DrawPage, CellsAndPageBreaks) {
  const grid_case_t& c = GetParam();
  ch::Page* page = line_page(c.charts, c.page_columns);
  pn::PrinterPDF printer(0, 0);
  printer.columns = c.preset_columns;
  printer.rows = c.preset_rows;
  // The expected cells fit an 820x620 surface with an outer margin of 10 and cells inset by 6. Two
  // columns give (820-20)/2 = 400, so the first cell is 16..404 and is 388 wide.
  ombrix::test::RecordingPainter painter(820, 620);
  printer.draw_page(page, painter);
  EXPECT_EQ(painter.count("new_page"), c.want_new_pages);
  std::vector<std::vector<double>> areas;
  // Only four-argument set_area calls are rectangles worth comparing; other arities are ignored.
  for (const auto& call : painter.of("set_area"))
    if (call.args.size() == 4) areas.push_back(call.args);
  // The chart's own drawing may set inner areas; the cells come first per
  // chart.
  std::vector<std::vector<double>> cells;
  // Keeps the first sighting of each expected cell, in call order. Repeats and the charts' inner
  // areas drop out while order is still checked. PresetOneByOne: three identical 788x588 cells
  // collapse to one.
  for (const auto& area : areas)
    for (const auto& want : c.want_areas)
      if (area == want && std::find(cells.begin(), cells.end(), area) == cells.end()) cells.push_back(area);
  EXPECT_EQ(cells, c.want_areas);
}

// PresetOneByOne: three charts, one per sheet, give 2 page breaks. NoChart draws no cell and
// breaks no page.
INSTANTIATE_TEST_SUITE_P(
    Printers, DrawPage,
    ::testing::Values(
        grid_case_t{"TwoColumns", 3, 2.0, 0, 0, 0, {{16, 16, 388, 288}, {416, 16, 388, 288}, {16, 316, 388, 288}}},
        grid_case_t{"PresetOneByOne", 3, 2.0, 1, 1, 2, {{16, 16, 788, 588}}},
        grid_case_t{"NoChart", 0, 2.0, 0, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An A4 page of two columns on a painter with the margins of a print: every
// chart's area, on the surface, lies inside its own cell.
TEST_F(Printers, EveryChartDrawsInsideItsOwnCell) {
  // A4 at 840x1188 with two columns: cells are (840-20)/2 = 410 wide and (1188-20)/2 = 584 tall.
  ch::Page* page = line_page(4, 2.0);
  pn::PrinterPDF printer(0, 0);
  ombrix::test::RecordingPainter painter(840, 1188);
  painter.set_margins(8.4, 8.4);
  printer.draw_page(page, painter);
  const double cell_w = 410, cell_h = 584;
  std::size_t cells = 0;
  for (const auto& call : painter.of("set_area")) {
    if (call.args.size() != 4 || call.args[2] < 300) continue;  // the charts' own inner areas
    // The painter reports areas inside its 8.4 margins. Adding the margin back gives surface
    // coordinates that can be compared with the cell grid.
    const double left = call.args[0] + 8.4, top = call.args[1] + 8.4;
    // Picks the cell that holds the area's corner. For example, a left of 432 gives floor(422 /
    // 410) = 1, the second column, whose bounds are 420..830.
    const double column = std::floor((left - 10) / cell_w), row = std::floor((top - 10) / cell_h);
    EXPECT_GT(left, 10 + column * cell_w);
    EXPECT_LT(left + call.args[2], 10 + (column + 1) * cell_w);
    EXPECT_GT(top, 10 + row * cell_h);
    EXPECT_LT(top + call.args[3], 10 + (row + 1) * cell_h);
    // The right edge must also stay clear of the surface's right margin at 840 - 8.4.
    EXPECT_LE(left + call.args[2], 840 - 8.4);
    ++cells;
  }
  // Four charts in two columns means four cells; the log is printed on mismatch.
  EXPECT_EQ(cells, 4u) << painter.log();
}

TEST_F(Printers, PngOfEveryPageWritesOneFilePerPage) {
  auto& ws = selkar::tb4::workspace;
  ws.new_page("A", 0);
  ws.pages.back()->create_chart(1, kind_line);
  ws.new_page("B", 0);
  const auto dir = ombrix::test::scratch_dir("print");
  // The first page keeps the given name and later pages add _1, _2 and so on. Two pages give
  // exactly two files of the printer's size.
  pn::PrinterPNG(300, 200).save_all(dir / "pages.png");
  for (const char* name : {"pages.png", "pages_1.png"}) {
    const auto image = ombrix::test::read_png(dir / name);
    EXPECT_EQ(image.width, 300) << name;
    EXPECT_EQ(image.height, 200) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "pages_2.png"));
}

}  // namespace

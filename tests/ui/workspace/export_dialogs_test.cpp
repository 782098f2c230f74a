// The export and real-time dialogs: the export decision as a table (papers,
// orientations, CUSTOM sizes and refusals, grid clamps), the enabled states,
// names and extensions, exports through the real printers read back with
// poppler and a PNG decoder, the script dialog's file, and headless frames.
#include "ui/workspace/export_dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/services/sys.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/page_readback.h"
#include "tests/support/temp_home.h"
#include "ui/charts/printer.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/metrics.h"
#include "ui/shell/preset_dialogs.h"
#include "ui/shell/status.h"
#include "ui/workspace/popup_realtime.h"
#include "ui/workspace/tb4.h"
#include "ui/workspace/tb4_class.h"

namespace fs = std::filesystem;
namespace tb4 = selkar::tb4;
namespace pn = selkar::tb4::pn;
using selkar::Status;
using tb4::printer_kind_t;

namespace {

// ---- the export decision -----------------------------------------------------

struct plan_case_t {
  // The case's name also becomes the gtest test name through the instantiation's name generator,
  // so each one must be unique and a valid identifier.
  const char* name;
  // These five values are copied onto export_choice_t and are the same indices the dialog's lists
  // use, as the tests that set dialog.target.selected to tb4::target_png show.
  std::uint64_t target;
  std::uint64_t grid;
  std::uint64_t orientation;
  std::uint64_t scope;
  std::uint64_t paper;
  // These are the raw texts of the grid fields and the CUSTOM size fields, which plan_export
  // parses, so blanks, words, fractions and overflowing digits are inputs under test.
  std::string columns;
  std::string rows;
  std::string width;
  std::string height;
  // This is the printer plan_export should choose. With none the choice is refused and the fields
  // after it are not checked.
  printer_kind_t printer;
  // The expected size depends on orientation for a named paper, for example 840 by 1188 for A4
  // portrait and 1188 by 840 for A4 landscape, but CUSTOM takes the typed sides as they are.
  double want_width;
  double want_height;
  // With grid_auto or the clipboard this is the page's own 3 by 2 grid set in the test, otherwise
  // it is the clamped manual count.
  std::uint64_t want_columns;
  std::uint64_t want_rows;
  // True when every page is exported rather than only the current one.
  bool all_pages;
};

// Each parameter is one full dialog state together with the plan it must produce.
class PlanExport : public ::testing::TestWithParam<plan_case_t> {};

TEST_P(PlanExport, DecidesPrinterSizeGridAndScope) {
  const plan_case_t& c = GetParam();
  tb4::export_choice_t choice;
  choice.target = c.target;
  choice.grid = c.grid;
  choice.orientation = c.orientation;
  choice.scope = c.scope;
  choice.paper = c.paper;
  choice.columns = c.columns;
  choice.rows = c.rows;
  choice.width = c.width;
  choice.height = c.height;
  // This is the current page's own grid. The auto-grid and clipboard rows expect 3 columns and 2
  // rows from here.
  choice.page_columns = 3;
  choice.page_rows = 2;
  // The decision is taken from the choice alone, since this suite sets up no page or workspace.
  const tb4::export_plan_t plan = tb4::plan_export(choice);
  // The refusal text is printed with a failure, so an unexpected refusal shows its reason.
  EXPECT_EQ(plan.printer, c.printer) << plan.refusal;
  // A refusal text is present exactly when no printer is chosen, and it is empty for every
  // accepted plan.
  EXPECT_EQ(plan.refusal.empty(), c.printer != printer_kind_t::none);
  // The size and grid of a refused plan are not compared, so refused rows fill them with zeros.
  if (c.printer == printer_kind_t::none) return;
  EXPECT_EQ(plan.width, c.want_width);
  EXPECT_EQ(plan.height, c.want_height);
  EXPECT_EQ(plan.columns, c.want_columns);
  EXPECT_EQ(plan.rows, c.want_rows);
  EXPECT_EQ(plan.all_pages, c.all_pages);
}

using namespace tb4;  // the list rows, for the table
// These short aliases keep each table row to two lines.
constexpr auto pdf = printer_kind_t::pdf;
constexpr auto png = printer_kind_t::png;
constexpr auto clip = printer_kind_t::clip;
constexpr auto refused = printer_kind_t::none;
constexpr auto land = orientation_landscape;
constexpr auto port = orientation_portrait;

// Rows give the name, target, grid, orientation, scope, paper, column and row texts, and width and
// height texts, followed by the expected printer, width, height, columns, rows and all-pages flag.
// In the CUSTOM rows, 32767 is the largest accepted side and 32768 is refused, and 20000 by 20000
// is refused for its area even though each side fits. Surrounding spaces are accepted, while
// fractions, negatives, words and blanks are refused. The clipboard row expects A5 landscape (840
// by 592) and the page's 3 by 2 grid despite the typed 9 by 9.
INSTANTIATE_TEST_SUITE_P(Choices, PlanExport,
                         ::testing::Values(
                             // The paper table, both orientations.
                             plan_case_t{"a3_portrait", target_pdf, grid_auto, port, scope_all_pages, paper_a3, "", "",
                                         "", "", pdf, 1188, 1680, 3, 2, true},
                             plan_case_t{"a3_landscape", target_pdf, grid_auto, land, scope_all_pages, paper_a3, "", "",
                                         "", "", pdf, 1680, 1188, 3, 2, true},
                             plan_case_t{"a4_portrait", target_pdf, grid_auto, port, scope_all_pages, paper_a4, "", "",
                                         "", "", pdf, 840, 1188, 3, 2, true},
                             plan_case_t{"a4_landscape", target_png, grid_auto, land, scope_current_page, paper_a4, "",
                                         "", "", "", png, 1188, 840, 3, 2, false},
                             plan_case_t{"a5_portrait", target_png, grid_auto, port, scope_all_pages, paper_a5, "", "",
                                         "", "", png, 592, 840, 3, 2, true},
                             plan_case_t{"a6_landscape", target_pdf, grid_auto, land, scope_all_pages, paper_a6, "", "",
                                         "", "", pdf, 592, 420, 3, 2, true},
                             plan_case_t{"letter_portrait", target_pdf, grid_auto, port, scope_all_pages, paper_letter,
                                         "", "", "", "", pdf, 864, 1116, 3, 2, true},
                             plan_case_t{"letter_landscape", target_pdf, grid_auto, land, scope_all_pages, paper_letter,
                                         "", "", "", "", pdf, 1116, 864, 3, 2, true},
                             // CUSTOM ignores the orientation; its sides are read and bounded.
                             plan_case_t{"custom", target_png, grid_auto, land, scope_all_pages, paper_custom, "", "",
                                         "1600", "900", png, 1600, 900, 3, 2, true},
                             plan_case_t{"custom_blanks", target_pdf, grid_auto, port, scope_all_pages, paper_custom,
                                         "", "", " 800 ", "600", pdf, 800, 600, 3, 2, true},
                             plan_case_t{"custom_largest_side", target_png, grid_auto, port, scope_all_pages,
                                         paper_custom, "", "", "32767", "2", png, 32767, 2, 3, 2, true},
                             plan_case_t{"custom_word", target_pdf, grid_auto, port, scope_all_pages, paper_custom, "",
                                         "", "abc", "600", refused, 0, 0, 0, 0, false},
                             plan_case_t{"custom_zero", target_png, grid_auto, port, scope_all_pages, paper_custom, "",
                                         "", "0", "600", refused, 0, 0, 0, 0, false},
                             plan_case_t{"custom_huge", target_png, grid_auto, port, scope_all_pages, paper_custom, "",
                                         "", "100000", "100000", refused, 0, 0, 0, 0, false},
                             plan_case_t{"custom_side_over", target_png, grid_auto, port, scope_all_pages, paper_custom,
                                         "", "", "32768", "1", refused, 0, 0, 0, 0, false},
                             plan_case_t{"custom_area_over", target_png, grid_auto, port, scope_all_pages, paper_custom,
                                         "", "", "20000", "20000", refused, 0, 0, 0, 0, false},
                             plan_case_t{"custom_fraction", target_png, grid_auto, port, scope_all_pages, paper_custom,
                                         "", "", "12.5", "9", refused, 0, 0, 0, 0, false},
                             plan_case_t{"custom_negative", target_png, grid_auto, port, scope_all_pages, paper_custom,
                                         "", "", "-5", "9", refused, 0, 0, 0, 0, false},
                             plan_case_t{"custom_empty", target_pdf, grid_auto, port, scope_all_pages, paper_custom, "",
                                         "", "", "9", refused, 0, 0, 0, 0, false},
                             plan_case_t{"custom_clipboard", target_clipboard, grid_auto, port, scope_all_pages,
                                         paper_custom, "", "", "abc", "9", refused, 0, 0, 0, 0, false},
                             // A manual grid reads leading digits and clamps to 1..64.
                             plan_case_t{"manual_grid", target_pdf, grid_manual, port, scope_all_pages, paper_a4, "4",
                                         "5", "", "", pdf, 840, 1188, 4, 5, true},
                             plan_case_t{"manual_zero_and_hundred", target_pdf, grid_manual, port, scope_all_pages,
                                         paper_a4, "0", "100", "", "", pdf, 840, 1188, 1, 64, true},
                             plan_case_t{"manual_empty_and_text", target_png, grid_manual, port, scope_all_pages,
                                         paper_a4, "", "abc", "", "", png, 840, 1188, 1, 1, true},
                             plan_case_t{"manual_leading_digits", target_png, grid_manual, port, scope_all_pages,
                                         paper_a4, "12abc", "3 ", "", "", png, 840, 1188, 12, 3, true},
                             plan_case_t{"manual_overflowing_digits", target_png, grid_manual, port, scope_all_pages,
                                         paper_a4, "99999999999999999999999", "64", "", "", png, 840, 1188, 64, 64,
                                         true},
                             // The clipboard takes the current page with the page's own grid.
                             plan_case_t{"clipboard_ignores_grid_and_scope", target_clipboard, grid_manual, land,
                                         scope_all_pages, paper_a5, "9", "9", "", "", clip, 840, 592, 3, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only leading digits count. A leading space or minus sign yields no digits and so the floor of 1,
// and 65 is clamped down to 64.
TEST(ReadGridCount, TakesLeadingDigitsOnly) {
  EXPECT_EQ(tb4::read_grid_count("7"), 7u);
  EXPECT_EQ(tb4::read_grid_count(" 7"), 1u);  // no leading digit
  EXPECT_EQ(tb4::read_grid_count("64"), 64u);
  EXPECT_EQ(tb4::read_grid_count("65"), 64u);
  EXPECT_EQ(tb4::read_grid_count("-3"), 1u);
}

// ---- enabled states ------------------------------------------------------------

struct enables_case_t {
  const char* name;
  std::uint64_t target;
  std::uint64_t grid;
  std::uint64_t paper;
  // Tells whether the path field is empty, which decides the save button for the file targets.
  bool path_empty;
  // The expected flags are in aggregate order: grid_fields, orientation, size_fields, path, save.
  tb4::image_enables_t want;
};

// Each parameter pairs a target, grid, paper and path state with the enabled flags expected for
// it.
class ImageEnables : public ::testing::TestWithParam<enables_case_t> {};

TEST_P(ImageEnables, FollowTargetGridPaperAndPath) {
  const enables_case_t& c = GetParam();
  // image_enables receives only the four selector values, so the flags depend on nothing else in
  // the dialog.
  const tb4::image_enables_t e = tb4::image_enables(c.target, c.grid, c.paper, c.path_empty);
  EXPECT_EQ(e.grid_fields, c.want.grid_fields);
  EXPECT_EQ(e.orientation, c.want.orientation);
  EXPECT_EQ(e.size_fields, c.want.size_fields);
  EXPECT_EQ(e.path, c.want.path);
  EXPECT_EQ(e.save, c.want.save);
}

// Grid fields open only for a manual grid on a file target, and orientation only for a named
// paper. Size fields open for CUSTOM except on the clipboard, and the path opens only for PDF and
// PNG. Save needs a path unless the target is the clipboard, which is always savable.
INSTANTIATE_TEST_SUITE_P(
    States, ImageEnables,
    ::testing::Values(
        enables_case_t{"pdf_auto_a4_no_path", target_pdf, grid_auto, paper_a4, true, {false, true, false, true, false}},
        enables_case_t{"pdf_manual_a4_path", target_pdf, grid_manual, paper_a4, false, {true, true, false, true, true}},
        enables_case_t{
            "png_manual_custom", target_png, grid_manual, paper_custom, false, {true, false, true, true, true}},
        enables_case_t{
            "png_auto_custom_no_path", target_png, grid_auto, paper_custom, true, {false, false, true, true, false}},
        enables_case_t{"clipboard_manual_custom_no_path",
                       target_clipboard,
                       grid_manual,
                       paper_custom,
                       true,
                       {false, false, false, false, true}},
        enables_case_t{"clipboard_auto_letter",
                       target_clipboard,
                       grid_auto,
                       paper_letter,
                       false,
                       {false, true, false, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- names -------------------------------------------------------------------

TEST(ExportNames, ExtensionIsReplacedOrAdded) {
  // The last extension is replaced whatever its case, or added when there is none, so "a.b.c"
  // keeps "a.b".
  EXPECT_EQ(tb4::with_extension("out/pages.txt", "pdf"), fs::path("out/pages.pdf"));
  EXPECT_EQ(tb4::with_extension("out/pages", "png"), fs::path("out/pages.png"));
  EXPECT_EQ(tb4::with_extension("out/a.b.c", "py"), fs::path("out/a.b.py"));
  EXPECT_EQ(tb4::with_extension("out/pages.PDF", "pdf"), fs::path("out/pages.pdf"));
}

TEST(ExportNames, ScriptNamesSayBackupOrTemplate) {
  // The flag picks the "script" or the "template" prefix, the time text follows unchanged, and
  // ".py" is appended.
  EXPECT_EQ(tb4::script_default_name(true, "20241201 101010"), "script 20241201 101010.py");
  EXPECT_EQ(tb4::script_default_name(false, "20241201 101010"), "template 20241201 101010.py");
}

// ---- real-time settings --------------------------------------------------------

TEST(RealTimeSettings, ClampAfterEditing) {
  // The sample count has a floor of 50 and the period a floor of 1, and values above the floors
  // pass through unchanged.
  EXPECT_EQ(tb4::clamp_realtime_samples(10), 50);
  EXPECT_EQ(tb4::clamp_realtime_samples(50), 50);
  EXPECT_EQ(tb4::clamp_realtime_samples(51), 51);
  EXPECT_EQ(tb4::clamp_realtime_period(0), 1);
  EXPECT_EQ(tb4::clamp_realtime_period(-20), 1);
  EXPECT_EQ(tb4::clamp_realtime_period(7), 7);
}

TEST(RealTimeSettings, OnlyRealTimePluginsAreListedInOrder) {
  // Entry 1 keeps its default flags and is expected to be left out as not real-time.
  std::vector<trenka::sys::plugin_t> plugins(4);
  plugins[0].path = "/p/a.so";
  plugins[0].realtime = true;
  plugins[1].path = "/p/b.so";
  plugins[2].path = "/p/c.so";
  plugins[2].realtime = true;
  // Rewritten in place since it was loaded: it is not called again.
  plugins[3].path = "/p/d.so";
  plugins[3].realtime = true;
  // Entry 3 is real-time but marked changed, so it is left out, which means a path is listed only
  // when it is real-time and unchanged.
  plugins[3].changed = true;
  // The input order is kept in the result.
  EXPECT_EQ(tb4::realtime_plugin_paths(plugins), (std::vector<std::string>{"/p/a.so", "/p/c.so"}));
}

TEST(RealTimeDialog, ConnectWithoutSelectionStartsNothing) {
  // The log is captured so the test can check that no connection attempt was logged.
  ombrix::test::LogCapture log;
  tb4::PopUpRealTime dialog;
  // First on_connect runs with an empty list, then with one item and a selection of 1. Neither
  // counts as a chosen plug-in.
  dialog.on_connect();
  dialog.plugins.items = {"/p/a.so"};
  dialog.plugins.selected = 1;
  dialog.on_connect();
  // Every captured line is checked, and any "Opening real-time" message means a connection was
  // started.
  for (const std::string& line : log.messages()) EXPECT_EQ(line.find("Opening real-time"), std::string::npos) << line;
}

// ---- exports through the printers --------------------------------------------------

constexpr int kind_line = 6;

// The fixture builds two pages of two line charts in two columns with the first page current, and
// gives each test a scratch folder for its output files.
class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    trenka::sys::set_main_thread();
    // Starting from an empty workspace keeps pages or messages left by an earlier test out of the
    // checks.
    reset();
    // Two pages of two line charts in two columns; the first is current.
    for (const char* name : {"First", "Second"}) {
      tb4::workspace.new_page(name, 0);
      tb4::ch::Page* page = tb4::workspace.pages.back().get();
      page->columns = 2;
      // Chart numbers come from the page count just reached, giving 12 and 13 on the first page
      // and 14 and 15 on the second, so none repeat.
      page->create_chart(10 + tb4::workspace.pages.size() * 2, kind_line);
      page->create_chart(11 + tb4::workspace.pages.size() * 2, kind_line);
    }
    // The clipboard and current-page tests rely on the first page being current.
    tb4::current_page = tb4::workspace.pages.front().get();
    dir_ = ombrix::test::scratch_dir("export");
  }
  void TearDown() override {
    // This removes any preset dialog backend a test installed, so its unused answers cannot reach
    // a later test.
    selkar::dialogs::set_backend(nullptr);
    reset();
  }
  static void reset() {
    // The pages, the current page pointer, the report record and the status line are all cleared,
    // so each test sees only its own messages.
    tb4::workspace.close_pages();
    tb4::current_page = nullptr;
    pn::report_record().clear();
    Status::clear();
  }
  // The dialog as show leaves it for the current page.
  static void show(tb4::PopUpImage& dialog) { dialog.show(2, 1, 1200, 700); }
  fs::path dir_;
};

// show truncates fractions and raises anything below one to 1. So 2.7 gives 2 columns, 0.0 gives 1
// row, and 1234.9 gives "1234".
TEST_F(Exports, ShowFillsGridAndAreaRaisingToOne) {
  tb4::PopUpImage dialog;
  dialog.show(2.7, 0.0, 1234.9, 567.2);
  EXPECT_EQ(dialog.columns, 2u);
  EXPECT_EQ(dialog.rows, 1u);
  EXPECT_EQ(dialog.columns_text.text, "2");
  EXPECT_EQ(dialog.rows_text.text, "1");
  EXPECT_EQ(dialog.width.text, "1234");
  EXPECT_EQ(dialog.height.text, "567");
  // NaN, negative and huge inputs are used, and only the ones raised to 1 are checked.
  dialog.show(std::nan(""), -4, -1, 1e30);
  EXPECT_EQ(dialog.columns, 1u);
  EXPECT_EQ(dialog.rows, 1u);
  EXPECT_EQ(dialog.width.text, "1");
}

TEST_F(Exports, AllPagesAsPdfAreTwoA4Pages) {
  tb4::PopUpImage dialog;
  show(dialog);
  dialog.path.text = (dir_ / "pages.pdf").string();
  dialog.on_export();
  const auto info = ombrix::test::pdf_info(dir_ / "pages.pdf");
  EXPECT_EQ(info.at("Pages"), "2");
  EXPECT_NE(info.at("Page size").find("595.276 x 841.89 pts (A4)"), std::string::npos) << info.at("Page size");
  ASSERT_FALSE(pn::report_record().empty());
  // A successful save ends the report record with the path and sets the status kind to done.
  EXPECT_EQ(pn::report_record().back().text, "Saved to " + (dir_ / "pages.pdf").string() + ".");
  EXPECT_EQ(Status::kind(), Status::kind_t::done);
}

// The first PNG keeps the chosen name and the next one gets "_1", so two pages make exactly two
// files.
TEST_F(Exports, AllPagesAsPngAreNumberedFiles) {
  tb4::PopUpImage dialog;
  show(dialog);
  dialog.target.selected = tb4::target_png;
  dialog.orientation.selected = tb4::orientation_landscape;
  dialog.path.text = (dir_ / "pages.png").string();
  dialog.on_export();
  for (const char* name : {"pages.png", "pages_1.png"}) {
    const auto image = ombrix::test::read_png(dir_ / name);
    // These are A4 landscape pixels, as in the plan table's a4_landscape row.
    EXPECT_EQ(image.width, 1188) << name;
    EXPECT_EQ(image.height, 840) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "pages_2.png"));
}

// Rows "0" is raised to 1, so the 1 by 1 grid holds one chart per image and the current page's two
// charts fill two 400 by 300 images.
TEST_F(Exports, CurrentPageWithManualGridAndCustomSize) {
  tb4::PopUpImage dialog;
  show(dialog);
  dialog.target.selected = tb4::target_png;
  dialog.pages.selected = tb4::scope_current_page;
  dialog.grid.selected = tb4::grid_manual;
  dialog.columns_text.text = "1";
  dialog.rows_text.text = "0";
  dialog.paper.selected = tb4::paper_custom;
  dialog.width.text = "400";
  dialog.height.text = "300";
  dialog.path.text = (dir_ / "one.png").string();
  dialog.on_export();
  // One column and one row: the second chart goes on a second image.
  EXPECT_EQ(ombrix::test::read_png(dir_ / "one.png").width, 400);
  EXPECT_EQ(ombrix::test::read_png(dir_ / "one_1.png").height, 300);
  EXPECT_FALSE(fs::exists(dir_ / "one_2.png"));
}

// The sizes are a word, a zero side and an area beyond the limit, each refused by the plan.
TEST_F(Exports, BadCustomSizesWriteNothing) {
  for (const auto& [w, h] :
       std::vector<std::pair<std::string, std::string>>{{"abc", "300"}, {"0", "300"}, {"100000", "100000"}}) {
    Status::clear();
    tb4::PopUpImage dialog;
    show(dialog);
    dialog.paper.selected = tb4::paper_custom;
    dialog.width.text = w;
    dialog.height.text = h;
    dialog.path.text = (dir_ / "custom.pdf").string();
    dialog.on_export();
    // A refused plan writes no file, and the status reports a failure instead of a saved message.
    EXPECT_FALSE(fs::exists(dir_ / "custom.pdf")) << w;
    EXPECT_EQ(Status::kind(), Status::kind_t::fail) << w;
    EXPECT_EQ(Status::text().find("Saved to"), std::string::npos) << Status::text();
  }
}

// Writing fails because the parent folder does not exist. The failure must come back as a failed
// status quoting the path, not as an exception.
TEST_F(Exports, UnwritablePathIsAFailureNotAnEscape) {
  tb4::PopUpImage dialog;
  show(dialog);
  dialog.path.text = (dir_ / "missing" / "pages.pdf").string();
  EXPECT_NO_THROW(dialog.on_export());
  EXPECT_EQ(Status::kind(), Status::kind_t::fail);
  EXPECT_EQ(Status::text(), "Error saving to '" + dialog.path.text + "'.");
  EXPECT_FALSE(fs::exists(dir_ / "missing" / "pages.pdf"));
}

// The clipboard export needs a current page and fails with its own message without one.
TEST_F(Exports, ClipboardWithoutPageIsAFailure) {
  tb4::current_page = nullptr;
  tb4::PopUpImage dialog;
  show(dialog);
  dialog.target.selected = tb4::target_clipboard;
  dialog.on_export();
  EXPECT_EQ(Status::kind(), Status::kind_t::fail);
  EXPECT_EQ(Status::text(), "There's no active page to save.");
}

TEST_F(Exports, ClipboardWithoutDisplayReportsAndChangesNothing) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  // With DISPLAY unset there is no clipboard to copy to.
  unsetenv("DISPLAY");
  tb4::PopUpImage dialog;
  show(dialog);
  dialog.target.selected = tb4::target_clipboard;
  dialog.on_export();
  // The variable is restored only if it was set before, so later tests see the environment as it
  // was.
  if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(Status::kind(), Status::kind_t::fail);
  EXPECT_EQ(Status::text(), "There's no clipboard to copy to.");
}

TEST_F(Exports, ImageDialogProposesANameAndSetsTheExtension) {
  // Preset answers are used in order, one for each file dialog opened, and the backend records
  // every request it receives.
  auto preset = std::make_unique<selkar::dialogs::PresetBackend>();
  preset->answers.push_back(selkar::dialogs::paths_t{dir_ / "chosen.txt"});
  preset->answers.push_back(selkar::dialogs::paths_t{dir_ / "chosen"});
  // A raw pointer is kept so the recorded requests can be read after set_backend takes ownership.
  auto* seen = preset.get();
  selkar::dialogs::set_backend(std::move(preset));
  tb4::PopUpImage dialog;
  show(dialog);
  dialog.on_dialog();
  // The chosen ".txt" is replaced by the target's extension.
  EXPECT_EQ(dialog.path.text, (dir_ / "chosen.pdf").string());
  dialog.target.selected = tb4::target_png;
  dialog.on_dialog();
  // After switching to PNG, a name without an extension gets ".png".
  EXPECT_EQ(dialog.path.text, (dir_ / "chosen.png").string());
  ASSERT_EQ(seen->requests.size(), 2u);
  // The request offers two filters with the target's at position 1, and filter_index 2 goes with
  // it.
  EXPECT_EQ(seen->requests[0].filter.size(), 2u);
  EXPECT_EQ(seen->requests[0].filter[1].pattern, "*.pdf");
  EXPECT_EQ(seen->requests[0].filter_index, 2);
  EXPECT_EQ(seen->requests[1].filter[1].description, "Portable Network Graphics (*.png)");
  // No container: the name starts with the kind, then the time.
  EXPECT_EQ(seen->requests[0].path.string().rfind("pdf ", 0), 0u) << seen->requests[0].path;
  EXPECT_EQ(seen->requests[0].path.extension(), ".pdf");
}

TEST_F(Exports, ScriptDialogWritesThePagesAndProposesTemplateNames) {
  auto preset = std::make_unique<selkar::dialogs::PresetBackend>();
  preset->answers.push_back(selkar::dialogs::paths_t{dir_ / "pages.txt"});
  auto* seen = preset.get();
  selkar::dialogs::set_backend(std::move(preset));
  tb4::PopUpScript dialog;
  // The script dialog starts with all pages, details and backup on. Turning backup off makes the
  // proposal a template name.
  EXPECT_TRUE(dialog.all_pages.value && dialog.details.value && dialog.backup.value);
  dialog.backup.value = false;
  dialog.on_dialog();
  ASSERT_EQ(seen->requests.size(), 1u);
  EXPECT_EQ(seen->requests[0].path.string().rfind("template ", 0), 0u) << seen->requests[0].path;
  EXPECT_EQ(seen->requests[0].filter[1].pattern, "*.py");
  // The chosen "pages.txt" is renamed to ".py".
  EXPECT_EQ(dialog.path.text, (dir_ / "pages.py").string());
  // save writes the script to the path, creating each page with its name.
  dialog.save();
  std::ifstream in(dir_ / "pages.py");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("ombrix.new_page("), std::string::npos);
  EXPECT_NE(text.str().find("name='First'"), std::string::npos);
  EXPECT_NE(text.str().find("name='Second'"), std::string::npos);
  // Only the current page.
  dialog.all_pages.value = false;
  dialog.path.text = (dir_ / "one.py").string();
  dialog.save();
  std::ifstream one(dir_ / "one.py");
  std::stringstream one_text;
  one_text << one.rdbuf();
  EXPECT_NE(one_text.str().find("name='First'"), std::string::npos);
  EXPECT_EQ(one_text.str().find("name='Second'"), std::string::npos);
}

// ---- a renamed target is asked about ------------------------------------------------

// The save dialog answered in turn (nullptr cancels); the extension the
// target takes may turn the chosen name into another existing file, which the
// dialog is then opened on again.
struct rename_case_t {
  const char* name;
  std::uint64_t target;  // target_pdf, target_png; target_clipboard stands for the script dialog
  // These files are created before the dialog opens, each with a marker line that must still be
  // there afterwards.
  std::vector<const char*> existing;
  // Each answer is handed out in order, and cancel (nullptr) makes the preset return nullopt.
  std::vector<const char*> answers;
  std::vector<const char*> proposed;  // the names the dialog opened on after the first
  const char* path;                   // PATH afterwards; nullptr: as it was before
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const rename_case_t& c, std::ostream* os) { *os << c.name; }

// Reuses the export fixture, so the image dialog has pages and a scratch folder.
class RenamedTarget : public Exports, public ::testing::WithParamInterface<rename_case_t> {};

TEST_P(RenamedTarget, IsWrittenOnlyAfterTheDialogAskedAboutIt) {
  const rename_case_t& c = GetParam();
  // The marker line written here is read back at the end to show that choosing a name wrote
  // nothing.
  for (const char* name : c.existing) std::ofstream(dir_ / name) << "# my " << name << ", keep me\n";
  auto preset = std::make_unique<selkar::dialogs::PresetBackend>();
  for (const char* answer : c.answers) {
    if (answer == nullptr)
      preset->answers.emplace_back(std::nullopt);
    else
      preset->answers.push_back(selkar::dialogs::paths_t{dir_ / answer});
  }
  auto* seen = preset.get();
  selkar::dialogs::set_backend(std::move(preset));
  // Both dialogs start from the same "before" path, so the cancelled cases can check that it was
  // kept.
  const std::string before = (dir_ / "before").string();
  std::string path_text;
  if (c.target == tb4::target_clipboard) {
    tb4::PopUpScript dialog;
    dialog.path.text = before;
    dialog.on_dialog();
    path_text = dialog.path.text;
  } else {
    tb4::PopUpImage dialog;
    show(dialog);
    dialog.target.selected = c.target;
    dialog.path.text = before;
    dialog.on_dialog();
    path_text = dialog.path.text;
  }
  // The first request is the initial dialog, and each later one must open on the renamed file, in
  // order.
  ASSERT_EQ(seen->requests.size(), c.proposed.size() + 1);
  for (std::size_t k = 0; k < c.proposed.size(); ++k)
    EXPECT_EQ(seen->requests[k + 1].path, dir_ / c.proposed[k]) << "dialog " << k + 2;
  // A cancel at any point leaves the path field as it was.
  EXPECT_EQ(path_text, c.path == nullptr ? before : (dir_ / c.path).string());
  // Nothing was written by choosing.
  for (const char* name : c.existing) {
    std::ifstream in(dir_ / name);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, std::string("# my ") + name + ", keep me") << name;
  }
}

// Gives a name to a cancelled dialog in the answer lists.
const char* const cancel = nullptr;

// In script_txt_over_py_cancelled, for example, "notes.txt" becomes "notes.py", which exists, so
// the dialog opens again on it and the cancel keeps "before". A renamed target that does not
// exist, or an answer that already ends in the extension, is taken without asking again.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenamedTarget,
    ::testing::Values(
        rename_case_t{"script_txt_over_py_cancelled", tb4::target_clipboard, {"notes.txt", "notes.py"},
                      {"notes.txt", cancel}, {"notes.py"}, nullptr},
        rename_case_t{"script_typed_stem_cancelled", tb4::target_clipboard, {"report.py"}, {"report", cancel},
                      {"report.py"}, nullptr},
        rename_case_t{"script_confirmed_the_second_time", tb4::target_clipboard, {"notes.txt", "notes.py"},
                      {"notes.txt", "notes.py"}, {"notes.py"}, "notes.py"},
        rename_case_t{"script_another_name_the_second_time", tb4::target_clipboard,
                      {"notes.txt", "notes.py", "other.py"}, {"notes.txt", "other.txt", cancel},
                      {"notes.py", "other.py"}, nullptr},
        rename_case_t{"script_new_name_not_asked_again", tb4::target_clipboard, {"notes.txt"}, {"notes.txt"}, {},
                      "notes.py"},
        rename_case_t{"script_chosen_py_not_asked_again", tb4::target_clipboard, {"notes.py"}, {"notes.py"}, {},
                      "notes.py"},
        rename_case_t{"script_cancelled_at_once", tb4::target_clipboard, {"notes.py"}, {cancel}, {}, nullptr},
        rename_case_t{"pdf_txt_over_pdf_cancelled", tb4::target_pdf, {"notes.txt", "notes.pdf"},
                      {"notes.txt", cancel}, {"notes.pdf"}, nullptr},
        rename_case_t{"png_typed_stem_cancelled", tb4::target_png, {"report.png"}, {"report", cancel},
                      {"report.png"}, nullptr},
        rename_case_t{"png_confirmed_the_second_time", tb4::target_png, {"report.png"}, {"report", "report.png"},
                      {"report.png"}, "report.png"}),
    [](const ::testing::TestParamInfo<rename_case_t>& info) { return std::string(info.param.name); });

// ---- headless frames ---------------------------------------------------------------

// One frame of the ribbon's window with the dialog drawn in it.
void ribbon_frame(ombrix::test::HeadlessImGui& imgui, const std::function<void(const selkar::gfx::gto_t&)>& draw) {
  // Each call renders one whole frame in an undecorated 1600 by 900 window at the origin, so
  // positions in the tests are screen positions.
  imgui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1600, 900));
    ImGui::Begin("ribbon", nullptr, ImGuiWindowFlags_NoDecoration);
    draw({0, 0, 0, 0, 1600, 60, 1});
    ImGui::End();
  });
}

// The enabled flags are read after frames are drawn, because changing the target shows up in them
// only after the next frame.
TEST_F(Exports, ImageDialogDrawsWithItsEnabledStates) {
  ombrix::test::HeadlessImGui imgui;
  tb4::PopUpImage image;
  show(image);
  const auto draw = [&](const selkar::gfx::gto_t& region) { image.draw(region); };
  ribbon_frame(imgui, draw);
  ribbon_frame(imgui, draw);
  EXPECT_TRUE(image.is_open());
  EXPECT_FALSE(image.save_button.enabled);  // PDF without a path
  EXPECT_TRUE(image.select_file.enabled);
  image.target.selected = tb4::target_clipboard;
  ribbon_frame(imgui, draw);
  EXPECT_TRUE(image.save_button.enabled);
  EXPECT_FALSE(image.select_file.enabled);
  // CANCEL closes it, at m8 from the left and the bottom.
  const float m8 = selkar::metrics::pad;
  // The click lands 5 pixels inside CANCEL's corner. The corner lies pad from the left of a dialog
  // that starts at 18% of the 1600 width, and pad above the dialog's bottom.
  const float x = 0.18f * 1600 + m8 + 5;
  const float y = 0.5f * selkar::metrics::header_height + selkar::metrics::image_dialog_height - m8 - 5;
  imgui.mouse_move(x, y);
  ribbon_frame(imgui, draw);
  // Press and release happen on separate frames, with frames after them, so ImGui registers the
  // click and the dialog closes.
  imgui.mouse_button(0, true);
  ribbon_frame(imgui, draw);
  imgui.mouse_button(0, false);
  ribbon_frame(imgui, draw);
  ribbon_frame(imgui, draw);
  EXPECT_FALSE(image.is_open());
}

TEST_F(Exports, ScriptDialogWaitsForAPath) {
  ombrix::test::HeadlessImGui imgui;
  tb4::PopUpScript script;
  script.show();
  // The script dialog's frame is drawn through on_export, which receives the ribbon region.
  const auto draw = [&](const selkar::gfx::gto_t& region) { script.on_export(region); };
  ribbon_frame(imgui, draw);
  ribbon_frame(imgui, draw);
  EXPECT_TRUE(script.is_open());
  EXPECT_FALSE(script.save_button.enabled);
  // Any non-empty path enables save.
  script.path.text = "x.py";
  ribbon_frame(imgui, draw);
  EXPECT_TRUE(script.save_button.enabled);
}

TEST(RealTimeDialog, DrawsTheListAndClampsTypedValues) {
  ombrix::test::HeadlessImGui imgui;
  tb4::PopUpRealTime dialog;
  dialog.show();
  // The expected popup position below is derived from the anchor's 1500 and 60.
  const selkar::gfx::gto_t anchor{1500, 60, 1500, 60, 22, 30, 1};
  // Two frames pass so that the popup opened by show exists before its window is read.
  for (int k = 0; k < 2; ++k) {
    imgui.frame([&] {
      ImGui::Begin("workspace", nullptr, ImGuiWindowFlags_NoDecoration);
      dialog.draw(anchor);
      ImGui::End();
    });
  }
  EXPECT_TRUE(dialog.is_open());
  // Left of the anchor by its width and 10 pixels, 50 pixels below its top.
  ASSERT_FALSE(GImGui->OpenPopupStack.empty());
  const ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
  ASSERT_NE(popup, nullptr);
  // So x is 1500 minus the dialog width minus 10, and y is 60 plus 50.
  EXPECT_EQ(popup->Pos.x, 1500.0f - selkar::metrics::realtime_dialog_width - 10.0f);
  EXPECT_EQ(popup->Pos.y, 60.0f + 50.0f);
  EXPECT_EQ(popup->Size.x, selkar::metrics::realtime_dialog_width);
  // No real-time plug-in in the test's plug-ins folder: nothing to connect.
  EXPECT_FALSE(dialog.connect_button.enabled);
}

}  // namespace

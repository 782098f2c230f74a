// The ribbon and the file commands: time texts in the four formats, the page
// tab's enabled states, the data-file dialog rows, opening and merging chosen
// files, the page commands, and headless frames of the page tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/services/sys.h"
#include "tests/support/fake_host.h"
#include "tests/support/mock_chart.h"
#include "tests/support/temp_home.h"
#include "tests/ui/shell/widget_frame.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/metrics.h"
#include "ui/shell/python.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/shell/undo.h"
#include "ui/workspace/ribbon.h"
#include "ui/workspace/tb4_class.h"

namespace fs = std::filesystem;
namespace tb4 = selkar::tb4;
using selkar::Python;
using selkar::Status;

namespace {

// ---- time texts ------------------------------------------------------------

struct read_case_t {
  // Used as the instance name, so it must be a valid gtest name.
  const char* name;
  std::string text;
  // 0 is plain seconds, 1 a clock text, 2 a date text, and 3 reads the same date text as 2.
  int format;
  bool ok;
  double value;
};

class ReadTime : public ::testing::TestWithParam<read_case_t> {};

TEST_P(ReadTime, ReadsByFormat) {
  // The value is compared only when the read succeeds, so what a failed read leaves in it is not
  // tested.
  double value = -1.0;
  EXPECT_EQ(tb4::read_time(GetParam().text, GetParam().format, value), GetParam().ok);
  if (GetParam().ok) EXPECT_DOUBLE_EQ(value, GetParam().value);
}

// Format 0 takes a leading number and ignores what follows ("12abc" gives 12), but refuses a
// leading space, nan, inf and overflow. Clock and date formats refuse plain numbers. 86401 is one
// 86400-second day plus one second after the epoch start.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadTime,
    ::testing::Values(read_case_t{"number", "12.5", 0, true, 12.5}, read_case_t{"negative", "-3e2", 0, true, -300.0},
                      read_case_t{"trailing_text", "12abc", 0, true, 12.0},
                      read_case_t{"leading_space", " 12", 0, false, 0.0}, read_case_t{"empty", "", 0, false, 0.0},
                      read_case_t{"word", "abc", 0, false, 0.0}, read_case_t{"nan", "nan", 0, false, 0.0},
                      read_case_t{"inf", "inf", 0, false, 0.0}, read_case_t{"overflow", "1e999", 0, false, 0.0},
                      read_case_t{"clock", "01:00:00", 1, true, 3600.0},
                      read_case_t{"clock_fraction", "00:01:30.5", 1, true, 90.5},
                      read_case_t{"plain_number_as_clock", "12", 1, false, 0.0},
                      read_case_t{"unix", "1970-Jan-02 00:00:01", 2, true, 86401.0},
                      read_case_t{"gpx_reads_unix", "1970-Jan-02 00:00:01", 3, true, 86401.0},
                      read_case_t{"number_as_unix", "86401", 2, false, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Start must be strictly before end; a and b are checked only after the successful read. Equal or
// reversed ends, NaN or an unreadable end all return false.
TEST(ReadTimeWindow, RefusesStartNotBeforeEnd) {
  double a = 0.0;
  double b = 0.0;
  EXPECT_TRUE(tb4::read_time_window("1", "2", 0, a, b));
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(b, 2.0);
  EXPECT_FALSE(tb4::read_time_window("2", "2", 0, a, b));
  EXPECT_FALSE(tb4::read_time_window("3", "2", 0, a, b));
  EXPECT_FALSE(tb4::read_time_window("nan", "2", 0, a, b));
  EXPECT_FALSE(tb4::read_time_window("1", "x", 0, a, b));
}

// Both ±1e50 ends, which reset_workspace uses for an unset view, and values beyond them or NaN all
// format to an empty text in all four formats. 3661 s is 1 h 1 min 1 s.
TEST(FormatTime, EmptyForUnsetAndNotANumber) {
  for (int format = 0; format < 4; ++format) {
    EXPECT_EQ(tb4::format_time_as(-1e50, format), "");
    EXPECT_EQ(tb4::format_time_as(1e50, format), "");
    EXPECT_EQ(tb4::format_time_as(1e51, format), "");
    EXPECT_EQ(tb4::format_time_as(std::nan(""), format), "");
  }
  EXPECT_EQ(tb4::format_time_as(3661.0, 1), "01:01:01");
  EXPECT_EQ(tb4::format_time_as(86401.0, 2), "1970-Jan-02 00:00:01");
  // The seconds format is only required to be non-empty; its exact spelling is covered by the
  // round trip below.
  EXPECT_FALSE(tb4::format_time_as(12.0, 0).empty());
}

// Formats 0 to 2 must read their own output back to 3661; format 3 is left out of the loop.
TEST(FormatTime, ReadsBackInEveryFormatButGpx) {
  for (int format : {0, 1, 2}) {
    double value = 0.0;
    ASSERT_TRUE(tb4::read_time(tb4::format_time_as(3661.0, format), format, value)) << format;
    EXPECT_DOUBLE_EQ(value, 3661.0) << format;
  }
}

// ---- enabled states and dialog rows -------------------------------------------

struct enables_case_t {
  const char* name;
  // Inputs to page_tab_enables; the next line holds the expected states.
  bool has_chart, online, undo_empty;
  bool main, undo, columns, clear_files;
};

class PageTabEnables : public ::testing::TestWithParam<enables_case_t> {};

TEST_P(PageTabEnables, FollowChartsConnectionAndUndo) {
  const auto& c = GetParam();
  const tb4::page_tab_enables_t e = tb4::page_tab_enables(c.has_chart, c.online, c.undo_empty);
  EXPECT_EQ(e.main, c.main);
  EXPECT_EQ(e.undo, c.undo);
  EXPECT_EQ(e.columns, c.columns);
  // Clear is expected to be enabled in every case, whatever the inputs.
  EXPECT_TRUE(e.clear);
  EXPECT_EQ(e.clear_files, c.clear_files);
}

// Main needs a chart and no connection, and undo also needs a non-empty undo stack. Columns need
// only a chart, even online, and clear_files needs only to be offline.
INSTANTIATE_TEST_SUITE_P(
    States, PageTabEnables,
    ::testing::Values(enables_case_t{"no_chart", false, false, false, false, false, false, true},
                      enables_case_t{"no_chart_online", false, true, true, false, false, false, false},
                      enables_case_t{"chart", true, false, false, true, true, true, true},
                      enables_case_t{"chart_undo_empty", true, false, true, true, false, true, true},
                      enables_case_t{"chart_online", true, true, false, false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Nine built-in rows come first, then one row per plugin in list order, with its name as
// description and its extension as pattern. An empty plugin list leaves the nine.
TEST(DataFileFilters, BuiltInRowsThenOnePerPlugin) {
  trenka::sys::plugin_t a;
  a.name = "Flight Deck";
  a.extension = "*.dfd";
  trenka::sys::plugin_t b;
  b.name = "Other";
  b.extension = "*.oth";
  const auto rows = tb4::data_file_filters({a, b});
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[0].description, "All files (*)");
  EXPECT_EQ(rows[0].pattern, "*");
  EXPECT_EQ(rows[3].description, "Delimiter-separated Values (*.csv, *.tsv, *.txt)");
  EXPECT_EQ(rows[8].pattern, "*.wav");
  EXPECT_EQ(rows[9].description, "Flight Deck");
  EXPECT_EQ(rows[9].pattern, "*.dfd");
  EXPECT_EQ(rows[10].description, "Other");
  EXPECT_EQ(rows[10].pattern, "*.oth");
  EXPECT_EQ(tb4::data_file_filters({}).size(), 9u);
}

// ---- the workspace's commands -----------------------------------------------------

// Answers every open dialog with the files given, recording the rows shown.
class AnswerDialogs : public selkar::dialogs::backend_t {
 public:
  // An empty answer stands for a cancelled dialog.
  explicit AnswerDialogs(selkar::dialogs::paths_t answer) : answer_(std::move(answer)) {}
  // Keeps the filter rows and preselected index for the tests to check, then returns nullopt when
  // cancelled or the stored paths otherwise.
  std::optional<selkar::dialogs::paths_t> open(const std::vector<selkar::dialogs::filter_t>& filter, int filter_index,
                                               const fs::path&) override {
    rows = filter;
    index = filter_index;
    if (answer_.empty()) return std::nullopt;
    return answer_;
  }
  // The folder dialog is always cancelled.
  std::optional<fs::path> folder(std::string_view) override { return std::nullopt; }
  std::optional<fs::path> save(const std::vector<selkar::dialogs::filter_t>& filter, int filter_index,
                               const fs::path&) override {
    rows = filter;
    index = filter_index;
    // Unset by default, which reads as a cancelled save.
    return save_answer;
  }
  std::optional<fs::path> save_answer;
  std::vector<selkar::dialogs::filter_t> rows;
  int index = 0;

 private:
  selkar::dialogs::paths_t answer_;
};

class Commands : public ::testing::Test {
 protected:
  // Every test starts on the main thread with the fake host recording statements instead of
  // running them, and with status, undo and workspace globals reset.
  void SetUp() override {
    trenka::sys::set_main_thread();
    Python::host_override = &host_;
    Status::clear();
    selkar::undo::clear();
    reset_workspace();
  }
  void TearDown() override {
    // Waits for running jobs before the host override is removed, so no counted job is still
    // running when the host is gone.
    wait_jobs();
    Python::host_override = nullptr;
    selkar::dialogs::set_backend(nullptr);
    while (selkar::tasks::pending() > 0) selkar::tasks::drain();
    selkar::undo::clear();
    reset_workspace();
    Status::clear();
  }
  // Resets the globals the commands change to the values the tests compare against, e.g. the view
  // to -1e50 and 1e50.
  static void reset_workspace() {
    tb4::workspace.pages.clear();
    tb4::current_page = nullptr;
    tb4::current_chart = nullptr;
    tb4::workspace.tree.containers = 0;
    tb4::workspace.view = tb4::view_console;
    tb4::time_format = 0;
    tb4::workspace.cronos.limits_min = tb4::Cronos::no_min;
    tb4::workspace.cronos.limits_max = tb4::Cronos::no_max;
    tb4::workspace.cronos.view_min = -1e50;
    tb4::workspace.cronos.view_max = 1e50;
  }
  // Polls every millisecond for at most ten seconds; on timeout it returns quietly and the later
  // assertions report the failure.
  static void wait_jobs() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Status::running_jobs.load() > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Two existing data files in a scratch folder.
  selkar::dialogs::paths_t two_files() {
    const fs::path folder = ombrix::test::scratch_dir("data");
    ombrix::test::write_file(folder / "first.csv", "t,a\n0,1\n");
    ombrix::test::write_file(folder / "second.csv", "t,a\n0,2\n");
    return {folder / "first.csv", folder / "second.csv"};
  }
  void answer(selkar::dialogs::paths_t paths) {
    // The backend takes ownership; dialogs_ keeps a raw pointer that stays valid until TearDown
    // replaces the backend with nullptr.
    auto fake = std::make_unique<AnswerDialogs>(std::move(paths));
    dialogs_ = fake.get();
    selkar::dialogs::set_backend(std::move(fake));
  }
  // Sorted because jobs may finish in any order; this waits for the jobs first so every run has
  // reached the host.
  std::vector<std::string> run_texts() {
    wait_jobs();
    std::vector<std::string> texts;
    for (const auto& call : host_.runs()) texts.push_back(call.text);
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  // A page shown in the centre with `charts` mock charts over [0, 100].
  tb4::ch::Page& shown_page(int charts) {
    tb4::workspace.new_page("P", 0);
    tb4::ch::Page& page = *tb4::workspace.pages.back();
    for (int i = 0; i < charts; ++i) {
      auto chart = std::make_shared<ombrix::test::MockChart>(100 + i);
      chart->flags |= std::uint64_t{1} << 35;
      chart->x_data_min = 0.0;
      chart->x_data_max = 100.0;
      page.charts.push_back(chart);
    }
    tb4::workspace.cronos.calculate_limits(true);
    return page;
  }

  ombrix::test::FakeHost host_;
  AnswerDialogs* dialogs_ = nullptr;
};

// The dialog lists every data filter with row 1 preselected. Each file becomes a Container named
// by its stem, and the view start set to 5 is reset to -1e50.
TEST_F(Commands, OpenFilesOpensEachAsAContainerAndResets) {
  const auto files = two_files();
  answer(files);
  tb4::workspace.cronos.view_min = 5.0;
  tb4::workspace.on_open_file();
  EXPECT_EQ(dialogs_->rows.size(), tb4::data_file_filters(trenka::sys::plugin_list_all()).size());
  EXPECT_EQ(dialogs_->index, 1);
  const auto texts = run_texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "first = ombrix.Container(path='" + files[0].string() + "')");
  EXPECT_EQ(texts[1], "second = ombrix.Container(path='" + files[1].string() + "')");
  EXPECT_EQ(tb4::workspace.cronos.view_min, -1e50);
}

// With no container, the first file is opened and the second merged, all in one job's text with a
// newline after each statement.
TEST_F(Commands, MergeIntoAnEmptyWorkspaceOpensTheFirstThenMergesInOneJob) {
  const auto files = two_files();
  answer(files);
  tb4::workspace.on_merge_file();
  const auto texts = run_texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "first = ombrix.Container(path='" + files[0].string() + "')\nombrix.merge(path='" +
                          files[1].string() + "')\n");
}

// With a container present, every file is merged and the view start stays at 5.
TEST_F(Commands, MergeWithAContainerMergesEveryFileWithoutReset) {
  const auto files = two_files();
  answer(files);
  tb4::workspace.tree.containers = 1;
  tb4::workspace.cronos.view_min = 5.0;
  tb4::workspace.on_merge_file();
  const auto texts = run_texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0],
            "ombrix.merge(path='" + files[0].string() + "')\nombrix.merge(path='" + files[1].string() + "')\n");
  EXPECT_EQ(tb4::workspace.cronos.view_min, 5.0);
}

// A cancelled dialog produces no statement and no reset.
TEST_F(Commands, CancelledDialogDoesNothing) {
  answer({});
  tb4::workspace.cronos.view_min = 5.0;
  tb4::workspace.on_open_file();
  EXPECT_TRUE(run_texts().empty());
  EXPECT_EQ(tb4::workspace.cronos.view_min, 5.0);
}

// Each step moves by one and stops at the bounds: 7, 8, then still 8, and 2, 1, then still 1.
TEST_F(Commands, ColumnsStayWithinOneAndEight) {
  tb4::ch::Page& page = shown_page(1);
  tb4::Ribbon& ribbon = tb4::workspace.ribbon;
  page.columns = 7.0;
  ribbon.on_page_cols_incr();
  ribbon.on_page_cols_incr();
  EXPECT_EQ(page.columns, 8.0);
  page.columns = 2.0;
  ribbon.on_page_cols_decr();
  ribbon.on_page_cols_decr();
  EXPECT_EQ(page.columns, 1.0);
}

// The image dialog opens with the page's grid and the size of the
// workspace's main area in whole pixels, not the window's.
TEST_F(Commands, ImageExportProposesTheMainAreaSize) {
  tb4::ch::Page& page = shown_page(3);
  page.columns = 2.0;
  // The texts 900 and 635 come from 900.7 and 635.2 cut to whole pixels. Three charts in two
  // columns give two rows.
  tb4::workspace.regions.main = {40.0f, 60.0f, 140.0f, 160.0f, 900.7f, 635.2f, 1};
  tb4::workspace.ribbon.on_page_show_export_img();
  const tb4::PopUpImage& dialog = tb4::workspace.ribbon.popup_image;
  EXPECT_EQ(dialog.columns_text.text, "2");
  EXPECT_EQ(dialog.rows_text.text, "2");
  EXPECT_EQ(dialog.width.text, "900");
  EXPECT_EQ(dialog.height.text, "635");
}

TEST_F(Commands, TimeFieldsZoomOrReportInvalidValues) {
  shown_page(1);
  tb4::Ribbon& ribbon = tb4::workspace.ribbon;
  ribbon.build_page_menu();
  ribbon.time_start.text = "10";
  ribbon.time_end.text = "20";
  // Both fields are read and the view zoomed to them; afterwards the fields show the view in the
  // current format.
  ribbon.on_page_time_tini();
  EXPECT_EQ(tb4::workspace.cronos.view_min, 10.0);
  EXPECT_EQ(tb4::workspace.cronos.view_max, 20.0);
  EXPECT_EQ(Status::kind(), Status::kind_t::none);
  // The zoom wrote the view back into the fields.
  EXPECT_EQ(ribbon.time_start.text, tb4::format_time_as(10.0, 0));

  // A reversed window, NaN, a leading space and an empty end each fail with the same status text
  // and leave the 10 to 20 view untouched.
  for (const auto& [start, end] :
       std::vector<std::pair<std::string, std::string>>{{"30", "20"}, {"nan", "20"}, {" 10", "20"}, {"10", ""}}) {
    Status::clear();
    ribbon.time_start.text = start;
    ribbon.time_end.text = end;
    ribbon.on_page_time_tend();
    EXPECT_EQ(Status::kind(), Status::kind_t::fail) << start << " " << end;
    EXPECT_EQ(Status::text(), "Invalid time values.");
    EXPECT_EQ(tb4::workspace.cronos.view_min, 10.0);
    EXPECT_EQ(tb4::workspace.cronos.view_max, 20.0);
  }
}

TEST_F(Commands, ClockFormatTakesClockTimesAndSetsTheHint) {
  shown_page(1);
  tb4::Ribbon& ribbon = tb4::workspace.ribbon;
  ribbon.build_page_menu();
  EXPECT_EQ(ribbon.time_start.hint, "SEC");
  // The "SEC" hint belongs to format 0; the clock format clears both hints and then reads
  // "00:01:00" as 60 while refusing plain numbers.
  tb4::workspace.on_time_format(1);
  EXPECT_EQ(ribbon.time_start.hint, "");
  EXPECT_EQ(ribbon.time_end.hint, "");
  ribbon.time_start.text = "00:00:10";
  ribbon.time_end.text = "00:01:00";
  EXPECT_TRUE(tb4::workspace.parse_time(ribbon.time_start.text, ribbon.time_end.text));
  EXPECT_EQ(tb4::workspace.cronos.view_max, 60.0);
  EXPECT_FALSE(tb4::workspace.parse_time("10", "60"));
}

// Removing the charts clears the current chart and the undo stack, and puts the limits back to
// no_min. Removing the pages also returns the view to the console.
TEST_F(Commands, RemoveAllChartsAndPagesClearUndo) {
  tb4::ch::Page& page = shown_page(2);
  tb4::current_chart = page.charts[0].get();
  tb4::Ribbon& ribbon = tb4::workspace.ribbon;
  selkar::undo::push([] {}, true);
  ribbon.on_page_clear_charts();
  EXPECT_TRUE(page.charts.empty());
  EXPECT_EQ(tb4::current_chart, nullptr);
  EXPECT_EQ(selkar::undo::size(), 0u);
  EXPECT_EQ(tb4::workspace.cronos.limits_min, tb4::Cronos::no_min);

  shown_page(1);
  selkar::undo::push([] {}, true);
  ribbon.on_page_clear_pages();
  EXPECT_TRUE(tb4::workspace.pages.empty());
  EXPECT_EQ(tb4::current_page, nullptr);
  EXPECT_EQ(tb4::workspace.view, tb4::view_console);
  EXPECT_EQ(selkar::undo::size(), 0u);
}

// ---- headless frames --------------------------------------------------------

// The page tab drawn in a window of the given width.
void draw_tab(ombrix::test::HeadlessImGui& imgui, float width) {
  // A fixed 80-pixel-high window at the origin, so the widget positions depend only on the width.
  imgui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 80));
    ImGui::Begin("ribbon", nullptr, ImGuiWindowFlags_NoDecoration);
    tb4::workspace.ribbon.draw_page_tab({0, 0, 0, 0, width, 60, 1});
    ImGui::End();
  });
}

TEST_F(Commands, NarrowWindowShowsTheOverflowMark) {
  shown_page(1);
  ombrix::test::HeadlessImGui imgui;
  tb4::workspace.ribbon.build_page_menu();
  draw_tab(imgui, 2000.0f);
  // The same page tab fits at 2000 pixels and sets overflowed at 600.
  EXPECT_FALSE(tb4::workspace.ribbon.overflowed);
  draw_tab(imgui, 600.0f);
  EXPECT_TRUE(tb4::workspace.ribbon.overflowed);
}

TEST_F(Commands, TimeFormatPopupChoosesTheFormat) {
  shown_page(1);
  ombrix::test::HeadlessImGui imgui;
  tb4::Ribbon& ribbon = tb4::workspace.ribbon;
  ribbon.build_page_menu();
  // The scan clicks the Export buttons too: their modal dialogs would take the clicks.
  ribbon.export_image.action = [] {};
  ribbon.export_script.action = [] {};
  draw_tab(imgui, 2000.0f);
  // The format button follows the two fields: click at its centre.
  ImVec2 button;
  imgui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(2000, 80));
    ImGui::Begin("ribbon", nullptr, ImGuiWindowFlags_NoDecoration);
    ribbon.draw_page_tab({0, 0, 0, 0, 2000, 60, 1});
    ImGui::End();
  });
  // Find the button by its rectangle: scan along the row for the popup opening.
  const float y = 0.5f * selkar::metrics::button_height + ImGui::GetStyle().WindowPadding.y;
  bool opened = false;
  // Steps half a button height, drawing three frames per step (move, press, release) so ImGui sees
  // a hover before the click. The scan stops at the first step that opens the popup.
  for (float x = 300.0f; x < 1400.0f && !opened; x += selkar::metrics::button_height * 0.5f) {
    imgui.mouse_move(x, y);
    draw_tab(imgui, 2000.0f);
    imgui.mouse_button(0, true);
    draw_tab(imgui, 2000.0f);
    imgui.mouse_button(0, false);
    draw_tab(imgui, 2000.0f);
    opened = ImGui::IsPopupOpen("##time_format", ImGuiPopupFlags_AnyPopupId);
    if (opened) button = ImVec2(x, y);
  }
  ASSERT_TRUE(opened);
  // The rows sit under the button: the third one is "Unix Time".
  const float row = ImGui::GetTextLineHeightWithSpacing();
  bool chosen = false;
  // Walks down from one row to eight rows below the button until a click changes time_format from
  // 0; only a format of at least 1 and a cleared hint are required.
  for (float dy = row; dy < 8 * row && !chosen; dy += row * 0.5f) {
    imgui.mouse_move(button.x + 10.0f, button.y + selkar::metrics::button_height * 0.5f + dy);
    draw_tab(imgui, 2000.0f);
    imgui.mouse_button(0, true);
    draw_tab(imgui, 2000.0f);
    imgui.mouse_button(0, false);
    draw_tab(imgui, 2000.0f);
    chosen = tb4::time_format != 0;
  }
  ASSERT_TRUE(chosen);
  EXPECT_GE(tb4::time_format, 1);
  EXPECT_EQ(ribbon.time_start.hint, "");
}

}  // namespace

namespace {

// Before any page the fields are empty. Computing new limits for a page writes 0 and 100 into them
// without any zoom command.
TEST_F(Commands, NewLimitsShowInTheTimeFields) {
  tb4::Ribbon& ribbon = tb4::workspace.ribbon;
  ribbon.build_page_menu();
  EXPECT_EQ(ribbon.time_start.text, "");
  shown_page(1);
  EXPECT_EQ(ribbon.time_start.text, tb4::format_time_as(0.0, 0));
  EXPECT_EQ(ribbon.time_end.text, tb4::format_time_as(100.0, 0));
}

}  // namespace

namespace {

TEST_F(Commands, EditorFilesGoThroughTheDialogsAndReportErrors) {
  const fs::path folder = ombrix::test::scratch_dir("scripts");
  // The file has CRLF line ends and no final newline; the editor text is expected as "x = 1\ny =
  // 2\n".
  ombrix::test::write_file(folder / "a.py", "x = 1\r\ny = 2");
  answer({folder / "a.py"});
  tb4::Ribbon& ribbon = tb4::workspace.ribbon;
  ribbon.editor_path.clear();
  ribbon.on_editor_file_load();
  // The script dialog preselects index 2 and lists "*.py" as row 1.
  EXPECT_EQ(dialogs_->index, 2);
  EXPECT_EQ(dialogs_->rows.at(1).pattern, "*.py");
  EXPECT_EQ(ribbon.editor_path, folder / "a.py");
  EXPECT_EQ(tb4::workspace.script_editor.whole_text(), "x = 1\ny = 2\n");

  // Save with no path asks for one.
  ribbon.editor_path.clear();
  dialogs_->save_answer = folder / "b.py";
  ribbon.on_editor_file_save();
  EXPECT_EQ(ribbon.editor_path, folder / "b.py");
  EXPECT_EQ(ombrix::test::read_file(folder / "b.py"), "x = 1\ny = 2\n");

  // A file that cannot be written: the status bar says so, nothing escapes.
  Status::clear();
  ribbon.editor_path = folder / "missing" / "c.py";
  EXPECT_NO_THROW(ribbon.on_editor_file_save());
  EXPECT_EQ(Status::kind(), Status::kind_t::fail);
  dialogs_->save_answer = folder / "missing" / "d.py";
  Status::clear();
  EXPECT_NO_THROW(ribbon.on_editor_file_save_as());
  EXPECT_EQ(Status::kind(), Status::kind_t::fail);

  // New empties the text; editor_path keeps d.py, the path save as was given.
  ribbon.on_editor_file_new();
  EXPECT_EQ(tb4::workspace.script_editor.whole_text(), "");
  EXPECT_EQ(ribbon.editor_path, folder / "missing" / "d.py");
}

}  // namespace

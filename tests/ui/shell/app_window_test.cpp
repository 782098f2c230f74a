// The main window in a headless ImGui frame: the selector's underline, its
// buttons and F1 to F4, the real-time lock, the About box, the workspace's
// chords and the documentation path.
#include "ui/shell/app_window.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/services/app.h"
#include "base/services/ilc.h"
#include "base/services/rtd.h"
#include "base/services/sys.h"
#include "tests/support/case_name.h"
#include "tests/support/imgui_headless.h"
#include "ui/shell/about.h"
#include "ui/shell/messenger.h"
#include "ui/shell/metrics.h"
#include "ui/shell/selector.h"
#include "ui/shell/status.h"
#include "ui/shell/theme.h"
#include "ui/workspace/tb4_class.h"

namespace {

using ombrix::test::PrintTo;

using selkar::AppWindow;
using selkar::Selector;
namespace metrics = selkar::metrics;

// Each test starts from an initialized AppWindow with one frame drawn. At that point the selector
// is on the data workspace and TB4 has been entered once.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The main thread is registered first; then initialize, update_scale and a first frame run, in
    // that order.
    trenka::sys::set_main_thread();
    AppWindow::initialize();
    AppWindow::update_scale();
    frame();
  }
  // The real-time state and the live theme are globals that tests change, so both are put back
  // here.
  void TearDown() override {
    trenka::rtd::set_offline();
    selkar::theme::live = 0;
  }

  // Draws one headless frame of ms milliseconds around AppWindow::frame(true).
  void frame(std::int64_t ms = 16) {
    imgui.frame([] { AppWindow::frame(true); }, ms);
  }
  // The key goes down in one frame and up in the next, so the press and the release are each seen
  // in their own frame.
  void press_key(int key) {
    imgui.key(key, true);
    frame();
    imgui.key(key, false);
    frame();
  }
  // The centre of selector button i.
  void click_button(std::size_t i) {
    // For button i the x is pad + i * (selector_width + gap) + selector_width / 2, and the y is
    // half the header height. The click then takes three frames: hover, press and release.
    const float x = metrics::pad + static_cast<float>(i) * (metrics::selector_width + metrics::gap) +
                    0.5f * metrics::selector_width;
    imgui.mouse_move(x, 0.5f * metrics::header_height);
    frame();
    imgui.mouse_button(0, true);
    frame();
    imgui.mouse_button(0, false);
    frame();
  }
  // log is declared before imgui, so capture starts before SetUp runs, and counts include start-up
  // lines.
  int count(const std::string& line) { return log.count(line); }

  ombrix::test::LogCapture log;
  ombrix::test::HeadlessImGui imgui{true};
  Selector& selector() { return AppWindow::selector(); }
};

TEST_F(MainWindow, StartsOnTheDataWorkspace) {
  EXPECT_EQ(selector().index(), Selector::data_workspace);
  EXPECT_EQ(count("TB4.on_visible [enter]"), 1);
}

// ---- underline ---------------------------------------------------------

struct slide_case_t {
  const char* name;
  std::size_t to;
  // Whether the left edge is the one held back during the slide.
  bool left_trails;
};

class SelectorSlide : public MainWindow, public ::testing::WithParamInterface<slide_case_t> {};

TEST_P(SelectorSlide, TargetsAndTrailingEdge) {
  // Thirty 16 ms frames, 480 ms in all, let the slide to the first workspace finish before a new
  // target is set.
  for (int i = 0; i < 30; ++i) frame(16);  // the start-up slide ends
  const auto& c = GetParam();
  selector().on_select(c.to);
  // The target left edge is pad + to * (gap + selector_width), and the right edge lies one
  // selector width further on.
  const float left = (metrics::gap + metrics::selector_width) * static_cast<float>(c.to) + metrics::pad;
  EXPECT_FLOAT_EQ(selector().left().to, left);
  EXPECT_FLOAT_EQ(selector().right().to, left + metrics::selector_width);
  const auto& trailing = c.left_trails ? selector().left() : selector().right();
  const auto& leading = c.left_trails ? selector().right() : selector().left();
  // A negative elapsed on the trailing edge acts as a delay, while the leading edge starts moving
  // at once.
  EXPECT_EQ(trailing.elapsed, -Selector::trailing_ms);
  EXPECT_EQ(leading.elapsed, 0);
  const float trailing_from = trailing.from;
  // After 150 ms the trailing edge has not left its start; after 300 ms the leading edge has
  // arrived and the trailing one is moving; after 450 ms both have arrived.
  frame(150);
  EXPECT_FLOAT_EQ(trailing.value, trailing_from);  // still waiting
  EXPECT_NE(leading.value, leading.from);
  frame(150);
  EXPECT_NE(trailing.value, trailing_from);
  EXPECT_FLOAT_EQ(leading.value, leading.to);
  frame(150);
  EXPECT_FLOAT_EQ(trailing.value, trailing.to);
}

const slide_case_t slide_cases[] = {
    {"down_to_settings", Selector::settings, false},
    {"down_to_model_builder", Selector::model_builder, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SelectorSlide, ::testing::ValuesIn(slide_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Going from settings on to plugins makes the left edge trail, with the right edge leading.
TEST_F(MainWindow, MovingUpTheLeftEdgeTrails) {
  selector().on_select(Selector::settings);
  selector().on_select(Selector::plugins);
  EXPECT_EQ(selector().left().elapsed, -Selector::trailing_ms);
  EXPECT_EQ(selector().right().elapsed, 0);
}

// ---- selecting ---------------------------------------------------------

struct select_case_t {
  const char* name;
  std::size_t index;
  int key;
  // The log line expected once when that workspace is entered.
  const char* trace;
};

class SelectorSelect : public MainWindow, public ::testing::WithParamInterface<select_case_t> {};

TEST_P(SelectorSelect, ByClick) {
  const auto& c = GetParam();
  click_button(c.index);
  EXPECT_EQ(selector().index(), c.index);
  EXPECT_EQ(count(c.trace), 1);
}

TEST_P(SelectorSelect, ByKey) {
  const auto& c = GetParam();
  press_key(c.key);
  EXPECT_EQ(selector().index(), c.index);
  EXPECT_EQ(count(c.trace), 1);
}

// While real-time is online, both the key and the click are ignored and the flag reads true. Once
// set_offline runs, the frames of the next press_key see the flag cleared and the key works.
TEST_P(SelectorSelect, NotWhileRealTimeIsOnline) {
  const auto& c = GetParam();
  trenka::rtd::set_online();
  press_key(c.key);
  click_button(c.index);
  EXPECT_EQ(selector().index(), Selector::data_workspace);
  EXPECT_TRUE(selkar::realtime_online.load());
  trenka::rtd::set_offline();
  press_key(c.key);  // the first frame after sees the flag cleared
  EXPECT_EQ(selector().index(), c.index);
}

// The module's ombrix.set('tab', n) arrives as a "misc_set" message.
void dispatch_tab(std::size_t index) {
  // The key and the message id are djb2 hashes of "tab" and "misc_set". The argument is index + 1,
  // so the module counts tabs from 1.
  trenka::ilc::dto_misc_t record;
  record.key = trenka::ilc::djb2("tab");
  record.arg[0] = var_t(static_cast<unsigned long long>(index + 1));
  auto message = std::make_shared<trenka::ilc::msgdata_t>();
  message->id = trenka::ilc::djb2("misc_set");
  message->data = std::make_shared<trenka::ilc::dto_misc_t>(record);
  const auto mode = trenka::run_mode;
  // Dispatch runs with run_mode_app, and the previous mode is put back afterwards so later tests
  // see the mode they had.
  trenka::run_mode = trenka::run_mode_app;
  selkar::messenger.dispatch(message);
  trenka::run_mode = mode;
}

TEST_P(SelectorSelect, ByTheModulesTabSetting) {
  const auto& c = GetParam();
  dispatch_tab(c.index);
  EXPECT_EQ(selector().index(), c.index);
  EXPECT_EQ(count(c.trace), 1);
  // Sending the data workspace's index brings the selection back to the start.
  dispatch_tab(Selector::data_workspace);
  EXPECT_EQ(selector().index(), Selector::data_workspace);
}

TEST_P(SelectorSelect, NotByTheModuleWhileRealTimeIsOnline) {
  const auto& c = GetParam();
  trenka::rtd::set_online();
  // A frame is drawn first so the window sees the online state before the module's request
  // arrives.
  frame();
  dispatch_tab(c.index);
  EXPECT_EQ(selector().index(), Selector::data_workspace);
}

TEST_P(SelectorSelect, NotWhileAboutIsOpen) {
  const auto& c = GetParam();
  // While the About box is open, F keys do not switch workspaces.
  selkar::About::open();
  frame();
  ASSERT_TRUE(selkar::About::is_open());
  press_key(c.key);
  EXPECT_EQ(selector().index(), Selector::data_workspace);
}

const select_case_t select_cases[] = {
    {"settings", Selector::settings, GLFW_KEY_F1, "TB1.on_visible [enter]"},
    {"plugins", Selector::plugins, GLFW_KEY_F2, "TB2.on_visible [enter]"},
    {"model_builder", Selector::model_builder, GLFW_KEY_F3, "TB3.on_visible [enter]"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SelectorSelect, ::testing::ValuesIn(select_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The click focuses the workspace's child window, which goes with the switch.
TEST_F(MainWindow, KeysStillWorkAfterTheFocusedWorkspaceWent) {
  // The click lands inside the data workspace, focusing its child window before the keys switch
  // away from it.
  imgui.mouse_move(600, 400);
  frame();
  imgui.mouse_button(0, true);
  frame();
  imgui.mouse_button(0, false);
  frame();
  press_key(GLFW_KEY_F1);
  press_key(GLFW_KEY_F2);
  press_key(GLFW_KEY_F3);
  EXPECT_EQ(selector().index(), Selector::model_builder);
}

// Selecting the current index still clears its badge and leaves other badges alone. No new
// on_visible is logged, since the selection did not change.
TEST_F(MainWindow, BadgeClearedAlsoOnTheCurrentIndex) {
  selector().buttons[Selector::data_workspace].badge_on = true;
  selector().buttons[Selector::model_builder].badge_on = true;
  selector().on_select(Selector::data_workspace);
  EXPECT_FALSE(selector().buttons[Selector::data_workspace].badge_on);
  EXPECT_TRUE(selector().buttons[Selector::model_builder].badge_on);
  EXPECT_EQ(count("TB4.on_visible [enter]"), 1);  // no new visit
}

// Pressing F1 twice and selecting settings again load the settings and rebuild the recent list
// only once. Leaving with F4 and coming back with F1 loads them a second time.
TEST_F(MainWindow, SettingsReloadOnlyWhenTheSelectionChanges) {
  const int loads = count("Settings.on_load_safe [enter]");
  const int rebuilds = count("Recent.rebuild [enter]");
  press_key(GLFW_KEY_F1);
  press_key(GLFW_KEY_F1);
  selector().on_select(Selector::settings);
  EXPECT_EQ(count("Settings.on_load_safe [enter]"), loads + 1);
  EXPECT_EQ(count("Recent.rebuild [enter]"), rebuilds + 1);
  press_key(GLFW_KEY_F4);
  press_key(GLFW_KEY_F1);
  EXPECT_EQ(count("Settings.on_load_safe [enter]"), loads + 2);
  EXPECT_EQ(count("Settings.on_visible [enter]"), 2);
}

TEST_F(MainWindow, AboutClosesWithOk) {
  selkar::About::open();
  frame();
  ASSERT_TRUE(selkar::About::is_open());
  // "OK" sits at the popup's bottom right.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The OK button's bottom right is the viewport centre plus half the popup size, less two pads;
  // the click lands 5 px inside that corner.
  const float right = 0.5f * (vp->Size.x + metrics::about_width) - 2 * metrics::pad;
  const float bottom = 0.5f * (vp->Size.y + metrics::about_height) - 2 * metrics::pad;
  imgui.mouse_move(right - 5, bottom - 5);
  frame();
  imgui.mouse_button(0, true);
  frame();
  imgui.mouse_button(0, false);
  frame();
  frame();
  EXPECT_FALSE(selkar::About::is_open());
  press_key(GLFW_KEY_F2);
  EXPECT_EQ(selector().index(), Selector::plugins);
}

// ---- the data workspace's chords and the first page ---------------------

struct chord_case_t {
  const char* name;
  // A pointer to a TB4 member, so one table can name any button of the global workspace.
  selkar::widgets::Button selkar::tb4::TB4::*button;
  int key;
  bool ctrl;
  bool shift;
};

class WorkspaceChords : public MainWindow, public ::testing::WithParamInterface<chord_case_t> {};

TEST_P(WorkspaceChords, Assigned) {
  const auto& c = GetParam();
  // The member pointer is applied to the global selkar::tb4::workspace object.
  const selkar::widgets::Button& b = selkar::tb4::workspace.*(c.button);
  EXPECT_EQ(b.chord.key, c.key);
  EXPECT_EQ(b.chord.ctrl, c.ctrl);
  EXPECT_EQ(b.chord.shift, c.shift);
  EXPECT_FALSE(b.chord.alt);
  // The tooltip names the same chord.
  EXPECT_NE(b.tooltip.find(c.ctrl ? "Ctrl+" : "F"), std::string::npos) << b.tooltip;
}

using W = selkar::tb4::TB4;
// Each pane's show and hide buttons share one F key with no modifiers.
const chord_case_t chord_cases[] = {
    {"open_files", &W::open_files, GLFW_KEY_O, true, false},
    {"open_clipboard", &W::open_clipboard, GLFW_KEY_V, true, true},
    {"merge_files", &W::merge_files, GLFW_KEY_M, true, false},
    {"new_page", &W::new_page_button, GLFW_KEY_T, true, false},
    {"show_input", &W::show_input_button, GLFW_KEY_F9, false, false},
    {"hide_input", &W::hide_input, GLFW_KEY_F9, false, false},
    {"show_tree", &W::show_tree_button, GLFW_KEY_F10, false, false},
    {"hide_tree", &W::hide_tree, GLFW_KEY_F10, false, false},
    {"show_preview", &W::show_preview_button, GLFW_KEY_F11, false, false},
    {"hide_preview", &W::hide_preview, GLFW_KEY_F11, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, WorkspaceChords, ::testing::ValuesIn(chord_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, ToolChordsAndZoomSelected) {
  const auto& tools = selkar::tb4::workspace.tools;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    // Tool i takes Ctrl with GLFW_KEY_1 + i, so tool 0 is Ctrl+1 and its tooltip names the same
    // chord.
    EXPECT_EQ(tools[i].chord.key, GLFW_KEY_1 + static_cast<int>(i));
    EXPECT_TRUE(tools[i].chord.ctrl);
    EXPECT_NE(tools[i].tooltip.find("Ctrl+" + std::to_string(i + 1)), std::string::npos);
  }
  EXPECT_TRUE(tools[0].selected);
  EXPECT_FALSE(selkar::tb4::workspace.pages.empty());
}

// ---- documentation, right drag, spinner ------------------------------------

TEST_F(MainWindow, DocumentationFollowsTheLiveTheme) {
  // The live theme picks the file under app_path: 0 gives doc_dark.pdf and 1 gives doc_lite.pdf.
  selkar::theme::live = 0;
  EXPECT_EQ(AppWindow::documentation_path(), trenka::sys::app_path() / "doc_dark.pdf");
  selkar::theme::live = 1;
  EXPECT_EQ(AppWindow::documentation_path(), trenka::sys::app_path() / "doc_lite.pdf");
}

TEST_F(MainWindow, RightDragFlag) {
  imgui.mouse_move(600, 400);
  frame();
  // Pressing the right button alone does not set right_drag. A 40 px move on each axis with the
  // button held sets it, and releasing the button clears it.
  imgui.mouse_button(1, true);
  frame();
  EXPECT_FALSE(AppWindow::right_drag.load());
  imgui.mouse_move(640, 440);
  frame();
  EXPECT_TRUE(AppWindow::right_drag.load());
  imgui.mouse_button(1, false);
  frame();
  EXPECT_FALSE(AppWindow::right_drag.load());
}

// A wall clock the test moves by hand, installed through AppWindow::wall_clock.
std::time_t fake_second = 100;
std::time_t fake_wall() { return fake_second; }

// The phase cycles modulo 3. It stays put with no running jobs or while the second is unchanged,
// whatever the number of frames, and it steps once each time the clock advances. The globals are
// reset at the end, since EXPECT failures do not stop the test.
TEST_F(MainWindow, SpinnerStepsOncePerSecondWhileJobsRun) {
  AppWindow::wall_clock = fake_wall;
  const int phase = AppWindow::spinner_phase;
  frame();
  EXPECT_EQ(AppWindow::spinner_phase, phase);  // no job
  selkar::Status::running_jobs = 1;
  frame();
  frame();
  EXPECT_EQ(AppWindow::spinner_phase, phase);
  fake_second += 1;
  frame();
  frame();
  EXPECT_EQ(AppWindow::spinner_phase, (phase + 1) % 3);
  fake_second += 1;
  frame();
  EXPECT_EQ(AppWindow::spinner_phase, (phase + 2) % 3);
  selkar::Status::running_jobs = 0;
  AppWindow::wall_clock = nullptr;
}

}  // namespace

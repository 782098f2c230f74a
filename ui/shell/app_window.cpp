/*
 * Builds the main window once and then draws it every frame. initialize creates the selector,
 * wires the version-area buttons and builds the data workspace's menus and key chords. frame runs
 * autosave, refreshes the real-time copy, raises the frame budget on pointer motion and drains
 * queued tasks within 40 ms. It then draws the selected workspace, the selector, the version area,
 * the spinner and the status bar, and finally the About box over all of it.
 */
#include "ui/shell/app_window.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "base/services/rtd.h"
#include "base/services/sys.h"
#include "platform/desktop/shell_open.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/shell/about.h"
#include "ui/shell/autosave.h"
#include "ui/shell/button.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/selector.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/shell/tb1_settings.h"
#include "ui/shell/tb2.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"
#include "ui/shell/version.h"
#include "ui/shell/window_icon.h"
#include "ui/workspace/tb4_class.h"

namespace selkar {

// Stored once per frame with relaxed order, so it orders nothing around it.
std::atomic<bool> realtime_online{false};

namespace {

// The About button is 1.2 times as wide as the other version buttons.
constexpr float about_button_factor = 1.2f;
// The queued work one frame takes on: a flood of chart commands from a script
// spreads over several frames, which keep the window answering.
constexpr std::chrono::milliseconds frame_task_budget{40};

constexpr const char* glyph_about = "\xEA\x80\x80";       // U+A000
constexpr const char* glyph_docs = "\xEE\xA1\x95";        // U+E855
constexpr const char* glyph_up_to_date = "\xEE\xA1\x93";  // U+E853
constexpr const char* glyph_new = "\xEE\xA1\x94";         // U+E854

struct version_area_t {
  widgets::Button about, docs, up_to_date, new_version;
};

// Null until initialize; selector() needs initialize to have run first.
std::unique_ptr<Selector> the_selector;
version_area_t version_area;
// The spinner's reference second and whether it was taken yet; only step_spinner touches them.
std::time_t spinner_second = 0;
bool spinner_started = false;

// Tests set wall_clock; otherwise the system clock in seconds.
std::time_t wall_now() { return AppWindow::wall_clock != nullptr ? AppWindow::wall_clock() : std::time(nullptr); }

void set_chord(widgets::Button& button, int key, bool ctrl, bool shift = false) {
  button.chord = {key, ctrl, shift, false};
}

// The data workspace's shortcuts, matching the captions of its buttons.
void assign_workspace_chords(tb4::TB4& ws) {
  set_chord(ws.open_files, GLFW_KEY_O, true);
  set_chord(ws.open_clipboard, GLFW_KEY_V, true, true);
  set_chord(ws.merge_files, GLFW_KEY_M, true);
  // Tool i gets Ctrl+(i+1): the first tool Ctrl+1, the third Ctrl+3.
  for (std::size_t i = 0; i < ws.tools.size(); ++i) set_chord(ws.tools[i], GLFW_KEY_1 + static_cast<int>(i), true);
  set_chord(ws.new_page_button, GLFW_KEY_T, true);
  for (widgets::Button* b : {&ws.show_input_button, &ws.hide_input}) set_chord(*b, GLFW_KEY_F9, false);
  for (widgets::Button* b : {&ws.show_tree_button, &ws.hide_tree}) set_chord(*b, GLFW_KEY_F10, false);
  for (widgets::Button* b : {&ws.show_preview_button, &ws.hide_preview}) set_chord(*b, GLFW_KEY_F11, false);
}

void set_version_buttons() {
  version_area.about.set_label(glyph_about);
  version_area.about.action = [] { About::open(); };
  version_area.docs.set_label(glyph_docs);
  version_area.docs.tooltip = "ombrix documentation";
  version_area.docs.action = [] { AppWindow::on_documentation(); };
  version_area.up_to_date.set_label(glyph_up_to_date);
  version_area.up_to_date.tooltip = "ombrix is up-to-date";
  // An indicator only: a click on it does nothing.
  version_area.up_to_date.action = [] {};
  version_area.new_version.set_label(glyph_new);
  version_area.new_version.tooltip = "New version is available";
  version_area.new_version.action = [] { AppWindow::on_website(); };
}

// A frame of input that changes what is drawn: wheel, or a held button dragged.
bool pointer_moving(const ImGuiIO& io) {
  if (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f) return true;
  // Buttons 0 to 2 are ImGui's left, right and middle; a held button counts only once it has moved
  // past the drag threshold.
  for (int b = 0; b < 3; ++b)
    if (ImGui::IsMouseDragging(b, io.MouseDragThreshold)) return true;
  return false;
}

void step_spinner() {
  // With no running job the phase stays where it was.
  if (Status::running_jobs.load() <= 0) return;
  const std::time_t now = wall_now();
  // The first call while jobs run takes the current second as the reference.
  if (!spinner_started) {
    spinner_second = now;
    spinner_started = true;
  }
  // Comparing parity advances the phase once per change of second. With reference 100 and now 101,
  // odd differs from even, so phase 0 becomes 1 and 101 becomes the new reference; the phase runs
  // 0, 1, 2, 0.
  if ((now & 1) != (spinner_second & 1)) {
    AppWindow::spinner_phase = (AppWindow::spinner_phase + 1) % 3;
    spinner_second = now;
    raise_frames_2();
  }
}

void draw_workspace(std::size_t index, float width, float height, bool render) {
  // The whole window, less the status bar at the bottom.
  const gfx::gto_t area{0, 0, 0, 0, width, height - metrics::status_height, 1};
  switch (index) {
    case Selector::settings:
      tb1::draw_tab(area);
      break;
    case Selector::plugins:
      tb2::tab.draw(area);
      break;
    case Selector::model_builder:
      tb3::model_builder.refresh(area);
      break;
    // The data workspace, and any index the cases above do not name; only it is told whether this
    // pass renders.
    default:
      tb4::workspace.draw(area, render);
      break;
  }
}

void draw_status_bar(float width, float height) {
  // The bar is status_height less one pad tall and sits flush with the window's bottom edge.
  const float bar = metrics::status_height - metrics::pad;
  ImGui::SetCursorPos(ImVec2(0, height - bar));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                                     ImGuiWindowFlags_NoNav;
  if (ImGui::BeginChild("Status", ImVec2(width, bar), true, flags)) {
    const gfx::gto_t area{0, 0, 0, 0, width, bar, 1};
    Status::draw(area);
    Status::draw_memory(area, AppWindow::spinner_phase);
  }
  // ImGui needs EndChild whatever BeginChild answered.
  ImGui::EndChild();
}

}  // namespace

void AppWindow::initialize() {
  trace_method_t trace("AppWindow", "initialize");
  // The selector is made first, because frame reaches it through selector().
  the_selector = std::make_unique<Selector>();
  set_version_buttons();
  tb1::settings.initialize();
  tb3::model_builder.initialize();
  tb4::TB4& ws = tb4::workspace;
  ws.build_menu_view();
  ws.build_menu_tools();
  ws.build_menu_output();
  assign_workspace_chords(ws);
  ws.tools[0].toggle();
  ws.new_start_page();
  window_icon::apply();
  disabled_text = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
  // Test hook: a status message at start, for pictures of the window.
  if (const char* text = std::getenv("OMBRIX_TEST_STATUS_TEXT"); text != nullptr) Status::show_text_done(text);
}

Selector& AppWindow::selector() { return *the_selector; }

void AppWindow::frame(bool render) {
  autosave();
  realtime_online.store(trenka::rtd::is_online(), std::memory_order_relaxed);
  const ImGuiIO& io = ImGui::GetIO();
  if (pointer_moving(io)) raise_frames_20();
  Status::tick();

  // The large font stays pushed for the whole window and is popped after End.
  Fonts::push(Fonts::text, metrics::font_large);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float width = viewport->Size.x;
  const float height = viewport->Size.y;
  ImGui::SetNextWindowPos(viewport->Pos, ImGuiCond_Always);
  ImGui::SetNextWindowSize(viewport->Size, ImGuiCond_Always);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavInputs |
                                     ImGuiWindowFlags_NoNavFocus;
  ImGui::Begin("App", nullptr, flags);

  // At most 40 ms of queued tasks each frame; what is left raises the budget so that later frames
  // take it on.
  tasks::drain(frame_task_budget);
  if (tasks::pending() > 0) raise_frames_2();
  Selector& sel = selector();
  draw_workspace(sel.index(), width, height, render);
  sel.draw();
  draw_version();
  step_spinner();
  if (render) draw_status_bar(width, height);
  const ImGuiStyle& style = ImGui::GetStyle();
  // The About box is centred on the viewport: a width of 1200 and an about_width of 400 give x =
  // 400 plus the viewport's origin.
  const gfx::gto_t about{0,
                         0,
                         0.5f * (width - metrics::about_width) + viewport->Pos.x,
                         0.5f * (height - metrics::about_height) + viewport->Pos.y,
                         metrics::about_width,
                         metrics::about_height,
                         1};
  // Drawn last, so the modal lies over everything else; its colours are the current style's window
  // and child backgrounds.
  About::draw(about, style.Colors[ImGuiCol_WindowBg], style.Colors[ImGuiCol_ChildBg]);
  right_drag.store(ImGui::IsMouseDragging(ImGuiMouseButton_Right, io.MouseDragThreshold), std::memory_order_relaxed);
  ImGui::End();
  ImGui::PopFont();
}

void AppWindow::update_scale() {
  trace_method_t trace("AppWindow", "update_scale");
  ImGuiStyle& style = ImGui::GetStyle();
  style.FramePadding = ImVec2(metrics::gap, metrics::gap);
  style.ItemSpacing = ImVec2(metrics::gap, metrics::gap);
  style.IndentSpacing = 2 * metrics::gap;
  tb4::workspace.layout();
  // Slides to the current index so the underline follows the new metrics; skipped before
  // initialize has made the selector.
  if (the_selector) the_selector->slide(the_selector->index());
}

void AppWindow::autosave() { Autosave::run(); }

void AppWindow::draw_version() {
  // 0 is no answer, 1 up to date and 2 newer. Only 1 shows the up-to-date button, and only 2 with
  // a known website shows the new-version button; either one widens the area.
  const int state = version_state.load(std::memory_order_relaxed);
  const bool show_new = state == 2 && !website_address.empty();
  const bool wide = state == 1 || show_new;
  const float window_width = ImGui::GetWindowWidth();
  const float side = metrics::small_button;
  const float x0 = window_width - (wide ? metrics::version_width_wide : metrics::version_width);
  // The buttons end on the header's middle line: a header of 60 and a side of 20 give y0 = 10, so
  // they run from 10 to 30.
  const float y0 = 0.5f * metrics::header_height - side;
  const gfx::gto_t area{0, 0, 0, 0, side, side, 1};
  ImGui::SetCursorPos(ImVec2(x0, y0));
  if (state == 1) {
    version_area.up_to_date.draw_icon_tinted(area);
    ImGui::SameLine(0, 0);
  } else if (show_new) {
    version_area.new_version.draw_icon_tinted(area);
    ImGui::SameLine(0, 0);
  }
  ImGui::SetCursorPosY(y0);
  version_area.docs.draw_icon_tinted(area);
  ImGui::SameLine(0, 0);
  // The version text starts one gap to the right of the docs button, under the About button.
  const float x1 = ImGui::GetCursorPosX() + metrics::gap;
  ImGui::SetCursorPosY(y0);
  version_area.about.draw_icon_tinted({0, 0, 0, 0, about_button_factor * side, side, 1});

  // Below the buttons: centred on the strip it would run into their glyphs.
  const float text_y = std::max(0.5f * metrics::header_height - 0.5f * metrics::font_text + metrics::gap, y0 + side);
  // With a header of 60, a font of 16 and a gap of 4, the centred place is 26, above y0 + side =
  // 30, so the text goes to 30.
  Fonts::push(Fonts::text, metrics::font_text);
  ImGui::SetCursorPos(ImVec2(x1, text_y));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ResizeGrip));
  ImGui::TextUnformatted(version_text);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

std::filesystem::path AppWindow::documentation_path() {
  // Theme index 0 picks the dark document; every other index picks the light one.
  return trenka::sys::app_path() / (theme::live_index() == 0 ? "doc_dark.pdf" : "doc_lite.pdf");
}

void AppWindow::on_documentation() { ombrix::desktop::shell_open(documentation_path().string()); }

void AppWindow::on_website() {
  // With no known website address the click does nothing.
  if (!website_address.empty()) ombrix::desktop::shell_open(website_address);
}

}  // namespace selkar

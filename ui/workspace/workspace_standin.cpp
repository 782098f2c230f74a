#include "ui/workspace/workspace_standin.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "base/services/num.h"
#include "base/services/sys.h"
#include "base/services/utc.h"
#include "ui/charts/tools.h"
#include "ui/shell/app_window.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"

namespace selkar::tb4 {

namespace {

constexpr int key_f5 = 294;  // GLFW_KEY_F5
constexpr float strip_button_width = 120.0f;
constexpr float mark_radius = 4.0f;
constexpr float mark_inset = 8.0f;

void set_button(Button& button, std::string_view caption, std::string_view tooltip, std::function<void()> action) {
  button.caption = caption;
  button.tooltip = tooltip;
  button.action = std::move(action);
}

// The shown page over the panel's content with the time bar under it, while
// the limits span some time.
void draw_shown_page(TB4& tb4, ch::Page& page, bool shown) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const bool bar = tb4.cronos.limits_max > tb4.cronos.limits_min;
  const float bar_height = bar ? ImGui::GetFrameHeight() : 0.0f;
  const float gap = bar ? ImGui::GetStyle().ItemSpacing.y : 0.0f;
  const float page_height = std::max(0.0f, avail.y - bar_height - gap);
  const std::uint8_t visible = shown ? 1 : 0;
  page.refresh(gfx::gto_t{0, 0, origin.x, origin.y, avail.x, page_height, visible});
  if (!bar) return;
  const float bar_y = origin.y + page_height + gap;
  const gfx::gto_t time_bar{0, page_height + gap, origin.x, bar_y, avail.x, bar_height, visible};
  ImGui::SetCursorScreenPos(ImVec2(origin.x, bar_y));
  tb4.cronos.draw_bookmark_popup(time_bar);
  tb4.cronos.draw_bookmarks(time_bar);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImU32 marker = ImGui::GetColorU32(ImGuiCol_PlotHistogram);
  for (const bookmark_t& b : tb4.cronos.bookmarks)
    list->AddRectFilled(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), marker, ImGui::GetStyle().FrameRounding);
}

}  // namespace

void Button::toggle() {
  if (action) action();
  selected = !selected;
}

void TB4::layout() { ++layouts; }

void TB4::draw(const gfx::gto_t& region, bool render) {
  ++draws;
  note_output();
  // Standing in for the side bar and the ribbon: a strip with the Editor and
  // Output buttons (a dot marks unseen output) and, over the console, its
  // Clear Output and Copy commands.
  const float strip = metrics::button_height + metrics::pad;
  float x = region.screen_x + metrics::pad;
  auto strip_button = [&](const char* label, bool selected) {
    ImGui::SetCursorScreenPos(ImVec2(x, region.screen_y + metrics::pad / 2));
    if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyle().Colors[ImGuiCol_ButtonActive]);
    const bool pressed = ImGui::Button(label, ImVec2(strip_button_width, metrics::button_height));
    if (selected) ImGui::PopStyleColor();
    x += strip_button_width + metrics::pad;
    return pressed;
  };
  if (strip_button("Editor##view", view == view_editor)) editor.toggle();
  if (strip_button("Output##view", view == view_console)) output.toggle();
  if (output.attention) {
    const ImVec2 dot(x - metrics::pad - mark_inset, region.screen_y + metrics::pad / 2 + mark_inset);
    ImGui::GetWindowDrawList()->AddCircleFilled(dot, mark_radius, ImGui::ColorConvertFloat4ToU32(theme::orange));
  }
  if (view == view_console) {
    if (strip_button("Clear Output##view", false)) {
      trace_t trace("on_output_clear");
      console.clear();
    }
    if (strip_button("Copy##view", false)) {
      trace_t trace("on_output_copy");
      console.copy();
    }
  }
  // The centre below: the editor in view 0, the console in view 1, the shown
  // page; the input panel under it while it is open.
  const float input_height = show_input ? std::min(metrics::workspace_strip_height, region.height - strip) : 0.0f;
  gfx::gto_t centre = region;
  centre.y += strip;
  centre.screen_y += strip;
  centre.height = std::max(region.height - strip - input_height, 0.0f);
  if (view == view_editor) {
    script_editor.draw(centre);
  } else if (view == view_console) {
    console.draw_output(centre);
  } else if (view >= view_first_page && view - view_first_page < pages.size()) {
    ImGui::SetCursorScreenPos(ImVec2(centre.screen_x, centre.screen_y));
    ImGui::BeginChild("TB4", ImVec2(centre.width, centre.height), true);
    draw_shown_page(*this, *pages[view - view_first_page], render && region.shown != 0);
    ImGui::EndChild();
  }
  if (show_input) {
    gfx::gto_t panel = centre;
    panel.y += centre.height;
    panel.screen_y += centre.height;
    panel.height = input_height;
    input.draw_panel(panel);
  }
  // Panels not drawn this frame give up the keyboard focus they held.
  if (view != view_editor) script_editor.release_focus();
  if (view != view_console) console.release_focus();
  if (!show_input) input.release_focus();
  if (compat::chord_pressed(compat::chord_t{key_f5})) script_editor.run();
  // The real-time dialog hangs off the tree toggle's anchor at the top right.
  const float anchor_x = region.width - 0.5f * metrics::workspace_margin - 0.5f * metrics::small_button;
  const gfx::gto_t anchor{anchor_x,
                          metrics::header_height,
                          region.screen_x + anchor_x,
                          region.screen_y + metrics::header_height,
                          metrics::small_button,
                          metrics::button_height,
                          1};
  if (!realtime_online.load()) popup_realtime.draw(anchor);
}

void TB4::build_menu_view() {
  set_button(editor, "Editor", "Editor", [this] { on_select_view(key_editor); });
  set_button(output, "Output", "Output", [this] { on_select_view(key_output); });
  set_button(new_page_button, "New Page", "New Page\nCtrl+T", [this] { new_page({}, 0); });
  set_button(show_input_button, "Show Python Input", "Show Python Input\nF9", [this] { on_show_input(true); });
  set_button(hide_input, "Hide Python Input", "Hide Python Input\nF9", [this] { on_show_input(false); });
}

void TB4::build_menu_tools() {
  set_button(show_tree_button, "Show Tree", "Show Tree\nF10", [this] { on_show_tree(true); });
  set_button(hide_tree, "Hide Tree", "Hide Tree\nF10", [this] { on_show_tree(false); });
  set_button(open_files, "Open Files", "Open Files\nCtrl+O", [this] { on_open_file(); });
  set_button(open_clipboard, "Open Clipboard", "Open Clipboard\nCtrl+Shift+V",
             [this] { on_open_cb(); });
  set_button(open_realtime, "Open Real-Time", "Open Real-Time\n[experimental]",
             [this] { on_open_rt(); });
  set_button(stop_realtime, "Stop Real-Time", "Stop Real-Time", [this] { on_stop_rt(); });
  set_button(merge_files, "Merge Files", "Merge Files\nCtrl+M", [this] { on_merge_file(); });
  static constexpr std::array<std::string_view, 7> tool_names = {"Zoom", "Marker",    "Flag",  "Flag",
                                                                 "Text", "Rectangle", "Circle"};
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const std::string tooltip = std::string(tool_names[i]) + "\nCtrl+" + std::to_string(i + 1);
    set_button(tools[i], tool_names[i], tooltip, [this, i] { on_tool(i); });
  }
  set_button(show_preview_button, "Show Preview", "Show Preview\nF11", [this] { on_show_preview(true); });
  set_button(hide_preview, "Hide Preview", "Hide Preview\nF11", [this] { on_show_preview(false); });
}

void TB4::build_menu_output() {
  script_editor.initialize();
  input.build_quick_menu(trenka::sys::quick_path());
  console.set_text(trenka::utc::now_as_str_00() + "\n");
}

void TB4::append_stdout(std::string_view text) { console.append_stdout(text); }

void TB4::append_stderr(std::string_view text) { console.append_stderr(text); }

void TB4::note_output() {
  if (console.take_output_mark() && view != view_console) output.attention = true;
}

void TB4::on_show_input(bool show) {
  show_input = show;
  layout();
}

void TB4::on_show_tree(bool show) {
  show_tree = show;
  show_preview_button.enabled = show;
  layout();
}

void TB4::on_show_preview(bool show) {
  show_preview = show;
  layout();
}

void TB4::on_tool(std::uint64_t index) {
  for (Button& tool : tools) tool.selected = false;
  current_tool = index;
  if (index < static_cast<std::uint64_t>(ch::tool_count)) ch::get_tool(static_cast<int>(index));
}

}  // namespace selkar::tb4

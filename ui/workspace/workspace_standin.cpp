#include "ui/workspace/workspace_standin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "base/services/num.h"
#include "base/services/utc.h"
#include "ui/charts/tools.h"
#include "ui/shell/trace.h"

namespace selkar::tb4 {

namespace {

constexpr std::int64_t stamp_gap_ns = 10'000'000'000;

void set_button(Button& button, std::string_view caption, std::string_view tooltip, std::function<void()> action) {
  button.caption = caption;
  button.tooltip = tooltip;
  button.action = std::move(action);
}

}  // namespace

void Button::toggle() {
  if (action) action();
  selected = !selected;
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
  std::lock_guard guard(console.lock);
  console.text = trenka::utc::now_as_str_00() + "\n";
  console.changed = true;
}

void TB4::stamp_output() {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (output_seen_ && now - last_output_ns_ > stamp_gap_ns) console.text += "\n" + trenka::utc::now_as_str_00() + "\n";
  output_seen_ = true;
  last_output_ns_ = now;
}

void TB4::append_stderr(std::string text) {
  trace_t trace("append_stderr");
  {
    std::lock_guard guard(console.lock);
    stamp_output();
    console.text += text;
    console.changed = true;
  }
  if (view != view_console) output.attention = true;
}

void TB4::on_tool(std::uint64_t index) {
  for (Button& tool : tools) tool.selected = false;
  current_tool = index;
  if (index < static_cast<std::uint64_t>(ch::tool_count)) ch::get_tool(static_cast<int>(index));
}

}  // namespace selkar::tb4

#include "ui/workspace/workspace_standin.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "base/services/num.h"
#include "base/services/utc.h"
#include "ui/shell/trace.h"

namespace selkar::tb4 {

TB4 workspace;
ch::Page* current_page = nullptr;
ch::Chart* current_chart = nullptr;

namespace {

constexpr std::uint64_t key_editor = 0x7EC44;
constexpr std::uint64_t key_output = 0x21675BFA;
constexpr std::int64_t stamp_gap_ns = 10'000'000'000;
constexpr double no_view = 1e50;

// Replicated flags and marks go on the charts whose x axis is time.
constexpr std::uint64_t replicated_onto = ch::flag_time_axis;

void set_button(Button& button, std::string_view caption, std::string_view tooltip, std::function<void()> action) {
  button.caption = caption;
  button.tooltip = tooltip;
  button.action = std::move(action);
}

// The record shared by a flag's or mark's copies on every chart; a colour
// that is not the object's own (unset, NaN, a byte value) leaves it the
// default colour.
std::shared_ptr<ch::obj2d_t> replicated(const gfx::rgba_t& color, double x, double width, std::string_view text) {
  auto object = ch::make_obj2d();
  object->has_color = ch::is_own_color(color) ? 1 : 0;
  object->color = object->has_color != 0 ? ch::own_color(color) : color;
  object->x = x;
  object->w = width;
  object->text = text;
  return object;
}

}  // namespace

void Button::toggle() {
  if (action) action();
  selected = !selected;
}

TB4::TB4() = default;

void TB4::layout() { ++layouts; }

void TB4::draw(const gfx::gto_t& region, bool render) {
  ++draws;
  ImGui::SetCursorPos(ImVec2(region.x, region.y));
  ImGui::BeginChild("TB4", ImVec2(region.width, region.height), true);
  {
    std::lock_guard guard(console.lock);
    ImGui::TextUnformatted(console.text.data(), console.text.data() + console.text.size());
  }
  ImGui::EndChild();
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
  set_button(open_files, "Open Files", "Open Files\nCtrl+O", [] { trace_write("{:s} [enter]", "on_open_file"); });
  set_button(open_clipboard, "Open Clipboard", "Open Clipboard\nCtrl+Shift+V",
             [] { trace_write("{:s} [enter]", "on_open_cb"); });
  set_button(open_realtime, "Open Real-Time", "Open Real-Time\n[experimental]",
             [] { trace_write("{:s} [enter]", "on_open_rt"); });
  set_button(stop_realtime, "Stop Real-Time", "Stop Real-Time", [] { trace_write("{:s} [enter]", "on_stop_rt"); });
  set_button(merge_files, "Merge Files", "Merge Files\nCtrl+M", [] { trace_write("{:s} [enter]", "on_merge_file"); });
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

void TB4::new_page(std::string_view name, std::uint64_t key) {
  trace_t trace("new_page");
  if (pages.empty()) reset();
  key = trenka::num::check_id(key);
  const std::string page_name = name.empty() ? "Page " + std::to_string(page_counter) : std::string(name);
  ++page_counter;
  pages.push_back(std::make_unique<ch::Page>(page_name, key));
  on_select_view(key);
}

void TB4::delete_page(std::string_view name, std::uint64_t key) {
  trace_t trace("delete_page");
  const auto it = std::find_if(pages.begin(), pages.end(),
                               [&](const auto& page) { return page->name == name || page->key == key; });
  if (it == pages.end()) return;
  on_select_view(key_output);
  const std::unique_ptr<ch::Page> page = std::move(*it);
  pages.erase(it);
  if (current_page == page.get()) current_page = nullptr;
  if (current_chart != nullptr && page->find_chart(current_chart->key).get() == current_chart) current_chart = nullptr;
}

void TB4::close_pages() {
  trace_t trace("close_pages");
  on_select_view(key_output);
  pages.clear();
  current_page = nullptr;
  current_chart = nullptr;
}

void TB4::on_close(std::uint64_t key) {
  trace_t trace("on_close");
  for (const auto& page : pages) {
    trace_t page_trace("on_close");
    if (current_chart != nullptr && current_chart->key == key && page->find_chart(key).get() == current_chart)
      current_chart = nullptr;
    if (page->on_close(key)) {
      cronos.calculate_limits(true);
      cronos.sync();
      return;
    }
  }
}

ch::Chart* TB4::find_chart(std::uint64_t key) {
  if (key == 0) return nullptr;
  for (const auto& page : pages)
    if (auto chart = page->find_chart(key)) return chart.get();
  return nullptr;
}

std::shared_ptr<ch::Chart> TB4::find_or_create_chart(std::uint64_t key, int type) {
  trace_t trace("find_or_create_chart");
  key = trenka::num::check_id(key);
  for (const auto& page : pages) {
    if (auto chart = page->find_chart(key)) {
      current_page = page.get();
      current_chart = chart.get();
      return chart;
    }
  }
  if (pages.empty()) new_page({}, 0);
  const bool page_shown = view >= view_first_page && view - view_first_page < pages.size();
  ch::Page* page = page_shown ? pages[view - view_first_page].get() : pages.back().get();
  auto chart = page->create_chart(key, type);
  if (chart) {
    current_page = page;
    current_chart = chart.get();
  }
  return chart;
}

void TB4::create_flag(const gfx::rgba_t& color, double x, std::string_view text) {
  auto flag = replicated(color, x, 0.0, text);
  for (const auto& page : pages) {
    trace_t trace("create_flag");
    for (auto& chart : page->charts)
      if ((chart->flags & replicated_onto) != 0) chart->add_flag_ns(flag);
  }
  flags.push_back(std::move(flag));
}

void TB4::create_mark(const gfx::rgba_t& color, double x, double width, std::string_view text) {
  auto mark = replicated(color, x, width, text);
  for (const auto& page : pages) {
    trace_t trace("create_mark");
    for (auto& chart : page->charts)
      if ((chart->flags & replicated_onto) != 0) chart->add_mark(mark);
  }
  marks.push_back(std::move(mark));
}

void TB4::reset() {
  trace_t trace("reset");
  cronos.view_min = -no_view;
  cronos.view_max = no_view;
  for (const auto& page : pages) {
    for (auto& chart : page->charts) {
      chart->set_flag(ch::flag_left_limits_auto);
      chart->set_flag(ch::flag_right_limits_auto);
      chart->set_flag(ch::flag_left_tick_auto);
      chart->set_flag(ch::flag_right_tick_auto);
    }
  }
  cronos.calculate_limits(true);
  cronos.sync();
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

void TB4::on_select_view(std::uint64_t key) {
  if (key == key_editor) {
    view = view_editor;
  } else if (key == key_output) {
    view = view_console;
  } else {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (pages[i]->key == key) {
        current_page = pages[i].get();
        view = view_first_page + i;
        break;
      }
    }
  }
  editor.selected = false;
  output.selected = false;
  output.attention = false;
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
}

}  // namespace selkar::tb4

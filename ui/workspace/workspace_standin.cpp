/*
 * Fills the workspace's menus and console. The output starts with a UTC timestamp line. stderr
 * text is appended under the console lock, with a fresh timestamp after a quiet gap. Picking a
 * tool clears every tool button's selection before the new index is stored.
 */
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

// Ten seconds in nanoseconds: the silence after which stamp_output adds a new timestamp line.
constexpr std::int64_t stamp_gap_ns = 10'000'000'000;


}  // namespace


void TB4::build_menu_output() {
  ribbon.build_editor_menu();
  ribbon.build_output_menu();
  ribbon.build_page_menu();
  std::lock_guard guard(console.lock);
  console.text = trenka::utc::now_as_str_00() + "\n";
  console.changed = true;
}

void TB4::stamp_output() {
  // steady_clock, not UTC, measures the gap, so a change of the wall clock cannot force or
  // suppress a stamp.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // No stamp comes before the first output. Outputs at 0 s and 12 s put a stamp before the second;
  // outputs at 0 s and 9 s put none.
  if (output_seen_ && now - last_output_ns_ > stamp_gap_ns) console.text += "\n" + trenka::utc::now_as_str_00() + "\n";
  output_seen_ = true;
  last_output_ns_ = now;
}

void TB4::append_stderr(std::string text) {
  trace_t trace("append_stderr");
  {
    std::lock_guard guard(console.lock);
    // stamp_output writes console.text, so it has to run inside this lock.
    stamp_output();
    console.text += text;
    console.changed = true;
  }
  // The badge is set outside the lock, and only when the console view is not showing.
  if (view != view_console) output.badge_on = true;
}

void TB4::on_tool(std::uint64_t index) {
  for (widgets::Button& tool : tools) tool.selected = false;
  current_tool = index;
  // An index at or past ch::tool_count is still stored as current_tool, but no tool is fetched.
  if (index < static_cast<std::uint64_t>(ch::tool_count)) ch::get_tool(static_cast<int>(index));
}

}  // namespace selkar::tb4

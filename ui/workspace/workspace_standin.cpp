#include "ui/workspace/workspace_standin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "base/services/num.h"
#include "base/services/sys.h"
#include "base/services/utc.h"
#include "ui/charts/tools.h"
#include "ui/shell/trace.h"

namespace selkar::tb4 {

void TB4::build_menu_output() {
  ribbon.build_editor_menu();
  ribbon.build_output_menu();
  ribbon.build_page_menu();
  script_editor.initialize();
  input.build_quick_menu(trenka::sys::quick_path());
  console.set_text(trenka::utc::now_as_str_00() + "\n");
}

void TB4::append_stdout(std::string_view text) { console.append_stdout(text); }

void TB4::append_stderr(std::string_view text) { console.append_stderr(text); }

void TB4::note_output() {
  if (console.take_output_mark() && view != view_console) output.badge_on = true;
}

void TB4::on_tool(std::uint64_t index) {
  for (widgets::Button& tool : tools) tool.selected = false;
  current_tool = index;
  if (index < static_cast<std::uint64_t>(ch::tool_count)) ch::get_tool(static_cast<int>(index));
}

}  // namespace selkar::tb4

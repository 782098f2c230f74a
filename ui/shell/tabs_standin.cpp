/*
 * Counts settings loads and recent-file rebuilds, and draws the settings tab as a bordered child
 * window titled in the heading font.
 */
#include "ui/shell/tabs_standin.h"

#include <imgui.h>

#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/trace.h"

namespace selkar {
namespace {

void placeholder(const char* id, const char* title, const gfx::gto_t& area) {
  ImGui::SetCursorPos(ImVec2(metrics::pad, metrics::header_height));
  // The child is inset by pad on both sides and starts below the header strip, filling the rest of
  // the area.
  ImGui::BeginChild(id, ImVec2(area.width - 2 * metrics::pad, area.height - metrics::header_height), true);
  ImGui::SetCursorPos(ImVec2(2 * metrics::pad, 2 * metrics::pad));
  Fonts::push(Fonts::text, metrics::font_heading);
  ImGui::TextUnformatted(title);
  ImGui::PopFont();
  ImGui::EndChild();
}

}  // namespace
}  // namespace selkar

namespace selkar::tb1 {

void Settings::on_load_safe() {
  trace_method_t trace("Settings", "on_load_safe");
  ++loads;
}

void Settings::draw(const gfx::gto_t& area) { placeholder("TB1", "Settings", area); }

void Recent::rebuild() {
  trace_method_t trace("Recent", "rebuild");
  ++rebuilds;
}

}  // namespace selkar::tb1

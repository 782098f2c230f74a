/*
 * Runs the model canvas every frame. It draws the subsystem at the back of the navigation path,
 * then turns a left press inside the editable area into a palette drop or a rubber-band selection,
 * and draws the toolbar over the canvas. reset seeds the root level and binds each button to its
 * on_* member through a table of member pointers. When a navigation_exception_t escapes the
 * drawing, the rest of the frame is skipped and the subsystem it carries is pushed, so the new
 * level shows from the next frame.
 */
#include "ui/modelbuilder/ground.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "base/services/log.h"
#include "ui/modelbuilder/block_kinds.h"
#include "ui/modelbuilder/fdgl.h"
#include "ui/modelbuilder/view_block.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/modelbuilder/view_links.h"
#include "ui/shell/frame_stats.h"
#include "ui/shell/metrics.h"
#include "ui/shell/trace.h"
#include "ui/shell/undo.h"

namespace selkar::tb3 {

std::string_view armed_block_type;
std::string current_file_path;

namespace {

constexpr ImGuiWindowFlags region_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar |
                                          ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
// The back-to-undo spacing, in multiples of metrics::pad.
constexpr int toolbar_gap_factor = 2;

struct button_spec_t {
  const char* glyph;
  const char* tooltip;
  // A member pointer, so one table serves every Ground; reset binds it to `this`.
  void (Ground::*action)();
};

// In the order of Ground::button_t.
constexpr button_spec_t button_specs[Ground::button_count] = {
    {"\xEE\xA0\x9E", "", &Ground::on_zoom_reset},            // U+E81E
    {"\xEE\xA0\x9C", "", &Ground::on_zoom_incr},             // U+E81C
    {"\xEE\xA0\x9D", "", &Ground::on_zoom_decr},             // U+E81D
    {"\xEE\xA0\x95", "Back", &Ground::on_back},              // U+E815
    {"\xEE\xA0\xA8", "Undo\nCtrl+Z", &Ground::on_undo},      // U+E828
    {"\xEE\xA0\x9F", "Export To PDF", &Ground::on_pdf},      // U+E81F
    {"\xEE\xA1\x9E", "Auto-Sort Blocks", &Ground::on_fdgl},  // U+E85E
};

// Edges are inclusive, so a band that only touches a block selects it; `min` and `max` are canvas
// coordinates, like the block's.
bool overlaps(const trenka::PropertiesBlock& p, const ImVec2& min, const ImVec2& max) {
  return p.x <= max.x && min.x <= p.x + p.w && p.y <= max.y && min.y <= p.y + p.h;
}

}  // namespace

void Ground::reset() {
  trace_method_t trace("Ground", "reset");
  navigation.clear();
  if (root_subsystem) navigation.push_back(root_subsystem);
  // Every field is set anew, so calling reset again leaves no earlier chord or action behind.
  for (std::size_t i = 0; i < button_count; ++i) {
    widgets::Button& b = buttons[i];
    b.set_label(button_specs[i].glyph);
    b.tooltip = button_specs[i].tooltip;
    b.chord = {};
    // The lambda captures `this`, so the buttons are only valid while this Ground lives at its
    // address.
    b.action = [this, action = button_specs[i].action] { (this->*action)(); };
  }
  buttons[undo].chord = {GLFW_KEY_Z, true};
}

void Ground::refresh(const gfx::gto_t& placement) {
  ImGui::SetCursorPos(ImVec2(placement.x, placement.y));
  ImGui::BeginChild("Ground", ImVec2(placement.width, placement.height), true, region_flags);
  // Only the navigation exception is caught; the catch still reaches EndChild, keeping Begin/End
  // paired for that case.
  try {
    refresh_root(placement);
    toolbar(placement);
  } catch (const navigation_exception_t& e) {
    if (e.subsystem) push_subsys(e.subsystem);
  }
  ImGui::EndChild();
}

void Ground::refresh_root(const gfx::gto_t& placement) {
  // A drag ends once the button is up, even when the release happened outside the canvas.
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) dragged_block = nullptr;
  hovered_block = nullptr;
  if (navigation.empty()) return;
  ViewBlockSubSys& current = *navigation.back();
  current.draw_canvas(placement);
  // Scroll is subtracted, so screen point minus origin_ gives the canvas point even when the
  // region is scrolled.
  origin_ = ImVec2(placement.screen_x - ImGui::GetScrollX(), placement.screen_y - ImGui::GetScrollY());

  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const float dx = mouse.x - placement.screen_x;
  const float dy = mouse.y - placement.screen_y;
  // With a width of 800, dx must lie in 25..775; presses near the frame, on scrollbars for
  // instance, start nothing.
  const bool inside = border_guard <= dx && dx <= placement.width - border_guard && border_guard <= dy &&
                      dy <= placement.height - border_guard;
  const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  if (current.read_only != 0 || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup) || !inside) {
    // A press here (one that closes a block menu, say) starts neither a band nor a drop.
    if (clicked) press_inside_ = false;
    return;
  }
  if (clicked) {
    press_inside_ = true;
    // hovered_block was cleared before draw_canvas, so this reads only what this frame's drawing
    // left in it.
    press_on_block_ = hovered_block != nullptr;
    // A link corner being moved is no band either.
    press_on_corner_ = corner_drag.owner == &current.links;
  }
  // The press flags persist across frames, so the release frames of a drag still know where the
  // press began.
  if (!press_inside_) return;

  if (!armed_block_type.empty()) {
    // A drop happens on release, not on press, and only within a press that started inside.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) create_block();
    return;
  }
  // A press on empty canvas clears the selection before any band is drawn.
  if (clicked && !press_on_block_) unselect_all();
  if (!press_on_block_ && !press_on_corner_) rubber_band(origin_);
}

void Ground::rubber_band(ImVec2 origin) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  const ImVec2 press = io.MouseClickedPos[ImGuiMouseButton_Left];
  const ImVec2 mouse = io.MousePos;
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && !released) return;
  // The band waits until the drag has gone sqrt(100) = 10 px at some point, so a plain click
  // selects nothing.
  if (io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] < band_min_sqr) return;
  // A band with zero width is skipped, which also keeps overlaps from being asked about a
  // degenerate box.
  if (!ImGui::IsMousePosValid(&mouse) || !ImGui::IsMousePosValid(&press) || mouse.x == press.x) return;

  ImGui::GetWindowDrawList()->AddRect(press, mouse, ImGui::GetColorU32(ImGuiCol_Text), 0.0f, 0, 1.0f);
  if (!released) return;
  const ImVec2 min(std::min(press.x, mouse.x) - origin.x, std::min(press.y, mouse.y) - origin.y);
  const ImVec2 max(std::max(press.x, mouse.x) - origin.x, std::max(press.y, mouse.y) - origin.y);
  // Every child is assigned, so children outside the band lose any earlier selection.
  for (const auto& child : navigation.back()->children) child->selected = overlaps(*child->properties, min, max);
}

ImVec2 Ground::pointer(ImVec2 origin) const {
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  return ImVec2(mouse.x - origin.x, mouse.y - origin.y);
}

void Ground::toolbar(const gfx::gto_t& placement) {
  const float gap = metrics::gap;
  ImGui::SetCursorScreenPos(ImVec2(placement.screen_x + gap, placement.screen_y + gap));
  const gfx::gto_t fit{};  // each button as large as its glyph
  // Back needs a level above the root, matching what pop_subsys will pop.
  buttons[back].enabled = navigation.size() >= 2;
  buttons[back].draw_icon_tinted(fit);
  ImGui::SameLine(0.0f, toolbar_gap_factor * metrics::pad);
  buttons[undo].enabled = undo::size() > 0;
  buttons[undo].draw_icon_tinted(fit);
  ImGui::SameLine();
  buttons[export_pdf].draw_icon_tinted(fit);
  if (current_file_path.empty()) return;
  const float width = ImGui::CalcTextSize(current_file_path.c_str()).x;
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(
      ImVec2(placement.screen_x + placement.width - width - border_guard, ImGui::GetCursorScreenPos().y));
  ImGui::TextDisabled("%s", current_file_path.c_str());
}

void Ground::push_subsys(std::shared_ptr<ViewBlockSubSys> subsystem) {
  trace_t trace("push_subsys");
  // No check for duplicates or null; the caller supplies the level to show.
  navigation.push_back(std::move(subsystem));
}

void Ground::pop_subsys() {
  trace_t trace("pop_subsys");
  // The root stays: Back is disabled there.
  if (navigation.size() >= 2) navigation.pop_back();
}

void Ground::unselect_all() {
  if (navigation.empty()) return;
  for (const auto& child : navigation.back()->children) child->selected = false;
}

ViewLinks& Ground::current_links() {
  // An empty path would make back() undefined, hence the assert instead of a fallback.
  IM_ASSERT(!navigation.empty() && "Ground::current_links needs a level: call Ground::reset first");
  return navigation.back()->links;
}

void Ground::create_block() {
  trace_t trace("create_block");
  if (navigation.empty()) return;
  ViewBlockSubSys& current = *navigation.back();
  std::shared_ptr<ViewBlock> block = make_view_block(armed_block_type);
  if (!block) {
    trenka::log::write(trenka::log::error, "No block of type '" + std::string(armed_block_type) + "'.");
    return;
  }
  // The block's top-left corner lands at the pointer, in canvas coordinates.
  const ImVec2 at = pointer(origin_);
  block->properties->x = at.x;
  block->properties->y = at.y;
  // Renamed before insertion, so the new name is checked against the current level's existing
  // children.
  current.unique_name(*block);
  current.insert_block(std::move(block), false);
  // block_created is optional; an empty function is skipped.
  if (block_created) block_created();
  frame_stats::note("model.drop");
}

void Ground::on_back() {
  trace_t trace("on_back");
  pop_subsys();
}

void Ground::on_undo() {
  trace_t trace("on_undo");
  undo::pop();
}

void Ground::on_fdgl() {
  trace_t trace("on_fdgl");
  // Lays out only the level shown; deeper subsystems keep their positions.
  if (!navigation.empty()) fdgl::run(*navigation.back());
}

void Ground::on_zoom_reset() { trace_t trace("on_zoom_reset"); }
void Ground::on_zoom_incr() { trace_t trace("on_zoom_incr"); }
void Ground::on_zoom_decr() { trace_t trace("on_zoom_decr"); }

}  // namespace selkar::tb3

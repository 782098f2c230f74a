// The tree panel on screen: toolbar, filter row and rows.
//
//   refresh: "Tree" window -> filter-row animation -> (nothing at 150 px or
//            less) -> toolbar and filter row -> "Nodes": deselection pass ->
//            list of open rows (rebuilt only when rows or open states
//            changed) -> the rows the clipper shows -> end of the rows ->
//            dropped files dropped over the panel
//   row:     flags, alpha and class colour -> tree node at its depth -> when
//            handled: menu | double click | release -> drag source
#include "ui/workspace/tree_draw.h"

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "ui/shell/app_window.h"
#include "ui/shell/easing.h"
#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/python.h"
#include "ui/shell/redraw.h"
#include "ui/shell/trackers.h"
#include "ui/workspace/tb4_class.h"
#include "ui/workspace/tree.h"

namespace selkar::tb4 {

namespace {

// Length of the filter row's open and close animation, in milliseconds.
constexpr std::int64_t filter_row_ms = 300;
// At this panel width or less, only the empty window is drawn.
constexpr float min_panel_width = 150.0f;
constexpr float filter_field_height = 26.0f;
// Rows without a match of their own are drawn at this alpha.
constexpr float context_alpha = 0.4f;
const ImVec4 binary_colour(0.21f, 0.48f, 0.96f, 1.0f);
constexpr int chart_kind_line = 6;

constexpr const char* auto_update_tip =
    "Auto-Update Tree\nIf enabled, the parameter tree will update as you type each character.\nIf disabled, updates "
    "will occur only after pressing the ENTER key.";
constexpr const char* exact_match_tip =
    "Use Exact Match\nIf enabled, the filter is performed using exact match. Use a '-' to exclude occurrences of a "
    "string.\nIf disabled, the filter is performed using regular expressions.";

float scaled(float base) { return metrics::scaled(Platform::dpi_scale, base); }

// The CONSTANT colour: the theme's resize-grip colour, its alpha times `alpha`.
ImVec4 constant_colour(float alpha) {
  // The colour is a copy, so the theme itself is not changed.
  ImVec4 colour = ImGui::GetStyle().Colors[ImGuiCol_ResizeGrip];
  colour.w *= alpha;
  return colour;
}

bool checkbox(const char* label, bool& value, const char* tip) {
  // True only on the frame the box was toggled; the tip shows while the box is hovered.
  const bool changed = ImGui::Checkbox(label, &value);
  if (tip != nullptr) widgets::tooltip(ImGui::IsItemHovered(), tip);
  return changed;
}

// The filter field: every edit reported with auto-update, else Enter only,
// with Up and Down walking the history.
bool filter_field(widgets::history_t& history, bool auto_update, const ImVec2& size) {
  // The resize callback lets the buffer grow; the size passed counts the terminator. Without
  // auto-update, Enter reports the text and Up and Down walk the history.
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (!auto_update) flags |= ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory;
  return compat::InputTextEx("##filter", "", history.text.data(), static_cast<int>(history.text.capacity()) + 1, size,
                             flags, &widgets::InputText::on_history, &history);
}

}  // namespace

float row_alpha(std::int32_t flags) { return (flags & flag_matches) != 0 ? 1.0f : context_alpha; }

std::optional<ImVec4> row_colour(std::int32_t flags, float alpha) {
  // Binary wins over constant. The binary colour ignores `alpha`, though the row's style alpha
  // still dims it.
  if ((flags & flag_binary) != 0) return binary_colour;
  if ((flags & flag_constant) != 0) return constant_colour(alpha);
  return std::nullopt;
}

void Tree::pick_preview(std::string_view name) {
  // With no ImGui context there is no double click to wait for, so the series is added at once.
  if (ImGui::GetCurrentContext() == nullptr) {
    workspace.add_series(name);
    return;
  }
  // A later pick overwrites this one and its due time.
  picked = picked_t{std::string(name), ImGui::GetTime() + ImGui::GetIO().MouseDoubleClickTime};
  raise_frames_2();
}

void Tree::show_picked_preview() {
  if (!picked) return;
  // Frames go on until the wait is over: the loop builds one a turn.
  raise_frames_2();
  if (ImGui::GetTime() < picked->due) return;
  // The pick is moved out and reset before add_series, so a pick made during that call stays
  // queued.
  const std::string name = std::move(picked->name);
  picked.reset();
  workspace.add_series(name);
}

void Tree::refresh(const gfx::gto_t& region) {
  show_picked_preview();
  ImGui::SetCursorPos(ImVec2(region.x, region.y));
  constexpr ImGuiWindowFlags panel_flags =
      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings;
  ImGui::BeginChild("Tree", ImVec2(region.width, region.height), true, panel_flags);
  widgets::track_window_hover(hovered);
  // Only draw_filter sets this again, so a panel too narrow for the toolbar leaves it false.
  filter_chord_drawn = false;
  filter_height.elapsed_ms += Platform::frame_ms;
  // The height eases from `from` to `to` over 300 ms; frames are requested only until the time has
  // run out.
  filter_height.current = widgets::tween(filter_height.from, filter_height.to, filter_row_ms, filter_height.elapsed_ms);
  if (filter_height.elapsed_ms < filter_row_ms) raise_frames_2();
  if (region.width <= min_panel_width) {
    ImGui::EndChild();
    return;
  }
  const ImVec2 padding = ImGui::GetStyle().WindowPadding;
  // The toolbar is one button row plus the animated filter row, rounded; when closed it is only
  // the buttons.
  const gfx::gto_t toolbar{0.0f,
                           0.0f,
                           0.0f,
                           0.0f,
                           region.width - 2 * padding.x,
                           std::round(filter_height.current) + metrics::button_height,
                           region.shown};
  // The toolbar area's background is the window's.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
  ImGui::BeginChild("Filter", ImVec2(toolbar.width, toolbar.height), false, panel_flags);
  draw_filter(toolbar);
  ImGui::EndChild();
  ImGui::PopStyleColor();

  ImGui::BeginChild("Nodes", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoSavedSettings);
  const ImGuiIO& io = ImGui::GetIO();
  // The deselection pass gets this frame's left-button release and Shift state.
  deselect_pass(ImGui::IsMouseReleased(ImGuiMouseButton_Left), io.KeyShift);
  draw_rows(region);
  // end_rows gets whether the left button is still held.
  end_rows(ImGui::IsMouseDown(ImGuiMouseButton_Left));
  ImGui::EndChild();
  // A drop is judged where it was dropped: the pointer may have moved on
  // since, while the drop waited its turn behind typed keys.
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 max(min.x + ImGui::GetWindowWidth(), min.y + ImGui::GetWindowHeight());
  // Every dropped path is opened. If no container was loaded before the drop, the workspace is
  // reset after the path is opened.
  if (Platform::drop_lands(min.x, min.y, max.x, max.y, hovered)) {
    Platform::take_dropped([this](const std::filesystem::path& path) {
      const bool had_container = containers > 0;
      Python::open_file(path);
      if (!had_container) workspace.reset();
    });
  }
  ImGui::EndChild();
}

void Tree::list_open_rows() {
  open_rows_.clear();
  open_rows_version_ = Node::rows_version;
  open_rows_stale_ = false;
  // Pre-order over the open rows, as nested tree nodes would draw them.
  std::vector<std::pair<Node*, int>> stack;
  // Children are pushed in reverse, so the first child is popped first and the order matches
  // drawing order.
  for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) stack.emplace_back(&*it, 0);
  ImGuiStorage* storage = ImGui::GetStateStorage();
  while (!stack.empty()) {
    const auto [row, depth] = stack.back();
    stack.pop_back();
    // A row without children is never open. Otherwise the open state comes from the current
    // window's storage, keyed like the node itself. When ImGui has no entry yet, top-level and
    // filtered rows count as open.
    const bool open = !row->children.empty() && storage->GetInt(row->tree_id(), row->opens_by_default(depth)) != 0;
    open_rows_.push_back(open_row_t{row, depth, open});
    if (!open) continue;
    for (auto it = row->children.rbegin(); it != row->children.rend(); ++it) stack.emplace_back(&*it, depth + 1);
  }
}

void Tree::draw_rows(const gfx::gto_t& region) {
  // A new root is installed, or a row changed its open state since the last listing.
  if (open_rows_stale_ || open_rows_version_ != Node::rows_version) list_open_rows();
  // Only the rows in view are laid out: an idle frame costs the same for ten
  // rows and for a million.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(open_rows_.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const open_row_t& shown = open_rows_[static_cast<std::size_t>(i)];
      // A row whose open state differs from the listing was toggled this frame.
      if (shown.row->draw(region, shown.depth) != shown.open) open_rows_stale_ = true;
    }
  }
  clipper.End();
  // An arrow click opened or closed a row: the next frame lists its children.
  if (open_rows_stale_) raise_frames_2();
}

void Tree::draw_filter(const gfx::gto_t& area) {
  const bool has_rows = !root.children.empty();
  const bool detecting = progress.load() != 0;
  const bool online = realtime_online.load(std::memory_order_relaxed);
  const gfx::gto_t button{0.0f, 0.0f, 0.0f, 0.0f, metrics::button_height, metrics::button_height, area.shown};
  // Filter and Clear are disabled during detection or with no rows. Detect is replaced by Stop
  // during detection. Detect and Clear are also off while realtime_online is set.
  filter_button.enabled = !detecting && has_rows;
  filter_button.draw_icon_toggle(button);
  filter_chord_drawn = filter_button.enabled;
  ImGui::SameLine();
  if (detecting) {
    stop_button.draw_icon(button);
  } else {
    detect_button.enabled = has_rows && !online;
    detect_button.draw_icon(button);
  }
  ImGui::SameLine();
  clear_button.enabled = !detecting && has_rows && !online;
  clear_button.draw_icon(button);
  ImGui::SameLine();
  // Centres the count text vertically against the buttons.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 0.5f * (metrics::button_height - ImGui::GetFontSize()));
  ImGui::TextUnformatted(count_text.c_str());
  // The percentage shows only during a detection with rows shown.
  if (const auto shown_percent = percent(); shown_percent.has_value()) {
    ImGui::SameLine();
    ImGui::TextColored(constant_colour(1.0f), "  %d%%", static_cast<int>(*shown_percent));
  }

  // The field appears only once the animated height exceeds its own height, so it shows late when
  // opening and hides early when closing.
  if (filter_height.current > scaled(filter_field_height)) {
    // The focus request waits until the field is actually drawn.
    if (focus_request) {
      focus_request = false;
      ImGui::SetKeyboardFocusHere();
    }
    const float field_height = scaled(filter_field_height);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = ImGui::GetFrameHeight();
    // The width leaves room for the two checkboxes beside the field, each a frame height plus
    // spacing.
    const float field_width = area.width - 2 * (box + style.ItemSpacing.x);
    // The vertical padding centres the text in the field; it is held at 0 when the font is taller
    // than the field.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(style.FramePadding.x, std::max(0.0f, 0.5f * (field_height - ImGui::GetFontSize()))));
    // The text goes through the history buffer and back, so walking the history changes the filter
    // text.
    filter_history.text = filter_text.text;
    const bool report = filter_field(filter_history, auto_update, ImVec2(field_width, field_height));
    filter_text.text = filter_history.text;
    ImGui::PopStyleVar();
    if (report) on_filter_text();
    ImGui::SameLine();
    checkbox("##auto_update", auto_update, auto_update_tip);
    ImGui::SameLine();
    checkbox("##exact_match", exact_match, exact_match_tip);

    Fonts::push(Fonts::text, metrics::font_small);
    bool changed = checkbox("COMMON", show_common, nullptr);
    ImGui::SameLine();
    // The call comes before `||`, so every checkbox is drawn each frame.
    changed = checkbox("BINARY", show_binary, nullptr) || changed;
    ImGui::SameLine();
    changed = checkbox("CONSTANT", show_constant, nullptr) || changed;
    ImGui::PopFont();
    // A class checkbox rebuilds at once, whether auto-update is on or not.
    if (changed) on_update();
  }
}

ImGuiID Node::tree_id() const {
  // The ID is built the same way as TreeNodeEx's pointer ID in the same window, so list_open_rows
  // reads the open state ImGui keeps for this row.
  return ImGui::GetID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(id)));
}

bool Node::opens_by_default(int depth) const { return depth == 0 || (flags & flag_filtered) != 0; }

bool Node::draw(const gfx::gto_t& region, int depth) {
  // Rows are laid out flat (no tree push), indented by their depth, so the
  // clipper can skip any of them.
  ImGuiTreeNodeFlags node_flags =
      ImGuiTreeNodeFlags_SpanAvailWidth | ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_NoTreePushOnOpen;
  // A leaf is never drawn with an arrow; a parent opens by default under the same rule that
  // list_open_rows uses.
  if (children.empty()) {
    node_flags |= ImGuiTreeNodeFlags_Leaf;
  } else if (opens_by_default(depth)) {
    node_flags |= ImGuiTreeNodeFlags_DefaultOpen;
  }
  if (selected) node_flags |= ImGuiTreeNodeFlags_Selected;
  const float alpha = row_alpha(flags);
  const std::optional<ImVec4> colour = row_colour(flags, alpha);
  const float indent = static_cast<float>(depth) * ImGui::GetStyle().IndentSpacing;
  if (indent > 0.0f) ImGui::Indent(indent);
  if (colour.has_value()) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
  // Alpha is popped right after the node, so the menu and the drag tooltip are not dimmed; the
  // text colour stays pushed until the end.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
  const void* identity = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(id));
  const bool open = ImGui::TreeNodeEx(identity, node_flags, "%s", label.c_str());
  ImGui::PopStyleVar();
  // ImGui reports leaf rows as open, so closed parent rows skip the handling below.
  if (open) {
    widgets::track_hover(hovered);
    const float bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y;
    // The item's bottom is measured from the window's top; rows whose bottom falls outside the
    // panel height get no menu, click or drag.
    if (bottom >= 0.0f && bottom <= region.height) {
      // The menu comes first, then a double click opens a line chart, and otherwise a release
      // picks the row, with Shift passed through.
      if (popup && popup(this)) {
        on_menu_open();
      } else if (hovered && compat::mouse_click_count(ImGuiMouseButton_Left) == 2) {
        on_menu_chart(chart_kind_line);
      } else if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        on_pick(ImGui::GetIO().KeyShift);
      }
      constexpr ImGuiDragDropFlags drag_flags =
          ImGuiDragDropFlags_SourceNoDisableHover | ImGuiDragDropFlags_SourceNoHoldToOpenOthers;
      if (ImGui::BeginDragDropSource(drag_flags)) {
        on_drag_start();
        ImGui::TextUnformatted(label.c_str());
        // The payload is the row's name, including its terminator.
        ImGui::SetDragDropPayload(node_payload, name.c_str(), name.size() + 1);
        ImGui::EndDragDropSource();
      }
    }
  }
  if (colour.has_value()) ImGui::PopStyleColor();
  if (indent > 0.0f) ImGui::Unindent(indent);
  // A leaf always returns false, matching list_open_rows, where a leaf is never open.
  return open && !children.empty();
}

}  // namespace selkar::tb4

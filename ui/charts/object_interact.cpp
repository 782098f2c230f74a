// The pointer handling of one chart object each frame: the hover hint,
// SHIFT+press to grab, dragging, DEL, and the configuration popup.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>

#include "ui/charts/chart.h"
#include "ui/charts/objects.h"
#include "ui/shell/app_window.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/status.h"
#include "ui/shell/theme.h"
#include "ui/shell/trackers.h"

namespace selkar::tb4::ch {
namespace {

// ImGui refuses items without size.
constexpr float min_item_size = 1.0f;

void section_break() {
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
}

// The popup's item width less a label beside the field.
void field_width(std::string_view label) {
  const char* begin = label.data();
  const float label_width = ImGui::CalcTextSize(begin, begin + label.size()).x;
  ImGui::SetNextItemWidth(
      std::max(min_item_size, metrics::popup_width - label_width - ImGui::GetStyle().ItemSpacing.x));
}

}  // namespace

// Each frame this method puts an invisible button over the object's pixel box, then handles hover,
// SHIFT+press grabbing, DEL, dragging and finally the popup, in that order. A drag frame returns
// early, so the context popup never opens while the object is being moved or tracked.
void Object::interact(double x0, double y0, double width, double height) {
  origin_x_ = x0;
  origin_y_ = y0;
  // This runs layout first, so px, py, pw and ph are current before the hit box is placed on them.
  update_geometry(width, height);
  const obj2d_t& g = *geometry;
  // The page's layout cursor stays where it was.
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  // Geometry is in chart-area pixels, so it is offset by the chart origin to reach screen space.
  // The cursor is saved and restored around the button so the page layout is unaffected.
  ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(x0 + g.px), static_cast<float>(y0 + g.py)));
  const ImVec2 size(std::max(min_item_size, static_cast<float>(g.pw)),
                    std::max(min_item_size, static_cast<float>(g.ph)));
  // The button takes both buttons so a right press registers too. That press both grabs with SHIFT
  // and opens the context popup keyed to this item.
  ImGui::InvisibleButton(name.c_str(), size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  ImGui::SetCursorScreenPos(cursor);
  // The previous frame's hover flag goes into track_hover, and whatever it leaves in is_hovered is
  // stored back in hovered.
  bool is_hovered = hovered != 0;
  if (widgets::track_hover(is_hovered)) Status::show_text_hint(object_hint);
  hovered = is_hovered ? 1 : 0;

  const ImGuiIO& io = ImGui::GetIO();
  if (hovered != 0) {
    // With SHIFT held, the object is recorded in hovered_object. A press of either button sets
    // dragged_object, so the drag goes on in later frames even after the pointer leaves the box.
    if (io.KeyShift) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      hovered_object = this;
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        dragged_object = this;
        grab(width, height);
      }
    } else {
      // DEL acts on release and only without SHIFT. Subclasses that override mark_deleted remove a
      // series or clear a chart flag instead of marking the geometry deleted.
      if (ImGui::IsKeyReleased(ImGui::GetKeyIndex(ImGuiKey_Delete))) mark_deleted();
      if (auto* legend = dynamic_cast<ObjectLegend*>(this); legend != nullptr && chart != nullptr &&
                                                            (chart->flags & flag_legend_interactive) != 0 &&
                                                            !chart->series.empty())
        legend->interact_rows(x0, y0);
    }
  }

  // This test does not depend on hover, so a grabbed object follows the pointer anywhere.
  // Releasing either button ends the drag. A left drag moves the object and a right drag tracks
  // it.
  if (dragged_object == this) {
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
      dragged_object = nullptr;
    } else if (ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      move_by(width, height);
      return;
    } else if (ImGui::IsMouseDragging(ImGuiMouseButton_Right)) {
      track(width, height);
      return;
    }
  }
  // No popup is run while the application window reports a right drag.
  if (!AppWindow::right_drag.load(std::memory_order_relaxed)) run_popup();
}

// Labels and pointers are paired by index. An empty label skips its field, so the circle's {"X",
// "Y", "Radius", ""} shows three fields and leaves h untouched. InputDouble writes straight into
// the geometry.
void Object::value_fields(const std::array<std::string_view, 4>& labels, const std::array<double*, 4>& values) {
  section_break();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].empty()) continue;
    field_width(labels[i]);
    const std::string label(labels[i]);
    ImGui::InputDouble(label.c_str(), values[i], 0.0, 0.0, "%.6f");
  }
}

// The popup's content depends on which labels the subclass has set: colour, value fields, pixel
// fields, check item, text field and delete item.
void Object::run_popup() {
  if (!ImGui::BeginPopupContextItem(name.c_str())) return;
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  // Any pointer movement while the popup is open requests further frames, so its hover feedback
  // keeps updating.
  if (delta.x != 0.0f || delta.y != 0.0f) raise_frames_2();
  obj2d_t& g = *geometry;
  if (!color_label.empty()) {
    if (ImGui::MenuItem("Reset Color")) g.has_color = 0;
    ImGui::SetNextItemWidth(metrics::popup_width);
    const std::string label(color_label);
    constexpr ImGuiColorEditFlags picker = ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoLabel |
                                           ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_NoOptions |
                                           ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_DisplayHex;
    // Without a colour of its own the object draws in its default: the
    // picker starts from that, never from the unset (-1, -1, -1).
    const gfx::rgba_t drawn = color_or(unset_color(theme::live_index()));
    float shown[3] = {drawn.r, drawn.g, drawn.b};
    if (ImGui::ColorPicker3(label.c_str(), shown, picker)) {
      // Only RGB comes from the picker. The stored alpha is kept, because the picker runs with
      // NoAlpha.
      g.color = {shown[0], shown[1], shown[2], g.color.a};
      g.has_color = 1;
      raise_frames_100();
    }
  }
  // Only the first two value labels decide whether the group shows. Marks ({"X", "", "Width", ""})
  // and east-west flags ({"", "Y", ...}) each pass this test through one of the two.
  if (!value_labels[0].empty() || !value_labels[1].empty()) value_fields(value_labels, {&g.x, &g.y, &g.w, &g.h});
  if (!pixel_labels[0].empty()) value_fields(pixel_labels, {&g.px, &g.py, &g.pw, &g.ph});
  if (!check_label.empty()) {
    const std::string label(check_label);
    // The item shows a check mark when flag is set, and a click flips flag between 0 and 1.
    if (ImGui::MenuItem(label.c_str(), nullptr, g.flag != 0)) g.flag = g.flag != 0 ? 0 : 1;
  }
  if (!text_label.empty()) {
    field_width(text_label);
    const std::string label(text_label);
    ImGui::InputText(label.c_str(), &g.text);
  }
  if (!delete_label.empty()) {
    section_break();
    const std::string label(delete_label);
    if (ImGui::MenuItem(label.c_str())) mark_deleted();
  }
  ImGui::EndPopup();
}

}  // namespace selkar::tb4::ch

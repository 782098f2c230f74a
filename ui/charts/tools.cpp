/*
 * Implements the chart's pointer tools for zooming, panning, rotating and drawing objects. Each
 * tool reacts to press, drag and release events using the start, current and area positions it
 * holds. It previews itself in draw through the ImGui window draw list. On release, it converts
 * pixel positions to data values with the chart's scalers and creates an object through the
 * workspace or the chart. get_tool keeps one instance of each tool and makes the requested one
 * current.
 */
#include "ui/charts/tools.h"
#include "ui/charts/number_text.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/services/str.h"
#include "ui/charts/chart.h"
#include "ui/charts/objects.h"
#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/theme.h"
#include "ui/workspace/tb4.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb4::ch {

// Shared by all zoom gestures: a right press picks a y axis here, and left and middle gestures set
// it back to x.
int zoom_axis = zoom_axis_x;

namespace {

constexpr float line_thickness = 2.0f;
constexpr float text_gap = 4.0f;
constexpr float mark_alpha = 0.33f;
// Delta labels are written to 1 % of the visible span, so a view of 0..50 gives a resolution of
// 0.5.
constexpr double resolution_share = 0.01;
constexpr int key_measure = 'D';  // GLFW_KEY_D
constexpr std::string_view default_text = "text";
constexpr std::string_view default_label = "label";

float style_alpha() { return ImGui::GetStyle().Alpha; }

ImVec4 text_color() {
  ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  // Scaled by the style alpha so previews fade together with the window.
  c.w *= style_alpha();
  return c;
}

// `c` (a default object colour) at the style's alpha, with `alpha` when given.
gfx::rgba_t object_preview(gfx::rgba_t c, float alpha = -1.0f) {
  // A negative alpha keeps the colour's own alpha; either alpha is then multiplied by the style
  // alpha.
  c.a = (alpha >= 0.0f ? alpha : c.a) * style_alpha();
  return c;
}

ImU32 packed(const gfx::rgba_t& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }
ImU32 packed(const ImVec4& c) { return ImGui::ColorConvertFloat4ToU32(c); }

// Measures in, and draws with, the small font while in scope.
struct SmallFont {
  // The destructor pops what the constructor pushed, keeping the font stack balanced on every
  // return path; copying is deleted so one push is never popped twice.
  SmallFont() { Fonts::push(Fonts::text, metrics::font_text); }
  ~SmallFont() { ImGui::PopFont(); }
  SmallFont(const SmallFont&) = delete;
  SmallFont& operator=(const SmallFont&) = delete;
};

ImVec2 measure(const std::string& text) {
  SmallFont font;
  return ImGui::CalcTextSize(text.c_str());
}

// Any axis other than axis_right selects the left scaler.
Scaler& y_scaler(Chart& chart, int axis) { return axis == axis_right ? *chart.scaler_right : *chart.scaler_left; }

// The pointer may have left the chart: the page clears current_chart then.
Chart* target() { return tb4::current_chart; }

float gesture_length(const point_t& a, const point_t& b) { return std::hypot(b.x - a.x, b.y - a.y); }

void advance_tween(widgets::tween_t& t, std::int64_t duration_ms, std::int64_t frame_ms) {
  // elapsed may start below 0 (see send_delayed); it reaches 0 only after delay_ms of frames have
  // been added.
  t.elapsed += frame_ms;
  t.value = widgets::tween(t.from, t.to, duration_ms, t.elapsed);
}

void send_delayed(widgets::tween_t& t, float target, std::int64_t delay_ms) {
  t.restart(target);
  t.elapsed = -delay_ms;
}

}  // namespace

workspace_calls_t& tool_workspace() {
  // Built on the first call; each entry forwards to the global workspace.
  static workspace_calls_t calls{
      [](const gfx::rgba_t& c, double x, std::string_view text) { workspace.create_flag(c, x, text); },
      [](const gfx::rgba_t& c, double x, double w, std::string_view text) { workspace.create_mark(c, x, w, text); },
      [](double a, double b, Chart* chart) { workspace.zoom(a, b, chart); }};
  return calls;
}

// Pixel positions are taken relative to the area's top-left corner; y uses factor -1 and offset
// 1.0, the same transform the right-button zoom uses.
double Tool::value_x(Chart& on, float px) const { return on.scaler_x->to_value(px - area.left, width(), 1, 0); }
double Tool::value_y(Chart& on, float py) const {
  // The right scaler is used only when every series is on the right side.
  return y_scaler(on, on.all_right() ? axis_right : axis_left).to_value(py - area.top, height(), -1, 1.0);
}
double Tool::length_x(Chart& on, float px) const { return on.scaler_x->pixel_to_length(px, width()); }
double Tool::length_y(Chart& on, float py) const {
  return y_scaler(on, on.all_right() ? axis_right : axis_left).pixel_to_length(py, height());
}

// ---- zoom ----------------------------------------------------------------

bool ToolZoom::right_gesture() const { return mode == 4 && (zoom_axis == axis_left || zoom_axis == axis_right); }

// The mode chosen here drives every later drag. Without Shift, an x-zoomable chart gets 4 (x span)
// and otherwise a rotatable one gets 3 (rotate). With Shift, a hovered object gives 1, and
// otherwise an x-zoomable chart gives 2 (pan). If no case applies, the previous mode stays.
void ToolZoom::on_left_pressed() {
  // Seeds the per-event deltas used by panning and rotating.
  last_ = start;
  if (chart == nullptr) return;
  if (!ImGui::GetIO().KeyShift) {
    if ((chart->flags & flag_x_zoomable) != 0) {
      mode = 4;
      // The start label and its size are taken once at press; the current and delta labels are
      // measured again on each drag.
      text_x_start = chart->text_x(start.x - area.left, width());
      size_x[0] = measure(text_x_start);
      // The end ticks start growing toward tick_half only after tick_delay_ms.
      send_delayed(tick_x, tick_half, tick_delay_ms);
    } else if ((chart->flags & flag_zoom_rotates) != 0) {
      mode = 3;
    }
  } else if (hovered_object != nullptr) {
    mode = 1;
  } else if ((chart->flags & flag_x_zoomable) != 0) {
    zoom_axis = zoom_axis_x;
    mode = 2;
  }
}

void ToolZoom::on_left_dragged() {
  if (chart == nullptr) return;
  // Left drags always act on x, dropping any axis a right press chose.
  zoom_axis = zoom_axis_x;
  if (mode == 2) {
    // Shift-drag panning reuses the middle-button pan.
    on_middle_dragged();
  } else if (mode == 3) {
    // Rotates by the pointer's movement since the previous event.
    chart->rotate(current.x - last_.x, current.y - last_.y);
  } else if (mode == 4) {
    const float dx = current.x - start.x;
    span_x.set(dx);
    text_x_current = chart->text_x(current.x - area.left, width());
    const Scaler& x = *chart->scaler_x;
    // The span's length in x units, written at 1 % of the current view width.
    text_x_delta = "\xCE\x94" + resolution_text(length_x(*chart, std::fabs(dx)),
                                                       resolution_share * (x.view_max - x.view_min));
    size_x[1] = measure(text_x_current);
    size_x[2] = measure(text_x_delta);
  }
  last_ = current;
}

void ToolZoom::on_left_released() {
  // With the measure key held, the span is only shown and nothing is zoomed.
  if (chart == nullptr || mode != 4 || compat::key_down(key_measure)) return;
  const float span = span_x.value;
  // Spans shorter than min_span_px count as clicks.
  if (std::fabs(span) < min_span_px) return;
  const float end = start.x + span;
  const double x1 = value_x(*chart, std::min(start.x, end));
  const double x2 = value_x(*chart, std::max(start.x, end));
  // A span holding too few samples leaves the view unchanged.
  if (chart->count_samples(x1, x2) > min_samples) tool_workspace().zoom(x1, x2, chart);
}

void ToolZoom::on_middle_pressed() {
  last_ = start;
  zoom_axis = zoom_axis_x;
  if (chart != nullptr && (chart->flags & flag_x_zoomable) != 0) mode = 2;
}

void ToolZoom::on_middle_dragged() {
  if (chart == nullptr || mode != 2) return;
  // The pointer's move since the last event, as an x length, is subtracted from both view ends.
  const double d = chart->scaler_x->pixel_to_length(current.x - last_.x, width());
  last_ = current;
  tool_workspace().zoom(chart->scaler_x->view_min - d, chart->scaler_x->view_max - d, chart);
}

void ToolZoom::on_middle_released() { mode = 0; }

void ToolZoom::on_right_pressed() {
  if (chart == nullptr || (chart->flags & flag_x_zoomable) == 0) return;
  // The half of the area the press lands in picks the y axis; if the chart lacks that side, the
  // other one is used.
  zoom_axis = start.x - area.left >= width() / 2 ? axis_right : axis_left;
  if (!chart->has_side(zoom_axis)) zoom_axis = zoom_axis == axis_right ? axis_left : axis_right;
  text_y_start = chart->text_y(start.y - area.top, height(), zoom_axis);
  send_delayed(tick_y, tick_half, tick_delay_ms);
  // Mode 4 together with a y axis in zoom_axis is what right_gesture tests.
  mode = 4;
}

void ToolZoom::on_right_dragged() {
  // right_gesture keeps a left-button span, whose zoom_axis is x, from being handled here.
  if (chart == nullptr || !right_gesture()) return;
  const float dy = current.y - start.y;
  span_y.set(dy);
  text_y_current = chart->text_y(current.y - area.top, height(), zoom_axis);
  const Scaler& y = y_scaler(*chart, zoom_axis);
  text_y_delta = "\xCE\x94" + resolution_text(y.pixel_to_length(std::fabs(dy), height()),
                                                     resolution_share * (y.view_max - y.view_min));
}

void ToolZoom::on_right_released() {
  if (chart == nullptr || !right_gesture() || compat::key_down(key_measure)) return;
  const float span = span_y.value;
  if (std::fabs(span) < min_span_px) return;
  const Scaler& y = y_scaler(*chart, zoom_axis);
  const float end = start.y + span;
  // Both ends are ordered with min and max, since either drag direction is allowed.
  const double a = y.to_value(start.y - area.top, height(), -1, 1.0);
  const double b = y.to_value(end - area.top, height(), -1, 1.0);
  // A vertical span sets a soft range on the chosen axis instead of going through the workspace
  // zoom.
  chart->set_soft(static_cast<axis_t>(zoom_axis), std::min(a, b), std::max(a, b));
}

// Every tween advances by the frame time on each draw, whether or not a gesture is active.
void ToolZoom::advance(std::int64_t frame_ms) {
  advance_tween(span_x, span_ms, frame_ms);
  advance_tween(span_y, span_ms, frame_ms);
  advance_tween(tick_x, tick_ms, frame_ms);
  advance_tween(tick_y, tick_ms, frame_ms);
}

void ToolZoom::draw() {
  advance(Platform::frame_ms);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImU32 color = packed(text_color());
  const float sx = span_x.value, tx = tick_x.value;
  // The span keeps drawing while it or its ticks exceed a pixel, so the animation back to 0 after
  // reset stays visible.
  if (std::fabs(sx) > 1 || std::fabs(tx) > 1) {
    list->AddLine({current.x - sx, start.y}, {current.x, start.y}, color, line_thickness);
    list->AddLine({current.x - sx, start.y - tx}, {current.x - sx, start.y + tx}, color, line_thickness);
    list->AddLine({current.x, start.y - tx}, {current.x, start.y + tx}, color, line_thickness);
    // Labels appear only from 10 px on and stay inside the span: on a rightward drag the start
    // text sits right of the start and the current text left of the pointer; a leftward drag
    // mirrors this.
    if (std::fabs(sx) >= 10) {
      SmallFont font;
      // The delta line sits one delta-text height below the span line.
      const float below = start.y + size_x[2].y;
      if (sx > 0) {
        list->AddText({start.x + text_gap, start.y}, color, text_x_start.c_str());
        list->AddText({current.x - text_gap - size_x[1].x, start.y}, color, text_x_current.c_str());
        list->AddText({current.x - text_gap - size_x[2].x, below}, color, text_x_delta.c_str());
      } else {
        list->AddText({current.x + text_gap, start.y}, color, text_x_current.c_str());
        list->AddText({start.x - text_gap - size_x[0].x, start.y}, color, text_x_start.c_str());
        list->AddText({current.x + text_gap, below}, color, text_x_delta.c_str());
      }
    }
  }
  const float sy = span_y.value, ty = tick_y.value;
  if (std::fabs(sy) > 1 || std::fabs(ty) > 1) {
    list->AddLine({start.x, current.y - sy}, {start.x, current.y}, color, line_thickness);
    list->AddLine({start.x - ty, current.y - sy}, {start.x + ty, current.y - sy}, color, line_thickness);
    list->AddLine({start.x - ty, current.y}, {start.x + ty, current.y}, color, line_thickness);
    if (std::fabs(sy) >= 10) {
      SmallFont font;
      const float x = start.x + text_gap;
      list->AddText({x, start.y}, color, text_y_start.c_str());
      list->AddText({x, current.y}, color, text_y_current.c_str());
      // The delta label sits one small-font height, less 2 px, below the current label.
      list->AddText({x, current.y + metrics::font_text - 2}, color, text_y_delta.c_str());
    }
  }
}

void ToolZoom::reset() {
  mode = 0;
  if (chart == nullptr) {
    // Without a chart, the tweens jump straight to 0.
    for (widgets::tween_t* t : {&span_x, &span_y, &tick_x, &tick_y}) t->set(0);
    return;
  }
  // With a chart, tweens animate back to 0; a tween already heading for 0 keeps its progress.
  for (widgets::tween_t* t : {&span_x, &span_y, &tick_x, &tick_y})
    if (t->to != 0) t->restart(0);
  // The ticks wait tick_delay_ms before moving.
  tick_x.elapsed = -tick_delay_ms;
  tick_y.elapsed = -tick_delay_ms;
  raise_frames_100();
}

// ---- mark ----------------------------------------------------------------

void ToolMark::on_left_pressed() {
  // The preview uses the live theme's object colour at mark_alpha, scaled by the style alpha.
  color = packed(object_preview(object_color(theme::live_index()), mark_alpha));
  // The band starts with zero width at the press and always spans the area's full height.
  band = {start.x, area.top, start.x, area.bottom};
}

void ToolMark::on_left_dragged() {
  band.left = std::min(start.x, current.x);
  band.right = std::max(start.x, current.x);
}

void ToolMark::on_left_released() {
  Chart* on = target();
  if (on == nullptr || band.right - band.left <= min_gesture_px) return;
  // The mark starts at the band's left edge in x, with the band's pixel width converted to an x
  // length; bands no wider than min_gesture_px are dropped.
  tool_workspace().create_mark(no_color, value_x(*on, band.left), length_x(*on, band.right - band.left), "");
}

void ToolMark::draw() {
  // A zero width, as on a fresh or reset band, leaves nothing to preview.
  if (band.right != band.left)
    ImGui::GetWindowDrawList()->AddRectFilled({band.left, band.top}, {band.right, band.bottom}, color);
}

void ToolMark::reset() { band = {}; }

// ---- flags ---------------------------------------------------------------

void ToolFlagNS::on_left_pressed() {
  const gfx::rgba_t c = object_preview(flag_color(theme::live_index()));
  color = packed(c);
  label_color = contrast_color(c);
  text = default_label;
  // The placeholder label, measured in the small font, sizes the box; on_left_dragged then places
  // it at the press point.
  text_size = measure(text);
  on_left_dragged();
}

void ToolFlagNS::on_left_dragged() {
  // The box is centred on the pointer's x and hangs from the area's top edge.
  box = {current.x - text_size.x / 2, area.top, current.x + text_size.x / 2, area.top + text_size.y};
}

void ToolFlagNS::on_left_released() {
  Chart* on = target();
  if (on == nullptr) return;
  // Created through the workspace at the pointer's x value.
  tool_workspace().create_flag(no_color, value_x(*on, current.x), default_label);
}

void ToolFlagNS::draw() { draw_flag({current.x, area.top}, {current.x, area.bottom}); }

void ToolFlagNS::draw_flag(const ImVec2& from, const ImVec2& to) {
  // reset clears the text, which ends the preview.
  if (text.empty()) return;
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled({box.left, box.top}, {box.right, box.bottom}, color);
  list->AddLine(from, to, color, line_thickness);
  SmallFont font;
  list->AddText({box.left, box.top}, packed(label_color), text.c_str());
}

void ToolFlagNS::reset() {
  box = {};
  text.clear();
}

void ToolFlagEW::on_left_dragged() {
  // The box hugs the area's left edge, centred vertically on the pointer.
  box = {area.left, current.y - text_size.y / 2, area.left + text_size.x, current.y + text_size.y / 2};
}

void ToolFlagEW::on_left_released() {
  Chart* on = target();
  if (on == nullptr) return;
  // Created on the chart itself at the pointer's y value, measured on the right scaler when every
  // series is on the right.
  on->create_flag(no_color, value_y(*on, current.y), default_label);
}

void ToolFlagEW::draw() { draw_flag({area.left, current.y}, {area.right, current.y}); }

// ---- text ----------------------------------------------------------------

void ToolText::on_left_pressed() {
  const ImVec4 c = text_color();
  color = {c.x, c.y, c.z, c.w};
  text = default_text;
  // current takes start so the preview appears at the press point before any drag.
  current = start;
}

void ToolText::on_left_released() {
  Chart* on = target();
  if (on == nullptr) return;
  // Placed at both data coordinates of the pointer.
  on->create_text(no_color, value_x(*on, current.x), value_y(*on, current.y), default_text);
}

void ToolText::draw() {
  if (!text.empty())
    ImGui::GetWindowDrawList()->AddText({current.x, current.y}, packed(color), text.c_str());
}

void ToolText::reset() { text.clear(); }

// ---- rectangle -----------------------------------------------------------

void ToolQuad::on_left_pressed() { color = packed(text_color()); }

void ToolQuad::on_left_dragged() {
  // Normalised so that left <= right and top <= bottom whatever the drag direction.
  box = {std::min(start.x, current.x), std::min(start.y, current.y), std::max(start.x, current.x),
         std::max(start.y, current.y)};
}

void ToolQuad::on_left_released() {
  Chart* on = target();
  // Dropped unless the larger side exceeds min_gesture_px, so a long thin box is still kept.
  if (on == nullptr || std::max(box.right - box.left, box.bottom - box.top) <= min_gesture_px) return;
  // Anchored at the box's top-left corner, with the pixel width and height converted to lengths on
  // each axis.
  on->create_quad(no_color, value_x(*on, box.left), value_y(*on, box.top), length_x(*on, box.right - box.left),
                  length_y(*on, box.bottom - box.top));
}

void ToolQuad::draw() {
  if (box.left != 0 || box.right != 0)
    ImGui::GetWindowDrawList()->AddRect({box.left, box.top}, {box.right, box.bottom}, color, 0, 0, line_thickness);
}

void ToolQuad::reset() { box = {}; }

// ---- circle --------------------------------------------------------------

void ToolCircle::on_left_pressed() { color = packed(text_color()); }

// The radius is the pixel distance from the press to the pointer.
void ToolCircle::on_left_dragged() { radius = gesture_length(start, current); }

void ToolCircle::on_left_released() {
  Chart* on = target();
  if (on == nullptr || radius <= min_gesture_px) return;
  // The radius is converted with the x scaler only, so it is stored in x units.
  on->create_circle(no_color, value_x(*on, start.x), value_y(*on, start.y), length_x(*on, radius));
}

void ToolCircle::draw() {
  // Skipped when the radius is under half a pixel or the colour is fully transparent.
  if (radius != 0 && (color & IM_COL32_A_MASK) != 0 && radius >= 0.5f)
    ImGui::GetWindowDrawList()->AddCircle({start.x, start.y}, radius, color, 0, line_thickness);
}

void ToolCircle::reset() { radius = 0; }

// ---- table ---------------------------------------------------------------

Tool* get_tool(int index) {
  // Built on the first call; the order fixes each tool's index, with zoom at 0, and at() throws
  // std::out_of_range for an index past the table.
  static const std::array<std::unique_ptr<Tool>, tool_count> table{
      std::make_unique<ToolZoom>(),  std::make_unique<ToolMark>(), std::make_unique<ToolFlagNS>(),
      std::make_unique<ToolFlagEW>(), std::make_unique<ToolText>(), std::make_unique<ToolQuad>(),
      std::make_unique<ToolCircle>()};
  // Every lookup also makes the returned tool current.
  current_tool = table.at(static_cast<std::size_t>(index)).get();
  return current_tool;
}

// The zoom tool is selected at start.
Tool* current_tool = get_tool(0);

}  // namespace selkar::tb4::ch

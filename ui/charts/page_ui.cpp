// A page on screen, each frame: the grid of chart cells, the objects'
// pointer handling, the charts drawn through the screen painter, drops from
// the data tree, the mouse routed to the current tool, data tips, the wheel,
// the chart context menu with its axis popup, and the page's button.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "ui/charts/chart_spectral.h"
#include "ui/charts/page.h"
#include "ui/charts/painter_imgui.h"
#include "ui/charts/tools.h"
#include "ui/shell/app_window.h"
#include "ui/shell/redraw.h"
#include "ui/shell/startup.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"
#include "ui/shell/trackers.h"
#include "ui/shell/undo.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb4::ch {

// Written by accept_drop for the hovered cell. handle_mouse passes it to every [ALT]-following
// chart, so each of those tips is snapped at the pointer's offset within the hovered cell.
point_t hovered_cell;
// Advanced modulo the number of help lines, so after the tenth line the first one is shown again.
int help_index = 0;

namespace {

// Only drags carrying this payload type are accepted as drops onto a chart.
constexpr const char* node_payload = "NODE";
// A wheel zoom that would leave this many samples or fewer in view is refused, and the view stays
// as it is.
constexpr std::int64_t min_wheel_samples = 20;
// The Bins and nFFT inputs are applied only when the value is strictly above these limits. For
// example, 3 bins is ignored and 4 is applied.
constexpr std::int64_t min_bins = 3;
constexpr std::int64_t min_nfft = 32;
constexpr int bins_fast_step = 100;
constexpr int nfft_fast_step = 100;
// The Overlap input's small and large steps; every result is clamped to [0, max_overlap] before it
// is applied.
constexpr double overlap_step = 0.05;
constexpr double overlap_fast_step = 0.1;

// NoScrollWithMouse leaves the wheel to on_wheel instead of scrolling the cell, and NoBackground
// lets the page show through the cell.
constexpr ImGuiWindowFlags cell_flags =
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;

// A tool given back to nobody: its gesture is over.
void unbind(Tool& tool) {
  // The chart is cleared after reset, so route and handle_mouse see the tool as unbound from the
  // next event on.
  tool.reset();
  tool.chart = nullptr;
}

// The workspace's first tool button (zoom), as a click on it.
void press_zoom_tool(TB4& tb4) {
  auto& zoom = tb4.tools[0];
  // Does nothing when the zoom button has no action.
  if (zoom.action) zoom.toggle();
}

point_t pointer() {
  const ImVec2 p = ImGui::GetIO().MousePos;
  return {p.x, p.y};
}

void bind(Tool& tool, Chart& chart) {
  tool.chart = &chart;
  // Start and current begin at the same pointer, so a new gesture starts with zero extent.
  tool.start = tool.current = pointer();
}

// What one mouse button does to the tool. The left button's press and drag
// are routed apart (a creating tool needs the tools bit to start).
struct gesture_t {
  ImGuiMouseButton button;
  void (Tool::*dragged)();
  void (Tool::*pressed)();
  void (Tool::*released)();
  const char* pressed_name;
  const char* released_name;
  // True for left and right. The middle release only detaches the chart and keeps the tool's
  // state.
  bool finishes;  // the release resets the tool and presses the zoom tool again
};

constexpr gesture_t left_gesture{ImGuiMouseButton_Left, nullptr, nullptr, &Tool::on_left_released, "on_left_pressed",
                                 "on_left_released",    true};
constexpr gesture_t middle_gesture{ImGuiMouseButton_Middle,
                                   &Tool::on_middle_dragged,
                                   &Tool::on_middle_pressed,
                                   &Tool::on_middle_released,
                                   "on_middle_pressed",
                                   "on_middle_released",
                                   false};
constexpr gesture_t right_gesture{ImGuiMouseButton_Right,
                                  &Tool::on_right_dragged,
                                  &Tool::on_right_pressed,
                                  &Tool::on_right_released,
                                  "on_right_pressed",
                                  "on_right_released",
                                  true};

// The button's drag, press or release reaches the tool; false when the
// button did none of them this frame.
bool route(const gesture_t& g, Tool& tool, Chart& chart, bool bound, TB4& tb4) {
  // A drag counts as handled even when the tool is unbound. The true result then stops
  // handle_mouse from routing the lower-priority buttons this frame.
  if (g.dragged != nullptr && ImGui::IsMouseDragging(g.button)) {
    if (bound) {
      tool.current = pointer();
      (tool.*g.dragged)();
    }
  } else if (g.pressed != nullptr && ImGui::IsMouseClicked(g.button)) {
    trace_t trace(g.pressed_name);
    // The tool is bound to the chart before its press handler runs, so the handler already sees
    // the chart and the start point.
    bind(tool, chart);
    (tool.*g.pressed)();
  } else if (ImGui::IsMouseReleased(g.button)) {
    trace_t trace(g.released_name);
    // A release without a bound tool, such as one whose press happened elsewhere, is consumed and
    // does nothing.
    if (bound) {
      (tool.*g.released)();
      if (g.finishes) {
        unbind(tool);
        press_zoom_tool(tb4);
      } else {
        tool.chart = nullptr;
      }
    }
  } else {
    // Returning false lets handle_mouse try the next button in left, middle, right order.
    return false;
  }
  return true;
}

// The right button went up without having been dragged.
bool right_clicked() {
  const ImGuiIO& io = ImGui::GetIO();
  const float threshold = io.MouseDragThreshold;
  // A release counts as a click only when its largest drag distance stayed below the threshold.
  // For example, a threshold of 6 needs a squared distance below 36. The release must also not end
  // an application-level right drag, so the end of a y zoom does not open the menu.
  return ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
         io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Right] < threshold * threshold &&
         !AppWindow::right_drag.load(std::memory_order_relaxed);
}

// What a series is called in the menus.
const char* series_label(const dco_t& s) {
  const std::string& full = shown_name(s, true);
  // Falls back to the raw series name when the shown name is empty.
  return full.empty() ? s.name.c_str() : full.c_str();
}

// While online, handle_mouse is skipped and the save, fit and statistics menu items are disabled.
bool online() { return realtime_online.load(std::memory_order_relaxed); }

// The time charts whose data tip follows the pointer while [ALT] is held.
bool follows_alt(const Chart& chart) {
  constexpr std::uint64_t bits = flag_tools_act | flag_time_axis;
  // Both bits are needed; a chart with only one of them does not follow [ALT].
  return (chart.flags & bits) == bits;
}

}  // namespace

void Page::refresh(const gfx::gto_t& region) {
  ImGui::SetCursorScreenPos(ImVec2(region.screen_x, region.screen_y));
  // Each page keeps its own scroll position.
  ImGui::PushID(imgui_id.c_str());
  ImGui::BeginChild("Page", ImVec2(region.width, region.height), false, ImGuiWindowFlags_NoScrollWithMouse);
  bool is_hovered = hovered != 0;
  // Each time the hover tracker reports true, the status bar shows the next help line in turn.
  if (widgets::track_window_hover(is_hovered)) {
    Status::show_text_hint(help_lines[static_cast<std::size_t>(help_index)]);
    help_index = (help_index + 1) % static_cast<int>(help_lines.size());
  }
  hovered = is_hovered ? 1 : 0;

  // A page taller than the region shows a scroll bar: the cells keep clear of it.
  const float scroll_bar = compat::current_window()->ScrollbarY ? ImGui::GetStyle().ScrollbarSize : 0.0f;
  const cell_layout_t cells =
      page_cells(region.width - scroll_bar, region.height, columns, charts.size(), height_factor);
  // Both are cleared every frame. accept_drop sets current_chart again for the hovered cell, so
  // after the loop a null value means the pointer is over no chart.
  current_chart = nullptr;
  hovered_object = nullptr;
  // With no charts, the child and the ID are still popped, which keeps ImGui's stacks balanced.
  if (cells.rows == 0) {
    ImGui::EndChild();
    ImGui::PopID();
    return;
  }
  // This empty item gives the child window its full height, and that height is what makes it
  // scroll.
  ImGui::Dummy(ImVec2(region.width, cells.scroll_height));
  const float left = region.screen_x;
  // The scroll offset is subtracted so cells move with scrolling. For example, scrolled by 200,
  // row 0 starts 200 pixels above the region.
  const float top = region.screen_y - ImGui::GetScrollY();
  const bool shown = region.shown != 0;
  // Each side loses one margin. For example, a 300 by 200 cell has a 270 by 170 drawing area.
  const float inner_w = cells.cell_width - 2.0f * cell_margin;
  const float inner_h = cells.cell_height - 2.0f * cell_margin;
  // A cell smaller than its margins draws nothing (Chart::draw), so it has
  // no objects to point at either; while the pointer is elsewhere and no
  // popup is open it has nothing to do at all, which keeps a page of
  // thousands of charts cheap on every pass.
  const bool has_area = inner_w > 0.0f && inner_h > 0.0f;
  const bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const cell_t cell = cell_of(i, cells.columns);
    const float x = left + static_cast<float>(cell.column) * cells.cell_width;
    const float y = top + static_cast<float>(cell.row) * cells.cell_height;
    if (!has_area && !popup_open &&
        !ImGui::IsMouseHoveringRect(ImVec2(x, y), ImVec2(x + cells.cell_width, y + cells.cell_height)))
      continue;
    // Menu actions may close or move charts: hold this one for the step.
    const std::shared_ptr<Chart> chart = charts[i];
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    // The child is keyed by the chart's id, so its ImGui state follows the chart when it moves.
    // Its height is one margin short, which leaves a gap between rows.
    ImGui::BeginChild(static_cast<ImGuiID>(chart->id), ImVec2(cells.cell_width, cells.cell_height - cell_margin), false,
                      cell_flags);
    // Drawing needs both the region shown and the window not skipping items. Interaction and the
    // drop target run either way.
    const bool visible = shown && !compat::skip_items();
    const double ax = x + cell_margin;
    const double ay = y + cell_margin;
    bool removed = false;
    // At most one deleted object is erased per frame. The loop stops because the indexes shift,
    // and the overlays also skip that frame.
    for (std::size_t k = 0; has_area && k < chart->objects.size(); ++k) {
      Object& object = *chart->objects[k];
      object.interact(ax, ay, inner_w, inner_h);
      if (object.geometry && object.geometry->deleted != 0) {
        chart->erase_object(k);
        removed = true;
        break;
      }
    }
    // Each overlay takes the pointer only while its flag shows it.
    if (has_area && !removed) {
      if ((chart->flags & flag_datatip_shown) != 0) chart->datatip.interact(ax, ay, inner_w, inner_h);
      if ((chart->flags & flags_fit) != 0) chart->fit.interact(ax, ay, inner_w, inner_h);
      if ((chart->flags & flag_legend_shown) != 0) chart->legend.interact(ax, ay, inner_w, inner_h);
      if ((chart->flags & flag_statistics_shown) != 0) chart->statistics.interact(ax, ay, inner_w, inner_h);
    }
    if (visible) {
      gfx::PainterImGui painter(ax, ay, inner_w, inner_h);
      chart->draw(painter);
    }
    // The drop target runs every frame for each cell not skipped above, and it is what sets
    // current_chart for the hovered cell.
    accept_drop(i, x, y, cells.cell_width, cells.cell_height);
    if (visible && !online()) handle_mouse(i, x, y, cells.cell_width, cells.cell_height);
    draw_context_menu(i);
    ImGui::EndChild();
  }
  // When the pointer ends up over no chart, a tool still bound from an unfinished gesture is
  // released; otherwise its release would never arrive.
  if (current_chart == nullptr && current_tool != nullptr && current_tool->chart != nullptr) unbind(*current_tool);
  ImGui::EndChild();
  ImGui::PopID();
}

void Page::accept_drop(std::size_t i, float x, float y, float w, float h) {
  if (i >= charts.size()) return;
  const std::shared_ptr<Chart> chart = charts[i];
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const ImRect cell(ImVec2(x, y), ImVec2(x + w, y + h));
  // The whole cell is registered as an item, so the hover test and the drop target cover the cell.
  // The cursor is restored so adding the item does not move the layout.
  compat::ItemAdd(cell, 0);
  ImGui::SetCursorScreenPos(cursor);
  // Hover still counts while another item is active, such as a node being dragged from the data
  // tree.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
    current_chart = chart.get();
    current_page = this;
    hovered_cell = {x, y};
  }
  if (!ImGui::BeginDragDropTarget()) return;
  const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(node_payload, ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
  ImGui::EndDragDropTarget();
  if (payload == nullptr) return;
  trace_t trace("accept_drop");
  std::vector<std::string> names;
  // The selected names are copied out before any plotting, then each is plotted onto this chart in
  // selection order.
  for (const std::string_view name : workspace().tree.selected_names()) names.emplace_back(name);
  for (const std::string& name : names) on_plot(chart, name);
}

void Page::handle_mouse(std::size_t i, float x, float y, float w, float h) {
  if (i >= charts.size()) return;
  Chart& chart = *charts[i];
  const ImGuiIO& io = ImGui::GetIO();
  bool tip_done = false;
  // Runs for every [ALT]-following chart of a hovered page, not only the current chart. Without
  // [ALT], the tip flag is cleared each frame, so a floating tip shows only while [ALT] is held.
  if (hovered != 0 && io.KeyAlt && follows_alt(chart)) {
    handle_datatip(i, hovered_cell.x, hovered_cell.y, w, h);
    tip_done = true;
  } else {
    chart.flags &= ~flag_datatip_shown;
  }
  if (current_chart != &chart) return;
  // The [CTRL] tip is placed only when the [ALT] path did not already place one this frame.
  if (io.KeyCtrl && (chart.flags & flag_tools_act) != 0 && !tip_done) handle_datatip(i, x, y, w, h);
  if (current_tool == nullptr) get_tool(0);
  Tool& tool = *current_tool;
  // The tool area is the drawing area in screen coordinates, set before the wheel because on_wheel
  // zooms about it.
  tool.area = {x + cell_margin, y + cell_margin, x + w - cell_margin, y + h - cell_margin};
  // Once per frame: the area above is what the wheel zooms about.
  if (io.MouseWheel != 0.0f) on_wheel();
  const bool bound = tool.chart != nullptr;
  // At most one button event a frame, in this order; the tool draws once.
  if (!ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      trace_t trace("on_left_pressed");
      // A tool that creates objects starts only on charts with flag_tools_act; other tools start
      // anywhere.
      if (!tool.creates_object() || (chart.flags & flag_tools_act) != 0) {
        bind(tool, chart);
        tool.on_left_pressed();
      }
    } else if (!route(left_gesture, tool, chart, bound, workspace())) {
      if (!route(middle_gesture, tool, chart, bound, workspace()))
        route(right_gesture, tool, chart, bound, workspace());
    }
  } else if (bound) {
    tool.current = pointer();
    tool.on_left_dragged();
  }
  tool.draw();
}

void Page::handle_datatip(std::size_t i, float x, float y, float w, float h) {
  if (i >= charts.size()) return;
  Chart& chart = *charts[i];
  const ImGuiIO& io = ImGui::GetIO();
  // Without a click, the tip is snapped at the pointer relative to the drawing area. For example,
  // a pointer at (120, 80) in a cell at (100, 50) snaps at (5, 15).
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    chart.flags |= flag_datatip_shown;
    chart.datatip.snap(io.MousePos.x - (x + cell_margin), io.MousePos.y - (y + cell_margin), w - 2.0f * cell_margin,
                       h - 2.0f * cell_margin);
    return;
  }
  // Pinning happens only on the current chart, so an [ALT] click is handled once and not once per
  // following chart.
  if (current_chart != &chart) return;
  trace_t trace("handle_datatip");
  std::vector<std::uint64_t> keys;
  const auto pin = [&keys](Chart& on) {
    keys.push_back(on.pin_datatip());
    on.flags &= ~flag_datatip_shown;
  };
  if (!io.KeyAlt) {
    pin(chart);
  } else {
    // The charts whose tip follows [ALT]; a tip elsewhere would sit nowhere.
    pin(chart);
    for (const auto& other : charts)
      if (other.get() != &chart && follows_alt(*other)) pin(*other);
  }
  // The undo removes every object whose key was pinned, on any of the page's charts. It holds the
  // page weakly, so an undo after the page is gone does nothing.
  undo::push([alive = std::weak_ptr<Page*>(alive_), keys] {
    const auto page = alive.lock();
    if (!page) return;
    for (const auto& on : (*page)->charts)
      std::erase_if(on->objects, [&keys](const std::shared_ptr<Object>& object) {
        return std::find(keys.begin(), keys.end(), object->key) != keys.end();
      });
  });
  raise_frames_2();
}

void Page::on_wheel() {
  Chart* chart = current_chart;
  if (chart == nullptr) return;
  trace_t trace("on_wheel");
  const ImGuiIO& io = ImGui::GetIO();
  const float step = io.MouseWheel;
  // More frames are requested before the checks below, so a refused zoom still redraws.
  raise_frames_20();
  if (io.KeyCtrl) {
    // [CTRL] takes precedence: the height factor changes even on charts that cannot zoom in x.
    height_factor = wheel_height_factor(height_factor, step);
    return;
  }
  if ((chart->flags & flag_x_zoomable) == 0) return;
  if (current_tool == nullptr) get_tool(0);
  const box_t& area = current_tool->area;
  const float area_w = area.right - area.left;
  const float area_h = area.bottom - area.top;
  if (zoom_axis == zoom_axis_x || tweak_wheel_lock) {
    if (area_w <= 0.0f) return;
    // t is the pointer's fraction of the area width. For example, an area from 100 to 500 with the
    // pointer at 200 gives 0.25.
    const double t = (io.MousePos.x - area.left) / area_w;
    const x_view_t view = wheel_x_view(chart->scaler_x->view_min, chart->scaler_x->view_max, t, step);
    if (chart->count_samples(view.min, view.max) <= min_wheel_samples) return;
    // The zoom goes through the tool workspace rather than being set on this chart directly.
    tool_workspace().zoom(view.min, view.max, chart);
  } else if (zoom_axis == axis_left || zoom_axis == axis_right) {
    const auto axis = static_cast<axis_t>(zoom_axis);
    const Scaler& scaler = axis == axis_left ? *chart->scaler_left : *chart->scaler_right;
    // e is 10% of the current span and is split by the pointer's position. For example, a view of
    // 0 to 100 with t 0.25 zooms to 7.5 to 97.5, and a step down gives -10 to 110.
    const double e = 0.1 * (scaler.view_max - scaler.view_min);
    if (step >= 0.0f) {
      if (area_h <= 0.0f) return;
      const double t = (io.MousePos.y - area.top) / area_h;
      chart->set_soft(axis, scaler.view_min + (1.0 - t) * e, scaler.view_max - t * e);
    } else {
      chart->set_soft(axis, scaler.view_min - e, scaler.view_max + e);
    }
  }
}

void Page::draw_context_menu(std::size_t i) {
  if (i >= charts.size()) return;
  // The actions may close or move charts: hold this one until the end.
  const std::shared_ptr<Chart> chart = charts[i];
  const char* popup = chart->name.c_str();
  // The menu opens only on the current chart, on a click-like right release, and with no item
  // hovered. The popup is keyed by the chart's name.
  if (current_chart == chart.get() && right_clicked() && !ImGui::IsAnyItemHovered()) ImGui::OpenPopup(popup);
  if (!ImGui::BeginPopup(popup)) return;
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  // Moving the pointer over an open menu requests frames so its highlights follow.
  if (delta.x != 0.0f || delta.y != 0.0f) raise_frames_2();
  // The flags are read once, so the checks and enabled states reflect the chart as it was when
  // this frame's menu began.
  const std::uint64_t flags = chart->flags;
  const bool live = online();
  const std::size_t n = chart->series.size();

  if (ImGui::BeginMenu("Change Side", (flags & flag_side_offered) != 0)) {
    for (std::size_t s = 0; s < n; ++s) {
      ImGui::PushID(static_cast<int>(s));
      if (ImGui::MenuItem(series_label(*chart->series[s]))) on_menu_change(i, s);
      ImGui::PopID();
    }
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Change Style", (flags & flag_style_offered) != 0)) {
    for (std::size_t s = 0; s < n; ++s) {
      ImGui::PushID(static_cast<int>(s));
      if (ImGui::BeginMenu(series_label(*chart->series[s]))) {
        if (ImGui::MenuItem("Bool")) on_menu_style(i, s, 1);
        if (ImGui::MenuItem("Dots")) on_menu_style(i, s, 2);
        if (ImGui::MenuItem("Line")) on_menu_style(i, s, 0);
        ImGui::EndMenu();
      }
      ImGui::PopID();
    }
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Remove")) {
    // Removing shortens the list: one removal per frame.
    for (std::size_t s = 0; s < chart->series.size(); ++s) {
      ImGui::PushID(static_cast<int>(s));
      const bool chosen = ImGui::MenuItem(series_label(*chart->series[s]));
      ImGui::PopID();
      if (chosen) {
        on_menu_remove(i, s);
        // The loop stops after one removal because the list has just shortened.
        break;
      }
    }
    ImGui::EndMenu();
  }
  ImGui::Separator();
  const bool analysis = (flags & flag_fit_offered) != 0 && !live;
  if (ImGui::BeginMenu("Curve Fit", analysis)) {
    if (ImGui::MenuItem("Exponential Curve Fit", nullptr, (flags & flag_fit_exponential) != 0))
      on_menu_fit(i, flag_fit_exponential);
    if (ImGui::MenuItem("Linear Curve Fit", nullptr, (flags & flag_fit_linear) != 0)) on_menu_fit(i, flag_fit_linear);
    if (ImGui::MenuItem("Polynomial Curve Fit", nullptr, (flags & flag_fit_polynomial) != 0))
      on_menu_fit(i, flag_fit_polynomial);
    ImGui::EndMenu();
  }
  if (ImGui::MenuItem("Data Statistics", nullptr, (flags & flag_statistics_shown) != 0, analysis)) on_menu_stats(i);
  if (ImGui::MenuItem("Show Legend", nullptr, (flags & flag_legend_shown) != 0, (flags & flag_legend_offered) != 0))
    on_menu_legend(i);
  ImGui::Separator();
  if (ImGui::MenuItem("Save to Clipboard", nullptr, false, !live)) on_menu_save_clip(i);
  if (ImGui::MenuItem("Save to PDF", nullptr, false, !live)) on_menu_save_pdf(i);
  if (ImGui::MenuItem("Save to PNG", nullptr, false, !live)) on_menu_save_png(i);
  ImGui::Separator();
  // The index may have moved with a closed chart: ask where it is now.
  const auto at = [this, &chart]() -> std::size_t {
    return static_cast<std::size_t>(std::find(charts.begin(), charts.end(), chart) - charts.begin());
  };
  if (ImGui::MenuItem("Move Chart Up", nullptr, false, at() > 0 && at() < charts.size())) on_menu_move_up(at());
  if (ImGui::MenuItem("Move Chart Down", nullptr, false, at() + 1 < charts.size())) on_menu_move_dn(at());
  const bool config_x = (flags & flag_config_x_offered) != 0;
  const bool config_y = (flags & flag_config_y_offered) != 0;
  // Bins is offered only without the y-axis configuration. NFFT is offered only when neither y nor
  // bins applies, so at most one of those three menus shows.
  const bool config_bins = (flags & flag_config_bins_offered) != 0 && !config_y;
  const bool config_nfft =
      (flags & flag_config_nfft_offered) != 0 && !config_y && (flags & flag_config_bins_offered) == 0;
  if (config_x || config_y || config_bins || config_nfft) ImGui::Separator();
  if (config_x && ImGui::BeginMenu("Config X Axis")) {
    if (ImGui::InputText("Label", &chart->xlabel)) raise_frames_2();
    ImGui::EndMenu();
  }
  if (config_y && ImGui::BeginMenu("Config Y Axis")) {
    if (at() < charts.size()) draw_axis_popup(at());
    ImGui::EndMenu();
  }
  if (config_bins && ImGui::BeginMenu("Config Bins")) {
    if (ImGui::MenuItem("Show Bar", nullptr, (flags & flag_bars) != 0)) on_menu_bars(at());
    if (ImGui::MenuItem("Show Pie", nullptr, (flags & flag_pie) != 0)) on_menu_pie(at());
    if (auto* histogram = dynamic_cast<Chart2DHistogram*>(chart.get()); histogram != nullptr) {
      int bins = static_cast<int>(histogram->bins);
      // The field edits a copy; set_bins runs only for values above min_bins.
      if (ImGui::InputInt("Bins", &bins, 1, bins_fast_step) && bins > min_bins) histogram->set_bins(bins);
    }
    ImGui::EndMenu();
  }
  if (config_nfft && ImGui::BeginMenu("Config NFFT")) {
    if (auto* spectro = dynamic_cast<Chart2DSpectro*>(chart.get()); spectro != nullptr) {
      int nfft = static_cast<int>(spectro->nfft);
      if (ImGui::InputInt("nFFT", &nfft, 1, nfft_fast_step) && nfft > min_nfft) spectro->set_nfft(nfft);
      double overlap = spectro->overlap;
      if (ImGui::InputDouble("Overlap", &overlap, overlap_step, overlap_fast_step, "%.2f"))
        spectro->set_overlap(std::clamp(overlap, 0.0, Chart2DSpectro::max_overlap));
    }
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (ImGui::MenuItem("Close") && at() < charts.size()) on_menu_close(at());
  ImGui::EndPopup();
}

void Page::draw_axis_popup(std::size_t i) {
  if (i >= charts.size()) return;
  Chart& chart = *charts[i];
  struct side_t {
    axis_t axis;
    Scaler* scaler;
    std::uint64_t tick_bit;
    const char* max_label;
    const char* min_label;
    const char* step_label;
  };
  const side_t sides[] = {
      {axis_left, chart.scaler_left.get(), flag_left_tick_auto, "Max [left]", "Min [left]", "Step [left]"},
      {axis_right, chart.scaler_right.get(), flag_right_tick_auto, "Max [right]", "Min [right]", "Step [right]"},
  };
  for (const side_t& side : sides) {
    // Each field edits a copy, and the scaler changes only through the checks below.
    double max = side.scaler->view_max;
    double min = side.scaler->view_min;
    double step = side.scaler->step;
    bool changed = ImGui::InputDouble(side.max_label, &max, 0.0, 0.0, "%g");
    changed = ImGui::InputDouble(side.min_label, &min, 0.0, 0.0, "%g") || changed;
    // A range is applied only when min < max. For example, setting min 5 while max is 3 is
    // ignored.
    if (changed && min < max) chart.set_soft(side.axis, min, max);
    if (ImGui::InputDouble(side.step_label, &step, 0.0, 0.0, "%g") && step > 0.0) {
      // A manual step clears that side's automatic tick bit, so the entered step is kept.
      chart.flags &= ~side.tick_bit;
      side.scaler->step = step;
    }
    ImGui::Separator();
  }
  if (ImGui::MenuItem("Reset"))
    chart.flags |= flag_left_limits_auto | flag_right_limits_auto | flag_left_tick_auto | flag_right_tick_auto;
}

void Page::draw_lhs(const gfx::gto_t& region) {
  // The button's selected flag is synced before drawing, so it shows follow even if follow was
  // changed elsewhere.
  button.selected = follow != 0;
  button.draw_icon_caption_toggle(region);
  bool close = false;
  if (ImGui::BeginPopupContextItem(imgui_id.c_str())) {
    if (ImGui::MenuItem("Sync", nullptr, follow != 0)) on_menu_lhs_sync();
    if (ImGui::MenuItem("Close")) close = true;
    ImGui::EndPopup();
  }
  // Thrown with the popup closed, so the frame's window stack stays whole.
  if (close) on_menu_lhs_close();
}

void Page::on_menu_lhs_sync() {
  trace_t trace("on_menu_lhs_sync");
  // The page's own view takes the global view whichever way follow flips, so a page that stops
  // following starts from the global view.
  follow = follow != 0 ? 0 : 1;
  button.selected = follow != 0;
  const Cronos& cronos = workspace().cronos;
  view_min = cronos.view_min;
  view_max = cronos.view_max;
  raise_frames_2();
}

void Page::on_menu_lhs_close() {
  trace_t trace("on_menu_lhs_close");
  // The exception carries the text "Close page", which draw_lhs lets propagate once the popup has
  // been closed.
  throw trenka::exc::control_t("Close page");
}

}  // namespace selkar::tb4::ch

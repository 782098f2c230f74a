// The data workspace's window: the animated layout of its panels and the
// per-frame drawing.
//
//   layout: targets of the 14 measures from the window size and show flags
//   draw:   advance measures -> place_panels -> left bar -> right bar ->
//           tree panel + resizer -> centre (input, preview, view) ->
//           output mark, focus of panels not drawn -> deleted flags and
//           marks dropped -> Ctrl+F / F5 / Shift+Tab
#include <imgui.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "base/services/exc.h"
#include "ui/charts/painter_imgui.h"
#include "ui/shell/app_window.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/workspace/panel_region.h"
#include "ui/workspace/panels.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb4 {

namespace {

// GLFW key codes of the workspace's own chords.
constexpr int key_f = 70;
// The key codes compat::chord_pressed is given for Shift+Tab and F5.
constexpr int key_tab = 258;
constexpr int key_f5 = 294;
// The preview chart's inset inside its child window, in pixels.
constexpr float preview_inset = 4.0f;
// The least room the dragged tree width leaves the tree and the centre area.
constexpr float min_room = 180.0f;

// A DPI-scaled pixel size.
float m(float base) { return metrics::scaled(Platform::dpi_scale, base); }

// The measures in their order, for the steps that treat all alike.
std::array<tween_t*, 14> all_measures(TB4::measures_t& t) {
  // The order must match measures_t, because draw advances the measures through this array.
  return {&t.main_width,   &t.main_height, &t.input_x,    &t.input_y,       &t.input_width,
          &t.input_height, &t.preview_x,   &t.preview_y,  &t.preview_width, &t.preview_height,
          &t.tree_x,       &t.tree_y,      &t.tree_width, &t.tree_height};
}

gfx::gto_t at(float x, float y, float w, float h, const gfx::gto_t& parent) {
  // x and y are relative to the parent; the screen position adds the parent's screen origin, and
  // the parent's shown flag is inherited.
  return {x, y, x + parent.screen_x, y + parent.screen_y, w, h, parent.shown};
}

void drop_deleted(std::vector<std::shared_ptr<ch::obj2d_t>>& list) {
  // Flags and marks that some chart marked deleted are released from the workspace's lists.
  std::erase_if(list, [](const std::shared_ptr<ch::obj2d_t>& object) { return object->deleted != 0; });
}

}  // namespace

void TB4::layout() {
  const float w = static_cast<float>(Platform::width);
  const float h = static_cast<float>(Platform::height);
  const float m22 = metrics::small_button;
  const float m30 = metrics::button_height;
  const float m35 = metrics::status_height;
  const float m40 = metrics::workspace_margin;
  const float m60 = metrics::header_height;
  const float m70 = metrics::workspace_strip_height;
  const float m180 = metrics::workspace_panel_height;
  // tree_width is 0 until it is first set, and then it takes the default width; after that it
  // keeps the width last dragged.
  if (tree_width == 0.0f) tree_width = metrics::tree_width;
  const float tw = tree_width;
  measures_t& t = measures;
  if (show_tree) {
    t.tree_width.set_target(tw);
    t.tree_height.set_target(h - m60 - m35);
    // With w 1200, tw 300 and a margin of 40, the tree sits at x 860 and the main area is 1200 -
    // 80 - 300 = 820 wide.
    t.tree_x.set_target(w - tw - m40);
    t.tree_y.set_target(m60);
    t.main_width.set_target(w - 2 * m40 - tw);
  } else {
    // A hidden tree shrinks to a small-button cell centred in the right margin. Its y target is
    // left where it was.
    t.tree_width.set_target(m22);
    t.tree_height.set_target(m30);
    t.tree_x.set_target(w - m40 / 2 - m22 / 2);
    t.main_width.set_target(w - 2 * m40);
  }
  // The preview sits under the tree only when both are shown, taking its panel height off the
  // tree's height; otherwise it collapses to a button cell in the right margin's bottom corner.
  if (show_tree && show_preview) {
    t.tree_height.set_target(h - m60 - m35 - m180);
    t.preview_x.set_target(t.tree_x.target);
    t.preview_y.set_target(h - m35 - m180);
    t.preview_width.set_target(t.tree_width.target);
    t.preview_height.set_target(m180);
  } else {
    t.preview_x.set_target(w - m40 / 2 - m22 / 2);
    t.preview_y.set_target(h - m35 - m30);
    t.preview_width.set_target(m22);
    t.preview_height.set_target(m30);
  }
  if (show_input) {
    t.input_x.set_target(m40);
    t.input_y.set_target(h - m35 - m70);
    // The input spans the main area's width, which excludes the tree's width while the tree is
    // shown.
    t.input_width.set_target(w - 2 * m40 - (show_tree ? tw : 0.0f));
    t.input_height.set_target(m70);
    t.main_height.set_target(h - m35 - m60 - m70);
  } else {
    t.input_x.set_target(m40 / 2 - m22 / 2);
    t.input_y.set_target(h - m35 - m30);
    t.input_width.set_target(m22);
    t.input_height.set_target(m30);
    t.main_height.set_target(h - m35 - m60);
  }
  // Only targets are set here, and the requested frames let the measures animate towards them.
  raise_frames_2();
}

void TB4::on_show_input(bool show) {
  show_input = show;
  layout();
}

void TB4::on_show_tree(bool show) {
  show_tree = show;
  // The preview's show button is enabled only while the tree is shown, because the preview opens
  // beneath the tree.
  show_preview_button.enabled = show;
  layout();
}

void TB4::on_show_preview(bool show) {
  show_preview = show;
  layout();
}

void TB4::on_select_view(std::uint64_t key) {
  if (key == key_editor) {
    view = view_editor;
  } else if (key == key_output) {
    view = view_console;
  } else {
    // An unknown key leaves the view unchanged but still clears the selections below.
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
  // Showing any view clears the Output badge.
  output.badge_on = false;
  // The caller sets the selected flag of the button it shows; new_page does this after toggle.
  for (const auto& page : pages) page->button.selected = false;
}

void TB4::place_panels(const gfx::gto_t& region) {
  const measures_t& t = measures;
  const float sw = region.width;
  const float sh = region.height;
  const float m20 = metrics::workspace_gap;
  const float m22 = metrics::small_button;
  const float m30 = metrics::button_height;
  const float m40 = metrics::workspace_margin;
  const float m60 = metrics::header_height;
  // At rest the open input panel sits on the region's bottom edge, where the
  // centre area below ends, whatever window height the targets were set from.
  float input_y = t.input_y.value;
  // An input wider than a small button is open; once neither its y nor its height is animating, it
  // is pinned to the region's bottom edge.
  if (t.input_width.value > m22 && !t.input_y.moving() && !t.input_height.moving())
    input_y = sh - t.input_height.value;
  regions.input = at(t.input_x.value, input_y, t.input_width.value, t.input_height.value, region);
  regions.preview = at(t.preview_x.value, t.preview_y.value, t.preview_width.value, t.preview_height.value, region);
  regions.tree = at(t.tree_x.value, t.tree_y.value, t.tree_width.value, t.tree_height.value, region);
  float main_width = t.main_width.value;
  // At rest the main size comes from the live region, not the tween, so a window resize is
  // followed without a new layout; while animating, the tween value is used.
  if (!t.main_width.moving()) {
    main_width = sw - 2 * m40;
    if (t.tree_width.value > m22) main_width -= t.tree_width.value;
  }
  float main_height = t.main_height.value;
  if (!t.main_height.moving()) {
    main_height = sh - m60;
    if (t.input_width.value > m22) main_height -= t.input_height.value;
  }
  // The time bar shares the main area's top-left corner and width and is one gap high; draw_center
  // moves a page's charts down below it.
  regions.time_bar = at(m40, m60, main_width, m20, region);
  regions.main = at(m40, m60, main_width, main_height, region);
  // The side bars are centred in the left and right margins: left = m40/2 - m22/2.
  const float left = m40 / 2 - m22 / 2;
  const float right = sw - m40 / 2 - m22 / 2;
  regions.left_top = at(left, m60, m22, m22, region);
  regions.left_bottom = at(left, sh - m30, m22, m30, region);
  regions.right_top = at(right, m60, m22, m22, region);
  regions.right_bottom = at(right, sh - m30, m22, m30, region);
  regions.tree_toggle = at(right, m60, m22, m30, region);
  regions.ribbon = at(0.0f, 0.0f, sw, m60, region);
}

void TB4::drag_tree(float pointer_x, float width) {
  const float m40 = metrics::workspace_margin;
  const float least = m(min_room);
  // most never falls below least. With width 1200, m40 40 and least 180, most = 940; a pointer at
  // x 900 gives 1200 - 900 - 40 = 260.
  const float most = std::max(least, width - 2 * m40 - least);
  tree_width = std::clamp(width - pointer_x - m40, least, most);
  const float x = width - m40 - tree_width;
  measures_t& t = measures;
  // jump sets the value with no animation, so the panels follow the pointer during the drag.
  t.tree_width.jump(tree_width);
  t.tree_x.jump(x);
  t.main_width.jump(width - 2 * m40 - tree_width);
  if (show_input) t.input_width.jump(width - 2 * m40 - tree_width);
  if (show_preview) {
    t.preview_x.jump(x);
    t.preview_width.jump(tree_width);
  }
  raise_frames_2();
}

void TB4::draw(const gfx::gto_t& whole, bool render) {
  // A pass that renders nothing sees the input but draws no charts.
  gfx::gto_t region = whole;
  // A pass that does not render keeps the input handling but has shown 0, which the charts see.
  if (!render) region.shown = 0;
  bool moving = false;
  for (tween_t* measure : all_measures(measures)) {
    measure->advance(Platform::frame_ms);
    // The moving test is made after each measure advances, so the last frame of an animation still
    // counts.
    moving = moving || measure->moving();
  }
  // An animation keeps the frames coming until it ends.
  if (moving) raise_frames_2();
  place_panels(region);
  draw_left_bar();
  draw_right_bar();
  draw_tree_panel(region);
  draw_center(region);
  // Output that arrived while another view was shown marks the Output button;
  // the text panels not drawn this frame give up the keyboard focus.
  note_output();
  if (view != view_editor) script_editor.release_focus();
  if (view != view_console) console.release_focus();
  // The input is treated as closed once its width is at most a small button, the collapsed size.
  if (measures.input_width.value <= metrics::small_button) input.release_focus();
  // Deleted flags and marks are dropped only in a pass that draws.
  if (region.shown != 0) {
    drop_deleted(flags);
    drop_deleted(marks);
  }
  // One chord per frame, in this order. Ctrl+F is the Filter button's own
  // while that button is on screen and enabled.
  const bool filter_chord_taken = tree.filter_chord_drawn && measures.tree_width.value > metrics::small_button;
  // The else-if chain acts on at most one chord per frame, in the order Ctrl+F, F5, Shift+Tab.
  if (!filter_chord_taken && compat::chord_pressed({key_f, true, false, false})) {
    tree.on_filter();
  } else if (compat::chord_pressed({key_f5, false, false, false})) {
    script_editor.run();
  } else if (compat::chord_pressed({key_tab, false, true, false})) {
    cronos.on_bookmark_next();
  }
}

void TB4::draw_left_bar() {
  const float m2 = metrics::gap;
  const gfx::gto_t& anchor = regions.left_top;
  // Icon cells are square, as wide as the anchor column.
  const gfx::gto_t square{0, 0, 0, 0, anchor.width, anchor.width, anchor.shown};
  ImGui::SetCursorPos(ImVec2(anchor.x, anchor.y));
  editor.draw_icon_toggle(square);
  ImGui::SetCursorPosX(anchor.x);
  output.draw_icon_caption_toggle(square);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    ImGui::SetCursorPosX(anchor.x);
    try {
      // A page's Close throws control_t out of draw_lhs.
      pages[i]->draw_lhs(square);
    } catch (const trenka::exc::control_t&) {
      // A page's Close: by key only, so that no earlier page of the same name goes.
      delete_page(page_by_key_only, pages[i]->key);
      // delete_page has changed the page vector, so the loop stops instead of indexing on.
      break;
    }
  }
  ImGui::Dummy(ImVec2(2 * m2, 6 * m2));
  ImGui::SetCursorPosX(anchor.x);
  new_page_button.draw_icon(square);
  const gfx::gto_t& bottom = regions.left_bottom;
  ImGui::SetCursorPos(ImVec2(bottom.x, bottom.y));
  if (measures.input_width.value > metrics::small_button) {
    hide_input.draw_icon(bottom);
  } else {
    show_input_button.draw_framed_icon(bottom);
  }
}

void TB4::draw_right_bar() {
  const float m2 = metrics::gap;
  // While a real-time source is online, the file, clipboard, merge and tool buttons are disabled,
  // and Stop takes the place of the real-time button.
  const bool online = realtime_online.load(std::memory_order_relaxed);
  const gfx::gto_t& toggle = regions.tree_toggle;
  const gfx::gto_t square{0, 0, 0, 0, toggle.width, toggle.width, toggle.shown};
  ImGui::SetCursorPos(ImVec2(toggle.x, toggle.y));
  if (measures.tree_width.value > metrics::small_button) {
    hide_tree.draw_icon_tinted(toggle);
  } else {
    show_tree_button.draw_framed_icon(toggle);
  }
  // look selects the button's drawing method, so all buttons share one placement step.
  auto next = [&](widgets::Button& button, bool enabled, void (widgets::Button::*look)(const gfx::gto_t&)) {
    ImGui::SetCursorPosX(toggle.x);
    button.enabled = enabled;
    (button.*look)(square);
  };
  ImGui::Dummy(ImVec2(2 * m2, 9 * m2));
  next(open_files, !online, &widgets::Button::draw_icon);
  next(open_clipboard, !online, &widgets::Button::draw_icon);
  if (online) {
    next(stop_realtime, true, &widgets::Button::draw_icon);
  } else {
    next(open_realtime, true, &widgets::Button::draw_icon);
  }
  next(merge_files, !online, &widgets::Button::draw_icon);
  ImGui::Dummy(ImVec2(2 * m2, 6 * m2));
  for (widgets::Button& tool : tools) next(tool, !online, &widgets::Button::draw_icon_toggle);
  const gfx::gto_t& bottom = regions.right_bottom;
  ImGui::SetCursorPos(ImVec2(bottom.x, bottom.y));
  if (measures.preview_width.value > metrics::small_button) {
    hide_preview.draw_icon(bottom);
  } else {
    show_preview_button.draw_framed_icon(bottom);
  }
  // The real-time dialog hangs off the tree toggle's anchor.
  if (!online) popup_realtime.draw(regions.tree_toggle);
}

void TB4::draw_tree_panel(const gfx::gto_t& region) {
  // A collapsed tree draws neither its panel nor the resizer.
  if (measures.tree_width.value <= metrics::small_button) return;
  const float m8 = metrics::pad;
  gfx::gto_t panel = regions.tree;
  // The panel is moved right by one pad width, which the resizer occupies at the tree's left edge.
  panel.x += m8;
  panel.screen_x += m8;
  panel.width -= m8;
  tree.refresh(panel);
  draw_resizer(region);
}

void TB4::draw_resizer(const gfx::gto_t& region) {
  const gfx::gto_t& panel = regions.tree;
  ImGui::SetCursorPos(ImVec2(panel.x, panel.y));
  // ImGui's InvisibleButton needs a nonzero size, so the height is kept at least 1 while the tree
  // animates.
  ImGui::InvisibleButton("resizer", ImVec2(metrics::pad, std::max(1.0f, panel.height)));
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    // The pointer is made relative to the workspace region before it is passed on.
    drag_tree(ImGui::GetIO().MousePos.x - region.screen_x, region.width);
  }
}

void TB4::draw_time_bar(const gfx::gto_t& region) {
  // An empty range, or NaN limits, fails this test, and the bar then draws nothing.
  if (!(cronos.limits_max > cronos.limits_min)) return;
  const ImVec2 origin = ImGui::GetWindowPos();
  // The bar's screen origin is the child window's position, so bookmarks are placed in that
  // window.
  const gfx::gto_t bar{0.0f, 0.0f, origin.x, origin.y, region.width, region.height, region.shown};
  cronos.draw_bookmark_popup(bar);
  cronos.draw_bookmarks(bar);
  const ImGuiStyle& style = ImGui::GetStyle();
  ImVec4 colour = style.Colors[ImGuiCol_PlotHistogram];
  // The fill takes the histogram colour at half its alpha, scaled by the style's alpha.
  colour.w *= 0.5f * style.Alpha;
  const ImU32 fill = ImGui::ColorConvertFloat4ToU32(colour);
  ImDrawList* list = ImGui::GetWindowDrawList();
  for (const bookmark_t& b : cronos.bookmarks)
    list->AddRectFilled(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), fill, 0.5f * region.height);
}

void TB4::draw_center(const gfx::gto_t& region) {
  const float m8 = metrics::pad;
  const float m20 = metrics::workspace_gap;
  const float m22 = metrics::small_button;
  if (measures.input_width.value > m22) {
    gfx::gto_t panel = regions.input;
    // The open input panel gives up one pad at its top.
    panel.y += m8;
    panel.screen_y += m8;
    panel.height -= m8;
    draw_input_panel(*this, panel);
  }
  if (measures.preview_width.value > m22) {
    gfx::gto_t panel = regions.preview;
    panel.shown = region.shown;
    panel.x += m8;
    panel.y += m8;
    panel.screen_x += m8;
    panel.screen_y += m8;
    panel.width -= m8;
    panel.height -= m8;
    // The preview is painted only in a rendering pass, inset by preview_inset inside its child
    // window.
    if (begin_region("Preview", panel, true, fixed_child) && panel.shown != 0) {
      const ImVec2 origin = ImGui::GetWindowPos();
      const ImVec2 size = ImGui::GetWindowSize();
      gfx::PainterImGui painter(origin.x + preview_inset, origin.y + preview_inset, size.x - 2 * preview_inset,
                                size.y - 2 * preview_inset);
      preview().draw(painter);
    }
    // EndChild follows begin_region whatever it returns, as ImGui pairs each child begin with an
    // end.
    ImGui::EndChild();
  }
  // The ribbon is centred vertically in the header: its y is offset by half of header_height minus
  // button_height.
  ImGui::SetCursorPos(ImVec2(regions.ribbon.x, regions.ribbon.y + 0.5f * (metrics::header_height - metrics::button_height)));
  ribbon.draw(regions.ribbon);
  gfx::gto_t main = regions.main;
  main.shown = region.shown;
  if (view == view_editor) {
    draw_editor_view(*this, main);
  } else if (view == view_console) {
    draw_console_view(*this, main);
  } else if (ch::Page* page = shown_page()) {
    // A page's charts start one gap lower, leaving the time bar above them.
    main.y += m20;
    main.screen_y += m20;
    main.height -= m20;
    page->refresh(main);
    gfx::gto_t bar = regions.time_bar;
    // The bar is one pad shorter than the gap, leaving a pad between it and the charts.
    bar.height = m20 - m8;
    bar.shown = region.shown;
    if (begin_region("Cronos", bar, false, fixed_child | ImGuiWindowFlags_NoScrollbar)) draw_time_bar(bar);
    ImGui::EndChild();
  }
}

}  // namespace selkar::tb4

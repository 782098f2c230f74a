#pragma once
// The button record every panel holds, drawn in one of nine styles once per
// frame. The record keeps what ImGui does not: a unique id made once from the
// label, the tooltip, a keyboard chord, the enabled flag, the toggle state,
// the hover state that raises the redraw budget, and the action.
//
//   draw...: BeginDisabled when not enabled -> tint -> font -> the button
//            (frameless text_button or ImGui::Button) -> track_hover ->
//            click or chord: press / toggle -> tooltip -> EndDisabled -> badge
#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>

#include "ui/charts/gfx.h"
#include "ui/shell/imgui_compat.h"

namespace selkar::widgets {

class Button {
 public:
  bool badge_on = false;
  bool selected = false;
  bool enabled = true;
  bool hovered = false;
  compat::chord_t chord;  // key -1: none
  std::string badge;      // one icon glyph over the button's centre
  std::string label;      // visible text + "##" + 4 random characters
  std::string tooltip;
  std::function<void()> action;

  // label = text + "##" + 4 random characters.
  void set_label(std::string_view text);
  // The label as set_label, the tooltip and the action.
  void set(std::string_view text, std::string_view tip, std::function<void()> act);
  // Budget 100, then the action; an empty action throws std::bad_function_call.
  void press();
  // As press, then `selected` flips (also when the action throws), so the
  // action sees the state from before.
  void toggle();

  void draw_icon(const gfx::gto_t &area);
  void draw_icon_tinted(const gfx::gto_t &area);
  void draw_icon_toggle(const gfx::gto_t &area);
  void draw_icon_caption_toggle(const gfx::gto_t &area);
  void draw_text(const gfx::gto_t &area);
  void draw_text_toggle(const gfx::gto_t &area);
  void draw_framed_icon(const gfx::gto_t &area);
  void draw_framed_icon_toggle(const gfx::gto_t &area);
  void draw_framed_icon_caption(const gfx::gto_t &area);

  struct look_t;

 private:
  void draw_as(const gfx::gto_t &area, const look_t &look);
};

// A button without frame, background or navigation highlight: only its
// visible text (the label before "##"). A 0 size component fits the text
// plus the frame padding; a negative one fills up to the region's edge.
bool text_button(const char *label, const ImVec2 &size);

}  // namespace selkar::widgets

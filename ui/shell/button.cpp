/*
 * Draws Button records in nine looks that differ only in a row of the look_t table, all through
 * draw_as, and supplies text_button, the frameless button that unframed looks use. draw_as pushes
 * the look's font and optional text tint, then draws the button and records hover. It then turns a
 * click or the record's chord into press or toggle, and draws the tooltip and the badge last.
 * Labels get a random four-character suffix after "##", so buttons with the same visible text are
 * unlikely to share an ImGui id. press raises the redraw budget before it runs the action.
 */
#include "ui/shell/button.h"

#include <cmath>

#include "base/services/str.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/trackers.h"

namespace selkar::widgets {

// One row per drawing style: the font family, a pointer to its size metric, whether ImGui::Button
// draws it with a frame, whether the text is tinted, whether a click toggles `selected`, and
// whether a badge may be drawn.
struct Button::look_t {
  int family;
  const float *size;  // a metric, read when drawn
  bool framed;
  bool tinted;
  bool toggles;
  bool badge;
};

namespace {

constexpr std::size_t id_chars = 4;

using look_t = Button::look_t;
// icon_caption_toggle differs from icon_toggle only in allowing the badge, and framed_icon_caption
// differs from framed_icon only in the same way.
constexpr look_t icon{Fonts::icons, &metrics::font_icon, false, false, false, false};
constexpr look_t icon_tinted{Fonts::icons, &metrics::font_icon, false, true, false, false};
constexpr look_t icon_toggle{Fonts::icons, &metrics::font_icon, false, true, true, false};
constexpr look_t icon_caption_toggle{Fonts::icons, &metrics::font_icon, false, true, true, true};
constexpr look_t text{Fonts::text, &metrics::font_text, true, false, false, false};
constexpr look_t text_toggle{Fonts::text, &metrics::font_text, true, true, true, false};
constexpr look_t framed_icon{Fonts::icons, &metrics::font_icon, true, false, false, false};
constexpr look_t framed_icon_toggle{Fonts::icons, &metrics::font_icon, true, true, true, false};
constexpr look_t framed_icon_caption{Fonts::icons, &metrics::font_icon, true, false, false, true};

ImU32 style_colour(ImGuiCol colour) { return ImGui::GetColorU32(colour); }

// Uses the icon font registered at the small icon size when Fonts::maps holds one, otherwise the
// current font at its current size. The given point is the text's top-left corner.
void draw_badge(const std::string &badge, ImVec2 at) {
  ImDrawList *list = ImGui::GetWindowDrawList();
  ImFont *font = nullptr;
  float size = metrics::font_icon_small;
  const auto &icons = Fonts::maps[Fonts::icons];
  if (auto it = icons.find(metrics::font_icon_small); it != icons.end()) font = it->second;
  if (font == nullptr) {
    font = ImGui::GetFont();
    size = ImGui::GetFontSize();
  }
  list->AddText(font, size, at, style_colour(ImGuiCol_CheckMark), badge.c_str());
}

}  // namespace

void Button::set_label(std::string_view visible) {
  // For example "Save" becomes "Save##" plus four random characters: ImGui shows only the part
  // before "##" but hashes the whole label into the id.
  label = std::string(visible) + "##" + trenka::str::random(id_chars);
}

void Button::set(std::string_view text, std::string_view tip, std::function<void()> act) {
  set_label(text);
  tooltip = tip;
  action = std::move(act);
}

void Button::press() {
  // The budget is raised before the action runs, so it is raised even when the action throws.
  raise_frames_100();
  action();
}

void Button::toggle() {
  // The guard's destructor runs when toggle's scope ends, on a normal return and during unwinding
  // alike.
  struct flip_t {
    bool &value;
    ~flip_t() { value = !value; }
  } flip{selected};
  press();
}

void Button::draw_as(const gfx::gto_t &area, const look_t &look) {
  // Paired with EndDisabled further down; nothing in between returns early, so the pair always
  // matches.
  if (!enabled) ImGui::BeginDisabled(true);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 size(area.width, area.height);
  if (look.tinted) {
    const ImGuiStyle &style = ImGui::GetStyle();
    // `hovered` still holds the previous frame's state here, because track_hover updates it only
    // after the button is drawn.
    ImVec4 tint = style.Colors[selected || hovered ? ImGuiCol_ResizeGripHovered : ImGuiCol_ResizeGripActive];
    tint.w *= style.Alpha;
    ImGui::PushStyleColor(ImGuiCol_Text, tint);
  }
  // The font is popped right after the button, so the tooltip and the badge are drawn in other
  // fonts.
  Fonts::push(look.family, *look.size);
  const bool clicked = look.framed ? ImGui::Button(label.c_str(), size) : text_button(label.c_str(), size);
  ImGui::PopFont();
  track_hover(hovered);
  if (look.tinted) ImGui::PopStyleColor();

  // The chord is checked outside ImGui, so the enabled test is needed here; ImGui already ignores
  // clicks on a disabled button.
  if (clicked || (enabled && compat::chord_pressed(chord))) {
    if (look.toggles) {
      toggle();
    } else {
      press();
    }
  }
  widgets::tooltip(hovered, tooltip);
  if (!enabled) ImGui::EndDisabled();
  // Drawn after EndDisabled, so a disabled button's badge is not dimmed. It is placed at the
  // area's centre, from the cursor position taken before the button moved it.
  if (look.badge && badge_on && !badge.empty())
    draw_badge(badge, ImVec2(origin.x + size.x * 0.5f, origin.y + size.y * 0.5f));
}

// Each public draw call only picks its look row.
void Button::draw_icon(const gfx::gto_t &area) { draw_as(area, icon); }
void Button::draw_icon_tinted(const gfx::gto_t &area) { draw_as(area, icon_tinted); }
void Button::draw_icon_toggle(const gfx::gto_t &area) { draw_as(area, icon_toggle); }
void Button::draw_icon_caption_toggle(const gfx::gto_t &area) { draw_as(area, icon_caption_toggle); }
void Button::draw_text(const gfx::gto_t &area) { draw_as(area, text); }
void Button::draw_text_toggle(const gfx::gto_t &area) { draw_as(area, text_toggle); }
void Button::draw_framed_icon(const gfx::gto_t &area) { draw_as(area, framed_icon); }
void Button::draw_framed_icon_toggle(const gfx::gto_t &area) { draw_as(area, framed_icon_toggle); }
void Button::draw_framed_icon_caption(const gfx::gto_t &area) { draw_as(area, framed_icon_caption); }

// Follows ImGui::Button's layout and click handling but renders only the text. For example, text
// 37.3 wide is rounded up to 38; with a padding of 4 and a size_arg.x of 0, the button is 46 wide.
bool text_button(const char *label, const ImVec2 &size_arg) {
  ImGuiWindow *window = compat::current_window();  // marks the window written
  // In a window that skips its items, nothing is laid out and no click is reported.
  if (compat::skip_items()) return false;
  const ImGuiStyle &style = ImGui::GetStyle();
  const ImGuiID id = ImGui::GetID(label);
  const char *end = compat::FindRenderedTextEnd(label);
  ImVec2 text = ImGui::CalcTextSize(label, end, false);
  text.x = std::ceil(text.x);
  const ImVec2 size =
      compat::CalcItemSize(size_arg, text.x + 2 * style.FramePadding.x, text.y + 2 * style.FramePadding.y);
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect box(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  // ItemSize comes before ItemAdd, so the layout advances even when the item is clipped and
  // ItemAdd returns false.
  compat::ItemSize(size, style.FramePadding.y);
  if (!compat::ItemAdd(box, id)) return false;
  bool hovered = false;
  bool held = false;
  const bool pressed = compat::ButtonBehavior(box, id, &hovered, &held, 0);
  const ImVec2 inner_min(box.Min.x + style.FramePadding.x, box.Min.y + style.FramePadding.y);
  const ImVec2 inner_max(box.Max.x - style.FramePadding.x, box.Max.y - style.FramePadding.y);
  // The text is aligned by ButtonTextAlign within the padded box and clipped to the whole box.
  compat::RenderTextClipped(inner_min, inner_max, label, end, &text, style.ButtonTextAlign, &box);
  return pressed;
}

}  // namespace selkar::widgets

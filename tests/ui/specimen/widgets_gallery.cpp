// A gallery of the widget toolkit drawn through the real platform window,
// fonts and themes: every button style in every state, check boxes, an open
// combo box, text fields with label and hint, a list box and switches.
//
//   selkar_widgets_gallery OUT_PREFIX   writes OUT_PREFIX_dark.png and OUT_PREFIX_light.png
//
// One pointer hovers one item at a time, so the hovered and pressed columns
// are drawn with those states' colours (ButtonHovered / ButtonActive and the
// hover tint); everything else is the widgets' own drawing. Needs an X server
// (DISPLAY); the DPI is the server's Xft.dpi.
#include <imgui.h>

#include <array>
#include <string>
#include <vector>

#include "tests/ui/specimen/shot_window.h"
#include "ui/shell/button.h"
#include "ui/shell/choices.h"
#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/switch.h"
#include "ui/shell/text_fields.h"
#include "ui/shell/trackers.h"

namespace {

using selkar::Fonts;
using selkar::widgets::Button;
namespace metrics = selkar::metrics;

using draw_fn = void (Button::*)(const selkar::gfx::gto_t&);

struct style_row_t {
  const char* name;
  draw_fn draw;
  bool text;
};

const style_row_t style_rows[] = {
    {"draw_icon", &Button::draw_icon, false},
    {"draw_icon_tinted", &Button::draw_icon_tinted, false},
    {"draw_icon_toggle", &Button::draw_icon_toggle, false},
    {"draw_icon_caption_toggle", &Button::draw_icon_caption_toggle, false},
    {"draw_text", &Button::draw_text, true},
    {"draw_text_toggle", &Button::draw_text_toggle, true},
    {"draw_framed_icon", &Button::draw_framed_icon, false},
    {"draw_framed_icon_toggle", &Button::draw_framed_icon_toggle, false},
    {"draw_framed_icon_caption", &Button::draw_framed_icon_caption, false},
};

enum state_t { normal, hovered, pressed, disabled, toggled, badged, state_count };
const char* const state_names[state_count] = {"normal", "hovered", "pressed", "disabled", "toggled", "badge"};

constexpr std::size_t style_count = std::size(style_rows);

// Encodes a code point as three UTF-8 bytes, so the caller must pass one from 0x800 to 0xFFFF. For
// example, 0x2190 becomes E2 86 90: 0xE0|2, then 0x80|(0x86&0x3F), then 0x80|0x10.
std::string utf8(unsigned cp) {
  std::string s;
  s += static_cast<char>(0xE0 | (cp >> 12));
  s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  s += static_cast<char>(0x80 | (cp & 0x3F));
  return s;
}

// The n-th code point of the icon font.
unsigned icon(unsigned n) {
  // Walks the zero-terminated list of inclusive [first, last] pairs, taking each range's length
  // off n until n falls inside one. For example, ranges [100,104] and [200,209] with n = 7 skip
  // five code points and return 202.
  for (const ImWchar* r = Fonts::icon_ranges(); r[0] != 0; r += 2) {
    const unsigned span = r[1] - r[0] + 1u;
    if (n < span) return r[0] + n;
    n -= span;
  }
  // When n runs past every range, the start of the first range is returned, so any n still gives a
  // glyph of the icon font.
  return Fonts::icon_ranges()[0];
}

// Holds every widget in the gallery. It is built once in main and drawn for both themes, so any
// state the dark shot's draw calls leave on a widget is still there for the light shot.
struct gallery_t {
  // Indexed [style row][state], matching the rows and columns of the button table.
  std::array<std::array<Button, state_count>, style_count> buttons;
  selkar::widgets::Checkbox check_on;
  selkar::widgets::Checkbox check_off;
  selkar::widgets::Combo combo_open;
  selkar::widgets::Combo combo_closed;
  selkar::widgets::InputText columns;
  selkar::widgets::InputText width;
  selkar::widgets::InputField field;
  selkar::widgets::ListBox list;
  std::array<selkar::widgets::Switch, 3> switches;

  gallery_t() {
    for (std::size_t s = 0; s < style_count; ++s) {
      // Three states live in the button's own flags: disabled clears enabled, toggled sets
      // selected and badged turns the badge on. Hovered and pressed are set in draw_buttons
      // instead.
      for (int st = 0; st < state_count; ++st) {
        Button& b = buttons[s][st];
        // Icon rows use the icon font's code point number 3*s, so each row shows a different
        // glyph.
        b.set_label(style_rows[s].text ? "SAVE" : utf8(icon(static_cast<unsigned>(s * 3))));
        b.action = [] {};
        b.enabled = st != disabled;
        b.selected = st == toggled;
        b.badge_on = st == badged;
        b.badge = utf8(icon(40));
      }
    }
    check_on.set_label("Write a log file");
    check_off.set_label("Check for new versions");
    // Only check_off is set to false here; check_on keeps the value it was constructed with.
    check_off.value = false;
    combo_open.items = {"Default", "Flight test", "Bench run", "Long-term logging"};
    combo_open.select("Flight test");
    combo_open.hint = "The preset of settings in use (an open list).";
    combo_closed.items = {"Dark", "Light"};
    combo_closed.hint = "Theme of the window.";
    columns.set_label("COLUMNS");
    columns.text = "2";
    width.set_label("WIDTH");
    width.text = "1920";
    width.hint = "PX";
    field.text = "/home/user/data/run 12.csv";
    field.hint = "Data files open from this folder when none is given; the line shows the field is active.";
    // The "##" prefix gives ImGui an ID while hiding the label text.
    list.label = "##paper";
    list.items = {"A3", "A4", "A5", "A6", "LETTER", "CUSTOM"};
    list.selected = 1;
    // switches[0] is left as constructed, [1] is turned on, and [2] is held halfway in
    // draw_checks_and_switches.
    switches[1].value = true;
    switches[2].label = "Real-time mode keeps the last samples only (knob halfway through its slide).";
  }
};

// Pushes the text family at heading size and pops it straight after, so the size does not reach
// the next widget.
void heading(const char* text) {
  Fonts::push(Fonts::text, metrics::font_heading);
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
}

void small(const char* text) {
  Fonts::push(Fonts::text, metrics::font_small);
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
}

// The knob or underline held still at a value.
template <typename T>
void hold(T& from, T& to, std::int64_t& ms, T value) {
  from = value;
  to = value;
  ms = 1000;
}

void draw_buttons(gallery_t& g) {
  heading("Buttons");
  const float h = metrics::button_height;
  const ImGuiTableFlags flags =
      ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX | ImGuiTableFlags_BordersInnerH;
  // One column for the style names plus one per state. When BeginTable returns false, ImGui
  // expects no EndTable, so the function returns at once.
  if (!ImGui::BeginTable("buttons", state_count + 1, flags)) return;
  // The header row has an empty first cell, then the state names in state_t order.
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  for (const char* name : state_names) {
    ImGui::TableNextColumn();
    small(name);
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  for (std::size_t s = 0; s < style_count; ++s) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    small(style_rows[s].name);
    // Text rows get an area three button heights wide; icon rows get a square one height on a
    // side.
    const selkar::gfx::gto_t area{0, 0, 0, 0, style_rows[s].text ? 3 * h : h, h, 1};
    for (int st = 0; st < state_count; ++st) {
      ImGui::TableNextColumn();
      Button& b = g.buttons[s][st];
      int pushed = 0;
      // One real pointer cannot hover every cell, so these two columns set hovered and swap the
      // Button colour for the hovered or active one. pushed counts the pushes, so the other states
      // pop zero colours.
      if (st == hovered) {
        b.hovered = true;
        ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_ButtonHovered]);
        ++pushed;
      } else if (st == pressed) {
        b.hovered = true;
        ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_ButtonActive]);
        ++pushed;
      }
      (b.*style_rows[s].draw)(area);
      ImGui::PopStyleColor(pushed);
    }
  }
  ImGui::EndTable();
}

// Columns of the lower row: a third of the text family's 60 em.
float column_width() { return 20 * metrics::font_text; }

void draw_checks_and_switches(gallery_t& g) {
  const float h = metrics::button_height;
  heading("Check boxes and tooltip");
  g.check_on.draw();
  g.check_off.draw();
  // The position is taken before space is reserved, so the tooltip lands inside that reserved gap.
  // SetNextWindowPos applies to the next window begun, which is the tooltip's.
  const ImVec2 tip = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(column_width(), 1.5f * h));
  ImGui::SetNextWindowPos(ImVec2(tip.x + metrics::pad, tip.y));
  selkar::widgets::tooltip(true, "Tooltips show their text unchanged");

  heading("Switches (off, on, halfway)");
  const selkar::gfx::gto_t area{0, 0, 0, 0, 2 * h, h, 1};
  // Held again on every frame before drawing, so the knobs sit at 1.0 and 0.5 in both shots.
  hold(g.switches[1].knob_from, g.switches[1].knob_to, g.switches[1].knob_ms, 1.0f);
  hold(g.switches[2].knob_from, g.switches[2].knob_to, g.switches[2].knob_ms, 0.5f);
  g.switches[0].draw(area);
  ImGui::SameLine(0, metrics::pad * 2);
  g.switches[1].draw(area);
  ImGui::SameLine(0, metrics::pad * 2);
  // The group with a wrap position keeps the long label of switches[2] within one column to the
  // right of the other two switches.
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + column_width());
  g.switches[2].draw_labeled(area);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
}

void draw_combos(gallery_t& g) {
  const float column = column_width();
  heading("Combo boxes");
  ImGui::Dummy(ImVec2(column, metrics::font_large * 0.5f));
  g.combo_closed.draw({0, 0, 0, 0, column, 0, 1});
  ImGui::Dummy(ImVec2(0, metrics::pad));
  // The popup is opened only when it is not already open, so the list shows unfolded under the
  // combo in the shot.
  if (!ImGui::IsPopupOpen(g.combo_open.label.c_str())) selkar::compat::open_combo(g.combo_open.label.c_str());
  g.combo_open.draw({0, 0, 0, 0, column, 0, 1});
}

void draw_fields(gallery_t& g) {
  const float column = column_width();
  heading("Text fields");
  ImGui::Dummy(ImVec2(column, metrics::font_small));
  g.columns.draw({0, 0, 0, 0, column, 0, 1});
  ImGui::Dummy(ImVec2(0, metrics::font_small));
  g.width.draw({0, 0, 0, 0, column, 0, 1});
  ImGui::Dummy(ImVec2(0, metrics::pad));
  // The underline is held at 60 % of the column, and active is set so the field draws as focused.
  hold(g.field.line_from, g.field.line_to, g.field.line_ms, column * 0.6f);
  g.field.active = true;
  // The field's hint wraps at its window's edge, as in a panel.
  ImGui::BeginChild("field", ImVec2(column, 3 * metrics::button_height), false);
  ImGui::Dummy(ImVec2(0, metrics::gap));
  g.field.draw({0, 0, 0, 0, column, 0, 1});
  ImGui::EndChild();
}

void draw_list(gallery_t& g) {
  heading("List box");
  g.list.draw({0, 0, 0, 0, column_width(), 4 * metrics::button_height, 1});
}

// t only chooses the word printed in the title line: 0 prints "dark", any other value "light".
void draw_gallery(gallery_t& g, int t) {
  const ImGuiViewport* view = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(view->Pos);
  ImGui::SetNextWindowSize(view->Size);
  ImGui::Begin("gallery", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  Fonts::push(Fonts::text, metrics::font_text);
  ImGui::Text("%s theme, %u DPI", t == 0 ? "dark" : "light", selkar::Platform::last_dpi);
  const float gap = 3 * metrics::pad;
  // The buttons and the check boxes sit side by side; after a pad-high spacer, combos, fields and
  // the list form a second row, each a group separated by gap.
  ImGui::BeginGroup();
  draw_buttons(g);
  ImGui::EndGroup();
  ImGui::SameLine(0, gap);
  ImGui::BeginGroup();
  draw_checks_and_switches(g);
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, metrics::pad));
  ImGui::BeginGroup();
  draw_combos(g);
  ImGui::EndGroup();
  ImGui::SameLine(0, gap);
  ImGui::BeginGroup();
  draw_fields(g);
  ImGui::EndGroup();
  ImGui::SameLine(0, gap);
  ImGui::BeginGroup();
  draw_list(g);
  ImGui::EndGroup();
  // Matches the text-font push at the top of the window.
  ImGui::PopFont();
  ImGui::End();
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::test::run_shot_program(argc, argv, "widgets", [](const std::string& prefix) {
    gallery_t gallery;
    auto draw = [&](int t) { draw_gallery(gallery, t); };
    // Because && short-circuits, the light shot is skipped when the dark shot fails, and the
    // result is true only when both succeed.
    return ombrix::test::shoot(0, draw, prefix + "_dark.png") && ombrix::test::shoot(1, draw, prefix + "_light.png");
  });
}

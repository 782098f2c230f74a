#pragma once
// Text fields: InputText (framed, with a small label on its top edge and a
// dimmed hint in its bottom-right corner while its text ends before the hint)
// and InputField (frameless, with an underline that grows in 450 ms when the
// field is active and shrinks back when it is left). Both edit a std::string
// that grows on demand.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/charts/gfx.h"

namespace selkar::widgets {

// The user data of InputText::on_history.
struct history_t {
  std::string text;  // the edited text
  std::uint64_t index = 0;
  std::vector<std::string> entries;
};

class InputText {
 public:
  bool focused = false;
  std::string id;  // "##" + label
  std::string label;
  std::string text;
  std::string hint;
  std::function<void()> on_change;

  void set_label(std::string_view text);
  // on_change on every edit.
  void draw(const gfx::gto_t &area);
  // on_change only when Enter is pressed.
  void draw_enter(const gfx::gto_t &area);

  // ImGui input callbacks, returning 0. on_resize: user data is the
  // std::string being edited. on_history: user data is a history_t; Up and
  // Down replace the whole text by the previous and next entry, wrapping
  // around; a resize acts on history_t::text.
  static int on_resize(ImGuiInputTextCallbackData *data);
  static int on_history(ImGuiInputTextCallbackData *data);

 private:
  void draw_with(const gfx::gto_t &area, ImGuiInputTextFlags flags);
};

class InputField {
 public:
  bool active = false;
  std::string id;    // "##" + 6 random characters
  std::string hint;  // wrapped under the line
  std::string text;
  std::function<void()> on_enter;
  float line = 0.0f;  // width of the coloured part of the underline
  float line_from = 0.0f;
  float line_to = 0.0f;
  std::int64_t line_ms = 0;

  InputField();
  void draw(const gfx::gto_t &area);
};

}  // namespace selkar::widgets

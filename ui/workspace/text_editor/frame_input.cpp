// Keys, typed characters and the mouse of the script editor's frame.
#include <imgui.h>

#include <string>
#include <string_view>

#include "ui/workspace/text_editor/clipboard.h"
#include "ui/workspace/text_editor/frame_rules.h"
#include "ui/workspace/text_editor/text_editor.h"

namespace selkar::widgets {

namespace {

// The GUI library's clipboard.
class GuiClipboard final : public Clipboard {
 public:
  // A null from the GUI library becomes an empty string, which is what Clipboard promises when
  // there is no text.
  std::string get_text() override {
    const char* text = ImGui::GetClipboardText();
    return text != nullptr ? std::string(text) : std::string();
  }
  // The view is copied into a std::string because SetClipboardText needs NUL-terminated text, and
  // a string_view need not end in one.
  void set_text(std::string_view text) override { ImGui::SetClipboardText(std::string(text).c_str()); }
};

// Passing repeat = true makes a held key fire again at the library's repeat rate, so a held arrow
// keeps moving the cursor.
bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

constexpr ImWchar line_feed = '\n';
// Codes below 32 are control characters; the queue loop drops them, except line feed.
constexpr ImWchar first_printable = 32;

}  // namespace

// Without focus it only clears focused_, which draw_body reads for the cursor and the current-line
// colour. With focus it takes the keyboard and text input, runs at most one key binding, and then
// types the queued characters.
void TextEditor::handle_keyboard() {
  if (!ImGui::IsWindowFocused()) {
    focused_ = false;
    return;
  }
  focused_ = true;
  ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsWindowHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  ImGui::CaptureKeyboardFromApp(true);
  io.WantTextInput = true;

  // With macOS behaviour the Super key plays ctrl and Control plays alt, so the same table serves
  // both layouts.
  const bool mac = io.ConfigMacOSXBehaviors;
  const bool ctrl = mac ? io.KeySuper : io.KeyCtrl;
  const bool alt = mac ? io.KeyCtrl : io.KeyAlt;
  const bool shift = io.KeyShift;
  // These need the other two modifiers released: Ctrl+Shift+Z sets neither only_ctrl nor
  // only_shift, so it matches no undo or redo entry.
  const bool only_ctrl = ctrl && !shift && !alt;
  const bool only_shift = shift && !ctrl && !alt;
  const bool only_alt = alt && !ctrl && !shift;
  const bool none = !ctrl && !shift && !alt;
  GuiClipboard clipboard;
  // Page step for this frame: a 420 px window with 20 px lines gives floor(400 / 20) - 4 = 16
  // lines.
  const int page = frame::page_lines(ImGui::GetWindowHeight(), line_height_);

  struct binding_t {
    bool fires;
    void (*action)(TextEditor&, bool shift, bool ctrl, int page, Clipboard&);
  };
  // Every condition is evaluated each frame, but only the first true entry runs, so order decides
  // overlaps. Ctrl+Insert reaches copy because the Insert toggle needs no modifier, and
  // Shift+Delete reaches cut rather than delete_forward. Up and Down ignore the key while ctrl is
  // held; Home and End with ctrl go to the top or bottom.
  const binding_t bindings[] = {
      {(only_ctrl && pressed(ImGuiKey_Z)) || (only_alt && pressed(ImGuiKey_Backspace)),
       [](TextEditor& ed, bool, bool, int, Clipboard&) { ed.undo(); }},
      {only_ctrl && pressed(ImGuiKey_Y), [](TextEditor& ed, bool, bool, int, Clipboard&) { ed.redo(); }},
      {!ctrl && !alt && pressed(ImGuiKey_UpArrow),
       [](TextEditor& ed, bool s, bool, int, Clipboard&) { ed.move_up(1, s); }},
      {!ctrl && !alt && pressed(ImGuiKey_DownArrow),
       [](TextEditor& ed, bool s, bool, int, Clipboard&) { ed.move_down(1, s); }},
      {!alt && pressed(ImGuiKey_LeftArrow),
       [](TextEditor& ed, bool s, bool c, int, Clipboard&) { ed.move_left(s, c); }},
      {!alt && pressed(ImGuiKey_RightArrow),
       [](TextEditor& ed, bool s, bool c, int, Clipboard&) { ed.move_right(s, c); }},
      {!alt && pressed(ImGuiKey_PageUp), [](TextEditor& ed, bool s, bool, int n, Clipboard&) { ed.move_up(n, s); }},
      {!alt && pressed(ImGuiKey_PageDown), [](TextEditor& ed, bool s, bool, int n, Clipboard&) { ed.move_down(n, s); }},
      {!alt && pressed(ImGuiKey_Home),
       [](TextEditor& ed, bool s, bool c, int, Clipboard&) { c ? ed.move_top(s) : ed.move_home(s); }},
      {!alt && pressed(ImGuiKey_End),
       [](TextEditor& ed, bool s, bool c, int, Clipboard&) { c ? ed.move_bottom(s) : ed.move_end(s); }},
      {none && pressed(ImGuiKey_Delete), [](TextEditor& ed, bool, bool, int, Clipboard&) { ed.delete_forward(); }},
      {none && pressed(ImGuiKey_Backspace), [](TextEditor& ed, bool, bool, int, Clipboard&) { ed.backspace(); }},
      {none && pressed(ImGuiKey_Insert),
       [](TextEditor& ed, bool, bool, int, Clipboard&) { ed.set_overwrite(!ed.overwrite()); }},
      {only_ctrl && (pressed(ImGuiKey_C) || pressed(ImGuiKey_Insert)),
       [](TextEditor& ed, bool, bool, int, Clipboard& cb) { ed.copy(cb); }},
      {(only_ctrl && pressed(ImGuiKey_V)) || (only_shift && pressed(ImGuiKey_Insert)),
       [](TextEditor& ed, bool, bool, int, Clipboard& cb) { ed.paste(cb); }},
      {(only_ctrl && pressed(ImGuiKey_X)) || (only_shift && pressed(ImGuiKey_Delete)),
       [](TextEditor& ed, bool, bool, int, Clipboard& cb) { ed.cut(cb); }},
      {only_ctrl && pressed(ImGuiKey_A), [](TextEditor& ed, bool, bool, int, Clipboard&) { ed.select_all(); }},
      {none && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)),
       [](TextEditor& ed, bool, bool, int, Clipboard&) { ed.type_character('\n', false); }},
      {!ctrl && !alt && pressed(ImGuiKey_Tab),
       [](TextEditor& ed, bool s, bool, int, Clipboard&) { ed.type_character('\t', s); }},
  };
  // The break limits each frame to one binding, even when several keys are down.
  for (const binding_t& b : bindings) {
    if (b.fires) {
      b.action(*this, shift, ctrl, page, clipboard);
      break;
    }
  }

  // '\t' is below 32 and is dropped here, so Tab is typed only by its binding and never twice.
  for (const ImWchar c : io.InputQueueCharacters)
    if (c >= first_printable || c == line_feed) type_character(static_cast<char32_t>(c), shift);
  // The queue is cleared so no later widget in this frame reads the same characters.
  io.InputQueueCharacters.resize(0);
}

void TextEditor::handle_mouse() {
  // Only while hovered. A shift or alt click does nothing here.
  if (!ImGui::IsWindowHovered()) return;
  const ImGuiIO& io = ImGui::GetIO();
  const bool shift = io.KeyShift;
  const bool ctrl = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl;
  const bool alt = io.ConfigMacOSXBehaviors ? io.KeyCtrl : io.KeyAlt;
  if (shift || alt) return;

  const bool click = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  const bool double_click = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  const auto now = static_cast<float>(ImGui::GetTime());
  // A triple click is a plain click that comes within the double-click time of the last recorded
  // click. A double at t = 1.00 s followed by a click at 1.20 s, with a 0.30 s window, gives 0.20
  // < 0.30. Setting last_click_ to -1 after a triple stops a fourth click from chaining.
  const bool triple_click =
      click && !double_click && last_click_ >= 0.0f && now - last_click_ < io.MouseDoubleClickTime;
  const ImVec2 mouse = ImGui::GetMousePos();

  // Cursor and both anchor ends to the clicked position, then the selection
  // in the given mode.
  const auto place = [&](selection_mode_t mode) {
    const coord_t at = screen_to_coord(mouse.x, mouse.y);
    state_.cursor_position = anchor_start_ = anchor_end_ = at;
    selection_mode_ = mode;
    set_selection(anchor_start_, anchor_end_, mode);
  };
  if (triple_click) {
    // With ctrl held the selection is kept, but last_click_ is still reset.
    if (!ctrl) place(selection_mode_t::line);
    last_click_ = -1.0f;
  } else if (double_click) {
    // A double click right after a triple leaves line mode for normal mode; otherwise it selects
    // the word.
    if (!ctrl) place(selection_mode_ == selection_mode_t::line ? selection_mode_t::normal : selection_mode_t::word);
    last_click_ = now;
  } else if (click) {
    place(ctrl ? selection_mode_t::word : selection_mode_t::normal);
    last_click_ = now;
  } else if (ImGui::IsMouseDragging(ImGuiMouseButton_Left) && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    ImGui::CaptureMouseFromApp(true);
    state_.cursor_position = anchor_end_ = screen_to_coord(mouse.x, mouse.y);
    set_selection(anchor_start_, anchor_end_, selection_mode_);
  }
}

}  // namespace selkar::widgets

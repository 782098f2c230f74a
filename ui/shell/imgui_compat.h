#pragma once
// The one place that touches Dear ImGui's internals (built against 1.86).
// Every internal call of the library and every keyboard shortcut goes through
// here, so that another ImGui version changes this file only.
//
// Shortcuts: 1.86 has no key chords, no routing and no key ownership. A
// `chord_t` names a GLFW key plus the exact Ctrl/Shift/Alt state; it fires when
// the key went down this frame (no repeat), the modifiers match exactly, the
// window that owns the item (or one of its children) has the focus, the item is
// not disabled and no popup is open. While a text field is active, the keys it
// uses itself (see text_field_key) stay in the field.
#include <imgui.h>
#include <imgui_internal.h>

namespace selkar::compat {

// ---- key chords ----------------------------------------------------------

struct chord_t {
  int key = -1;  // GLFW_KEY_*; -1: no shortcut
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// What the firing rule looks at, read from the current ImGui frame.
struct chord_state_t {
  bool key_pressed = false;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool window_focused = false;
  bool item_disabled = false;
  bool popup_open = false;
  bool text_field_active = false;
};

// A key a text field acts on itself: Ctrl+Z/Y/A/C/V/X (undo, redo, select all,
// copy, paste, cut) and, with any modifiers, the arrows, Home, End, Delete,
// Backspace and Enter. Keys are compared through ImGui's key map, the one the
// fields read.
inline bool text_field_key(const chord_t& chord) {
  const auto is = [&](ImGuiKey key) { return chord.key == ImGui::GetKeyIndex(key); };
  if (chord.ctrl && !chord.shift && !chord.alt)
    for (ImGuiKey key : {ImGuiKey_Z, ImGuiKey_Y, ImGuiKey_A, ImGuiKey_C, ImGuiKey_V, ImGuiKey_X})
      if (is(key)) return true;
  for (ImGuiKey key : {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_Home,
                       ImGuiKey_End, ImGuiKey_Delete, ImGuiKey_Backspace, ImGuiKey_Enter, ImGuiKey_KeyPadEnter})
    if (is(key)) return true;
  return false;
}

// The firing rule itself.
inline bool chord_fires(const chord_t& chord, const chord_state_t& s) {
  return chord.key >= 0 && s.key_pressed && s.ctrl == chord.ctrl && s.shift == chord.shift && s.alt == chord.alt &&
         s.window_focused && !s.item_disabled && !s.popup_open && !(s.text_field_active && text_field_key(chord));
}

// A text field holds the keyboard: it is the active item, or was until this
// frame (a field that took Enter lets go of it within the same frame).
inline bool text_field_active() {
  const ImGuiContext& g = *GImGui;
  const ImGuiID field = g.InputTextState.ID;
  return field != 0 && (g.ActiveId == field || g.ActiveIdPreviousFrame == field);
}

// The state for `chord` inside the window being built (call where the owning
// item is submitted).
inline chord_state_t chord_state(const chord_t& chord) {
  chord_state_t s;
  const ImGuiIO& io = ImGui::GetIO();
  s.key_pressed = chord.key >= 0 && chord.key < IM_ARRAYSIZE(io.KeysDown) && ImGui::IsKeyPressed(chord.key, false);
  s.ctrl = io.KeyCtrl;
  s.shift = io.KeyShift;
  s.alt = io.KeyAlt;
  s.window_focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  s.item_disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  s.popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
  s.text_field_active = text_field_active();
  return s;
}

inline bool chord_pressed(const chord_t& chord) { return chord_fires(chord, chord_state(chord)); }

// ---- internal widgets and items -----------------------------------------

using ImGui::ButtonBehavior;
using ImGui::ButtonEx;
using ImGui::CalcItemSize;
using ImGui::FindRenderedTextEnd;
using ImGui::GetActiveID;
using ImGui::InputTextEx;
using ImGui::ItemAdd;
using ImGui::ItemSize;
using ImGui::RenderTextClipped;
using ImGui::ScrollbarEx;

// ButtonEx flag that lets later items overlap this one (call
// ImGui::SetItemAllowOverlap after the item).
inline constexpr ImGuiButtonFlags button_allow_overlap = ImGuiButtonFlags_AllowItemOverlap;
// ButtonEx flag that lowers the label to the current line's text baseline.
inline constexpr ImGuiButtonFlags button_align_text_baseline = ImGuiButtonFlags_AlignTextBaseLine;

inline ImGuiID last_item_id() { return GImGui->LastItemData.ID; }
inline bool skip_items() { return ImGui::GetCurrentWindow()->SkipItems; }
inline ImGuiWindow* current_window() { return ImGui::GetCurrentWindow(); }
inline bool item_disabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }
// The window `name` was submitted in the last frame (tooltips: tooltip_window).
inline bool window_active(const char* name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w != nullptr && w->Active;
}
inline constexpr const char* tooltip_window = "##Tooltip_00";
// Opens the list of the combo box `label` of the current window, as a click
// on it would (pictures of an open list).
inline void open_combo(const char* label) {
  const ImGuiID id = ImGui::GetCurrentWindow()->GetID(label);
  ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, id));
}

// ---- text fields ---------------------------------------------------------

// Call right after a one-line text field of the current window (the last
// item) let go of the keyboard on Enter: it stays the active field, emptied,
// with its cursor, selection, scroll and undo history new, and claims the
// keys an activation claims (the arrows for `history`). A field activated
// again through a focus request would miss the keys and characters of the
// frame between and those of the frame it becomes active in; this one takes
// the next frame's. Does nothing when the last item is not that field.
inline void keep_text_field_active(bool history) {
  ImGuiContext& g = *GImGui;
  const ImGuiID id = g.LastItemData.ID;
  ImGuiInputTextState& state = g.InputTextState;
  if (id == 0 || state.ID != id || state.TextW.Size == 0 || state.TextA.Size == 0) return;
  state.CurLenW = state.CurLenA = 0;
  state.TextW[0] = 0;
  state.TextA[0] = 0;
  state.TextAIsValid = true;
  state.InitialTextA.resize(1);
  state.InitialTextA[0] = 0;
  state.ScrollX = 0.0f;
  state.Edited = false;
  state.SelectedAllMouseLock = false;
  // What stb_textedit's own reset does (its functions are private to ImGui).
  ImStb::STB_TexteditState& stb = state.Stb;
  stb.undostate.undo_point = 0;
  stb.undostate.undo_char_point = 0;
  stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
  stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
  stb.select_start = stb.select_end = stb.cursor = 0;
  stb.has_preferred_x = 0;
  stb.preferred_x = 0.0f;
  stb.cursor_at_end_of_line = 0;
  stb.insert_mode = 0;
  state.CursorAnimReset();
  ImGuiWindow* window = g.CurrentWindow;
  ImGui::SetActiveID(id, window);
  ImGui::SetFocusID(id, window);
  // The keys InputTextEx claims when it activates a one-line field.
  g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
  if (history) g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
  g.ActiveIdUsingNavInputMask |= (1 << ImGuiNavInput_Cancel);
  g.ActiveIdUsingKeyInputMask |= (static_cast<ImU64>(1) << ImGuiKey_Home) | (static_cast<ImU64>(1) << ImGuiKey_End);
}

// The field `id` of the current window is active and its paste keys went down
// this frame (Ctrl+V, Shift+Insert), the way InputTextEx reads them.
inline bool text_field_paste(ImGuiID id) {
  ImGuiContext& g = *GImGui;
  if (id == 0 || g.ActiveId != id) return false;
  const ImGuiIO& io = g.IO;
  return (io.KeyMods == ImGuiKeyModFlags_Ctrl && ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_V])) ||
         (io.KeyMods == ImGuiKeyModFlags_Shift && ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Insert]));
}

// While alive (and `hide`), text fields read an empty clipboard: a paste the
// caller handles itself reaches no field.
class clipboard_hidden_t {
 public:
  explicit clipboard_hidden_t(bool hide) : io_(GImGui->IO), saved_(io_.GetClipboardTextFn) {
    if (hide) io_.GetClipboardTextFn = [](void*) -> const char* { return ""; };
  }
  ~clipboard_hidden_t() { io_.GetClipboardTextFn = saved_; }
  clipboard_hidden_t(const clipboard_hidden_t&) = delete;
  clipboard_hidden_t& operator=(const clipboard_hidden_t&) = delete;

 private:
  ImGuiIO& io_;
  const char* (*saved_)(void*);
};

// ---- mouse and keys on a canvas ------------------------------------------

// A key (GLFW_KEY_*) went down this frame; with `repeat`, also at the key
// repeat rate while it is held.
inline bool key_pressed(int glfw_key, bool repeat) {
  return glfw_key >= 0 && glfw_key < IM_ARRAYSIZE(GImGui->IO.KeysDown) && ImGui::IsKeyPressed(glfw_key, repeat);
}
// A key (GLFW_KEY_*; the letters are their ASCII codes) is held down.
inline bool key_down(int glfw_key) {
  return glfw_key >= 0 && glfw_key < IM_ARRAYSIZE(GImGui->IO.KeysDown) && GImGui->IO.KeysDown[glfw_key];
}
// The number of successive clicks when `button` was clicked this frame (2: a
// double click), else 0.
inline int mouse_click_count(ImGuiMouseButton button) { return ImGui::GetMouseClickedCount(button); }
// The button is down and the mouse moved past the drag threshold since the press.
inline bool mouse_dragging(ImGuiMouseButton button) { return ImGui::IsMouseDragging(button); }

// ---- recovery from an exception inside a frame ---------------------------

using error_log_t = ImGuiErrorLogCallback;

// Closes whatever the interrupted frame left open and ends it, so that the
// next frame starts cleanly. Does nothing outside a frame.
inline void recover_frame(error_log_t log, void* user_data) {
  if (GImGui == nullptr || !GImGui->WithinFrameScope) return;
  ImGui::ErrorCheckEndFrameRecover(log, user_data);
  ImGui::EndFrame();
}

// ---- style ---------------------------------------------------------------

// After the style's colours were replaced inside a frame: each colour pushed
// before comes back, when popped, as the new style holds it. Only the first
// push of a colour saved the style's own value; later pushes keep theirs.
inline void rebase_pushed_colours() {
  if (GImGui == nullptr) return;
  bool seen[ImGuiCol_COUNT] = {};
  for (ImGuiColorMod& mod : GImGui->ColorStack) {
    if (mod.Col < 0 || mod.Col >= ImGuiCol_COUNT || seen[mod.Col]) continue;
    seen[mod.Col] = true;
    mod.BackupValue = GImGui->Style.Colors[mod.Col];
  }
}

// ---- font atlas ----------------------------------------------------------

// True when the font holds a glyph of its own for `c` (no fallback).
inline bool font_has_glyph(const ImFont* font, ImWchar c) {
  return font != nullptr && const_cast<ImFont*>(font)->FindGlyphNoFallback(c) != nullptr;
}

}  // namespace selkar::compat

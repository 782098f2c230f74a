// The editor's frame in a headless GUI: keys through the binding table with
// and without focus, typed characters, click modes, dragging, scrolling to
// the top after set_text, and colouring that asks for its own frames.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "tests/ui/workspace/text_editor/editor_support.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/redraw.h"
#include "ui/shell/theme.h"
#include "ui/workspace/text_editor/frame_rules.h"
#include "ui/workspace/text_editor/text_editor.h"

namespace {

using ombrix::test::editor::all_text;
using selkar::widgets::TextEditor;
using coord_t = TextEditor::coord_t;

// Size given to render. editor_h also sets the page length and the expected scroll offset.
constexpr float editor_w = 600.0f;
constexpr float editor_h = 420.0f;
// Added to the width of the line-number text to get the gutter that point() skips.
constexpr float left_margin = 10.0f;

// A headless GUI with one editor. Its layout is re-measured during every frame, so point() and the
// page size match what was just drawn.
class EditorFrame : public ::testing::Test {
 protected:
  EditorFrame() {
    // As in the window: no keyboard navigation, so Alt never moves the focus.
    ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
  }

  ombrix::test::HeadlessImGui gui;
  TextEditor ed;
  ImVec2 origin;         // top left of the text area's first line, unscrolled
  float advance = 0.0f;  // width of one monospace character
  float line_height = 0.0f;
  // Recomputed each frame from the line count, so the gutter widens when the count gains a digit.
  float gutter = 0.0f;

  // Draws the editor in a fixed 800x600 host window at the screen origin. It measures after
  // render, because GetItemRectMin must refer to the editor's child.
  void frame() {
    gui.frame([this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ed.render(ImVec2(editor_w, editor_h));
      const ImVec2 child = ImGui::GetItemRectMin();
      const ImVec2 pad = ImGui::GetStyle().WindowPadding;
      origin = ImVec2(child.x + pad.x, child.y + pad.y);
      advance = ImGui::CalcTextSize("#").x;
      line_height = ImGui::GetFontSize();
      // The line count with a space on each side, measured as text.
      gutter = left_margin + ImGui::CalcTextSize((" " + std::to_string(ed.line_count()) + " ").c_str()).x;
      ImGui::End();
    });
  }

  // The screen point on the character at (line, column) of unscrolled text.
  ImVec2 point(int line, int column) const {
    // The +1 lands inside the character cell rather than on its left edge, and the +0.5 puts the
    // point at the middle of the line height.
    return ImVec2(origin.x + gutter + static_cast<float>(column) * advance + 1.0f,
                  origin.y + (static_cast<float>(line) + 0.5f) * line_height);
  }

  // Press and release go in separate frames so that ImGui sees a complete click.
  void click(ImVec2 at) {
    gui.mouse_move(at.x, at.y);
    gui.mouse_button(0, true);
    frame();
    gui.mouse_button(0, false);
    frame();
  }

  // Settles the layout, then clicks into the editor so that it has focus,
  // and lets the double-click time pass.
  void focus() {
    // The first frame lays out the editor before point() is used. The click focuses it, and the
    // waiting afterwards keeps the next click in a test from counting as a double click.
    frame();
    click(point(0, 0));
    frame();
    ASSERT_TRUE(ed.focused());
    wait_double_click_time();
  }

  // Runs frames while counting up in steps of 0.016 until the count passes MouseDoubleClickTime.
  void wait_double_click_time() {
    const float wait = ImGui::GetIO().MouseDoubleClickTime;
    for (float t = 0.0f; t <= wait; t += 0.016f) frame();
  }

  // Modifiers are held across the press frame and cleared before the release frame, so they cannot
  // leak into the next key.
  void press(int glfw_key, bool ctrl = false, bool shift = false, bool alt = false) {
    gui.modifiers(ctrl, shift, alt);
    gui.key(glfw_key, true);
    frame();
    gui.key(glfw_key, false);
    gui.modifiers(false, false, false);
    frame();
  }

  // All characters are queued in IO first, then delivered in a single frame.
  void type(std::u32string_view text) {
    for (const char32_t c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    frame();
  }

  // Finds the editor's child window by "##pyedit" in its name. If no such window exists it records
  // a failure and returns -1.
  float editor_scroll_y() const {
    for (const ImGuiWindow* w : GImGui->Windows)
      if (std::string_view(w->Name).find("##pyedit") != std::string_view::npos) return w->Scroll.y;
    ADD_FAILURE() << "no editor window";
    return -1.0f;
  }
};

struct press_t {
  int key;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// typed is sent as characters before any key is pressed, which gives undo/redo rows something to
// undo.
struct binding_case {
  const char* name;
  const char* text;
  coord_t cursor;
  std::u32string typed;  // typed before the keys
  std::vector<press_t> keys;
  const char* expected_text;
  coord_t expected_cursor;
  coord_t expected_selection_start;
  coord_t expected_selection_end;
};

// Rows ending in "_nothing" check that a combination does nothing. Alt+Backspace undoes like
// Ctrl+Z. The Insert key toggles overwrite mode, which 615 checks. The clipboard rows select all,
// copy or cut, move to the end and paste, giving "abab".
const binding_case binding_cases[] = {
    {"backspace", "abc", {0, 3}, U"", {{GLFW_KEY_BACKSPACE}}, "ab", {0, 2}, {0, 2}, {0, 2}},
    {"ctrl_backspace_nothing", "abc", {0, 3}, U"", {{GLFW_KEY_BACKSPACE, true}}, "abc", {0, 3}, {0, 3}, {0, 3}},
    {"delete", "abc", {0, 0}, U"", {{GLFW_KEY_DELETE}}, "bc", {0, 0}, {0, 0}, {0, 0}},
    {"ctrl_z_undoes", "abc", {0, 0}, U"x", {{GLFW_KEY_Z, true}}, "abc", {0, 0}, {0, 0}, {0, 0}},
    {"alt_backspace_undoes",
     "abc",
     {0, 0},
     U"x",
     {{GLFW_KEY_BACKSPACE, false, false, true}},
     "abc",
     {0, 0},
     {0, 0},
     {0, 0}},
    {"ctrl_shift_z_nothing", "abc", {0, 0}, U"x", {{GLFW_KEY_Z, true, true}}, "xabc", {0, 1}, {0, 1}, {0, 1}},
    {"ctrl_y_redoes", "abc", {0, 0}, U"x", {{GLFW_KEY_Z, true}, {GLFW_KEY_Y, true}}, "xabc", {0, 1}, {0, 1}, {0, 1}},
    {"left", "abc", {0, 2}, U"", {{GLFW_KEY_LEFT}}, "abc", {0, 1}, {0, 1}, {0, 1}},
    {"shift_right_selects", "abc", {0, 1}, U"", {{GLFW_KEY_RIGHT, false, true}}, "abc", {0, 2}, {0, 1}, {0, 2}},
    {"ctrl_right_next_word", "foo bar", {0, 1}, U"", {{GLFW_KEY_RIGHT, true}}, "foo bar", {0, 4}, {0, 4}, {0, 4}},
    {"ctrl_shift_left_word_start",
     "foo bar",
     {0, 7},
     U"",
     {{GLFW_KEY_LEFT, true, true}},
     "foo bar",
     {0, 4},
     {0, 4},
     {0, 7}},
    {"alt_left_nothing", "abc", {0, 2}, U"", {{GLFW_KEY_LEFT, false, false, true}}, "abc", {0, 2}, {0, 2}, {0, 2}},
    {"down", "ab\ncd", {0, 1}, U"", {{GLFW_KEY_DOWN}}, "ab\ncd", {1, 1}, {1, 1}, {1, 1}},
    {"ctrl_up_nothing", "ab\ncd", {1, 1}, U"", {{GLFW_KEY_UP, true}}, "ab\ncd", {1, 1}, {1, 1}, {1, 1}},
    {"home", "ab\ncd", {1, 2}, U"", {{GLFW_KEY_HOME}}, "ab\ncd", {1, 0}, {1, 0}, {1, 0}},
    {"ctrl_home", "ab\ncd", {1, 2}, U"", {{GLFW_KEY_HOME, true}}, "ab\ncd", {0, 0}, {0, 0}, {0, 0}},
    {"end", "ab\ncd", {0, 0}, U"", {{GLFW_KEY_END}}, "ab\ncd", {0, 2}, {0, 2}, {0, 2}},
    {"ctrl_end", "ab\ncd", {0, 1}, U"", {{GLFW_KEY_END, true}}, "ab\ncd", {1, 0}, {1, 0}, {1, 0}},
    {"ctrl_a", "ab\ncd", {0, 1}, U"", {{GLFW_KEY_A, true}}, "ab\ncd", {0, 1}, {0, 0}, {1, 2}},
    {"copy_paste",
     "ab",
     {0, 0},
     U"",
     {{GLFW_KEY_A, true}, {GLFW_KEY_C, true}, {GLFW_KEY_END}, {GLFW_KEY_V, true}},
     "abab",
     {0, 4},
     {0, 4},
     {0, 4}},
    {"ctrl_insert_shift_insert",
     "ab",
     {0, 0},
     U"",
     {{GLFW_KEY_A, true}, {GLFW_KEY_INSERT, true}, {GLFW_KEY_END}, {GLFW_KEY_INSERT, false, true}},
     "abab",
     {0, 4},
     {0, 4},
     {0, 4}},
    {"cut",
     "ab",
     {0, 0},
     U"",
     {{GLFW_KEY_A, true}, {GLFW_KEY_X, true}, {GLFW_KEY_V, true}, {GLFW_KEY_V, true}},
     "abab",
     {0, 4},
     {0, 4},
     {0, 4}},
    {"shift_delete_cuts",
     "ab",
     {0, 0},
     U"",
     {{GLFW_KEY_A, true}, {GLFW_KEY_DELETE, false, true}},
     "",
     {0, 0},
     {0, 0},
     {0, 0}},
    {"enter", "ab", {0, 1}, U"", {{GLFW_KEY_ENTER}}, "a\nb", {1, 0}, {1, 0}, {1, 0}},
    {"tab", "ab", {0, 0}, U"", {{GLFW_KEY_TAB}}, "\tab", {0, 4}, {0, 4}, {0, 4}},
    {"insert_overwrites", "abc", {0, 0}, U"", {{GLFW_KEY_INSERT}}, "abc", {0, 0}, {0, 0}, {0, 0}},
};

void PrintTo(const binding_case& c, std::ostream* os) { *os << c.name; }

// Each row runs twice, focused and unfocused.
class Bindings : public EditorFrame, public ::testing::WithParamInterface<std::tuple<binding_case, bool>> {};

// Without focus only one frame is drawn and nothing is clicked. Keys and typed text must then
// leave the text and the cursor unchanged.
TEST_P(Bindings, Table) {
  const auto& [c, with_focus] = GetParam();
  ed.set_text(c.text);
  if (with_focus) {
    focus();
  } else {
    frame();
  }
  // The cursor is set after focusing, because the focusing click moves it to {0,0}.
  ed.set_cursor(c.cursor);
  if (!c.typed.empty()) type(c.typed);
  for (const press_t& p : c.keys) press(p.key, p.ctrl, p.shift, p.alt);
  EXPECT_EQ(ed.focused(), with_focus);
  if (!with_focus) {
    EXPECT_EQ(all_text(ed), c.text);
    EXPECT_EQ(ed.state().cursor_position, c.cursor);
    return;
  }
  EXPECT_EQ(all_text(ed), c.expected_text);
  EXPECT_EQ(ed.state().cursor_position, c.expected_cursor);
  EXPECT_EQ(ed.state().selection_start, c.expected_selection_start);
  EXPECT_EQ(ed.state().selection_end, c.expected_selection_end);
  // Only the Insert row may leave overwrite mode on.
  EXPECT_EQ(ed.overwrite(), std::string_view(c.name) == "insert_overwrites");
}

INSTANTIATE_TEST_SUITE_P(Keys, Bindings, ::testing::Combine(::testing::ValuesIn(binding_cases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_focused" : "_unfocused");
                         });

TEST_F(EditorFrame, PageDownMovesPageLines) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "x\n";
  ed.set_text(text);
  focus();
  ed.set_cursor({0, 0});
  press(GLFW_KEY_PAGE_DOWN);
  const int page = selkar::widgets::frame::page_lines(editor_h, line_height);
  EXPECT_EQ(ed.state().cursor_position.line, page);
  press(GLFW_KEY_PAGE_UP, false, true);
  EXPECT_EQ(ed.state().cursor_position.line, 0);
  EXPECT_EQ(ed.state().selection_end.line, page);
}

TEST_F(EditorFrame, TypedCharacters) {
  focus();
  // Control characters other than the line feed are dropped (Tab is a key).
  type(U"h\u00e9\x01\n\tx");
  EXPECT_EQ(all_text(ed), "h\xc3\xa9\nx");
}

// On "alpha beta", a double click at column 7 selects the word "beta" (6 to 10), and a triple
// click selects the whole line.
TEST_F(EditorFrame, ClickModes) {
  ed.set_text("alpha beta\nsecond line");
  focus();
  const ImVec2 at = point(0, 7);
  click(at);
  EXPECT_EQ(ed.state().cursor_position, (coord_t{0, 7}));
  EXPECT_FALSE(ed.has_selection());
  click(at);  // double
  EXPECT_EQ(ed.state().selection_start, (coord_t{0, 6}));
  EXPECT_EQ(ed.state().selection_end, (coord_t{0, 10}));
  click(at);  // triple
  EXPECT_EQ(ed.state().selection_start, (coord_t{0, 0}));
  EXPECT_EQ(ed.state().selection_end, (coord_t{0, 10}));
  click(at);  // a fourth click is a new single click
  EXPECT_FALSE(ed.has_selection());
  EXPECT_EQ(ed.state().cursor_position, (coord_t{0, 7}));
  // A click past the double-click time is a single click again.
  wait_double_click_time();
  click(point(1, 2));
  EXPECT_FALSE(ed.has_selection());
  EXPECT_EQ(ed.state().cursor_position, (coord_t{1, 2}));
}

// A click past a line's end lands at that end. A click below the text lands on the last line, with
// its column clamped the same way.
TEST_F(EditorFrame, ClickPastLineEndAndBelowText) {
  ed.set_text("ab\ncd");
  focus();
  click(point(0, 40));
  EXPECT_EQ(ed.state().cursor_position, (coord_t{0, 2}));
  click(point(9, 1));
  EXPECT_EQ(ed.state().cursor_position, (coord_t{1, 2}));
}

TEST_F(EditorFrame, ShiftClickDoesNothing) {
  ed.set_text("abcdef");
  focus();
  ed.set_cursor({0, 1});
  gui.modifiers(false, true, false);
  click(point(0, 4));
  EXPECT_EQ(ed.state().cursor_position, (coord_t{0, 1}));
}

// After the move, two frames pass before the release, so the drag is seen while the button is
// still down.
TEST_F(EditorFrame, DragSelects) {
  ed.set_text("first line\nsecond line");
  focus();
  const ImVec2 from = point(0, 1);
  const ImVec2 to = point(1, 3);
  gui.mouse_move(from.x, from.y);
  gui.mouse_button(0, true);
  frame();
  gui.mouse_move(to.x, to.y);
  frame();
  frame();
  gui.mouse_button(0, false);
  frame();
  EXPECT_EQ(ed.state().selection_start, (coord_t{0, 1}));
  EXPECT_EQ(ed.state().selection_end, (coord_t{1, 3}));
  EXPECT_EQ(ed.state().cursor_position, (coord_t{1, 3}));
}

// The expected scroll may be off by one line_height. After set_text and two frames, the scroll
// must be back at 0.
TEST_F(EditorFrame, ScrollsToCursorThenToTopAfterSetText) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "line\n";
  ed.set_text(text);
  frame();
  ed.set_cursor({400, 0});
  ed.ensure_cursor_visible();
  frame();
  frame();
  const float scrolled = editor_scroll_y();
  EXPECT_NEAR(scrolled, 404 * line_height - editor_h, line_height);
  ed.set_text("short\ntext");
  frame();
  frame();
  EXPECT_EQ(editor_scroll_y(), 0.0f);
}

// The loop acts like a main loop without input: it draws only while frames_to_draw is positive and
// takes one off per frame. Colouring 1000 lines therefore has to keep requesting frames itself,
// and must finish within 100.
TEST_F(EditorFrame, ColouringAsksForItsOwnFrames) {
  std::string text;
  for (int i = 0; i < 999; ++i) text += "def f(self): return 0x1F  # note\n";
  text += "yield";
  ed.set_text(text);
  selkar::frames_to_draw.store(1);
  int frames = 0;
  // The main loop: one frame per requested frame, no input at all.
  while (selkar::frames_to_draw.load() > 0 && frames < 1000) {
    selkar::frames_to_draw.fetch_sub(1);
    frame();
    ++frames;
    if (ed.pending_recolour().empty()) break;
  }
  EXPECT_TRUE(ed.pending_recolour().empty());
  EXPECT_LE(frames, 100);
  EXPECT_EQ(ed.lines()[998][0].colour, TextEditor::colour_keyword);
  EXPECT_EQ(ed.lines()[998][6].colour, TextEditor::colour_known_identifier);
  EXPECT_EQ(ed.lines()[999][0].colour, TextEditor::colour_keyword);
}

}  // namespace

namespace {

// Every vertex colour the last frame drew.
std::set<ImU32> drawn_colours() {
  // Gathers vertex colours from every draw list. With no draw data the set is empty.
  std::set<ImU32> colours;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) colours.insert(v.col);
  return colours;
}

// Each colour index is looked up in the live theme's palette. Switching whitespace display off
// must remove both marker colours.
TEST_F(EditorFrame, DrawsColouredRunsAndWhitespaceMarkers) {
  const auto& palette = selkar::theme::editor_palette_of(selkar::theme::live_index());
  ed.set_text("def f(self):\n\treturn 'text'");
  frame();
  frame();
  const auto colours = drawn_colours();
  for (const int index : {TextEditor::colour_keyword, TextEditor::colour_known_identifier, TextEditor::colour_string,
                          TextEditor::colour_line_number})
    EXPECT_TRUE(colours.contains(palette[static_cast<std::size_t>(index)])) << index;
  EXPECT_TRUE(colours.contains(0x80808080u));  // the dot of a space
  EXPECT_TRUE(colours.contains(0x90909090u));  // the arrow of a tab

  ed.set_show_whitespace(false);
  frame();
  const auto plain = drawn_colours();
  EXPECT_FALSE(plain.contains(0x80808080u));
  EXPECT_FALSE(plain.contains(0x90909090u));
}

// Hovering over "self", a known identifier, shows a tooltip. Moving onto "x" hides it within one
// frame.
TEST_F(EditorFrame, TooltipOverKnownIdentifier) {
  ed.set_text("x = self");
  frame();
  frame();
  const ImVec2 over_self = point(0, 5);
  gui.mouse_move(over_self.x, over_self.y);
  frame();
  frame();
  const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->Active);
  const ImVec2 over_x = point(0, 0);
  gui.mouse_move(over_x.x, over_x.y);
  frame();
  EXPECT_FALSE(tip->Active);
}

}  // namespace

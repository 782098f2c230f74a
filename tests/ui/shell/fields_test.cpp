/*
 * Runs the text fields through headless ImGui frames, with clicks and key presses simulated
 * through WidgetFrame. The tests check focus tracking in the shared Platform::focused_field,
 * redraw requests through frames_to_draw, the unit hint, when on_change fires, and the history and
 * resize callbacks, called directly as ImGui calls them. The last test feeds frame times to
 * InputField and follows its underline animation as it grows, shrinks and turns back.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/shell/widget_frame.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/text_fields.h"

namespace {

using ombrix::test::WidgetFrame;
using selkar::widgets::history_t;
using selkar::widgets::InputField;
using selkar::widgets::InputText;

// The 200 here is the length the InputField underline grows to.
const selkar::gfx::gto_t field_area{0, 0, 0, 0, 200, 0, 1};

TEST(InputText, FocusGainAndLossSetAndClearTheFocusedField) {
  WidgetFrame ui;
  InputText field;
  field.set_label("PATH");
  // set_label prefixes "##", so the id hides the visible label.
  EXPECT_EQ(field.id, "##PATH");
  auto body = [&] { field.draw(field_area); };
  // This is cleared first, so the check below shows that the click set it.
  selkar::Platform::focused_field = nullptr;
  ui.frame(body);
  ui.click(10, 10, body);
  EXPECT_TRUE(field.focused);
  EXPECT_EQ(selkar::Platform::focused_field, &field);
  // The counter is zeroed so that the 100 checked below can only come from losing focus.
  selkar::frames_to_draw = 0;
  // (300, 250) lies outside the field, so this click takes the focus away.
  ui.click(300, 250, body);
  EXPECT_FALSE(field.focused);
  EXPECT_EQ(selkar::Platform::focused_field, nullptr);
  EXPECT_EQ(selkar::frames_to_draw.load(), 100);
}

// Losing the focus leaves another field's claim alone.
TEST(InputText, LosingKeepsAnotherFieldsClaim) {
  WidgetFrame ui;
  InputText field;
  field.set_label("A");
  auto body = [&] { field.draw(field_area); };
  ui.frame(body);
  ui.click(10, 10, body);
  int other = 0;
  // focused_field holds something other than this field when the field loses focus.
  selkar::Platform::focused_field = &other;
  ui.click(300, 250, body);
  EXPECT_FALSE(field.focused);
  EXPECT_EQ(selkar::Platform::focused_field, &other);
  // Cleared again so that later tests do not start with a pointer to this local.
  selkar::Platform::focused_field = nullptr;
}

// The hint is drawn in the text colour at 0.6 of its alpha: its vertices.
int hint_vertices() {
  ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_Text];
  // The colour is scaled by the style alpha as well as by 0.6, to match the packed colour the hint
  // is drawn with.
  c.w *= ImGui::GetStyle().Alpha * 0.6f;
  const ImU32 colour = ImGui::ColorConvertFloat4ToU32(c);
  int n = 0;
  // This must run inside the same frame, after draw_enter, while the window's draw list still
  // holds the field's vertices.
  for (const ImDrawVert& v : ImGui::GetWindowDrawList()->VtxBuffer) n += v.col == colour ? 1 : 0;
  return n;
}

struct hint_case {
  const char* name;
  const char* text;
  bool hinted;
};

class InputTextHint : public ::testing::TestWithParam<hint_case> {};

// A field as narrow as the model tab's times: a text that reaches the hint
// hides it, so the two never overlap.
TEST_P(InputTextHint, ShowsOnlyBesideTheText) {
  WidgetFrame ui;
  InputText field;
  field.set_label("PERIOD");
  field.hint = "SEC";
  field.text = GetParam().text;
  int vertices = -1;
  ui.frame([&] {
    // At a width of 75, texts as long as the last two cases leave no room for the hint.
    field.draw_enter({0, 0, 0, 0, 75, 30, 1});
    vertices = hint_vertices();
  });
  EXPECT_EQ(vertices > 0, GetParam().hinted) << vertices;
}

INSTANTIATE_TEST_SUITE_P(Texts, InputTextHint,
                         ::testing::Values(hint_case{"empty", "", true}, hint_case{"short", "0.5", true},
                                           hint_case{"third", "0.3333333333333333", false},
                                           hint_case{"unix_time", "1700000000.25", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct typing_case {
  const char* name;
  bool enter_only;
  int changes_while_typing;
  int changes_after_enter;
};

// In every_edit mode, on_change runs once for each frame that added characters, two in all, and
// Enter adds none. In enter_only mode, nothing fires while typing and Enter fires once.
const typing_case typing_cases[] = {
    {"every_edit", false, 2, 2},
    {"enter_only", true, 0, 1},
};

class InputTextTyping : public ::testing::TestWithParam<typing_case> {};

TEST_P(InputTextTyping, TextGrowsAndCallbackRuns) {
  const auto& c = GetParam();
  WidgetFrame ui;
  InputText field;
  field.set_label("COLUMNS");
  int changes = 0;
  field.on_change = [&] { ++changes; };
  auto body = [&] {
    if (c.enter_only) {
      field.draw_enter(field_area);
    } else {
      field.draw(field_area);
    }
  };
  ui.frame(body);
  ui.click(10, 10, body);
  const std::string long_text(300, 'x');  // past any small-string buffer
  // Queued characters reach the field on the next frame.
  ImGui::GetIO().AddInputCharactersUTF8(long_text.c_str());
  ui.frame(body);
  ImGui::GetIO().AddInputCharactersUTF8("é");
  ui.frame(body);
  EXPECT_EQ(field.text, long_text + "é");
  EXPECT_EQ(changes, c.changes_while_typing);
  // Press and release happen in separate frames, like a real key stroke.
  ui.imgui.key(GLFW_KEY_ENTER, true);
  ui.frame(body);
  ui.imgui.key(GLFW_KEY_ENTER, false);
  ui.frame(body);
  EXPECT_EQ(changes, c.changes_after_enter);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputTextTyping, ::testing::ValuesIn(typing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The history callback called as ImGui calls it, on a buffer of its own.
struct history_case {
  const char* name;
  std::vector<std::string> entries;
  std::uint64_t index;
  std::vector<ImGuiKey> keys;
  std::string text;
  std::uint64_t final_index;
};

// An index past the end acts as the last entry. From 7, up goes to b at 1, and down wraps to a at
// 0. With no entries or another key, the buffer and index stay as they were.
const history_case history_cases[] = {
    {"up_wraps_to_last", {"a", "b", "c"}, 0, {ImGuiKey_UpArrow}, "c", 2},
    {"up_twice", {"a", "b", "c"}, 0, {ImGuiKey_UpArrow, ImGuiKey_UpArrow}, "b", 1},
    {"down_wraps_to_first", {"a", "b", "c"}, 2, {ImGuiKey_DownArrow}, "a", 0},
    {"down", {"a", "b", "c"}, 0, {ImGuiKey_DownArrow}, "b", 1},
    {"shrunk_up", {"a", "b", "c"}, 7, {ImGuiKey_UpArrow}, "b", 1},
    {"shrunk_down", {"a", "b", "c"}, 7, {ImGuiKey_DownArrow}, "a", 0},
    {"empty", {}, 0, {ImGuiKey_UpArrow}, "typed", 0},
    {"other_key", {"a"}, 0, {ImGuiKey_Tab}, "typed", 0},
};

class History : public ::testing::TestWithParam<history_case> {};

TEST_P(History, Keys) {
  const auto& c = GetParam();
  history_t history;
  history.entries = c.entries;
  history.index = c.index;
  char buffer[64] = "typed";
  for (ImGuiKey key : c.keys) {
    // Each key gets fresh callback data, with the text length recomputed from the buffer the last
    // call wrote.
    ImGuiInputTextCallbackData data;
    data.EventFlag = ImGuiInputTextFlags_CallbackHistory;
    data.EventKey = key;
    data.Buf = buffer;
    data.BufSize = sizeof buffer;
    data.BufTextLen = static_cast<int>(std::strlen(buffer));
    data.UserData = &history;
    EXPECT_EQ(InputText::on_history(&data), 0);
  }
  EXPECT_EQ(std::string(buffer), c.text);
  EXPECT_EQ(history.index, c.final_index);
}

INSTANTIATE_TEST_SUITE_P(Cases, History, ::testing::ValuesIn(history_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A resize hands ImGui the storage of the string being edited.
TEST(History, ResizeActsOnTheText) {
  history_t history;
  ImGuiInputTextCallbackData data;
  data.EventFlag = ImGuiInputTextFlags_CallbackResize;
  data.BufTextLen = 40;
  data.UserData = &history;
  // In on_history, a resize event resizes history.text to BufTextLen and points Buf at that
  // string's storage.
  InputText::on_history(&data);
  EXPECT_EQ(history.text.size(), 40u);
  EXPECT_EQ(data.Buf, history.text.data());
  std::string plain;
  data.UserData = &plain;
  data.BufTextLen = 3;
  // on_resize does the same resize, with UserData taken as a plain std::string.
  InputText::on_resize(&data);
  EXPECT_EQ(plain.size(), 3u);
  EXPECT_EQ(data.Buf, plain.data());
}

// The underline follows the injected frame time and reverses from where it is.
TEST(InputField, UnderlineGrowsShrinksAndReverses) {
  WidgetFrame ui;
  InputField field;
  EXPECT_EQ(field.id.size(), 8u);
  int enters = 0;
  field.on_enter = [&] { ++enters; };
  auto body = [&] { field.draw(field_area); };
  // The second argument to frame is the frame time the animation advances by; 0 holds it still.
  ui.frame(body, 0);
  ui.click(10, 10, body, 0);
  EXPECT_TRUE(field.active);
  EXPECT_FLOAT_EQ(field.line, 0.0f);
  EXPECT_FLOAT_EQ(field.line_to, 200.0f);
  ui.frame(body, 225);
  // A halfway line after 225 and a full line after 450 fit a 450-long tween, since ease(0.5) is
  // 0.5.
  EXPECT_NEAR(field.line, 100.0f, 1e-3);
  ui.frame(body, 225);
  EXPECT_FLOAT_EQ(field.line, 200.0f);
  selkar::frames_to_draw = 0;
  // Once the line has reached its target, a frame no longer asks for redraws.
  ui.frame(body, 100);  // animation over: no raise
  EXPECT_EQ(selkar::frames_to_draw.load(), 0);

  ui.click(300, 250, body, 0);  // leave
  EXPECT_FALSE(field.active);
  // Leaving starts the shrink from the line's current length.
  EXPECT_FLOAT_EQ(field.line_from, 200.0f);
  ui.frame(body, 225);
  EXPECT_NEAR(field.line, 100.0f, 1e-3);
  EXPECT_GE(selkar::frames_to_draw.load(), 2);
  ui.click(10, 10, body, 0);  // back in halfway: grows again from 100
  EXPECT_TRUE(field.active);
  EXPECT_NEAR(field.line_from, 100.0f, 1e-3);
  ui.frame(body, 225);
  // The line grows from 100 toward 200, and halfway gives 100 + 0.5·100 = 150.
  EXPECT_NEAR(field.line, 150.0f, 1e-3);

  ImGui::GetIO().AddInputCharactersUTF8("5");
  ui.frame(body, 0);
  EXPECT_EQ(enters, 0);
  // A plain character did not fire on_enter, but Enter does, once, and the typed text stays.
  ui.imgui.key(GLFW_KEY_ENTER, true);
  ui.frame(body, 0);
  ui.imgui.key(GLFW_KEY_ENTER, false);
  ui.frame(body, 0);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(field.text, "5");
}

}  // namespace

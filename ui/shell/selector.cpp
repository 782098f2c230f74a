/*
 * Draws the header's four workspace buttons and an underline that slides under the selected one.
 * Each button's action calls on_select, which clears the button's badge. For a new index,
 * on_select also restarts both edge tweens, holds back the trailing edge and tells that workspace
 * it became visible. press routes the module's button requests through the same actions unless
 * real-time is online. draw advances the tweens by the frame time and keeps frames coming while
 * either edge moves. A file-level pointer names the one selector that Messenger::press_selector
 * reaches.
 */
#include "ui/shell/selector.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "ui/shell/app_window.h"
#include "ui/shell/messenger.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/tb1_recent.h"
#include "ui/shell/tb1_settings.h"
#include "ui/shell/tb2.h"
#include "ui/shell/trace.h"

namespace selkar {
namespace {

constexpr widgets::bezier_t slide_curve = widgets::make_bezier(0.65f, 0.0f, 0.35f, 1.0f);
constexpr float underline_thickness = 3.0f;

struct selector_button_t {
  const char* glyph;
  const char* tooltip;
  int key;
};

constexpr std::array<selector_button_t, 4> selector_buttons = {{
    {"\xEE\xA0\x92", "Settings\nF1", GLFW_KEY_F1},       // U+E812
    {"\xEE\xA1\x89", "Plugins\nF2", GLFW_KEY_F2},        // U+E849
    {"\xEE\xA0\x93", "Model Builder\nF3", GLFW_KEY_F3},  // U+E813
    {"\xEE\xA0\xB0", "Charts\nF4", GLFW_KEY_F4},         // U+E830
}};
constexpr const char* badge_glyph = "\xEE\xA1\x9D";  // U+E85D

// Null when no selector exists. The lambda installed by the constructor checks it, so a press
// after destruction does nothing.
Selector* current_selector = nullptr;

// Only the settings and plugins branches do work: settings reloads its values and rebuilds the
// recent list, and plugins calls the tab's on_visible. The other indices only open a trace scope.
void tell_visible(std::size_t index) {
  switch (index) {
    case Selector::settings: {
      trace_method_t tab("TB1", "on_visible");
      {
        trace_method_t settings("Settings", "on_visible");
        tb1::settings.on_load_safe();
      }
      tb1::recent.rebuild();
      break;
    }
    case Selector::plugins:
      tb2::tab.on_visible();
      break;
    case Selector::model_builder: {
      trace_method_t tab("TB3", "on_visible");
      break;
    }
    default: {
      trace_method_t tab("TB4", "on_visible");
      break;
    }
  }
}

}  // namespace

Selector::Selector() {
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    widgets::Button& button = buttons[i];
    button.set_label(selector_buttons[i].glyph);
    button.badge = badge_glyph;
    button.tooltip = selector_buttons[i].tooltip;
    button.chord.key = selector_buttons[i].key;
    // The action captures this; the buttons are members, so they never outlive the selector.
    button.action = [this, i] { on_select(i); };
  }
  // index_ starts at settings, so this is a real change: the underline slides to data_workspace
  // and that workspace is told it is visible during construction.
  on_select(data_workspace);
  // The newest selector answers; one replaced later leaves it be.
  current_selector = this;
  Messenger::press_selector = [](int button) {
    if (current_selector != nullptr) current_selector->press(static_cast<std::size_t>(button));
  };
}

Selector::~Selector() {
  if (current_selector == this) current_selector = nullptr;
}

void Selector::press(std::size_t index) {
  if (index >= buttons.size() || realtime_online.load(std::memory_order_relaxed)) return;
  buttons[index].press();
}

void Selector::slide(std::size_t index) {
  // Example: for index 2, left = 2 × (gap + selector_width) + pad, and right is one selector_width
  // further.
  const float left = (metrics::gap + metrics::selector_width) * static_cast<float>(index) + metrics::pad;
  const float right = left + metrics::selector_width;
  // An edge restarts only when its target changes, so an edge already heading there keeps its
  // progress.
  if (left_.to != left) left_.restart(left);
  if (right_.to != right) right_.restart(right);
}

void Selector::on_select(std::size_t index) {
  if (index >= buttons.size()) return;
  buttons[index].badge_on = false;
  // The badge is cleared even when the current button is selected again, before this early return.
  if (index == index_) return;
  slide(index);
  // The trailing edge follows later.
  if (index > index_) {
    left_.elapsed -= trailing_ms;
  } else {
    right_.elapsed -= trailing_ms;
  }
  index_ = index;
  tell_visible(index);
}

void Selector::draw() {
  // While a real-time connection is active the buttons are drawn disabled, matching press, which
  // refuses then.
  const bool enabled = !realtime_online.load(std::memory_order_relaxed);
  const float side = metrics::selector_width;
  ImGui::SetCursorPos(ImVec2(metrics::pad, 0.5f * metrics::header_height - 0.5f * side));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    buttons[i].enabled = enabled;
    buttons[i].draw_framed_icon_caption({0, 0, 0, 0, side, side, 1});
  }
  const std::int64_t step = Platform::frame_ms;
  left_.advance(slide_curve, slide_ms, step);
  right_.advance(slide_curve, slide_ms, step);
  // Keeps at least two frames queued while either edge moves, so the slide does not stall between
  // input events.
  if (left_.running(slide_ms) || right_.running(slide_ms)) raise_frames_2();

  const ImVec2 origin = ImGui::GetWindowPos();
  const float y = ImGui::GetCursorScreenPos().y;
  const ImGuiStyle& style = ImGui::GetStyle();
  // The underline uses the check-mark colour, with its alpha scaled by the global style alpha.
  ImVec4 colour = style.Colors[ImGuiCol_CheckMark];
  colour.w *= style.Alpha;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(origin.x + left_.value, y), ImVec2(origin.x + right_.value, y),
                                      ImGui::GetColorU32(colour), underline_thickness);
}

}  // namespace selkar

/*
 * Runs the status bar from one function-local state. The setters record kind, icon, colour and
 * text and restart the fade and slide in. tick switches to the fade and slide out after
 * visible_ns. draw advances all four tweens by the frame time, then draws. Calls from other
 * threads reach the setters only through the task queue, with the text copied, and the memory line
 * formats the job count and three memory counters in MiB for both drawing and the string getter.
 */
#include "ui/shell/status.h"

#include <imgui.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "base/services/mem.h"
#include "base/services/sys.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/tasks.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"

namespace selkar {

namespace {

// curve_in drives the outgoing tweens (fade_out, slide_out) and tween_in; curve_out drives the
// incoming ones and tween_out.
constexpr widgets::bezier_t curve_in = widgets::make_bezier(0.65f, 0.0f, 1.0f, 1.0f);
constexpr widgets::bezier_t curve_out = widgets::make_bezier(0.0f, 0.0f, 0.35f, 1.0f);

constexpr const char* icon_done = "\xEF\x80\x80";  // U+F000
constexpr const char* icon_hint = "\xEF\x80\x81";  // U+F001
constexpr const char* icon_fail = "\xEF\x80\x82";  // U+F002

// Once alpha falls to this, draw returns before tick and before any ImGui call.
constexpr float invisible = 0.001f;
constexpr float slide_factor = 5.0f;
// Shifting bytes right by 20 gives whole MiB, rounding down: 3,500,000 >> 20 = 3.
constexpr int mebibyte_shift = 20;
constexpr float spinner_gap = 2.0f;
constexpr std::size_t memory_line_size = 96;

struct state_t {
  Status::kind_t kind = Status::kind_t::none;
  std::string icon;
  std::string text;
  gfx::rgba_t colour;
  float alpha = 0.0f;
  float offset = 0.0f;
  widgets::tween_t fade_out, fade_in, slide_out, slide_in;  // A, B, C, D
  bool showing = false;
  std::int64_t shown_at = 0;
};

state_t& state() {
  static state_t s;
  return s;
}

std::int64_t now() {
  // An injected clock wins, so tests can jump past visible_ns; otherwise steady_clock nanoseconds,
  // which never go backwards.
  if (Status::now_ns != nullptr) return Status::now_ns();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool on_main_thread() { return Status::is_main != nullptr ? Status::is_main() : trenka::sys::is_thread_main(); }

gfx::rgba_t rgba(const ImVec4& c) { return {c.x, c.y, c.z, c.w}; }

void set(Status::kind_t kind, const char* icon, const gfx::rgba_t& colour, std::string_view text) {
  state_t& s = state();
  s.kind = kind;
  s.icon = icon;
  s.colour = colour;
  s.text = text;
  // Every new message restarts the in-animation, even when one is already showing.
  Status::restart_tween();
}

// On the main thread at once, from any other through the queue.
void show(void (*setter)(std::string_view), std::string_view text) {
  if (on_main_thread()) {
    setter(text);
    return;
  }
  // The string_view may point at a caller's buffer that is gone by the next drain, so the lambda
  // owns a copy.
  tasks::push([setter, copy = std::string(text)] { setter(copy); });
}

void format_memory_line(char (&out)[memory_line_size]) {
  std::snprintf(out, memory_line_size, "#%d|%" PRIu64 "MB|%" PRIu64 "MB|%" PRIu64 "MB", Status::running_jobs.load(),
                trenka::mem::memory_used.load() >> mebibyte_shift, trenka::mem::memory_bank.load() >> mebibyte_shift,
                trenka::mem::memory_sys.load() >> mebibyte_shift);
}

}  // namespace

float Status::tween_in(float a, float b, std::int64_t duration_ms, std::int64_t elapsed_ms) {
  return widgets::tween(curve_in, a, b, duration_ms, elapsed_ms);
}

float Status::tween_out(float a, float b, std::int64_t duration_ms, std::int64_t elapsed_ms) {
  return widgets::tween(curve_out, a, b, duration_ms, elapsed_ms);
}

void Status::show_text_done(std::string_view text) {
  trace_t trace("show_text_done");
  show(&Status::set_text_done, text);
}

void Status::show_text_fail(std::string_view text) {
  trace_t trace("show_text_fail");
  show(&Status::set_text_fail, text);
}

void Status::show_text_hint(std::string_view text) {
  trace_t trace("show_text_hint");
  show(&Status::set_text_hint, text);
}

// Messages (not hints) also go to the log, where tests and reports find them.
void Status::set_text_done(std::string_view text) {
  log_format(trenka::log::debug, "Status: {:s}", text);
  set(kind_t::done, icon_done, rgba(theme::green[theme::live_index()]), text);
}

void Status::set_text_fail(std::string_view text) {
  log_format(trenka::log::debug, "Status: {:s}", text);
  set(kind_t::fail, icon_fail, rgba(theme::red[theme::live_index()]), text);
}

// Decided here, on the main thread, where the message lives.
void Status::set_text_hint(std::string_view text) {
  // Any message still showing, a hint included, blocks the new hint; once tick clears showing,
  // even during the fade out, a hint may take over.
  if (state().showing) return;
  set(kind_t::hint, icon_hint, rgba(theme::orange), text);
}

void Status::restart_tween() {
  state_t& s = state();
  const float m = metrics::pad;
  // fade_in runs 0 to 1 from elapsed 0, and slide_in runs from five pads to one: with pad 8 the
  // icon moves from x 40 to x 8. With pad 0 both ends match and slide_in keeps the value just set.
  s.fade_in = {0.0f, 0.0f, 1.0f, 0};
  s.slide_in.set(slide_factor * m);
  if (slide_factor * m != m) s.slide_in = {slide_factor * m, slide_factor * m, m, 0};
  s.shown_at = now();
  s.showing = true;
  raise_frames_100();
}

std::function<void()> Status::push_processing() {
  // The count rises at once; the returned closure lowers it and calls raise_frames_2, and the
  // spinner in draw_memory stays only while the count is above zero.
  running_jobs.fetch_add(1);
  return [] {
    running_jobs.fetch_sub(1);
    raise_frames_2();
  };
}

void Status::tick() {
  state_t& s = state();
  // Only a showing message older than visible_ns passes; clearing showing makes the switch to the
  // out tweens happen once per message.
  if (!s.showing || now() - s.shown_at <= visible_ns) return;
  const float m = metrics::pad;
  // fade_out runs 1 to 0 and slide_out from one pad back to five pads, mirroring the in-animation.
  s.fade_out = {1.0f, 1.0f, 0.0f, 0};
  if (slide_factor * m != m) s.slide_out = {m, m, slide_factor * m, 0};
  s.showing = false;
  raise_frames_100();
}

void Status::draw(const gfx::gto_t& area) {
  state_t& s = state();
  // All four tweens advance by the same frame time on every call; showing then picks which pair
  // sets alpha and offset.
  const std::int64_t step = Platform::frame_ms;
  s.fade_out.advance(curve_in, fade_ms, step);
  s.fade_in.advance(curve_out, fade_ms, step);
  s.slide_out.advance(curve_in, slide_ms, step);
  s.slide_in.advance(curve_out, slide_ms, step);
  s.alpha = s.showing ? s.fade_in.value : s.fade_out.value;
  s.offset = s.showing ? s.slide_in.value : s.slide_out.value;
  if (s.alpha <= invisible) return;
  tick();

  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, s.alpha);
  Fonts::push(Fonts::icons, metrics::font_icon_small);
  // Centres the icon vertically: area height 30 with a 16-pixel icon font gives y 7.
  ImGui::SetCursorPos(ImVec2(s.offset, 0.5f * area.height - 0.5f * metrics::font_icon_small));
  ImGui::TextColored(ImVec4(s.colour.r, s.colour.g, s.colour.b, s.colour.a), "%s", s.icon.c_str());
  ImGui::PopFont();
  ImGui::SameLine();
  ImGui::SetCursorPosY(0.5f * area.height - 0.5f * metrics::font_large);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ResizeGrip));
  ImGui::TextUnformatted(s.text.data(), s.text.data() + s.text.size());
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

void Status::draw_memory(const gfx::gto_t& area, int phase) {
  char line[memory_line_size];
  format_memory_line(line);
  const ImVec2 size = ImGui::CalcTextSize(line);
  // Right-aligns the line: width 800, text 200 wide and padding 8 give x 592.
  const float x = area.width - size.x - ImGui::GetStyle().WindowPadding.x;
  const float y = 0.5f * area.height - 0.5f * metrics::font_large;
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ResizeGrip));
  ImGui::TextUnformatted(line);
  ImGui::PopStyleColor();
  if (running_jobs.load() <= 0) return;
  const float side = metrics::memory_gap;
  const ImVec2 origin = ImGui::GetWindowPos();
  // The draw list works in screen coordinates, so the window position is added; the square sits
  // spinner_gap left of the text and moves down by phase times its side.
  const float right = origin.x + x - spinner_gap;
  const float top = origin.y + y + static_cast<float>(phase) * side;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(right - side, top), ImVec2(right, top + side),
                                            ImGui::GetColorU32(theme::orange));
}

std::string Status::memory_line() {
  char line[memory_line_size];
  format_memory_line(line);
  return line;
}

Status::kind_t Status::kind() { return state().kind; }
const std::string& Status::text() { return state().text; }
const gfx::rgba_t& Status::colour() { return state().colour; }
bool Status::showing() { return state().showing; }
float Status::alpha() { return state().alpha; }
float Status::offset() { return state().offset; }
// Assigning a default state hides the message at once: alpha 0, showing false, kind none.
void Status::clear() { state() = {}; }

}  // namespace selkar

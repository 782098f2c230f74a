#pragma once
// The one-line status bar at the bottom of the main window: an icon and a
// message that fade and slide in, stay 5 s, then fade and slide out; at the
// right end the memory line with a spinner while Python jobs run.
//
//   show_text_* (any thread) -> main thread: set_text_* -> restart_tween
//   every pass: tick (5 s expiry -> fade out, raises the redraw budget)
//   rendering pass: draw (tweens advance by the frame time), draw_memory
//
// Only the main thread touches the message and the tweens; other threads go
// through the task queue. The clock and the main-thread test are injectable.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/charts/gfx.h"
#include "ui/shell/easing.h"

namespace selkar {

class Status {
 public:
  enum class kind_t { none, done, fail, hint };

  static constexpr std::int64_t visible_ns = 5'000'000'000;
  static constexpr std::int64_t fade_ms = 250;
  static constexpr std::int64_t slide_ms = 200;

  // Any thread: at once on the main thread, else in the next frame.
  static void show_text_done(std::string_view text);
  static void show_text_fail(std::string_view text);
  static void show_text_hint(std::string_view text);

  // Main thread.
  static void set_text_done(std::string_view text);
  static void set_text_fail(std::string_view text);
  // Nothing while a message shows: a hint never replaces a done or fail message.
  static void set_text_hint(std::string_view text);
  static void restart_tween();

  // Counts a running Python job; the job runs the returned function when it ends.
  static std::function<void()> push_processing();

  // Every pass, rendering or not: starts the fade out once the message has
  // shown for 5 s, so a message fades on an idle window too.
  static void tick();
  // Rendering pass, inside the bar's child window.
  static void draw(const gfx::gto_t& area);
  static void draw_memory(const gfx::gto_t& area, int phase);
  // "#jobs|usedMB|bankMB|sysMB".
  static std::string memory_line();

  static float tween_in(float a, float b, std::int64_t duration_ms, std::int64_t elapsed_ms);
  static float tween_out(float a, float b, std::int64_t duration_ms, std::int64_t elapsed_ms);

  // The message (main thread); `clear` hides it at once.
  static kind_t kind();
  static const std::string& text();
  static const gfx::rgba_t& colour();
  static bool showing();
  static float alpha();
  static float offset();
  static void clear();

  static inline std::atomic<int> running_jobs{0};

  // Steady-clock nanoseconds and the main-thread test; tests replace them.
  static inline std::int64_t (*now_ns)() = nullptr;
  static inline bool (*is_main)() = nullptr;
};

}  // namespace selkar

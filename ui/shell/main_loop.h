#pragma once
// The event-driven main loop of the windowed application. One turn:
//   poll events; when the window should close (or a close was asked for by a
//   signal): the first time, begin the close (the host holds the queued
//   tasks), then leave once no held task is left; an unusable window only
//   sleeps 50 ms, unless it is closing; otherwise store the frame time,
//   handle a DPI change and run a rendering pass (while frames_to_draw is
//   above zero and the window is usable) or a non-rendering pass paced to
//   50 ms.
// So a close finishes the work queued before it, frame by frame with the
// usual budget, while the window goes on answering its events.
// An exception in a pass recovers the ImGui frame, leaves one error line and
// the next turn goes on. The host and the clock are injectable for tests.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace selkar {

using loop_time_t = std::chrono::steady_clock::time_point;

struct loop_clock_t {
  std::function<loop_time_t()> now;
  std::function<void(std::chrono::milliseconds)> sleep;

  // The steady clock and std::this_thread::sleep_for.
  static const loop_clock_t& steady();
};

// Sleeps on destruction (also while an exception passes) until 50 ms have
// passed since construction, counted in whole milliseconds.
class frame_limiter_t {
 public:
  static constexpr std::chrono::milliseconds period{50};

  explicit frame_limiter_t(const loop_clock_t& clock = loop_clock_t::steady());
  ~frame_limiter_t();
  frame_limiter_t(const frame_limiter_t&) = delete;
  frame_limiter_t& operator=(const frame_limiter_t&) = delete;

 private:
  const loop_clock_t& clock_;
  loop_time_t start_;
};

// What a turn calls on the window, ImGui and OpenGL.
class loop_host_t {
 public:
  virtual ~loop_host_t() = default;
  virtual void poll_events() = 0;
  virtual bool should_close() = 0;
  // Once, at the first turn that finds the window asked to close: stops what
  // feeds the queue from outside, ignores the user's input from now on and
  // holds the queued tasks (tasks::hold_queued).
  virtual void begin_close() = 0;
  // Held tasks not yet run (tasks::held).
  virtual std::size_t held_tasks() = 0;
  virtual bool usable() = 0;
  virtual bool update_dpi() = 0;
  // Metrics, fonts and the main window's scale after a DPI change.
  virtual void rescale() = 0;
  virtual void new_frame() = 0;
  virtual void frame(bool render) = 0;
  // Viewport, clear, ImGui's render step and the back end's draw.
  virtual void render() = 0;
  // Swap, then report and drop the paths no part took.
  virtual void present() = 0;
  // ImGui's end of frame for a non-rendering pass.
  virtual void end_frame() = 0;
  // Closes an ImGui frame an exception interrupted.
  virtual void recover() = 0;
};

enum class turn_result_t { closed, unusable, rendered, idle, failed };

class main_loop_t {
 public:
  main_loop_t(loop_host_t& host, const loop_clock_t& clock = loop_clock_t::steady());

  turn_result_t turn();
  // Turns until the window closes.
  void run();

 private:
  loop_host_t& host_;
  const loop_clock_t& clock_;
  loop_time_t previous_;
  bool closing_ = false;
};

// The host of the real window (GLFW, ImGui, OpenGL 3).
std::unique_ptr<loop_host_t> make_window_host();

// Set by SIGTERM and SIGINT; the loop then closes the window in order.
extern std::atomic<bool> close_requested;
void install_close_signals();

}  // namespace selkar

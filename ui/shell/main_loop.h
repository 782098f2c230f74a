#pragma once
// The event-driven main loop of the windowed application. One turn:
//   poll events; leave when the window should close (or a close was asked for
//   by a signal); an unusable window only sleeps 50 ms; otherwise store the
//   frame time, handle a DPI change and run a rendering pass (while
//   frames_to_draw is above zero) or a non-rendering pass paced to 50 ms.
// An exception in a pass recovers the ImGui frame, leaves one error line and
// the next turn goes on. The host and the clock are injectable for tests.
#include <atomic>
#include <chrono>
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
};

// The host of the real window (GLFW, ImGui, OpenGL 3).
std::unique_ptr<loop_host_t> make_window_host();

// Set by SIGTERM and SIGINT; the loop then closes the window in order.
extern std::atomic<bool> close_requested;
void install_close_signals();

}  // namespace selkar

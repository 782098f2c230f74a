/*
 * Drives the window one turn at a time through a loop_host_t, so tests can swap in their own host
 * and clock. turn polls events and handles a pending close by calling begin_close once, reporting
 * closed only when no held task is left. Otherwise it renders a frame while frames_to_draw is
 * positive, or runs a non-rendering pass that frame_limiter_t pads to 50 ms. window_host_t maps
 * each host call onto GLFW, ImGui and OpenGL, and install_close_signals routes SIGTERM and SIGINT
 * into close_requested, which should_close reads each turn.
 */
#include "ui/shell/main_loop.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <csignal>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "base/services/format.h"
#include "base/services/log.h"
#include "ui/shell/app_window.h"
#include "ui/shell/fonts.h"
#include "ui/shell/frame_stats.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/screenshot.h"
#include "ui/shell/singletons.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"

namespace selkar {

std::atomic<bool> close_requested{false};

const loop_clock_t& loop_clock_t::steady() {
  static const loop_clock_t clock{[] { return std::chrono::steady_clock::now(); },
                                  [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }};
  return clock;
}

frame_limiter_t::frame_limiter_t(const loop_clock_t& clock) : clock_(clock), start_(clock.now()) {}

frame_limiter_t::~frame_limiter_t() {
  // A destructor must not throw, above all while an exception unwinds, so clock failures are
  // swallowed.
  try {
    // The cast truncates, so 49.9 ms elapsed counts as 49 and sleeps 1 ms; 50 ms or more sleeps
    // nothing.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_);
    if (elapsed < period) clock_.sleep(period - elapsed);
  } catch (...) {
  }
}

main_loop_t::main_loop_t(loop_host_t& host, const loop_clock_t& clock)
    : host_(host), clock_(clock), previous_(clock.now()) {}

turn_result_t main_loop_t::turn() {
  host_.poll_events();
  if (host_.should_close()) {
    // closing_ keeps begin_close to the first turn; later turns only wait for the held tasks to
    // drain.
    if (!closing_) {
      closing_ = true;
      host_.begin_close();
    }
    if (host_.held_tasks() == 0) return turn_result_t::closed;
  }
  // A closing window finishes its held tasks even while it cannot be drawn.
  const bool usable = host_.usable();
  // A limiter that dies at return makes an unusable turn last at least 50 ms instead of spinning.
  if (!usable && !closing_) {
    frame_limiter_t limiter(clock_);
    return turn_result_t::unusable;
  }

  const loop_time_t now = clock_.now();
  // Nanoseconds divided as integers give whole milliseconds: 16,700,000 ns gives 16.
  Platform::frame_ms = std::chrono::duration_cast<std::chrono::nanoseconds>(now - previous_).count() / 1'000'000;
  previous_ = now;

  const bool dpi_changed = host_.update_dpi();
  try {
    if (dpi_changed) {
      host_.rescale();
      raise_frames_2();
    }
    if (usable && frames_to_draw.load(std::memory_order_relaxed) > 0) {
      frame_stats::begin();
      host_.new_frame();
      host_.frame(true);
      host_.render();
      // The budget is spent only after rendering, so a pass that throws before this keeps its
      // frame for the next turn.
      frames_to_draw.fetch_sub(1, std::memory_order_relaxed);
      host_.present();
      frame_stats::end();
      return turn_result_t::rendered;
    }
    // The limiter starts before the pass, so the pass and its sleep together fill the 50 ms.
    frame_limiter_t limiter(clock_);
    host_.new_frame();
    host_.frame(false);
    host_.end_frame();
    return turn_result_t::idle;
  } catch (const std::exception& e) {
    host_.recover();
    trenka::log::write(trenka::log::error, e.what());
    return turn_result_t::failed;
  }
}

void main_loop_t::run() {
  while (turn() != turn_result_t::closed) {
  }
}

namespace {

void log_recovery(void*, const char* fmt, ...) { trenka::log::write(trenka::log::debug, fmt != nullptr ? fmt : ""); }

class window_host_t final : public loop_host_t {
 public:
  void poll_events() override { Platform::poll_events(); }
  bool should_close() override {
    // The signal handler only stores the atomic; copying it into GLFW happens here on the loop's
    // thread.
    if (close_requested.load()) glfwSetWindowShouldClose(Platform::window, GLFW_TRUE);
    return glfwWindowShouldClose(Platform::window) != 0;
  }
  void begin_close() override {
    Platform::ignore_input();
    stop_feeding();
    if (const std::size_t held = tasks::hold_queued(); held > 0) {
      const std::string text =
          trenka::format("Finishing queued work before closing ({:d} tasks)", static_cast<std::uint64_t>(held));
      trenka::log::write(trenka::log::info, text);
      Status::show_text_done(text);
    }
  }
  std::size_t held_tasks() override { return tasks::held(); }
  bool usable() override { return Platform::usable; }
  bool update_dpi() override { return Platform::update_dpi(); }
  void rescale() override {
    metrics::update();
    Fonts::build();
    AppWindow::update_scale();
  }
  void new_frame() override { Platform::new_frame(); }
  void frame(bool render) override { AppWindow::frame(render); }
  void render() override {
    // The drawable as it is now: a size event may still be on its way.
    int fb_width = 0;
    int fb_height = 0;
    glfwGetFramebufferSize(Platform::window, &fb_width, &fb_height);
    glViewport(0, 0, fb_width, fb_height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui::Render();
    frame_stats::draw_data_done();
    ImDrawData* data = ImGui::GetDrawData();
    if (data != nullptr && data->Valid) ImGui_ImplOpenGL3_RenderDrawData(data);
    screenshot::after_render();
  }
  void present() override {
    glfwSwapBuffers(Platform::window);
    Platform::discard_dropped();
  }
  void end_frame() override { ImGui::EndFrame(); }
  void recover() override { compat::recover_frame(log_recovery, nullptr); }
};

// Only an atomic store, which the static_assert in install_close_signals keeps lock-free and so
// usable from a handler.
extern "C" void on_close_signal(int) { close_requested.store(true); }

}  // namespace

std::unique_ptr<loop_host_t> make_window_host() { return std::make_unique<window_host_t>(); }

void install_close_signals() {
  static_assert(std::atomic<bool>::is_always_lock_free);
  // Zero-initialised, so sa_flags is zero; the empty mask blocks no other signal while the handler
  // runs.
  struct sigaction action {};
  action.sa_handler = on_close_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace selkar

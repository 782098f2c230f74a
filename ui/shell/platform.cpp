#include "ui/shell/platform.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/services/config.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "platform/os/dynamic_library.h"
#include "ui/shell/drag_drop_point.h"
#include "ui/shell/input_queue.h"
#include "ui/shell/redraw.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"
#include "ui/shell/window_clipboard.h"
#include "ui/shell/x_errors.h"

namespace selkar {
namespace {

constexpr int min_width = 600;
constexpr int min_height = 480;
constexpr int screen_margin = 100;
constexpr int usable_side = 200;
constexpr std::int64_t caret_period_ms = 200;
constexpr double reference_dpi = 96.0;
constexpr const char* window_title = "ombrix 24.12.0";
constexpr int mouse_buttons = 5;
static_assert(sizeof(ImGuiIO::MouseDown) == mouse_buttons * sizeof(bool));
// ImGui's clock moves at least this much from one frame to the next.
constexpr double min_frame_step = 1e-4;

// Input handed to ImGui frame by frame (input_queue.h).
struct input_state_t {
  input_queue_t queue;
  bool buttons[mouse_buttons] = {};
  double clock = -1.0;  // ImGui's time at the previous frame
  double mouse_x = 0.0;  // where the previous frame saw the mouse
  double mouse_y = 0.0;
  // The cursor as the window's events moved it (a live query would give
  // where it is by the time a button event is read).
  bool cursor_known = false;
  double cursor_x = 0.0;
  double cursor_y = 0.0;
  bool ignored = false;  // the user's input reaches nothing (ignore_input)
};
input_state_t input;

// The GLFW_MOD_* bit of a modifier key and its twin on the other side; 0 for
// other keys.
std::pair<int, int> modifier_of(int key) {
  switch (key) {
    case GLFW_KEY_LEFT_CONTROL: return {GLFW_MOD_CONTROL, GLFW_KEY_RIGHT_CONTROL};
    case GLFW_KEY_RIGHT_CONTROL: return {GLFW_MOD_CONTROL, GLFW_KEY_LEFT_CONTROL};
    case GLFW_KEY_LEFT_SHIFT: return {GLFW_MOD_SHIFT, GLFW_KEY_RIGHT_SHIFT};
    case GLFW_KEY_RIGHT_SHIFT: return {GLFW_MOD_SHIFT, GLFW_KEY_LEFT_SHIFT};
    case GLFW_KEY_LEFT_ALT: return {GLFW_MOD_ALT, GLFW_KEY_RIGHT_ALT};
    case GLFW_KEY_RIGHT_ALT: return {GLFW_MOD_ALT, GLFW_KEY_LEFT_ALT};
    case GLFW_KEY_LEFT_SUPER: return {GLFW_MOD_SUPER, GLFW_KEY_RIGHT_SUPER};
    case GLFW_KEY_RIGHT_SUPER: return {GLFW_MOD_SUPER, GLFW_KEY_LEFT_SUPER};
    default: return {0, 0};
  }
}

// Hands the next frame's queued input to ImGui, after the back end's new frame
// (which polls the buttons: the queue's state replaces them). ImGui's clock
// follows the events it is handed, so clicks that waited behind a long frame
// keep the time between them and still make a double click.
void hand_input() {
  using kind_t = input_event_t::kind_t;
  ImGuiIO& io = ImGui::GetIO();
  // Where the previous frame saw the mouse; a cursor the back end cannot see
  // takes every click where it happened.
  const bool mouse_seen = ImGui::IsMousePosValid(&io.MousePos);
  const double mouse_x = mouse_seen ? input.mouse_x : std::nan("");
  if (input.ignored) {
    input.queue.clear();
    std::fill(std::begin(input.buttons), std::end(input.buttons), false);
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
  }
  input_frame_t taken = input.queue.take_frame(mouse_x, input.mouse_y);
  const std::vector<input_event_t>& frame = taken.events;
  if (!taken.dropped.empty()) {
    for (auto& path : taken.dropped) Platform::dropped.push_back(std::move(path));
    Platform::drop_x = taken.drop_x;
    Platform::drop_y = taken.drop_y;
  }
  if (taken.moves && mouse_seen) io.MousePos = ImVec2(static_cast<float>(taken.x), static_cast<float>(taken.y));
  const double now = glfwGetTime();
  double at = now;
  const input_event_t* last_change = nullptr;
  for (const input_event_t& e : frame) {
    if (e.kind == kind_t::character) {
      io.AddInputCharacter(static_cast<unsigned int>(e.code));
      continue;
    }
    if (e.kind == kind_t::key) {
      if (e.code >= 0 && e.code < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[e.code] = e.down;
    } else if (e.code >= 0 && e.code < mouse_buttons) {
      input.buttons[e.code] = e.down;
      if (mouse_seen) io.MousePos = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
    }
    at = e.time;
    last_change = &e;
  }
  for (int i = 0; i < mouse_buttons; ++i) io.MouseDown[i] = input.buttons[i];
  input.mouse_x = io.MousePos.x;
  input.mouse_y = io.MousePos.y;
  if (last_change != nullptr) {
    io.KeyCtrl = (last_change->mods & GLFW_MOD_CONTROL) != 0;
    io.KeyShift = (last_change->mods & GLFW_MOD_SHIFT) != 0;
    io.KeyAlt = (last_change->mods & GLFW_MOD_ALT) != 0;
    io.KeySuper = (last_change->mods & GLFW_MOD_SUPER) != 0;
  }
  double t = std::min(at, now);
  if (input.clock >= 0.0) {
    t = std::max(t, input.clock + min_frame_step);
    io.DeltaTime = static_cast<float>(t - input.clock);
  }
  input.clock = t;
  if (!input.queue.empty()) raise_frames_2();
}

// Runs one callback body; nothing it throws leaves through GLFW's C frames.
template <typename F>
void guarded(F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    trenka::log::write(trenka::log::error, e.what());
  } catch (...) {
    trenka::log::write(trenka::log::error, "Unknown exception in a window callback");
  }
}

int setting_int(std::string_view key) { return static_cast<int>(trenka::config::get("window", key)); }

size_2i primary_screen() {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
  return mode != nullptr ? size_2i{mode->width, mode->height} : size_2i{};
}

std::vector<monitor_t> monitors() {
  std::vector<monitor_t> out;
  int count = 0;
  GLFWmonitor** list = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    const GLFWvidmode* mode = glfwGetVideoMode(list[i]);
    if (mode == nullptr) continue;
    monitor_t m;
    glfwGetMonitorPos(list[i], &m.pos.x, &m.pos.y);
    m.mode = {mode->width, mode->height};
    out.push_back(m);
  }
  return out;
}

void centre_window(GLFWwindow* window) {
  point_2i pos;
  size_2i size;
  glfwGetWindowPos(window, &pos.x, &pos.y);
  glfwGetWindowSize(window, &size.w, &size.h);
  if (auto to = centre_on_monitor(pos, size, monitors())) glfwSetWindowPos(window, to->x, to->y);
}

}  // namespace

size_2i clamp_geometry(size_2i stored, size_2i screen) {
  size_2i out;
  out.w = stored.w > screen.w ? screen.w : std::max(stored.w, min_width);
  out.h = stored.h > screen.h - screen_margin ? screen.h - screen_margin : std::max(stored.h, min_height);
  return out;
}

std::optional<point_2i> centre_on_monitor(point_2i pos, size_2i size, const std::vector<monitor_t>& monitors) {
  const int cx = pos.x + size.w / 2;
  const int cy = pos.y + size.h / 2;
  std::optional<point_2i> out;
  for (const auto& m : monitors) {
    if (m.pos.x < cx && cx < m.pos.x + m.mode.w && m.pos.y < cy && cy < m.pos.y + m.mode.h) {
      out = point_2i{m.pos.x + m.mode.w / 2 - size.w / 2, m.pos.y + m.mode.h / 2 - size.h / 2};
    }
  }
  return out;
}

void Platform::initialize() {
  trace_method_t trace("Platform", "initialize");
  glfwSetErrorCallback(on_error);
  if (glfwInit() == GLFW_FALSE) throw std::runtime_error("Error initializing GLFW");

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);

  const size_2i size = clamp_geometry({setting_int("width"), setting_int("height")}, primary_screen());
  width = size.w;
  height = size.h;

  trenka::log::write(trenka::log::trace, "GLFW: Creating window [start]");
  window = glfwCreateWindow(width, height, window_title, nullptr, nullptr);
  trenka::log::write(trenka::log::trace, "GLFW: Creating window [finish]");
  if (window == nullptr) throw std::runtime_error("Error creating window");

  if (setting_int("maximized") != 0) {
    glfwMaximizeWindow(window);
  } else {
    centre_window(window);
  }
  // The size the window got, which the server may have made other than asked.
  glfwGetWindowSize(window, &width, &height);

  trenka::log::write(trenka::log::trace, "GLFW: Setting context [start]");
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  trenka::log::write(trenka::log::trace, "GLFW: Setting context [finish]");

  trenka::log::write(trenka::log::trace, "ImGui: Initializing OpenGL [start]");
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  // Pastes never wait on GLFW's untimed clipboard read (window_clipboard.h).
  window_clipboard::install(window);
  ImGui_ImplOpenGL3_Init();
  trenka::log::write(trenka::log::trace, "ImGui: Initializing OpenGL [finish]");

  // After the back end's own: ours replace its key, mouse-button and character
  // callbacks and queue their events; its other callbacks stay.
  glfwSetWindowSizeCallback(window, on_size);
  glfwSetWindowIconifyCallback(window, on_iconify);
  glfwSetKeyCallback(window, on_key);
  glfwSetMouseButtonCallback(window, on_mouse_button);
  glfwSetCharCallback(window, on_char);
  glfwSetCursorPosCallback(window, on_cursor);
  glfwSetDropCallback(window, on_drop);
  xdnd::watch(window);
  // After GLFW's own checks around the window and the context, which put
  // Xlib's default handler back when they end.
  x_errors::install(window);
  trenka::log::write(trenka::log::trace, "Platform initialized successfully");
}

void Platform::shutdown() {
  if (window == nullptr) return;
  trenka::config::set("window", "height", static_cast<int>(height));
  trenka::config::set("window", "width", static_cast<int>(width));
  trenka::config::set("window", "maximized", glfwGetWindowAttrib(window, GLFW_MAXIMIZED));
  ImGui_ImplOpenGL3_Shutdown();
  window_clipboard::uninstall();
  ImGui_ImplGlfw_Shutdown();
  // Mesa's dispatch table and driver keep blocks until the process ends; kept
  // mapped past glfwTerminate, their globals still point to them at exit, so
  // a leak checker does not count them.
  for (const char* part : {"libglapi", "_dri.so", "libgallium"}) ombrix::os::keep_loaded_libraries(part);
  glfwDestroyWindow(window);
  glfwTerminate();
  window = nullptr;
  input = input_state_t{};
  xdnd::forget();
}

void Platform::poll_events() {
  glfwPollEvents();
}

void Platform::new_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  hand_input();
  ImGui::NewFrame();
  caret_rule();
}

void Platform::ignore_input() {
  input.ignored = true;
  // The back end's pointer and wheel go too: ImGui clears them every frame.
  if (ImGui::GetCurrentContext() != nullptr) {
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NoMouse;
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
  }
}

void Platform::caret_rule() {
  if (focused_field == nullptr) return;
  const std::int64_t sum = idle_ms.load(std::memory_order_relaxed) + frame_ms;
  if (sum > caret_period_ms) {
    idle_ms.store(0, std::memory_order_relaxed);
    if (frames_to_draw.load(std::memory_order_relaxed) <= 0) frames_to_draw.store(2, std::memory_order_relaxed);
  } else {
    idle_ms.store(sum, std::memory_order_relaxed);
  }
}

bool Platform::update_dpi() {
  std::uint32_t dpi = 0;
  if (window != nullptr) {
    float xscale = 0.0f;
    float yscale = 0.0f;
    glfwGetWindowContentScale(window, &xscale, &yscale);
    dpi = static_cast<std::uint32_t>(std::lround(reference_dpi * xscale));
  }
  if (dpi == last_dpi) return false;
  last_dpi = dpi;
  if (dpi != 0) dpi_scale = dpi * (1.0 / reference_dpi);
  return true;
}

void Platform::take_dropped(std::function<void(const std::filesystem::path&)> fn) {
  // Taken out first: whatever fn does, each path is offered once.
  std::vector<std::filesystem::path> paths = std::move(dropped);
  dropped.clear();
  for (const auto& path : paths) {
    try {
      fn(path);
    } catch (...) {
    }
  }
}

bool Platform::drop_lands(float left, float top, float right, float bottom, bool hovered) {
  if (dropped.empty()) return false;
  if (std::isnan(drop_x) || std::isnan(drop_y)) return hovered;
  const auto x = static_cast<float>(drop_x);
  const auto y = static_cast<float>(drop_y);
  return left <= x && x < right && top <= y && y < bottom;
}

void Platform::discard_dropped() {
  for (const auto& path : dropped) {
    const std::string text = trenka::format("Nothing took the dropped file '{:s}': drop it on the data tree.",
                                            path.filename().string());
    trenka::log::write(trenka::log::warn, text);
    Status::show_text_fail(text);
  }
  dropped.clear();
  drop_x = std::nan("");
  drop_y = std::nan("");
}

void Platform::on_error(int code, const char* description) {
  guarded([&] {
    trenka::log::write_format(trenka::log::error, "GLFW [error code {:#x}], {:s}", code,
                              std::string_view(description != nullptr ? description : ""));
  });
}

void Platform::on_size(GLFWwindow*, int w, int h) {
  guarded([&] {
    width = w;
    height = h;
    usable = w > usable_side && h > usable_side;
    resize_hook();
  });
}

void Platform::on_iconify(GLFWwindow*, int iconified) {
  guarded([&] {
    usable = iconified == 0;
    if (iconified == 0) raise_frames_20();
  });
}

void Platform::on_key(GLFWwindow* w, int key, int, int action, int mods) {
  guarded([&] {
    raise_frames_20();
    if (key < 0 || action == GLFW_REPEAT) return;
    input_event_t e;
    e.kind = input_event_t::kind_t::key;
    e.code = key;
    e.down = action == GLFW_PRESS;
    e.mods = mods;
    // A modifier key's own event carries the state before it.
    if (const auto [bit, twin] = modifier_of(key); bit != 0) {
      e.modifier = true;
      const bool held = e.down || glfwGetKey(w, twin) == GLFW_PRESS;
      e.mods = held ? (mods | bit) : (mods & ~bit);
    }
    e.time = glfwGetTime();
    input.queue.push(e);
  });
}

void Platform::on_mouse_button(GLFWwindow* w, int button, int action, int mods) {
  guarded([&] {
    raise_frames_2();
    input_event_t e;
    e.kind = input_event_t::kind_t::button;
    e.code = button;
    e.down = action == GLFW_PRESS;
    e.mods = mods;
    e.time = glfwGetTime();
    if (input.cursor_known) {
      e.x = input.cursor_x;
      e.y = input.cursor_y;
    } else {
      glfwGetCursorPos(w, &e.x, &e.y);
    }
    input.queue.push(e);
  });
}

void Platform::on_char(GLFWwindow*, unsigned int code_point) {
  guarded([&] {
    raise_frames_20();
    input_event_t e;
    e.kind = input_event_t::kind_t::character;
    e.code = static_cast<int>(code_point);
    e.time = glfwGetTime();
    input.queue.push(e);
  });
}

void Platform::on_cursor(GLFWwindow*, double x, double y) {
  input.cursor_known = true;
  input.cursor_x = x;
  input.cursor_y = y;
}

std::size_t Platform::input_pending() { return input.queue.size(); }

void Platform::on_drop(GLFWwindow* w, int count, const char** paths) {
  guarded([&] {
    raise_frames_2();
    std::vector<std::filesystem::path> batch;
    for (int i = 0; i < count; ++i) {
      if (paths[i] != nullptr) batch.emplace_back(std::string(paths[i]));
    }
    // Where the drag was let go (drag_drop_point.h); else the cursor, which
    // GLFW moved to each of the drag's positions.
    double x = std::nan("");
    double y = std::nan("");
    if (const auto root = xdnd::take_drop_point(); root && w != nullptr) {
      int left = 0;
      int top = 0;
      glfwGetWindowPos(w, &left, &top);
      x = root->x - left;
      y = root->y - top;
    } else if (input.cursor_known) {
      x = input.cursor_x;
      y = input.cursor_y;
    }
    input.queue.push_drop(std::move(batch), glfwGetTime(), x, y);
  });
}

}  // namespace selkar

#pragma once
// The one GLFW window with its OpenGL 3 context and the ImGui GLFW and OpenGL3
// back ends; the input callbacks that wake the event-driven main loop; DPI.
//
//   initialize: GLFW, hints, clamped size, window, centred on its monitor,
//               context, back ends, the window's clipboard (timed pastes:
//               window_clipboard.h), our callbacks (keys, mouse buttons and
//               characters queued: input_queue.h), our X error handlers
//               (x_errors.h)
//   poll_events: the drag's queued messages noted (drag_drop_point.h), then
//               GLFW's poll, which calls the callbacks
//   new_frame:  back-end frames, the next frame's queued input (the loop kept
//               awake while more waits; none once input is ignored),
//               ImGui::NewFrame, caret rule
//   update_dpi: content scale x 96 (X11: Xft.dpi, fixed for the run)
//   shutdown:   geometry saved to the settings, back ends and window gone
//
// Every callback catches everything it meets and logs it: no exception
// unwinds through GLFW's C frames. Everything here belongs to the main thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

struct GLFWwindow;

namespace selkar {

struct size_2i {
  int w = 0;
  int h = 0;
  bool operator==(const size_2i&) const = default;
};

struct point_2i {
  int x = 0;
  int y = 0;
  bool operator==(const point_2i&) const = default;
};

// A monitor's position and current video mode size.
struct monitor_t {
  point_2i pos;
  size_2i mode;
};

// The window size from the stored one and the screen: a width above the
// screen's is the screen's, else at least 600; a height above the screen's
// minus 100 is that, else at least 480 (the screen clamp wins).
size_2i clamp_geometry(size_2i stored, size_2i screen);

// Where a window at `pos` of `size` goes when centred on the last monitor
// that strictly contains its centre; nothing when none does.
std::optional<point_2i> centre_on_monitor(point_2i pos, size_2i size, const std::vector<monitor_t>& monitors);

class Platform {
 public:
  static inline GLFWwindow* window = nullptr;
  static inline std::int32_t width = 0;
  static inline std::int32_t height = 0;
  static inline bool usable = true;
  static inline std::uint32_t last_dpi = 0xFFFF;
  static inline double dpi_scale = 1.0;
  static inline std::int64_t frame_ms = 0;
  static inline void* focused_field = nullptr;
  static inline std::function<void()> resize_hook;
  // Files dropped on the window, handed over by the frame whose turn in the
  // input queue they reached (input_queue.h); reported and cleared after the
  // frame when no part took them.
  static inline std::vector<std::filesystem::path> dropped;
  // Where they were dropped, in window coordinates; NaN when not known.
  static inline double drop_x = std::numeric_limits<double>::quiet_NaN();
  static inline double drop_y = std::numeric_limits<double>::quiet_NaN();

  // Throws std::runtime_error "Error initializing GLFW" / "Error creating window".
  static void initialize();
  static void shutdown();
  // The window's events, each to its callback; the drag's own drop point is
  // noted first (drag_drop_point.h).
  static void poll_events();
  static void new_frame();
  // From now on the user's keys, characters, mouse and drops reach nothing:
  // queued and later ones are dropped and held ones released (a closing
  // window). Until shutdown.
  static void ignore_input();
  // The caret rule alone (new_frame applies it after ImGui::NewFrame).
  static void caret_rule();
  static bool update_dpi();
  // Hands every queued path, unchanged and in order, to fn (an exception from
  // fn is dropped), then empties the queue.
  static void take_dropped(std::function<void(const std::filesystem::path&)> fn);
  // Whether the queued drop belongs to the area [left, right) x [top, bottom):
  // by where it was dropped, or by `hovered` when that is not known.
  static bool drop_lands(float left, float top, float right, float bottom, bool hovered);
  // After a frame: the paths no part took are logged and named in the status
  // bar, then the queue is emptied.
  static void discard_dropped();

  static void on_error(int code, const char* description);
  static void on_size(GLFWwindow* window, int width, int height);
  static void on_iconify(GLFWwindow* window, int iconified);
  static void on_key(GLFWwindow* window, int key, int scancode, int action, int mods);
  static void on_mouse_button(GLFWwindow* window, int button, int action, int mods);
  static void on_char(GLFWwindow* window, unsigned int code_point);
  static void on_cursor(GLFWwindow* window, double x, double y);
  // Key, button and character events not yet handed to ImGui.
  static std::size_t input_pending();
  static void on_drop(GLFWwindow* window, int count, const char** paths);
};

}  // namespace selkar

#pragma once
// Pings a window's main loop with _NET_WM_PING, for the window tests
// (xcapture --turns) and the window benchmarks (window_turns). A GLFW window
// answers a ping while it polls its events, once at the start of every turn
// of its loop, so a ping sent once the one before was answered is answered a
// turn later.
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace ombrix::test::ping {

struct atoms_t {
  Atom protocols;
  Atom ping;
};

inline atoms_t atoms(Display* display) {
  return {XInternAtom(display, "WM_PROTOCOLS", False), XInternAtom(display, "_NET_WM_PING", False)};
}

// The tag of this process's ping number `i`: format-32 data travels as 32
// bits, so the tag keeps within them and tells this run's answers from any
// other client's.
inline long tag_of(long i) { return ((static_cast<long>(getpid()) & 0x7ff) << 20) | (i & 0xfffff); }

inline void send(Display* display, Window window, const atoms_t& a, long tag) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = a.protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(a.ping);
  event.xclient.data.l[1] = tag;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

// Waits for the answer to `tag`; false once `deadline` has passed or, checked
// at least every `check`, `stop()` is true. The window sends its answer to
// the root window, whose substructure events the caller selected.
template <class Stop>
bool wait_answer(Display* display, const atoms_t& a, long tag, std::chrono::steady_clock::time_point deadline,
                 std::chrono::milliseconds check, Stop&& stop) {
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == a.protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == a.ping && event.xclient.data.l[1] == tag)
        return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || stop()) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min(left, check).count()));
  }
}

}  // namespace ombrix::test::ping

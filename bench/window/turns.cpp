// window_turns: the turns of a window's main loop, timed from outside. The
// program answers _NET_WM_PING when it polls its events, once at the start of
// every turn; a ping sent as soon as the one before was answered is answered
// at the start of the next turn, so the time between two answers is one turn.
//   window_turns WINDOW FILE STOP
// pings WINDOW back to back and appends one line per answer to FILE,
//   <answer time, CLOCK_MONOTONIC s> <turn ms>
// until the file STOP exists (checked between pings) or the window is gone.
// Exit status 0 when stopped, 1 on a usage error, 2 without a display, 3 when
// the window went away or a ping went unanswered for 10 minutes.
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int unanswered_ms = 600'000;
constexpr int poll_ms = 200;

struct display_deleter_t {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using display_t = std::unique_ptr<Display, display_deleter_t>;

struct file_closer_t {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_t = std::unique_ptr<std::FILE, file_closer_t>;

bool window_gone = false;

int note_error(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow) window_gone = true;
  return 0;
}

double monotonic_s() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Waits for the answer carrying `tag`; false after unanswered_ms, or when the
// stop file appears meanwhile (the window may then be closing).
bool wait_answer(Display* d, Atom protocols, Atom ping, long tag, const char* stop) {
  for (int waited = 0; waited < unanswered_ms; waited += poll_ms) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == ClientMessage && event.xclient.message_type == protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == tag)
        return true;
    }
    if (access(stop, F_OK) == 0) return false;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, poll_ms);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: window_turns WINDOW FILE STOP\n", stderr);
    return 1;
  }
  char* end = nullptr;
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (end == argv[1] || *end != '\0' || id == 0) {
    std::fputs("window_turns: WINDOW must be a window id\n", stderr);
    return 1;
  }
  const char* stop = argv[3];
  file_t out(std::fopen(argv[2], "a"));
  if (!out) {
    std::fprintf(stderr, "window_turns: cannot open '%s'\n", argv[2]);
    return 1;
  }
  display_t display(XOpenDisplay(nullptr));
  if (!display) {
    std::fputs("window_turns: cannot open the display in $DISPLAY\n", stderr);
    return 2;
  }
  Display* d = display.get();
  XSetErrorHandler(note_error);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  const auto window = static_cast<Window>(id);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
  double last = -1.0;
  for (long i = 1; access(stop, F_OK) != 0; ++i) {
    // Format-32 data travels as 32 bits: the tag tells this run's answers
    // from any other client's within them.
    const long tag = ((static_cast<long>(getpid()) & 0x7ff) << 20) | (i & 0xfffff);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = tag;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
    if (window_gone) return 3;
    if (!wait_answer(d, protocols, ping, tag, stop)) return access(stop, F_OK) == 0 ? 0 : 3;
    const double now = monotonic_s();
    // The first answer only starts the clock: its ping was sent mid-turn.
    if (last >= 0.0) std::fprintf(out.get(), "%.6f %.3f\n", now, (now - last) * 1e3);
    std::fflush(out.get());
    last = now;
  }
  return 0;
}

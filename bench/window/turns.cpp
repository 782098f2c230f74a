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
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/ui/window_ping.h"

namespace {

namespace ping = ombrix::test::ping;

constexpr std::chrono::minutes unanswered{10};
constexpr std::chrono::milliseconds stop_check{200};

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
  const ping::atoms_t atoms = ping::atoms(d);
  const auto stopped = [stop] { return access(stop, F_OK) == 0; };
  double last = -1.0;
  for (long i = 1; !stopped(); ++i) {
    const long tag = ping::tag_of(i);
    ping::send(d, window, atoms, tag);
    if (window_gone) return 3;
    if (!ping::wait_answer(d, atoms, tag, std::chrono::steady_clock::now() + unanswered, stop_check, stopped))
      return stopped() ? 0 : 3;
    const double now = monotonic_s();
    // The first answer only starts the clock: its ping was sent mid-turn.
    if (last >= 0.0) std::fprintf(out.get(), "%.6f %.3f\n", now, (now - last) * 1e3);
    std::fflush(out.get());
    last = now;
  }
  return 0;
}

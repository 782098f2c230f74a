/*
 * Times the drawn frames for a benchmark file that open() sets up. One function-local state is
 * shared by every call. begin_frame stamps the wall clock and the thread CPU clock.
 * draw_data_frame records CPU time and when the draw data was ready, note_frame adds tags, and
 * end_frame writes and flushes the line, then sleeps to pad the frame to pace_ms. The calls must
 * come in that order, with the file open.
 */
#include "ui/shell/frame_stats.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ui/shell/redraw.h"
#include "ui/shell/trace.h"

namespace selkar::frame_stats {

namespace {

struct state_t {
  std::FILE* file = nullptr;
  timespec start_wall{};
  timespec start_cpu{};
  timespec drawn_wall{};
  double cpu_ms = 0.0;
  std::string tags;
};

state_t& state() {
  static state_t s;
  return s;
}

timespec now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t;
}

// The nanosecond difference may be negative: 1 s 900000000 ns to 2 s 100000000 ns gives 1000 − 800
// = 200 ms.
double ms_between(const timespec& a, const timespec& b) {
  return static_cast<double>(b.tv_sec - a.tv_sec) * 1e3 + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-6;
}

}  // namespace

void open() {
  const char* path = std::getenv("OMBRIX_BENCH_FRAMES");
  if (path == nullptr || *path == '\0') return;
  state().file = std::fopen(path, "a");
  if (state().file == nullptr) {
    log_format(trenka::log::error, "Cannot open the frame statistics file '{:s}'", path);
    return;
  }
  // active is set only after the file opened, so end_frame never writes to a null file.
  active = true;
  raise_frames_2();
}

void begin_frame() {
  state_t& s = state();
  s.tags.clear();
  s.start_wall = now(CLOCK_MONOTONIC);
  s.start_cpu = now(CLOCK_THREAD_CPUTIME_ID);
  // Without a draw_data_frame call, wall reads 0 and the whole frame counts as render.
  s.drawn_wall = s.start_wall;
}

void draw_data_frame() {
  state_t& s = state();
  s.cpu_ms = ms_between(s.start_cpu, now(CLOCK_THREAD_CPUTIME_ID));
  s.drawn_wall = now(CLOCK_MONOTONIC);
}

void end_frame() {
  state_t& s = state();
  const timespec end = now(CLOCK_MONOTONIC);
  // The start time in seconds, for the six-decimal first column.
  const double start = static_cast<double>(s.start_wall.tv_sec) + static_cast<double>(s.start_wall.tv_nsec) * 1e-9;
  std::fprintf(s.file, "%.6f %.3f %.3f %.3f%s\n", start, s.cpu_ms, ms_between(s.start_wall, s.drawn_wall),
               ms_between(s.drawn_wall, end), s.tags.c_str());
  std::fflush(s.file);
  const double spent = ms_between(s.start_wall, end);
  // For example, a 10.5 ms frame sleeps 5500 µs; a frame of 16 ms or more does not sleep.
  if (spent < static_cast<double>(pace_ms))
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>((pace_ms - spent) * 1e3)));
  raise_frames_2();
}

void note_frame(std::string_view tag) {
  state_t& s = state();
  // Each tag follows a space, so the line ends like "... 3.200 tagA tagB".
  s.tags += ' ';
  s.tags += tag;
}

}  // namespace selkar::frame_stats

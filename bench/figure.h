#pragma once
// Harness of the benchmark programs. A program lists its figures; run.sh runs
// each figure in a process of its own, so that the peak RSS it prints belongs
// to that figure alone (after one untimed run):
//   bench_x <data> --list      one figure name per line
//   bench_x <data> <figure>    "<figure>\t<best seconds>\t<peak RSS KiB>"
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ombrix::bench {

struct figure_t {
  std::string name;
  int repeats;
  // Runs the figure once; false when the result is wrong (the run then fails).
  std::function<bool(const std::string& data)> body;
};

// Sets the peak resident size to the present one (Linux 4.0 and later).
inline void reset_peak_rss() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The peak resident size since the last reset, in KiB.
inline long peak_rss_kib() {
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kib = -1;
    while (kib < 0 && std::fgets(line, sizeof line, f)) std::sscanf(line, "VmHWM: %ld kB", &kib);
    std::fclose(f);
    if (kib >= 0) return kib;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

inline int run(int argc, char** argv, const std::vector<figure_t>& figures) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <data folder> --list | <figure>\n", argv[0]);
    return 2;
  }
  const std::string data = argv[1], wanted = argv[2];
  if (wanted == "--list") {
    for (const auto& f : figures) std::printf("%s\n", f.name.c_str());
    return 0;
  }
  for (const auto& f : figures) {
    if (f.name != wanted) continue;
    // One untimed run, as the peer scripts do; the peak then counts the
    // timed runs only.
    if (!f.body(data)) {
      std::fprintf(stderr, "%s: wrong result\n", f.name.c_str());
      return 1;
    }
    reset_peak_rss();
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < f.repeats; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      if (!f.body(data)) {
        std::fprintf(stderr, "%s: wrong result\n", f.name.c_str());
        return 1;
      }
      std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
      best = std::min(best, dt.count());
    }
    std::printf("%s\t%.6f\t%ld\n", f.name.c_str(), best, peak_rss_kib());
    std::fflush(stdout);
    return 0;
  }
  std::fprintf(stderr, "no figure %s\n", wanted.c_str());
  return 2;
}

}  // namespace ombrix::bench

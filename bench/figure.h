#pragma once
// Timing helper of the benchmark programs: runs a body a few times and prints
// the best wall time as "<figure>\t<seconds>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

namespace ombrix::bench {

template <typename Body>
void figure(const std::string& name, int repeats, Body&& body) {
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < repeats; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    best = std::min(best, dt.count());
  }
  std::printf("%s\t%.6f\n", name.c_str(), best);
  std::fflush(stdout);
}

}  // namespace ombrix::bench

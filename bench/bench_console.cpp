// The output console in a headless GUI (no GL).
//   console.frame.<n>MB           one frame after n MB of output (the console
//                                 keeps its last 16 MB)
//   console.frame_new_line.<n>MB  one frame that takes in one new line
//   console.append.4_threads      4 threads append 8 MB of lines while the
//                                 console is drawn every frame
//   console.append.max_wait       the longest single append in that run, and
//   console.append.wait_p999      the time 99.9% of the appends stay within
//                                 (not body times: these figures print them
//                                 directly), to set beside a frame: writers
//                                 wait for a swap, never for a whole frame; the
//                                 longest also holds the scheduler's pauses
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/figure.h"
#include "tests/support/imgui_headless.h"
#include "ui/workspace/output_console.h"

namespace {

using selkar::tb4::Console;
using clock_type = std::chrono::steady_clock;

constexpr std::size_t megabyte = std::size_t{1} << 20;
constexpr int line_bytes = 80;
constexpr int append_threads = 4;
constexpr std::size_t append_total = 8 * megabyte;

// Numbered lines of line_bytes bytes, `bytes` in all.
std::string lines_of(std::size_t bytes, int first = 0) {
  std::string text;
  text.reserve(bytes);
  for (int i = first; text.size() + line_bytes <= bytes; ++i) {
    std::string line = "line " + std::to_string(i) + " value=" + std::to_string(i * 0.25) + " ";
    line.resize(line_bytes - 1, '.');
    text += line;
    text += '\n';
  }
  return text;
}

struct scene_t {
  ombrix::test::HeadlessImGui gui;
  Console console{[] { return std::int64_t{0}; }};

  void frame() {
    gui.frame([this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 780));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
      console.draw_output(selkar::gfx::gto_t{0, 0, 0, 0, 1180, 760, 1});
      ImGui::End();
    });
  }
};

scene_t& scene_of(int mb) {
  static std::map<int, std::unique_ptr<scene_t>> scenes;
  auto& scene = scenes[mb];
  if (!scene) {
    scene = std::make_unique<scene_t>();
    scene->console.set_text({});
    const std::string piece = lines_of(megabyte);
    for (int i = 0; i < mb; ++i) {
      scene->console.append_stdout(piece);
      scene->frame();
    }
    scene->frame();
  }
  return *scene;
}

bool frame_of(int mb) {
  scene_t& scene = scene_of(mb);
  scene.frame();
  return scene.console.text().size() <= Console::max_bytes && scene.console.widest() > 0;
}

bool frame_new_line_of(int mb) {
  scene_t& scene = scene_of(mb);
  scene.console.append_stdout("one more line of output\n");
  scene.frame();
  return scene.console.text().size() <= Console::max_bytes;
}

struct append_run_t {
  double seconds = 0;
  double max_wait = 0;
  double p999_wait = 0;
  double mean_frame = 0;
  bool ok = false;
};

// 4 writers of 80-byte lines; the main thread draws until they are done.
append_run_t append_run() {
  scene_t& scene = scene_of(1);
  scene.console.set_text({});
  std::atomic<int> running{append_threads};
  std::vector<std::vector<double>> waits(append_threads);
  const auto t0 = clock_type::now();
  std::vector<std::thread> threads;
  for (int w = 0; w < append_threads; ++w) {
    threads.emplace_back([&, w] {
      const std::string text = lines_of(append_total / append_threads, w * 1000000);
      for (std::size_t at = 0; at < text.size(); at += line_bytes) {
        const auto a = clock_type::now();
        scene.console.append_stdout(std::string_view(text).substr(at, line_bytes));
        waits[w].push_back(std::chrono::duration<double>(clock_type::now() - a).count());
      }
      running.fetch_sub(1);
    });
  }
  int frames = 0;
  double frame_time = 0;
  while (running.load() > 0) {
    const auto a = clock_type::now();
    scene.frame();
    frame_time += std::chrono::duration<double>(clock_type::now() - a).count();
    ++frames;
  }
  for (auto& t : threads) t.join();
  append_run_t run;
  run.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
  std::vector<double> all;
  for (const auto& w : waits) all.insert(all.end(), w.begin(), w.end());
  std::sort(all.begin(), all.end());
  run.max_wait = all.empty() ? 0 : all.back();
  run.p999_wait = all.empty() ? 0 : all[all.size() * 999 / 1000];
  run.mean_frame = frames > 0 ? frame_time / frames : 0;
  const std::size_t per_thread = lines_of(append_total / append_threads).size();
  run.ok = scene.console.text().size() == append_threads * per_thread;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const bool max_wait = argc >= 3 && std::strcmp(argv[2], "console.append.max_wait") == 0;
  const bool p999_wait = argc >= 3 && std::strcmp(argv[2], "console.append.wait_p999") == 0;
  if (max_wait || p999_wait) {
    append_run();  // untimed, as the harness does
    const append_run_t run = append_run();
    std::fprintf(stderr,
                 "console: 8 MB from 4 threads in %.3f s (%.0f MB/s), %.3f ms a frame, appends within %.3f ms "
                 "(99.9%%), longest %.3f ms\n",
                 run.seconds, 8 / run.seconds, run.mean_frame * 1e3, run.p999_wait * 1e3, run.max_wait * 1e3);
    std::printf("%s\t%.6f\t%ld\n", argv[2], max_wait ? run.max_wait : run.p999_wait, ombrix::bench::peak_rss_kib());
    return run.ok ? 0 : 1;
  }
  return ombrix::bench::run(
      argc, argv,
      {
          {"console.frame.1MB", 50, [](const std::string&) { return frame_of(1); }},
          {"console.frame.10MB", 50, [](const std::string&) { return frame_of(10); }},
          {"console.frame.100MB", 50, [](const std::string&) { return frame_of(100); }},
          {"console.frame_new_line.1MB", 50, [](const std::string&) { return frame_new_line_of(1); }},
          {"console.frame_new_line.100MB", 50, [](const std::string&) { return frame_new_line_of(100); }},
          {"console.append.4_threads", 3, [](const std::string&) { return append_run().ok; }},
          {"console.append.max_wait", 1, [](const std::string&) { return append_run().ok; }},
          {"console.append.wait_p999", 1, [](const std::string&) { return append_run().ok; }},
      });
}

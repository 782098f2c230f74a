// One frame of a line series of 1e3 .. 1e7 samples, smooth or noisy, with all
// of it or 1% in view, drawn into a 1000 x 400 area: through a painter that
// only counts its calls, and through the screen painter inside a headless GUI
// frame (no GL). The untimed first run makes the series' min/max summary, so
// the figures are frames after the first: report.py holds 1e7 within 2x of
// 1e4. Primitives per frame and ns per visible sample go to standard error
// with their goal.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/counting_painter.h"
#include "bench/figure.h"
#include "tests/support/imgui_headless.h"
#include "ui/charts/painter.h"
#include "ui/charts/painter_imgui.h"
#include "ui/charts/scaler.h"
#include "ui/charts/series_drawing.h"
#include "ui/charts/series_summary.h"

namespace {

namespace ch = selkar::tb4::ch;
namespace gfx = selkar::gfx;

constexpr double frame_width = 1000;
constexpr double frame_height = 400;
// Primitives per frame may reach this many times the width.
constexpr double primitives_per_pixel_goal = 2.0;

// Counts primitives and draws nothing.
struct NullPainter : ombrix::bench::CountingPainter {
  NullPainter() : CountingPainter(frame_width, frame_height) {}
};

// The screen painter, counting the lines it draws.
class CountingScreenPainter : public gfx::PainterImGui {
 public:
  CountingScreenPainter() : PainterImGui(0, 0, frame_width, frame_height) {}
  void line(const gfx::rgba_t& colour, double x1, double y1, double x2, double y2, double width) override {
    ++lines;
    PainterImGui::line(colour, x1, y1, x2, y2, width);
  }
  std::size_t lines = 0;
};

struct scene_t {
  std::vector<double> x, y;
  std::uint64_t first = 0, end = 0;
  ch::MinMaxSummary summary;
  ch::ScalerLinear sx{1.0}, sy{1.0};
  std::unique_ptr<ombrix::test::HeadlessImGui> gui;
  std::size_t primitives = 0;
  double best_seconds = std::numeric_limits<double>::infinity();
};

scene_t& scene_of(std::uint64_t n, bool noisy, bool all, bool screen) {
  static std::unique_ptr<scene_t> scene;
  if (scene) return *scene;
  scene = std::make_unique<scene_t>();
  auto& s = *scene;
  std::mt19937_64 random(5);
  std::normal_distribution<double> noise(0.0, 0.2);
  s.x.resize(n);
  s.y.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    s.x[i] = static_cast<double>(i) * 1e-3;
    s.y[i] = std::sin(6.0 * M_PI * static_cast<double>(i) / static_cast<double>(n)) + (noisy ? noise(random) : 0.0);
  }
  const std::uint64_t visible = all ? n : n / 100;
  s.first = (n - visible) / 2;
  s.end = s.first + visible;
  s.sx.set_view_range(s.x[s.first], s.x[s.end - 1]);
  s.sx.set_transform(frame_width, 1, 0);
  const auto [lo, hi] = std::minmax_element(s.y.begin(), s.y.end());
  s.sy.set_view_range(*lo, *hi);
  s.sy.set_transform(frame_height, -1, frame_height);
  if (screen) s.gui = std::make_unique<ombrix::test::HeadlessImGui>();
  return s;
}

ch::series_draw_t series_of(scene_t& s) {
  ch::series_draw_t d;
  d.x = s.x.data();
  d.y = s.y.data();
  d.size = s.x.size();
  d.first = s.first;
  d.end = s.end;
  d.colour = {0.21f, 0.48f, 0.96f, 1.0f};
  d.summary = &s.summary;
  return d;
}

bool frame(std::uint64_t n, bool noisy, bool all, bool screen) {
  auto& s = scene_of(n, noisy, all, screen);
  const auto d = series_of(s);
  const auto t0 = std::chrono::steady_clock::now();
  if (screen) {
    s.gui->frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(frame_width + 20, frame_height + 20));
      ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration);
      CountingScreenPainter painter;
      ch::draw_series_line(painter, s.sx, s.sy, d);
      s.primitives = painter.lines;
      ImGui::End();
    });
  } else {
    NullPainter painter;
    ch::draw_series_line(painter, s.sx, s.sy, d);
    s.primitives = painter.primitives;
  }
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  s.best_seconds = std::min(s.best_seconds, dt.count());
  return s.primitives > 0;
}

void tell(const std::string& name) {
  static std::string figure;
  figure = name;
  std::atexit([] {
    // The one scene of this process.
    auto& s = scene_of(0, false, false, false);
    const double visible = static_cast<double>(s.end - s.first);
    const double goal = primitives_per_pixel_goal * frame_width;
    std::fprintf(stderr, "%s: %.2f ns/sample, %zu primitives per frame (goal <= %.0f)%s\n", figure.c_str(),
                 s.best_seconds * 1e9 / visible, s.primitives, goal,
                 static_cast<double>(s.primitives) > goal && visible > 8 * frame_width ? " !" : "");
  });
}

std::vector<ombrix::bench::figure_t> figures() {
  std::vector<ombrix::bench::figure_t> out;
  const std::vector<std::pair<const char*, std::uint64_t>> sizes{
      {"1e3", 1'000}, {"1e4", 10'000}, {"1e5", 100'000}, {"1e6", 1'000'000}, {"1e7", 10'000'000}};
  for (const bool screen : {false, true}) {
    for (const bool noisy : {false, true}) {
      for (const bool all : {true, false}) {
        for (const auto& [label, n] : sizes) {
          if (!all && n < 100'000) continue;  // 1% of fewer samples is a handful
          const std::string name = std::string("series_line.") + (noisy ? "noisy." : "smooth.") + label +
                                   (all ? ".all." : ".1%.") + (screen ? "screen" : "null");
          const std::uint64_t count = n;
          out.push_back({name, screen ? 20 : 50, [=](const std::string&) {
                           // After the scene is made, so that the report at exit still sees it.
                           const bool drawn = frame(count, noisy, all, screen);
                           static bool told = false;
                           if (!told) tell(name);
                           told = true;
                           return drawn;
                         }});
        }
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) { return ombrix::bench::run(argc, argv, figures()); }

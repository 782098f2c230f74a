// One frame of a chart page in a headless GUI (no GL): 8 line charts in two
// columns, each plotting the same 5 series of 1e6 samples (smooth or noisy),
// through Page::refresh as the workspace calls it (objects, the screen
// painter, the drop target, the mouse and the context menu of every chart).
// The untimed first run builds each series' min/max summary. Goal: a frame
// within 1/60 s (report.py).
#include <imgui.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/services/ilc.h"
#include "bench/figure.h"
#include "bench/page_frame.h"
#include "tests/support/imgui_headless.h"
#include "ui/charts/chart2d.h"
#include "ui/charts/page.h"
#include "ui/charts/series.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace ch = selkar::tb4::ch;

constexpr int chart_count = 8;
constexpr int series_count = 5;
constexpr std::uint64_t samples = 1'000'000;
constexpr float page_width = 1600;
constexpr float page_height = 900;

struct scene_t {
  ombrix::test::HeadlessImGui gui;
  selkar::tb4::TB4 tb4;

  explicit scene_t(bool noisy) {
    tb4.new_page("bench", 1);
    ch::Page& page = *tb4.pages[0];
    page.columns = 2;
    std::mt19937_64 random(5);
    std::normal_distribution<double> noise(0.0, 0.2);
    trenka::shared_vector<double> x;
    x.resize(samples);
    for (std::uint64_t i = 0; i < samples; ++i) x.data()[i] = static_cast<double>(i) * 1e-3;
    std::vector<trenka::shared_vector<double>> ys(series_count);
    for (int s = 0; s < series_count; ++s) {
      ys[s].resize(samples);
      for (std::uint64_t i = 0; i < samples; ++i)
        ys[s].data()[i] = std::sin((2.0 + s) * M_PI * static_cast<double>(i) / samples) + (noisy ? noise(random) : 0.0);
    }
    for (int c = 0; c < chart_count; ++c) {
      auto chart = page.create_chart(100 + c, ch::type_line);
      for (int s = 0; s < series_count; ++s) {
        trenka::ilc::dto_chart_t record;
        record.full_name = "bench.s" + std::to_string(s);
        record.name = record.full_name;
        record.x.data = x;
        record.y.data = ys[s];
        page.on_plot(chart, ch::create_dco(record));
      }
    }
  }

  bool frame() { return ombrix::bench::page_frame(gui, tb4, page_width, page_height); }
};

bool frame_of(bool noisy) {
  static std::unique_ptr<scene_t> scene;
  if (!scene) scene = std::make_unique<scene_t>(noisy);
  return scene->frame();
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(argc, argv,
                            {
                                {"page.frame.smooth.8x5x1e6", 20, [](const std::string&) { return frame_of(false); }},
                                {"page.frame.noisy.8x5x1e6", 20, [](const std::string&) { return frame_of(true); }},
                            });
}

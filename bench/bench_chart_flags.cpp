// Charts with many vertical flags (one label each, placed clear of the legend
// and of each other): one frame of a page in a headless GUI (no GL) through
// Page::refresh, with one line chart and with four, each flag replicated to
// every chart, also with the x view moving each frame (every label placed
// again); and the PNG save of one chart that ombrix.save runs. Each
// figure "<figure>/no_flags" is the same without flags. Goal: a frame within
// 1/60 s at 400 flags on one chart and at 150 on four (report.py).
#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/services/ilc.h"
#include "bench/figure.h"
#include "bench/page_frame.h"
#include "tests/support/imgui_headless.h"
#include "ui/charts/chart.h"
#include "ui/charts/page.h"
#include "ui/charts/printer.h"
#include "ui/charts/series.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace ch = selkar::tb4::ch;

constexpr std::uint64_t samples = 10'000;
constexpr double time_span = 100.0;
constexpr float page_width = 1600;
constexpr float page_height = 900;

struct scene_t {
  ombrix::test::HeadlessImGui gui;
  selkar::tb4::TB4 tb4;

  scene_t(int charts, int flags) {
    tb4.new_page("bench", 1);
    ch::Page& page = *tb4.pages[0];
    page.columns = charts > 1 ? 2 : 1;
    trenka::shared_vector<double> x, y;
    x.resize(samples);
    y.resize(samples);
    for (std::uint64_t i = 0; i < samples; ++i) {
      x.data()[i] = time_span * static_cast<double>(i) / samples;
      y.data()[i] = std::sin(2.0 * M_PI * static_cast<double>(i) / samples);
    }
    for (int c = 0; c < charts; ++c) {
      auto chart = page.create_chart(100 + c, ch::type_line);
      trenka::ilc::dto_chart_t record;
      record.full_name = "bench.s" + std::to_string(c);
      record.name = record.full_name;
      record.x.data = x;
      record.y.data = y;
      page.on_plot(chart, ch::create_dco(record));
    }
    // Spread over the time span, as the events of a flight test.
    for (int f = 0; f < flags; ++f)
      tb4.create_flag(ch::no_color, time_span * (f + 0.5) / flags, "event " + std::to_string(f));
  }

  std::size_t flags_shown() const {
    std::size_t n = 0;
    for (const auto& chart : tb4.pages[0]->charts) n += chart->objects.size();
    return n;
  }

  bool frame() { return ombrix::bench::page_frame(gui, tb4, page_width, page_height); }
};

scene_t& scene_of(int charts, int flags) {
  static std::unique_ptr<scene_t> scene;
  if (!scene) scene = std::make_unique<scene_t>(charts, flags);
  return *scene;
}

bool frame_of(int charts, int flags) {
  scene_t& scene = scene_of(charts, flags);
  return scene.flags_shown() == static_cast<std::size_t>(charts * flags) && scene.frame();
}

// Each frame a slightly other x view: every label is placed again.
bool panning_frame_of(int charts, int flags) {
  static int turn = 0;
  scene_t& scene = scene_of(charts, flags);
  const double shift = (++turn % 2) * time_span * 1e-3;
  for (const auto& chart : scene.tb4.pages[0]->charts) chart->set_view_x(shift, time_span + shift);
  return frame_of(charts, flags);
}

bool save_of(const std::string& data, int flags) {
  scene_t& scene = scene_of(1, flags);
  const std::filesystem::path path = std::filesystem::path(data) / "chart_flags_bench.png";
  std::filesystem::remove(path);
  selkar::tb4::pn::PrinterPNG printer(0.0, 0.0);
  printer.save_chart(path, scene.tb4.pages[0]->charts[0].get());
  return std::filesystem::exists(path) && std::filesystem::file_size(path) > 0;
}

ombrix::bench::figure_t frame_figure(const std::string& name, int charts, int flags) {
  return {name, 20, [=](const std::string&) { return frame_of(charts, flags); }};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<ombrix::bench::figure_t> figures;
  for (const int flags : {5, 50, 200, 400}) {
    const std::string name = "chart_flags.frame.1x" + std::to_string(flags);
    figures.push_back(frame_figure(name, 1, flags));
    figures.push_back(frame_figure(name + "/no_flags", 1, 0));
  }
  figures.push_back({"chart_flags.frame.1x400.panning", 20, [](const std::string&) { return panning_frame_of(1, 400); }});
  figures.push_back(
      {"chart_flags.frame.1x400.panning/no_flags", 20, [](const std::string&) { return panning_frame_of(1, 0); }});
  figures.push_back(frame_figure("chart_flags.frame.4x150", 4, 150));
  figures.push_back(frame_figure("chart_flags.frame.4x150/no_flags", 4, 0));
  figures.push_back({"chart_flags.save.600", 3, [](const std::string& data) { return save_of(data, 600); }});
  figures.push_back({"chart_flags.save.600/no_flags", 3, [](const std::string& data) { return save_of(data, 0); }});
  return ombrix::bench::run(argc, argv, figures);
}

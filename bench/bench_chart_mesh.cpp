// Frames of the 3D surface chart on meshes of 100², 300² and 1000² grid
// points (a sinc surface) on an 800 x 400 area, through a painter that only
// counts what it is handed: the first frame after the rotation changed (the
// faces are built, transformed and sorted) and a steady frame at a fixed view
// (the kept faces are filled). report.py holds a steady frame at 300² to a
// fifth of the first one. Vertices handed to the painter per frame go to
// standard error.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/counting_painter.h"
#include "bench/figure.h"
#include "ui/charts/chart3d_mesh.h"

namespace {

namespace ch = selkar::tb4::ch;
namespace gfx = selkar::gfx;

constexpr double frame_width = 800;
constexpr double frame_height = 400;

struct CountingPainter : ombrix::bench::CountingPainter {
  CountingPainter() : ombrix::bench::CountingPainter(frame_width, frame_height) {}
};

// sin(r) / r over [-10, 10]² on n x n points.
std::shared_ptr<ch::dco_t> sinc(std::size_t n) {
  std::vector<double> grid(n), heights(n * n);
  for (std::size_t k = 0; k < n; ++k) grid[k] = -10.0 + 20.0 * static_cast<double>(k) / static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const double r = std::hypot(grid[j], grid[i]);
      heights[j + i * n] = r > 0 ? std::sin(r) / r : 1.0;
    }
  auto s = std::make_shared<ch::dco_t>();
  s->name = "sinc";
  s->x.assign(n, grid.data());
  s->z.assign(n, grid.data());
  s->y.assign(n * n, heights.data());
  return s;
}

ch::Chart3DMesh& chart_of(std::size_t n) {
  static std::map<std::size_t, std::unique_ptr<ch::Chart3DMesh>> charts;
  auto& chart = charts[n];
  if (!chart) {
    chart = std::make_unique<ch::Chart3DMesh>(1);
    chart->add_series(sinc(n));
    chart->rotate(10, 0);
    CountingPainter painter;
    chart->draw(painter);
  }
  return *chart;
}

// One frame through the drawing template; `turn` first changes the rotation,
// so that the faces are built again.
bool frame(std::size_t n, bool turn, const char* figure) {
  ch::Chart3DMesh& chart = chart_of(n);
  if (turn) chart.rotate(1, 0);
  const std::uint64_t builds = chart.builds();
  CountingPainter painter;
  chart.draw(painter);
  const std::uint64_t faces = (n - 1) * (n - 1);
  static std::map<std::string, bool> told;
  if (!told[figure]) {
    told[figure] = true;
    std::fprintf(stderr, "%s: %llu vertices per frame (%llu faces)\n", figure,
                 static_cast<unsigned long long>(painter.vertices), static_cast<unsigned long long>(faces));
  }
  return chart.faces().size() == faces && painter.vertices >= 6 * faces && chart.builds() == builds + (turn ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<ombrix::bench::figure_t> figures;
  const struct {
    const char* name;
    std::size_t n;
    int repeats;
  } sizes[] = {{"100", 100, 20}, {"300", 300, 10}, {"1000", 1000, 3}};
  for (const auto& size : sizes) {
    for (const bool turn : {true, false}) {
      const std::string name = std::string("mesh_chart.") + (turn ? "first" : "steady") + "." + size.name;
      figures.push_back(
          {name, size.repeats, [n = size.n, turn, name](const std::string&) { return frame(n, turn, name.c_str()); }});
    }
  }
  return ombrix::bench::run(argc, argv, figures);
}

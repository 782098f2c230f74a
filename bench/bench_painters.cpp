// Printing one chart of 1e6 noisy samples, each segment one `line` as the
// time charts draw it: to an A4 PDF and to a 1600 x 1000 PNG. The file size
// goes to standard error beside the figures.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "ui/charts/painter_pdf.h"
#include "ui/charts/painter_png.h"

namespace {

// One million samples give 999,999 segments in each print.
constexpr std::size_t samples = 1'000'000;

const std::vector<double>& noisy() {
  // Built once with a fixed seed, so the PDF and PNG draw the same data.
  static const std::vector<double> values = [] {
    std::mt19937_64 random(42);
    std::normal_distribution<double> noise(0.0, 0.2);
    std::vector<double> v(samples);
    for (std::size_t i = 0; i < samples; ++i) v[i] = std::sin(i * 1e-4) + noise(random);
    return v;
  }();
  return values;
}

// Sample i sits at x = i·dx; y is centred at h/2, one unit of value going up h/4 (h = 1000: value
// 1 at y = 250).
void draw_chart(selkar::gfx::Painter& painter) {
  const auto& v = noisy();
  const double w = painter.area_width();
  const double h = painter.area_height();
  // Dividing by samples − 1 puts the last sample at x = w.
  const double dx = w / static_cast<double>(samples - 1);
  const selkar::gfx::rgba_t colour{0.21f, 0.48f, 0.96f, 1};
  for (std::size_t i = 1; i < samples; ++i)
    painter.line(colour, (i - 1) * dx, h / 2 - v[i - 1] * h / 4, i * dx, h / 2 - v[i] * h / 4, 1);
}

template <typename PainterT>
bool print(const std::string& data, const char* name, double width, double height) {
  const auto path = std::filesystem::path(data) / name;
  {
    // The inner block ends the painter before the file's size is read.
    PainterT painter(path, width, height);
    draw_chart(painter);
    painter.finish();
  }
  const auto size = std::filesystem::file_size(path);
  // Each PainterT has its own static, so each format reports its size once.
  static bool told = false;
  if (!told) std::fprintf(stderr, "%s: %ju bytes\n", name, static_cast<std::uintmax_t>(size));
  told = true;
  return size > 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Makes the samples before any figure, so their making is not timed.
  noisy();
  return ombrix::bench::run(
      argc, argv,
      {{"painters.pdf.1e6_lines", 3,
        [](const std::string& data) { return print<selkar::gfx::PainterPDF>(data, "bench-chart.pdf", 840, 1188); }},
       {"painters.png.1e6_lines", 3,
        [](const std::string& data) { return print<selkar::gfx::PainterPNG>(data, "bench-chart.png", 1600, 1000); }}});
}

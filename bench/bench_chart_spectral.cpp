// The spectral and statistical charts' set_view_x over windows of 1e4 .. 1e7
// samples, as every zoom, pan or time-axis change runs it, and the cell
// drawing of a spectrogram as its segment count grows. report.py holds the
// FFT-based kinds to n log n (1e7 within 12x of 1e6) and the cell drawing at
// 1e7 samples within 2x of 1e5 (it is bounded by the pixels).
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "tests/support/recording_painter.h"
#include "ui/charts/chart_spectral.h"

namespace {

namespace ch = selkar::tb4::ch;

std::shared_ptr<ch::dco_t> source(std::uint64_t n, double phase, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise;
  std::vector<double> x(n), y(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    x[i] = static_cast<double>(i) * 1e-3;
    y[i] = std::sin(0.01 * static_cast<double>(i) + phase) + 0.1 * noise(random);
  }
  auto s = std::make_shared<ch::dco_t>();
  s->x.assign(n, x.data());
  s->y.assign(n, y.data());
  return s;
}

// One chart of the kind with its sources, made once per size.
template <class Kind>
Kind& chart_of(std::uint64_t n, int sources) {
  static std::map<std::uint64_t, std::unique_ptr<Kind>> charts;
  auto& chart = charts[n];
  if (!chart) {
    chart = std::make_unique<Kind>(1);
    for (int k = 0; k < sources; ++k) chart->add_series(source(n, 0.3 * k, k + 1));
  }
  return *chart;
}

double span(std::uint64_t n) { return static_cast<double>(n - 1) * 1e-3; }

bool bode(std::uint64_t n) {
  static std::map<std::uint64_t, std::unique_ptr<ch::Chart2DBodePhase>> twins;
  auto& mag = chart_of<ch::Chart2DBodeMag>(n, 0);
  auto& phase = twins[n];
  if (!phase) {
    phase = std::make_unique<ch::Chart2DBodePhase>(1);
    ch::link_bode_twins(mag, *phase);
    mag.add_series(source(n, 0, 1));
    mag.add_series(source(n, 0.3, 2));
  }
  mag.set_view_x(0, span(n));
  return mag.series[0]->x.size() > 0 && phase->series[0]->y.size() == mag.series[0]->y.size();
}

bool fft(std::uint64_t n) {
  auto& chart = chart_of<ch::Chart2DFFT>(n, 1);
  chart.set_view_x(0, span(n));
  return chart.series[0]->x.size() > 0;
}

bool heatmap(std::uint64_t n) {
  auto& chart = chart_of<ch::Chart2DHeatMap>(n, 2);
  chart.set_view_x(0, span(n));
  return chart.cells.size() == ch::Chart2DHeatMap::rows;
}

bool histogram(std::uint64_t n) {
  auto& chart = chart_of<ch::Chart2DHistogram>(n, 1);
  chart.set_view_x(0, span(n));
  return chart.totals[0] == static_cast<double>(n);
}

bool spectrogram(std::uint64_t n) {
  auto& chart = chart_of<ch::Chart2DSpectro>(n, 1);
  chart.set_view_x(0, span(n));
  return !chart.cells.empty();
}

// One frame of the spectrogram's cells on an 800 x 400 area (nFFT 256,
// overlap 0.1: about n / 230 segments of 128 bins), as the chart draws them
// frame after frame.
bool cells(std::uint64_t n) {
  auto& chart = chart_of<ch::Chart2DSpectro>(n, 1);
  if (chart.cells.empty()) chart.set_view_x(0, span(n));
  ombrix::test::RecordingPainter painter(800, 400);
  chart.draw_series(painter);
  return painter.count("fill_rectangle") > 0 && painter.count("fill_rectangle") <= 800 * 400;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<ombrix::bench::figure_t> figures;
  const struct {
    const char* name;
    bool (*body)(std::uint64_t);
  } kinds[] = {{"bode", bode}, {"fft", fft}, {"heatmap", heatmap}, {"hist", histogram}, {"spectrogram", spectrogram}};
  const struct {
    const char* name;
    std::uint64_t n;
    int repeats;
  } sizes[] = {{"1e4", 10'000, 20}, {"1e5", 100'000, 10}, {"1e6", 1'000'000, 3}, {"1e7", 10'000'000, 1}};
  for (const auto& kind : kinds) {
    for (const auto& size : sizes) {
      figures.push_back({std::string("spectral_chart.") + kind.name + ".set_view_x." + size.name, size.repeats,
                         [body = kind.body, n = size.n](const std::string&) { return body(n); }});
    }
  }
  for (const auto& size : sizes) {
    figures.push_back({std::string("spectral_chart.draw_cells.") + size.name, 5,
                       [n = size.n](const std::string&) { return cells(n); }});
  }
  return ombrix::bench::run(argc, argv, figures);
}

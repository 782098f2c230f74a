// A cross-correlation chart's set_view_x over windows of 1e4, 1e5 and 1e6
// samples per source, as every zoom, pan or time-axis change runs it:
// report.py holds 1e6 within 15x of 1e5.
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "ui/charts/chart2d_cross.h"

namespace {

namespace ch = selkar::tb4::ch;

std::shared_ptr<ch::dco_t> source(std::uint64_t n, std::uint64_t delay, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise;
  std::vector<double> x(n), y(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    x[i] = static_cast<double>(i) * 1e-3;
    y[i] = std::sin(0.01 * static_cast<double>(i + delay)) + noise(random);
  }
  auto s = std::make_shared<ch::dco_t>();
  s->x.assign(n, x.data());
  s->y.assign(n, y.data());
  return s;
}

bool set_view(std::uint64_t n) {
  static std::map<std::uint64_t, std::unique_ptr<ch::Chart2DXCorr>> charts;
  auto& chart = charts[n];
  if (!chart) {
    chart = std::make_unique<ch::Chart2DXCorr>(1);
    chart->add_series(source(2 * n, 0, 1));
    chart->add_series(source(2 * n, 100, 2));
  }
  // The middle n samples of each source.
  const double a = static_cast<double>(n / 2) * 1e-3;
  chart->set_view_x(a, a + static_cast<double>(n - 1) * 1e-3);
  return chart->series[0]->x.size() == 2 * n;
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(
      argc, argv,
      {
          {"xcorr_chart.set_view_x.1e4", 20, [](const std::string&) { return set_view(10'000); }},
          {"xcorr_chart.set_view_x.1e5", 10, [](const std::string&) { return set_view(100'000); }},
          {"xcorr_chart.set_view_x.1e6", 3, [](const std::string&) { return set_view(1'000'000); }},
      });
}

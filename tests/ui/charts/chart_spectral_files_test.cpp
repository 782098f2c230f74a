// A page of one chart of each spectral and statistical kind drawn through the
// chart template into PNG and PDF files and read back: every cell shows
// something, the PDF carries the axis texts, a constant histogram and a
// spectrogram of a source shorter than its FFT length draw without failing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/page_readback.h"
#include "tests/support/temp_home.h"
#include "tests/ui/charts/painter_test_support.h"
#include "ui/charts/chart_spectral.h"
#include "ui/charts/painter_pdf.h"
#include "ui/charts/painter_png.h"

namespace {

namespace ch = selkar::tb4::ch;
using ombrix::test::background_pixel;
using ombrix::test::ExportTheme;

std::shared_ptr<ch::dco_t> signal(const std::string& name, std::size_t n, double (*f)(double)) {
  std::vector<double> x(n), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<double>(i) / 100.0;
    y[i] = f(x[i]);
  }
  auto s = std::make_shared<ch::dco_t>();
  s->name = name;
  s->x.assign(n, x.data());
  s->y.assign(n, y.data());
  return s;
}

double wave(double t) { return std::sin(2 * std::numbers::pi * 5 * t) + 0.3 * std::sin(2 * std::numbers::pi * 17 * t); }
double response(double t) { return 0.5 * std::sin(2 * std::numbers::pi * 5 * t - 0.4); }
double constant(double) { return 3.0; }

struct Sheet {
  Sheet() {
    ch::link_bode_twins(*mag, *phase);
    const auto a = signal("a", 2000, wave), b = signal("b", 2000, response);
    mag->add_series(a);
    mag->add_series(b);
    fft->add_series(a);
    heat->add_series(a);
    heat->add_series(b);
    hist->add_series(a);
    constant_hist->add_series(signal("c", 2000, constant));
    spectro->add_series(a);
    short_spectro->add_series(signal("s", 50, wave));
    for (ch::Chart* c : all()) c->set_view_x(0, 20);
  }
  std::vector<ch::Chart*> all() const {
    return {mag.get(),  phase.get(),         fft.get(),     heat.get(),
            hist.get(), constant_hist.get(), spectro.get(), short_spectro.get()};
  }
  // Four charts a row, each in a square cell.
  void draw(selkar::gfx::Painter& painter, double cell) const {
    const auto charts = all();
    for (std::size_t i = 0; i < charts.size(); ++i) {
      painter.set_area(cell * static_cast<double>(i % 4), cell * static_cast<double>(i / 4), cell, cell);
      charts[i]->draw(painter);
    }
  }

  std::shared_ptr<ch::Chart2DBodeMag> mag = std::make_shared<ch::Chart2DBodeMag>(1);
  std::shared_ptr<ch::Chart2DBodePhase> phase = std::make_shared<ch::Chart2DBodePhase>(1);
  std::shared_ptr<ch::Chart2DFFT> fft = std::make_shared<ch::Chart2DFFT>(2);
  std::shared_ptr<ch::Chart2DHeatMap> heat = std::make_shared<ch::Chart2DHeatMap>(3);
  std::shared_ptr<ch::Chart2DHistogram> hist = std::make_shared<ch::Chart2DHistogram>(4);
  std::shared_ptr<ch::Chart2DHistogram> constant_hist = std::make_shared<ch::Chart2DHistogram>(5);
  std::shared_ptr<ch::Chart2DSpectro> spectro = std::make_shared<ch::Chart2DSpectro>(6);
  std::shared_ptr<ch::Chart2DSpectro> short_spectro = std::make_shared<ch::Chart2DSpectro>(7);
};

int coloured(const ombrix::test::png_image_t& image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const auto& p = image.at(x, y);
      n += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 60 ? 1 : 0;
    }
  }
  return n;
}

TEST(SpectralFiles, EveryCellOfThePngShowsItsChart) {
  ExportTheme theme(0);
  Sheet sheet;
  EXPECT_TRUE(sheet.short_spectro->cells.empty() || sheet.short_spectro->largest == 0);
  const auto path = ombrix::test::scratch_dir("spectral_png") / "sheet.png";
  {
    selkar::gfx::PainterPNG painter(path, 800, 400);
    sheet.draw(painter, 200);
    painter.finish();
  }
  const auto image = ombrix::test::read_png(path);
  ASSERT_EQ(image.width, 800);
  const auto background = background_pixel(0);
  for (int i = 0; i < 7; ++i) {
    const int x0 = 200 * (i % 4), y0 = 200 * (i / 4);
    // Inside the cell, away from the tick labels at its edges.
    EXPECT_GT(image.count_not(background, x0 + 30, y0 + 15, x0 + 190, y0 + 170), 400) << "cell " << i;
    // Series, bars and cells are in colour; grids and texts are grey.
    EXPECT_GT(coloured(image, x0, y0, x0 + 200, y0 + 200), 200) << "cell " << i;
  }
  // The empty spectrogram: its axes only.
  EXPECT_GT(image.count_not(background, 600, 200, 800, 400), 0);
}

TEST(SpectralFiles, ThePdfCarriesTheAxisTexts) {
  ExportTheme theme(1);
  Sheet sheet;
  const auto path = ombrix::test::scratch_dir("spectral_pdf") / "sheet.pdf";
  {
    selkar::gfx::PainterPDF painter(path, 1188, 840);
    sheet.draw(painter, 280);
    painter.finish();
  }
  const std::string text = ombrix::test::pdf_text(path);
  for (const char* word : {"Hz", "AVG", "STDEV"}) EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
}

}  // namespace

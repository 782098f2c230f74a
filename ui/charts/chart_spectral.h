#pragma once
// The 2D charts that draw what the signal operations compute from the series
// the user added (the sources): the spectrum, the histogram (bars or pies),
// the heat map, the spectrogram and the Bode pair (magnitude and phase twins).
// Every dsp result buffer is adopted into the series with memory accounting;
// cell matrices are moved in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/charts/chart2d.h"

namespace selkar::tb4::ch {

using cell_matrix_t = std::vector<std::vector<double>>;

// The largest value of each block of cells as last drawn, kept between
// frames; cleared whenever the matrix changes.
struct cell_blocks_t {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<double> values;  // block rows from the bottom, each left to right

  void clear() {
    rows = cols = 0;
    values.clear();
  }
};

// Fills the painter's area with the matrix: row 0 at the bottom, cells left to
// right, each in the heat-map ramp colour of value / largest. Cells smaller
// than a pixel are merged (largest value wins), so at most one rectangle is
// drawn per pixel; with a cache the blocks are found once per matrix and area
// size. Nothing for an empty matrix or a largest value not above 0.
void draw_cells(gfx::Painter &painter, const cell_matrix_t &cells, double largest, cell_blocks_t *cache = nullptr);

// Every series not hidden as lines on its side's scaler (transforms set first).
void draw_polylines(Chart2D &chart, gfx::Painter &painter);

class Chart2DFFT : public Chart2D {
 public:
  explicit Chart2DFFT(std::uint64_t key);

  void add_series(std::shared_ptr<dco_t> item) override;
  void remove_series_at(std::size_t index) override;
  void set_view_x(double a, double b) override;
  void zoom_x(double a, double b) override;
  void draw_series(gfx::Painter &painter) override;

 private:
  // What a series' transform was computed from: the source, its buffers and
  // its visible window.
  struct window_key_t {
    const dco_t *source = nullptr;
    const double *x = nullptr;
    const double *y = nullptr;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    bool operator==(const window_key_t &) const = default;
  };
  std::vector<window_key_t> computed_;
  // Every spectrum shown whole, with the ranges and the x view made from
  // them; an addition, a removal or a value zoom unsettles it.
  bool settled_ = false;
};

class Chart2DHistogram : public Chart2D {
 public:
  static constexpr std::uint64_t default_bins = 8;

  explicit Chart2DHistogram(std::uint64_t key);

  // 3 .. 100 bins; recomputes every series.
  void set_bins(std::int64_t n);
  void add_series(std::shared_ptr<dco_t> item) override;
  void remove_series_at(std::size_t index) override;
  void write_script(trenka::sys::File &file, bool settings, bool full) override;
  void set_view_x(double a, double b) override;
  void zoom_x(double, double) override {}
  void calc_range_y() override;
  void draw_series(gfx::Painter &painter) override;

  std::uint64_t bins = default_bins;
  std::vector<double> means;
  std::vector<double> spreads;
  std::vector<double> totals;
  std::vector<std::vector<std::string>> shares;
  std::vector<std::vector<std::string>> ranges;

 private:
  void compute(std::size_t k);
  void draw_bars(gfx::Painter &painter);
  void draw_pies(gfx::Painter &painter);
};

class Chart2DHeatMap : public Chart2D {
 public:
  static constexpr std::size_t rows = 30;
  static constexpr std::size_t columns = 50;

  explicit Chart2DHeatMap(std::uint64_t key);

  // The first source gives x, the second y; a third is dropped.
  void add_series(std::shared_ptr<dco_t> item) override;
  // Empties the chart.
  void remove_series_at(std::size_t index) override;
  void set_view_x(double a, double b) override;
  void zoom_x(double, double) override {}
  void draw_series(gfx::Painter &painter) override;

  cell_matrix_t cells;
  cell_blocks_t blocks;
  double largest = 0.0;
};

class Chart2DSpectro : public Chart2D {
 public:
  static constexpr std::uint32_t default_nfft = 256;
  static constexpr std::uint32_t min_nfft = 64;
  // Requests above this are taken as this before rounding to a power of two.
  static constexpr std::uint64_t max_nfft = std::uint64_t{1} << 24;
  static constexpr double max_overlap = 0.8;

  explicit Chart2DSpectro(std::uint64_t key);

  void set_overlap(double x);
  void set_nfft(std::int64_t n);
  // The matrix of the source's visible window; nothing without a source.
  void recompute();

  std::int64_t count_samples(double a, double b) override;
  // One source only; a second is dropped.
  void add_series(std::shared_ptr<dco_t> item) override;
  // Empties the chart.
  void remove_series_at(std::size_t index) override;
  void set_view_x(double a, double b) override;
  void zoom_x(double a, double b) override { set_view_x(a, b); }
  void reset_view_x() override;
  void draw_series(gfx::Painter &painter) override;

 protected:
  // The FFT length and overlap shown, so that a replay computes the same cells.
  std::string series_keywords() const override;

 public:

  cell_matrix_t cells;
  cell_blocks_t blocks;
  double largest = 0.0;
  double overlap = 0.1;
  std::uint32_t nfft = default_nfft;
};

class Chart2DBodePhase;

// The first source is the input, every later one an output; each output makes
// one series on each twin.
class Chart2DBodeMag : public Chart2D {
 public:
  explicit Chart2DBodeMag(std::uint64_t key);
  // Unlinks the twin, which may outlive this chart.
  ~Chart2DBodeMag() override;

  void add_series(std::shared_ptr<dco_t> item) override;
  void remove_series_at(std::size_t index) override;
  void set_view_x(double a, double b) override;
  void zoom_x(double a, double b) override;
  void draw_series(gfx::Painter &painter) override;

  Chart2DBodePhase *twin = nullptr;  // not owned
};

class Chart2DBodePhase : public Chart2D {
 public:
  explicit Chart2DBodePhase(std::uint64_t key);
  ~Chart2DBodePhase() override;

  void add_series(std::shared_ptr<dco_t> item) override;
  void remove_series_at(std::size_t index) override;
  void set_view_x(double a, double b) override;
  void zoom_x(double a, double b) override;
  void reset_view_x() override {}
  void draw_series(gfx::Painter &painter) override;
  // The magnitude twin's removal of series `index` on this side.
  void erase_series_at(std::size_t index);
  void after_removal();

  Chart2DBodeMag *twin = nullptr;  // not owned
};

// Makes the twins and points them at each other.
void link_bode_twins(Chart2DBodeMag &mag, Chart2DBodePhase &phase);

}  // namespace selkar::tb4::ch

/*
 * Charts whose drawn series are computed from the series the user added: a spectrum, a histogram,
 * a heat map of two sources, a spectrogram and a Bode magnitude and phase pair. Each keeps
 * `sources` (the added data) apart from `series` (what is drawn). set_view_x first moves the
 * sources' visible windows with find_visible_range, then recomputes the drawn series from those
 * windows and resets the ranges and views. The cell charts keep a grid that draw_cells paints
 * through a block cache they own. The Bode phase chart holds no sources: it forwards additions,
 * removals and view changes to its magnitude twin, which fills both charts.
 */
#include "ui/charts/chart_spectral.h"
#include "ui/charts/number_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "base/python/script_text.h"
#include "base/services/dsp_bode.h"
#include "base/services/dsp_fft.h"
#include "base/services/dsp_heatmap.h"
#include "base/services/dsp_histogram.h"
#include "base/services/dsp_spectrogram.h"
#include "base/services/format.h"
#include "base/services/sys.h"
#include "ui/charts/axes_2d.h"
#include "ui/charts/derived_series.h"
#include "ui/charts/painter.h"
#include "ui/charts/scaler.h"
#include "ui/shell/startup.h"
#include "ui/shell/theme.h"

namespace selkar::tb4::ch {

namespace {

constexpr std::uint64_t bode_flags = 0xa00000400;
constexpr std::uint64_t fft_flags = 0x800036c20;
constexpr std::uint64_t heatmap_flags = 0x800000000;
constexpr std::uint64_t histogram_flags = 0x80 | flag_bars | flag_y_axes_shown | flag_legend_shown | flag_follows_time;
constexpr std::uint64_t spectro_cleared = 0x18;
constexpr std::uint64_t spectro_flags = 0xc00020100;
// set_bins keeps the bin count within [3, 100].
constexpr std::uint32_t max_bins = 100;
constexpr std::uint32_t min_bins = 3;
constexpr int style_bars = 3;
constexpr int style_pies = 4;
// At the top shade of 2.5, (2.5 - 1) x 0.8 / 1.5 = 0.8, so a channel goes at most 80 % of the way
// to 1.
constexpr double pie_whitening = 0.8 / 1.5;
constexpr double label_gap = 2.0;  // between two bin labels of one row
constexpr const char *heatmap_arrow = " \u2192 ";

// The visible window of a source as the signal operations take it.
trenka::dsp::arg_t window_of(const dco_t &s) {
  // first and end are clamped to the shorter of x and y, so a window never runs past either
  // buffer.
  const std::uint64_t size = std::min(s.x.size(), s.y.size());
  return {s.x.data(), s.y.data(), std::min(s.first, size), std::min(s.end, size)};
}

std::shared_ptr<dco_t> made_series(std::string name) {
  auto made = std::make_shared<dco_t>();
  made->name = std::move(name);
  return made;
}

// The whole drawn series becomes visible, up to the shorter of its two buffers.
void show_all(dco_t &s) {
  s.first = 0;
  s.end = std::min(s.x.size(), s.y.size());
}

// Fills the buffer with exactly the two values a and b.
void set_pair(trenka::shared_vector<double> &v, double a, double b) {
  const double pair[2] = {a, b};
  v.assign(2, pair);
}

// An index past the end is ignored.
void erase_at(series_list_t &list, std::size_t index) {
  if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

template <class T>
void erase_entry(std::vector<T> &list, std::size_t index) {
  if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

// The x view becomes the x data range of the displayed series.
void view_all_x(Chart2D &chart) {
  // The y range is recomputed too, because the drawn data changed along with x.
  chart.calc_range_x();
  chart.calc_range_y();
  chart.scaler_x->set_view_range(chart.scaler_x->data_min, chart.scaler_x->data_max);
}

// Copies data range, view, step, cursor, scale and offset, so the target axis draws exactly like
// the source.
void copy_scaler(const Scaler &from, Scaler &to) {
  to.data_min = from.data_min;
  to.data_max = from.data_max;
  to.view_min = from.view_min;
  to.view_max = from.view_max;
  to.step = from.step;
  to.cursor = from.cursor;
  to.scale = from.scale;
  to.offset = from.offset;
}

gfx::rgba_t ramp_colour(double x, int theme) {
  const ImVec4 c = theme::ramp(static_cast<float>(x), theme);
  return {c.x, c.y, c.z, c.w};
}

// The largest value of the block rows [r0, r1) x cells [c0, c1).
double block_max(const cell_matrix_t &cells, std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
  // Starts at minus infinity, which is what an empty block or a block past the ends of short rows
  // returns.
  double most = -std::numeric_limits<double>::infinity();
  for (std::size_t r = r0; r < r1; ++r) {
    const auto &row = cells[r];
    const std::size_t end = std::min(c1, row.size());
    for (std::size_t c = c0; c < end; ++c) most = std::max(most, row[c]);
  }
  return most;
}

// Removing anything from a cell chart empties it.
template <class CellChart>
void empty_cells(CellChart &chart) {
  // Palette entries are marked unused and largest is set to 0, so draw_cells draws nothing until
  // new cells come.
  for (auto &entry : chart.palette) entry.used = 0;
  chart.series.clear();
  chart.sources.clear();
  chart.cells.clear();
  chart.blocks.clear();
  chart.largest = 0.0;
}

}  // namespace

// ---- drawings
// ------------------------------------------------------------------

void draw_cells(gfx::Painter &painter, const cell_matrix_t &cells, double largest, cell_blocks_t *cache) {
  // Nothing is drawn without cells or with a largest value that is not positive, since each colour
  // is v / largest.
  if (cells.empty() || cells[0].empty() || !(largest > 0.0)) return;
  const double width = painter.area_width(), height = painter.area_height();
  const std::size_t rows = cells.size(), cols = cells[0].size();
  // One block per pixel at most: blocks of several cells when cells are thin.
  const auto fit = [](std::size_t n, double pixels) {
    // At most one block per pixel: 1000 columns on 300 pixels give 300 blocks, and 50 columns give
    // 50.
    return std::max<std::size_t>(1, std::min<std::size_t>(n, static_cast<std::size_t>(std::max(1.0, pixels))));
  };
  const std::size_t block_cols = fit(cols, width), block_rows = fit(rows, height);
  cell_blocks_t local;
  // A caller's cache outlives the call. Without one, blocks are worked out again for each frame.
  cell_blocks_t &blocks = cache != nullptr ? *cache : local;
  // Blocks are recomputed only when their shape changes. The callers clear the cache whenever they
  // replace the cells.
  if (blocks.rows != block_rows || blocks.cols != block_cols || blocks.values.size() != block_rows * block_cols) {
    blocks.rows = block_rows;
    blocks.cols = block_cols;
    blocks.values.resize(block_rows * block_cols);
    for (std::size_t br = 0; br < block_rows; ++br) {
      // Integer splitting spreads the remainder: 1000 rows in 300 blocks give [0, 3), [3, 6) and
      // so on, some blocks holding 4 rows.
      const std::size_t r0 = br * rows / block_rows, r1 = (br + 1) * rows / block_rows;
      for (std::size_t bc = 0; bc < block_cols; ++bc) {
        const std::size_t c0 = bc * cols / block_cols, c1 = (bc + 1) * cols / block_cols;
        // A block shows the largest of its cells, so a narrow peak survives the thinning.
        blocks.values[br * block_cols + bc] = block_max(cells, r0, r1, c0, c1);
      }
    }
  }
  const double cw = width / static_cast<double>(block_cols), ch = height / static_cast<double>(block_rows);
  for (std::size_t br = 0; br < block_rows; ++br) {
    // Block row 0 is drawn at the bottom of the area.
    const double top = height - ch * static_cast<double>(br + 1);
    for (std::size_t bc = 0; bc < block_cols; ++bc) {
      const double v = blocks.values[br * block_cols + bc];
      painter.fill_rectangle(ramp_colour(v / largest, painter.theme()), cw * static_cast<double>(bc), top, cw, ch);
    }
  }
}

void draw_polylines(Chart2D &chart, gfx::Painter &painter) {
  const double width = painter.area_width(), height = painter.area_height();
  chart.scaler_x->set_transform(width, 1, 0);
  chart.scaler_left->set_transform(height, -1, height);
  chart.scaler_right->set_transform(height, -1, height);
  const auto views = draw_views(chart.series, painter.theme());
  ch::draw_polylines(painter, *chart.scaler_x, *chart.scaler_left, *chart.scaler_right, views);
}

// ---- spectrum
// --------------------------------------------------------------------

Chart2DFFT::Chart2DFFT(std::uint64_t key) : Chart2D(key) {
  kind = "fft";
  xlabel = "Hz";
  flags |= fft_flags;
}

// settled_ = false makes the next set_view_x reset the views even if no window moved. sources and
// series share indexes.
void Chart2DFFT::add_series(std::shared_ptr<dco_t> item) {
  if (!item || refuse_unequal_sizes(*item)) return;
  settled_ = false;
  series.push_back(made_series(shown_name(*item) + " (FFT)"));
  sources.push_back(std::move(item));
  assign_color(series.size() - 1);
  calc_x_data_range(sources);
}

void Chart2DFFT::remove_series_at(std::size_t index) {
  if (!erase_series(index)) return;
  settled_ = false;
  erase_at(sources, index);
  // computed_ holds one window key per series, so it loses the same entry.
  if (index < computed_.size()) computed_.erase(computed_.begin() + static_cast<std::ptrdiff_t>(index));
  after_removal();
}

// Every chart follows each change of the shared time axis, and each new chart
// changes it: only a series whose visible window moved is transformed again,
// and a chart whose spectra all stayed, shown whole, keeps its ranges (each
// range is a scan of every spectrum).
void Chart2DFFT::set_view_x(double a, double b) {
  find_visible_range(sources, a, b);
  computed_.resize(series.size());
  bool moved = false;
  for (std::size_t k = 0; k < series.size() && k < sources.size(); ++k) {
    const dco_t &source = *sources[k];
    const trenka::dsp::arg_t window = window_of(source);
    // The key is the source's address, its buffer addresses and its window. An equal key means the
    // spectrum is still right.
    const window_key_t key{&source, window.x, window.y, window.first, window.end};
    if (computed_[k] == key) continue;
    computed_[k] = key;
    moved = true;
    // Only this source is transformed again; the spectra that did not move keep their buffers.
    trenka::dsp::fft_t r = trenka::dsp::fft(window, false);
    dco_t &shown = *series[k];
    shown.x.assign_array(r.count, std::move(r.freq));
    shown.y.assign_array(r.count, std::move(r.value));
    shown.summary.reset();
  }
  // Nothing moved and the chart is settled: the ranges from the last full scan still hold.
  if (settled_ && !moved) return;
  for (const auto &shown : series) show_all(*shown);
  view_all_x(*this);
  settled_ = true;
}

void Chart2DFFT::zoom_x(double a, double b) {
  // A zoom the scaler rejects changes nothing.
  if (!zoom_values(*scaler_x, a, b)) return;
  // A zoom makes the next set_view_x reset the whole view again, even when no window moved.
  settled_ = false;
  find_visible_range(series, a, b);
  calc_range_y();
}

void Chart2DFFT::draw_series(gfx::Painter &painter) { draw_polylines(*this, painter); }

// ---- histogram
// -------------------------------------------------------------------

Chart2DHistogram::Chart2DHistogram(std::uint64_t key) : Chart2D(key) {
  kind = "hist";
  // The histogram bits are set and the x axis flag is cleared.
  flags = (flags | histogram_flags) & ~flag_x_axis_shown;
}

void Chart2DHistogram::set_bins(std::int64_t n) {
  // Clamps the count: 250 gives 100, 2 or -5 give 3, and 20 stays 20.
  bins = n > static_cast<std::int64_t>(max_bins)    ? max_bins
         : n >= static_cast<std::int64_t>(min_bins) ? static_cast<std::uint64_t>(n)
                                                    : min_bins;
  // Every series is recomputed with the new count, then the ranges follow.
  for (std::size_t k = 0; k < series.size(); ++k) compute(k);
  calc_range_x();
  calc_range_y();
}

void Chart2DHistogram::add_series(std::shared_ptr<dco_t> item) {
  if (!item || refuse_unequal_sizes(*item)) return;
  // Bars and pies exclude each other: a bar source turns the pie flag off, and a pie source turns
  // bars, y axes and legend off.
  if (item->style == style_bars && (flags & flag_bars) == 0) {
    flags = (flags | flag_bars | flag_y_axes_shown | flag_legend_shown) & ~flag_pie;
  } else if (item->style == style_pies && (flags & flag_pie) == 0) {
    flags = (flags | flag_pie) & ~(flag_bars | flag_y_axes_shown | flag_legend_shown);
  }
  // A positive first option sets the bin count for every series, not just this one.
  if (item->options[0] > 0) set_bins(item->options[0]);
  series.push_back(made_series(shown_name(*item) + " (Histogram)"));
  sources.push_back(std::move(item));
  // means, spreads, totals, shares and ranges hold one entry per series, at the series' index.
  means.push_back(0.0);
  spreads.push_back(0.0);
  totals.push_back(0.0);
  shares.emplace_back();
  ranges.emplace_back();
  assign_color(series.size() - 1);
  calc_x_data_range(sources);
}

void Chart2DHistogram::remove_series_at(std::size_t index) {
  if (!erase_series(index)) return;
  erase_at(sources, index);
  erase_entry(means, index);
  erase_entry(spreads, index);
  erase_entry(totals, index);
  erase_entry(shares, index);
  erase_entry(ranges, index);
  after_removal();
}

void Chart2DHistogram::compute(std::size_t k) {
  if (k >= sources.size() || k >= series.size()) return;
  const trenka::dsp::arg_t window = window_of(*sources[k]);
  // Series 0's edges give the later series the same bins, as long as it holds at least `bins`
  // edges; otherwise each series finds its own.
  const dco_t &first = *series[0];
  // Later series share the first one's bins.
  trenka::dsp::histogram_t r = k > 0 && first.x.size() >= bins ? trenka::dsp::histogram(window, bins, first.x.data())
                                                               : trenka::dsp::histogram(window, bins);
  dco_t &shown = *series[k];
  // The shorter of edges and counts sets how many bins are drawn.
  const std::uint64_t n = std::min(r.edges.size(), r.counts.size());
  shown.x.assign(n, r.edges.data());
  shown.y.assign(n, r.counts.data());
  shown.summary.reset();
  shown.first = 0;
  shown.end = n;
  means[k] = r.mean;
  spreads[k] = r.stdev;
  totals[k] = r.total;
  shares[k] = std::move(r.percents);
  ranges[k] = std::move(r.labels);
}

void Chart2DHistogram::set_view_x(double a, double b) {
  find_visible_range(sources, a, b);
  for (std::size_t k = 0; k < series.size(); ++k) compute(k);
  calc_range_x();
  calc_range_y();
  const double lo = scaler_x->data_min, hi = scaler_x->data_max;
  // No valid data range: the view stays as it is.
  if (!scaler_x->valid()) return;
  // Constant data gives one edge value: widen by half a unit so it draws.
  const double e = hi > lo ? (hi - lo) / static_cast<double>(bins) : 0.5;
  scaler_x->set_data_range(lo - e, hi + e);
  scaler_x->set_view_range(lo - e, hi + e);
}

void Chart2DHistogram::calc_range_y() {
  Chart2D::calc_range_y();
  for (Scaler *s : {scaler_left.get(), scaler_right.get()}) {
    // Bars stand on 0, so their axis reaches it however high every count is;
    // an unused side keeps its unknown range.
    const bool used = s->data_min <= s->data_max;
    if (s->data_min < 0 || (used && (flags & flag_bars))) s->data_min = 0;
    // The view never starts below 0, whatever the data.
    if (s->view_min < 0) s->view_min = 0;
  }
}

// One call per source; they all share the bin count and the type.
void Chart2DHistogram::write_script(trenka::sys::File &file, bool, bool full) {
  const std::string type = (flags & flag_bars) ? "bar" : "pie";
  for (const auto &s : sources) {
    const series_name_t named = series_script_name(*s, full);
    if (!named.lost.empty()) {
      for (const std::string &line : script_lost_lines(named.lost)) file.print("{:s}", line);
      continue;
    }
    file.print("ombrix.hist(id={:s}, {:s}, nbins={:d}, type='{:s}')", name, named.ref, bins, type);
  }
}

void Chart2DHistogram::draw_series(gfx::Painter &painter) {
  if (flags & flag_bars) {
    draw_bars(painter);
  } else {
    draw_pies(painter);
  }
}

void Chart2DHistogram::draw_bars(gfx::Painter &painter) {
  const double width = painter.area_width(), height = painter.area_height();
  auto &sx = static_cast<ScalerLinear &>(*scaler_x);
  // The x tick step comes from the area's width before the transforms are set.
  sx.step = sx.tick_step(width);
  set_transforms(painter);
  const chart_colours_t colours = chart_colours(painter.theme());
  painter.use_font_small();
  const double small = painter.font_size_small();
  // Bars stand on the zero row (the y view may reach below 0), all of them
  // before any label, so that no bar covers a neighbour's label.
  for (std::size_t k = 0; k < series.size(); ++k) {
    const dco_t &s = *series[k];
    if (s.hidden) continue;
    gfx::rgba_t colour = s.color.for_theme(painter.theme());
    // Bars are partly see-through, so overlapping series stay visible.
    colour.a = 0.7f;
    const Scaler &sy = s.side == axis_left ? *scaler_left : *scaler_right;
    // The zero row is clamped to the area, so a view wholly above or below 0 still gives bars a
    // base at its edge.
    const double base = std::clamp(sy.to_screen(0.0), 0.0, height);
    const std::uint64_t n = std::min(s.x.size(), s.y.size());
    // Bins of no width (constant data): a bar of half the widened view.
    double span = n > 1 ? s.x[1] - s.x[0] : 0.0;
    if (!(span > 0.0)) span = (sx.view_max - sx.view_min) / 2;
    // The bin width in pixels minus a 4 pixel gap, and at least 1 pixel.
    const double bw = std::max(1.0, sx.length_to_pixel(span, width) - 4);
    for (std::uint64_t j = 0; j < n; ++j) {
      const double px = sx.to_screen(s.x[j]), py = sy.to_screen(s.y[j]);
      // Each bar spans from its count's row down to the base.
      painter.fill_rectangle(colour, std::ceil(px - bw / 2), std::ceil(py), std::ceil(bw), std::ceil(base - py));
    }
  }
  for (std::size_t k = 0; k < series.size(); ++k) {
    const dco_t &s = *series[k];
    if (s.hidden) continue;
    const gfx::rgba_t colour = s.color.for_theme(painter.theme());
    // Statistics: AVG and STDEV right-aligned before their values.
    if (k < means.size()) {
      // The general form (6 significant digits), short enough for its row.
      const std::string avg = general_text(means[k]), spread = general_text(spreads[k]);
      // Values start 8 pixels left of the wider value's width from the right edge, and the names
      // end 8 pixels before them.
      const double c = width - std::max(painter.measure_text(avg).width, painter.measure_text(spread).width) - 8;
      // Each series takes a block 32 pixels high starting 35 pixels down; STDEV sits 15 pixels
      // below AVG.
      const double row = 35.0 + 32.0 * static_cast<double>(k);
      painter.text(colour, c - 8 - painter.measure_text("AVG").width, row, "AVG");
      painter.text(colour, c - 8 - painter.measure_text("STDEV").width, row + 15, "STDEV");
      painter.text(colour, c, row, avg);
      painter.text(colour, c, row + 15, spread);
    }
    if (k >= ranges.size()) continue;
    const std::uint64_t n = std::min({s.x.size(), s.y.size(), static_cast<std::uint64_t>(ranges[k].size())});
    // The right end of the last label of each row: a label that would meet
    // it is left out.
    double row_end[2] = {-1e300, -1e300};
    for (std::uint64_t j = 0; j < n; ++j) {
      const std::string &text = ranges[k][j];
      const gfx::extent_t size = painter.measure_text(text);
      // Labels alternate between two rows so neighbours don't meet: even bins 1.1 small-font
      // heights above the bottom, odd ones 0.1.
      const double f = j % 2 == 0 ? 1.1 : 0.1;
      const double left = static_cast<int>(sx.to_screen(s.x[j])) - (size.width + 2) / 2;
      // A label that would come within 2 pixels of the previous label in its row is skipped. That
      // row's end stays as it was.
      if (left < row_end[j % 2] + label_gap) continue;
      row_end[j % 2] = left + size.width + 2;
      const double top = static_cast<int>(height - f * small) - (size.height + 1);
      painter.fill_rectangle(colours.chart_bg, left, top, size.width + 2, size.height + 1);
      painter.rectangle(colours.faint, left, top, size.width + 2, size.height + 1, 1);
      painter.text(colours.text, left + 1, top + 0.5, text);
    }
  }
}

namespace {

// A slice's colour: the series colour scaled by `shade`; above 1 it goes
// towards white instead (at most 80 % of the way, at the top shade 2.5), so
// that no channel is cut at 1 and the light slices stay apart on a saturated
// colour.
gfx::rgba_t pie_shade(const gfx::rgba_t &base, double shade) {
  const auto channel = [shade](float c) {
    // At or below 1 the channel is scaled; above 1 it moves towards white. c = 0.5 at shade 2.5
    // gives 0.5 + 0.5 x 1.5 x 0.533 = 0.9.
    const double v = shade <= 1.0 ? c * shade : c + (1.0 - c) * (shade - 1.0) * pie_whitening;
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
  };
  return {channel(base.r), channel(base.g), channel(base.b), base.a};
}

}  // namespace

void Chart2DHistogram::draw_pies(gfx::Painter &painter) {
  const double width = painter.area_width(), height = painter.area_height();
  const std::size_t n = series.size();
  if (n == 0) return;
  // One pie fills the area. More pies go into two columns with (n + 1) / 2 rows: 3 pies give 2
  // rows.
  const std::size_t columns = n == 1 ? 1 : 2, rows = (n + 1) / 2;
  const double rh = height / static_cast<double>(rows), cwid = width / static_cast<double>(columns);
  // The radius is 45 % of the cell's smaller side.
  const double r = std::min(0.45 * rh, 0.45 * cwid);
  const gfx::rgba_t label_bg{0, 0, 0, 1}, label_ink{0.9f, 0.9f, 0.9f, 1};
  painter.use_font_small();
  for (std::size_t k = 0; k < n; ++k) {
    const dco_t &s = *series[k];
    const double total = k < totals.size() ? totals[k] : 0.0;
    if (s.hidden || !(total > 0.0)) continue;  // a pie of nothing has no angles
    // Pie k is centred in column k % 2 and row k / 2.
    const double left = static_cast<double>(k % 2) * 0.5 * width + cwid / 2 - r;
    const double top = static_cast<double>(k / 2) * rh + rh / 2 - r;
    const gfx::rgba_t base = s.color.for_theme(painter.theme());
    double start = 0.0;
    const std::uint64_t count = s.y.size();
    for (std::uint64_t j = 0; j < count; ++j) {
      // Each bin's slice angle is its share of the total, out of 2 pi.
      const double span = s.y[j] / total * 2 * std::numbers::pi;
      // An empty bin has no slice and no label to crowd its neighbours'.
      if (!(span > 0.0)) continue;
      // The shade falls from 2.5 by 2.6 / bins per bin: with 10 bins, bin 0 is 2.5 and bin 9 about
      // 0.16.
      const gfx::rgba_t colour = pie_shade(base, 2.5 - static_cast<double>(j) * 2.6 / static_cast<double>(bins));
      painter.fill_pie(colour, left + r, top + r, r, start, start + span);
      const std::string range = k < ranges.size() && j < ranges[k].size() ? ranges[k][j] : std::string();
      const std::string share = k < shares.size() && j < shares[k].size() ? shares[k][j] : std::string();
      const gfx::extent_t rs = painter.measure_text(range), ss = painter.measure_text(share);
      const double phi = start + span / 2;
      // (p, q) is the slice's mid-angle point within the pie's square: phi = 0 gives (2r, r), the
      // right middle.
      const double p = (std::cos(phi) + 1) * r, q = (1 - std::sin(phi)) * r;
      const double lw = std::max(rs.width, ss.width), lh = rs.height + ss.height + 4;
      // Kept inside the area: a label past its edge would be cut.
      const double lx = std::clamp(left + p - (p < r ? lw : 0.0), 3.0, std::max(3.0, width - lw - 3));
      const double ly = std::clamp(top + q - (q < r ? lh : 0.0), 0.0, std::max(0.0, height - lh));
      painter.fill_rectangle(label_bg, lx - 3, ly, lw + 6, lh);
      painter.text(label_ink, lx, ly + 2, range);
      painter.text(label_ink, lx, ly + 2 + rs.height, share);
      // The next slice starts where this one ends; empty bins add nothing.
      start += span;
    }
  }
}

// ---- heat map
// ----------------------------------------------------------------------

Chart2DHeatMap::Chart2DHeatMap(std::uint64_t key) : Chart2D(key) {
  kind = "heatmap";
  flags |= heatmap_flags;
}

void Chart2DHeatMap::add_series(std::shared_ptr<dco_t> item) {
  // Only two sources are taken, and the drawn series appears only once the second one arrives.
  if (!item || sources.size() >= 2 || refuse_unequal_sizes(*item)) return;
  sources.push_back(std::move(item));
  if (sources.size() < 2) return;
  // The name reads the second source, an arrow, then the first.
  series.push_back(made_series(shown_name(*sources[1]) + heatmap_arrow + shown_name(*sources[0])));
  assign_color(series.size() - 1);
  calc_x_data_range(sources);
}

void Chart2DHeatMap::remove_series_at(std::size_t) { empty_cells(*this); }

void Chart2DHeatMap::set_view_x(double a, double b) {
  if (series.empty() || sources.size() < 2) return;
  find_visible_range(sources, a, b);
  // The grid's size comes from the chart's rows and columns.
  trenka::dsp::heatmap_t r = trenka::dsp::heatmap(window_of(*sources[0]), window_of(*sources[1]), rows, columns);
  cells = std::move(r.grid);
  // The new cells make the kept blocks stale.
  blocks.clear();
  largest = r.max;
  dco_t &shown = *series[0];
  set_pair(shown.x, r.xmin, r.xmax);
  set_pair(shown.y, r.ymin, r.ymax);
  shown.summary.reset();
  show_all(shown);
  view_all_x(*this);
}

void Chart2DHeatMap::draw_series(gfx::Painter &painter) { draw_cells(painter, cells, largest, &blocks); }

// ---- spectrogram
// -------------------------------------------------------------------

Chart2DSpectro::Chart2DSpectro(std::uint64_t key) : Chart2D(key) {
  kind = "spectrogram";
  flags = (flags & ~spectro_cleared) | spectro_flags;
}

void Chart2DSpectro::set_overlap(double x) {
  // Clamps the overlap to [0, max_overlap]: a negative value gives 0.
  overlap = x > max_overlap ? max_overlap : x >= 0 ? x : 0.0;
  recompute();
}

void Chart2DSpectro::set_nfft(std::int64_t n) {
  // A larger request rounds up to a power of two and a smaller or equal one rounds down. From 256:
  // 300 gives 512, 200 gives 128, 256 stays. Zero or less gives min_nfft.
  std::uint64_t want = n <= 0 ? 0 : std::min(static_cast<std::uint64_t>(n), max_nfft);
  std::uint64_t p = 0;
  if (want > nfft) {
    p = std::bit_ceil(want);
  } else if (want != 0) {
    p = std::bit_floor(want);
  }
  nfft = static_cast<std::uint32_t>(std::max<std::uint64_t>(p, min_nfft));
  recompute();
}

void Chart2DSpectro::recompute() {
  // Nothing to compute until the source and its drawn series exist.
  if (sources.empty() || series.empty()) return;
  const dco_t &source = *sources[0];
  trenka::dsp::spectrogram_t r = trenka::dsp::spectrogram(window_of(source), nfft, overlap);
  cells = std::move(r.grid);
  blocks.clear();
  largest = r.max;
  dco_t &shown = *series[0];
  const std::uint64_t n = std::min(source.x.size(), source.y.size());
  // x spans the whole source from its first to its last sample, not only the visible window.
  set_pair(shown.x, n ? source.x[0] : 0.0, n ? source.x[n - 1] : 0.0);
  set_pair(shown.y, r.fmin, r.fmax);
  shown.summary.reset();
  show_all(shown);
  calc_range_y();
  // The frequency view is set to the whole computed frequency range.
  scaler_left->set_view_range(scaler_left->data_min, scaler_left->data_max);
}

std::int64_t Chart2DSpectro::count_samples(double a, double b) { return count_samples_in(a, b, sources); }

void Chart2DSpectro::add_series(std::shared_ptr<dco_t> item) {
  if (!item || !sources.empty() || refuse_unequal_sizes(*item)) return;
  // The first option sets nFFT and a limit below 1 sets the overlap, before the name is built, so
  // the name shows the values in use.
  if (item->options[0] > 0) set_nfft(item->options[0]);
  if (item->limits[0] < 1) set_overlap(item->limits[0]);
  series.push_back(made_series(shown_name(*item) + ", nFFT=" + std::to_string(nfft) +
                               ", Overlap=" + decimals_text(overlap, 2)));
  sources.push_back(std::move(item));
  assign_color(series.size() - 1);
  calc_x_data_range(sources);
}

void Chart2DSpectro::remove_series_at(std::size_t) { empty_cells(*this); }

void Chart2DSpectro::set_view_x(double a, double b) {
  // The x view takes the requested bounds directly, with no recomputed range.
  scaler_x->set_view_range(a, b);
  find_visible_range(sources, a, b);
  recompute();
}

std::string Chart2DSpectro::series_keywords() const {
  // Keyword text holding nfft and the overlap as a Python number.
  return ", nfft=" + std::to_string(nfft) + ", overlap=" + python::python_number(overlap);
}

void Chart2DSpectro::reset_view_x() {
  calc_range_x();
  calc_x_data_range(sources);
}

void Chart2DSpectro::draw_series(gfx::Painter &painter) { draw_cells(painter, cells, largest, &blocks); }

// ---- Bode pair
// ------------------------------------------------------------------------

void link_bode_twins(Chart2DBodeMag &mag, Chart2DBodePhase &phase) {
  mag.twin = &phase;
  phase.twin = &mag;
}

Chart2DBodeMag::Chart2DBodeMag(std::uint64_t key) : Chart2D(key) {
  kind = "bode";
  flags |= bode_flags;
  // Frequency runs along a log10 x axis.
  scaler_x = std::make_unique<ScalerLog10>(0.0);
}

Chart2DBodeMag::~Chart2DBodeMag() {
  // Clears the twin's pointer so the twin no longer reaches this chart.
  if (twin != nullptr) twin->twin = nullptr;
}

void Chart2DBodeMag::add_series(std::shared_ptr<dco_t> item) {
  if (!item || refuse_unequal_sizes(*item)) return;
  // Source 0 is the input, and each later source is an output: magnitude series k pairs sources[0]
  // with sources[k + 1].
  sources.push_back(std::move(item));
  if (sources.size() < 2) return;
  const std::string text = shown_name(*sources[0]) + " -> " + shown_name(*sources.back());
  series.push_back(made_series(text + " (mag)"));
  assign_color(series.size() - 1);
  if (twin != nullptr) {
    // The phase twin gets a matching series at the same index.
    twin->series.push_back(made_series(text + " (phase)"));
    twin->assign_color(twin->series.size() - 1);
  }
  calc_x_data_range(sources);
}

void Chart2DBodeMag::remove_series_at(std::size_t index) {
  if (!erase_series(index)) return;
  // The source is index + 1, because source 0 is the input and has no series.
  erase_at(sources, index + 1);
  // The twin loses its series at the same index before either chart runs its after-removal step.
  if (twin != nullptr) twin->erase_series_at(index);
  after_removal();
  if (twin != nullptr) twin->after_removal();
}

void Chart2DBodeMag::set_view_x(double a, double b) {
  find_visible_range(sources, a, b);
  for (std::size_t k = 0; k < series.size() && k + 1 < sources.size(); ++k) {
    // Each output is compared with the input over their visible windows.
    trenka::dsp::bode_t r = trenka::dsp::bode(window_of(*sources[0]), window_of(*sources[k + 1]));
    dco_t &mag = *series[k];
    mag.x.assign_array(r.count, std::move(r.freq));
    mag.y.assign_array(r.count, std::move(r.gain));
    mag.summary.reset();
    show_all(mag);
    if (twin != nullptr && k < twin->series.size()) {
      dco_t &phase = *twin->series[k];
      // Phase shares magnitude's frequencies, so the twin draws on the same x.
      phase.x = mag.x;
      phase.y.assign_array(r.count, std::move(r.phase));
      phase.summary.reset();
      show_all(phase);
    }
  }
  calc_range_x();
  calc_range_y();
  // The x view becomes the whole frequency range.
  scaler_x->set_view_range(scaler_x->data_min, scaler_x->data_max);
  if (twin == nullptr) return;
  twin->calc_range_y();
  // The twin's x scaler is copied whole, so both charts show the same frequencies.
  copy_scaler(*scaler_x, *twin->scaler_x);
}

void Chart2DBodeMag::zoom_x(double a, double b) {
  if (!zoom_values(*scaler_x, a, b)) return;
  find_visible_range(series, a, b);
  calc_range_y();
  if (twin == nullptr) return;
  // The twin's windows follow the zoom before its scaler is copied and its y range recomputed.
  find_visible_range(twin->series, a, b);
  copy_scaler(*scaler_x, *twin->scaler_x);
  twin->calc_range_y();
}

void Chart2DBodeMag::draw_series(gfx::Painter &painter) { draw_polylines(*this, painter); }

Chart2DBodePhase::Chart2DBodePhase(std::uint64_t key) : Chart2D(key) {
  flags |= bode_flags;
  name += "phase";
  scaler_x = std::make_unique<ScalerLog10>(0.0);
}

Chart2DBodePhase::~Chart2DBodePhase() {
  if (twin != nullptr) twin->twin = nullptr;
}

void Chart2DBodePhase::add_series(std::shared_ptr<dco_t> item) {
  // Without a twin the series is dropped.
  if (twin != nullptr) twin->add_series(std::move(item));
}

void Chart2DBodePhase::remove_series_at(std::size_t index) {
  if (twin != nullptr) twin->remove_series_at(index);
}

// Removes only this chart's series; the magnitude chart calls this for its twin.
void Chart2DBodePhase::erase_series_at(std::size_t index) { erase_series(index); }

void Chart2DBodePhase::after_removal() { Chart2D::after_removal(); }

void Chart2DBodePhase::set_view_x(double a, double b) {
  if (twin != nullptr) twin->set_view_x(a, b);
}

void Chart2DBodePhase::zoom_x(double a, double b) {
  if (twin != nullptr) twin->zoom_x(a, b);
}

void Chart2DBodePhase::draw_series(gfx::Painter &painter) { draw_polylines(*this, painter); }

}  // namespace selkar::tb4::ch

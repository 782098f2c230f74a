#pragma once
// Drawings of chart series: polylines, dots, Boolean lanes, scatter markers
// and stems. Every drawing walks only the visible window and thins its points
// in screen space: a point is drawn when it lies more than 2 pixels (stems: 1)
// from the last drawn one. Samples whose x or y is not finite are skipped by
// dots, lanes and stems and break a polyline: the line ends at the last finite
// sample before them and starts again at the first after them.
//
// Polylines and stems of many more samples than pixel columns draw, instead,
// per pixel column: a line through the column's smallest and largest y and a
// line joining the column to the one before, left out where the two columns'
// own lines cover every row it would (stems: one stem over the column's
// reach). The extents come from the series' min/max summary, so after the
// summary is made a frame costs what the pixels cost; every column covers the
// rows the full drawing covers. The columns of a window that has not moved on
// screen are kept in the summary for the next frame.
//
// The scalers must carry their transforms for the painter's area (x: width,
// factor 1, offset 0; y: height, factor -1, offset height).
#include <cstdint>
#include <span>

#include "ui/charts/gfx.h"

namespace selkar::gfx {
class Painter;
}

namespace selkar::tb4::ch {

class MinMaxSummary;
class Scaler;

// One series as a drawing sees it.
struct series_draw_t {
  const double* x = nullptr;
  const double* y = nullptr;
  std::uint64_t size = 0;   // samples in the buffers
  std::uint64_t first = 0;  // visible window, end exclusive
  std::uint64_t end = 0;
  // Changes whenever samples are rewritten in place (a live read), so that
  // the summary is made again.
  std::uint64_t version = 0;
  gfx::rgba_t colour{};
  bool highlighted = false;
  bool hidden = false;
  std::uint64_t side = 0;  // 0 left, 1 right
  // The series' summary for drawing per pixel column; none: always every sample.
  MinMaxSummary* summary = nullptr;
};

// Marker size and line width, doubled for a highlighted series.
inline constexpr double marker_size = 3.0;
inline constexpr double marker_size_highlighted = 6.0;
inline constexpr double line_width = 2.0;
inline constexpr double line_width_highlighted = 4.0;
inline constexpr double stem_width = 2.0;
// Pixel columns are drawn from the summary when the visible samples exceed
// the area width this many times.
inline constexpr double columns_after_samples_per_pixel = 8.0;

// Lines between thinned points, starting at the first visible sample.
void draw_series_line(gfx::Painter& painter, const Scaler& sx, const Scaler& sy, const series_draw_t& s);
// A square marker centred on each thinned point; the first visible sample
// only seeds the thinning.
void draw_series_dots(gfx::Painter& painter, const Scaler& sx, const Scaler& sy, const series_draw_t& s);
// Markers on the row height / (count + 1) x (index + 1) at each sample whose y
// is not 0, at least 2 pixels apart; the y axis plays no part.
void draw_series_bool(gfx::Painter& painter, const Scaler& sx, const series_draw_t& s, std::uint64_t index,
                      std::uint64_t count);

// Every series not hidden, each on its side's scaler where there is a y axis.
void draw_polylines(gfx::Painter& painter, const Scaler& sx, const Scaler& left, const Scaler& right,
                    std::span<const series_draw_t> series);
void draw_bool_lanes(gfx::Painter& painter, const Scaler& sx, std::span<const series_draw_t> series);
// Centred markers like the dots; the x values need not ascend.
void draw_scatter(gfx::Painter& painter, const Scaler& sx, const Scaler& left, const Scaler& right,
                  std::span<const series_draw_t> series);
// Vertical stems from each thinned point down to the area's bottom edge.
void draw_stems(gfx::Painter& painter, const Scaler& sx, const Scaler& left, const Scaler& right,
                std::span<const series_draw_t> series);

}  // namespace selkar::tb4::ch

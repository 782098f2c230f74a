#pragma once
// The axes of the two-dimensional charts: the x and y grids, the tick labels
// of both axes, the alignment of the two y axes on zero and the time text of
// an x position. Values map to the painter's area with the scalers'
// `to_pixel`: x left to right over the width W, y upwards over the height H.
// Ticks within 10 pixels of the left or top edge get no grid line and no
// label; a tick at W or beyond ends the x walk.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/charts/gfx.h"

namespace selkar::gfx {
class Painter;
}

namespace selkar::tb4::ch {

class Scaler;
class ScalerLinear;

// The chart colours of one theme (0 dark, 1 light).
struct chart_colours_t {
  gfx::rgba_t chart_bg;   // tick-label boxes; the x label's text
  gfx::rgba_t text;       // tick labels; the x label's box
  gfx::rgba_t faint;      // grid lines; tick-label box outlines
  gfx::rgba_t zero_line;  // the y = 0 line of time charts
};
chart_colours_t chart_colours(int theme);

// The x grid: dashed vertical lines from 10 to H - 10 at each tick. With
// automatic x ticks the scaler's step is first set for W pixels.
void draw_axis_x(gfx::Painter& painter, Scaler& sx, std::uint64_t flags);

// Which sides carry series.
struct sides_t {
  bool left = false;
  bool right = false;
};

// Scales the used y axes by their automatic bits, aligns them on zero, then
// draws the horizontal grid of the left scaler (the right one when no series
// is on the left) and, on time charts, the y = 0 line.
void draw_axis_y(gfx::Painter& painter, ScalerLinear& left, ScalerLinear& right, sides_t sides, std::uint64_t flags);

// When both sides are used, both views hold 0 strictly inside and all four
// automatic bits (ticks and limits of both sides) are set: each view becomes
// [-n step, n step] with n the steps its farther end needs, so that both
// zero rows coincide. True when it did.
bool align_zero(ScalerLinear& left, ScalerLinear& right, sides_t sides, std::uint64_t flags);

// The x tick labels in boxes above the bottom edge (time, decade or number by
// the flags), then the x label's box at the left end when it is not empty.
void draw_labels_x(gfx::Painter& painter, Scaler& sx, std::uint64_t flags, std::string_view xlabel);

// A box in area pixels.
struct area_box_t {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool operator==(const area_box_t&) const = default;
};

// The two boxes share some area (touching edges do not count).
bool boxes_meet(const area_box_t& a, const area_box_t& b);

// The y tick labels of the grid: at the left edge, at the right edge when only
// the right side is used, or both (the right column showing the right axis'
// value of the same row). A label whose box would meet a box of `keep_clear`
// (the shown panels, drawn later over it) is left out rather than half
// covered.
void draw_labels_y(gfx::Painter& painter, const Scaler& left, const Scaler& right, sides_t sides,
                   std::span<const area_box_t> keep_clear = {});

// The text of the time at pixel px of an x axis `width` wide, at the x step.
std::string time_text_x(const Scaler& sx, double px, double width);

}  // namespace selkar::tb4::ch

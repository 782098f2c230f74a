/*
 * Implements the drawing shared by the cairo painters. The constructor fixes the theme, surface
 * size and starting font sizes. attach then takes a surface, builds its context and calls
 * set_margins, which derives margins, area and fonts and paints the background. Every primitive
 * first calls to_surface, which shifts its coordinates by the area origin and skips the call when
 * there is no context or a value is not finite; it then builds a cairo path and strokes or fills
 * it in the colour. set_area, set_margins, clear and stamp all end by re-clipping to the current
 * area through clip_to_area.
 */
#include "ui/charts/painter_cairo.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>

#include "base/services/format.h"
#include "base/services/str.h"
#include "ui/charts/cairo_fonts.h"
#include "ui/charts/output_file.h"
#include "ui/shell/theme.h"

namespace selkar::gfx {

namespace {

// Font sizes used only until attach's set_margins replaces them with font_sizes_for of the area
// height.
constexpr double initial_large = 24.0;
constexpr double initial_medium = 12.0;
constexpr double initial_small = 8.0;
constexpr double line_gap = 3.0;  // added to the ink height of every text line
// With dash_step the period, dashes are 4 units on and 4 off, half the screen painter's 8 on and 8
// off.
constexpr double dash_length = 4.0;
constexpr double dash_step = 8.0;
// stamp caps the small size at this, and its text top sits stamp_bottom plus that size above the
// surface bottom: on a 600-high surface, 600 - 8 - 16 = 576 from the origin.
constexpr double stamp_font_max = 8.0;
constexpr double stamp_bottom = 16.0;

// An empty list gives true.
bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

rgba_t colour_of(const ImVec4& colour) { return {colour.x, colour.y, colour.z, colour.w}; }

// The text cut at each '\n'; an empty text is one empty line.
template <typename Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  // Each piece runs up to the next '\n'. "a\nb" gives "a" and "b"; a trailing '\n' as in "a\n"
  // gives "a" and then an empty line.
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    fn(std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace

PainterCairo::PainterCairo(double width, double height)
    : font_sizes_{initial_large, initial_medium, initial_small},
      text_face_(cairo_text_face()),
      mono_face_(cairo_mono_face()) {
  // The export theme, not the live one; it indexes the theme colour tables in background and
  // stamp.
  theme_ = theme::file_index();
  surface_width_ = width;
  surface_height_ = height;
  area_width_ = width;
  area_height_ = height;
}

PainterCairo::~PainterCairo() { release(); }

// release first, so attaching again frees the previous surface and context instead of leaking
// them.
void PainterCairo::attach(cairo_surface_t* surface, double scale, const std::filesystem::path& path) {
  release();
  surface_ = surface;
  context_ = cairo_create(surface_);
  // Checked before any drawing call, so a bad surface throws with the path instead of leaving
  // cairo in its sticky error state.
  check(path);
  cairo_scale(context_, scale, scale);
  cairo_set_font_options(context_, cairo_page_font_options());
  // set_margins computes the margin from area_width_ and area_height_, so the area is reset to the
  // whole surface first; otherwise a previous set_area would change the margins.
  area_width_ = surface_width_;
  area_height_ = surface_height_;
  set_margins();
}

cairo_surface_t* PainterCairo::image_surface(double width, double height, const std::filesystem::path& path) {
  // Tested on the doubles: truncating a value out of int's range is undefined.
  const auto fits = [](double side) { return side >= 1.0 && side < image_side_max + 1.0; };
  if (!fits(width) || !fits(height))
    throw output_error_t(path, trenka::format("the image size {:g} x {:g} is outside 1..32767 pixels", width, height));
  // The sides are truncated: 100.7 x 50.2 gives a 100 x 50 image. Because the test is side <
  // 32768, 32767.9 passes and becomes 32767.
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
}

void PainterCairo::release() {
  if (context_ != nullptr) cairo_destroy(context_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  // Nulled so a later release, for example the destructor after PainterClip::copy, does nothing.
  context_ = nullptr;
  surface_ = nullptr;
}

// The surface is checked before the context, so when both are in error the surface's status is
// reported.
std::string PainterCairo::failure() const {
  if (surface_ == nullptr) return "no surface";
  if (const auto status = cairo_surface_status(surface_); status != CAIRO_STATUS_SUCCESS)
    return cairo_status_to_string(status);
  if (context_ == nullptr) return "no context";
  if (const auto status = cairo_status(context_); status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
  return {};
}

void PainterCairo::check(const std::filesystem::path& path) const {
  if (auto reason = failure(); !reason.empty()) throw output_error_t(path, reason);
}

rgba_t PainterCairo::background() const { return colour_of(theme::background[theme_]); }

// The same margin on both axes, and the origin sits at the margin. If margin_for gave 20 on an 800
// x 600 surface, the area would be 760 x 560 with its origin at (20, 20).
void PainterCairo::set_margins() {
  const double m = margin_for(area_width_, area_height_);
  margin_x_ = m;
  margin_y_ = m;
  origin_x_ = m;
  origin_y_ = m;
  area_width_ = surface_width_ - 2 * m;
  area_height_ = surface_height_ - 2 * m;
  // Fonts first, then clear, which fills the whole surface and ends by clipping to the new area.
  size_fonts();
  clear(background());
}

void PainterCairo::size_fonts() {
  font_sizes_ = font_sizes_for(area_height_);
  select(false, font_sizes_.small);
}

void PainterCairo::set_font_sizes(const font_sizes_t& sizes) {
  font_sizes_ = sizes;
  select(false, font_sizes_.small);
}

// Fonts are sized for the whole surface height, then the small size is capped for the stamp only;
// the next size_fonts undoes the cap.
void PainterCairo::stamp() {
  if (!has_stamp(surface_height_)) return;
  origin_x_ = margin_x_;
  origin_y_ = margin_y_;
  area_width_ = surface_width_;
  area_height_ = surface_height_;
  size_fonts();
  clip_to_area();
  font_sizes_.small = std::min(font_sizes_.small, stamp_font_max);
  use_font_mono();
  text(colour_of(theme::grey1[theme_]), 0, surface_height_ - font_sizes_.small - stamp_bottom, stamp_text());
}

void PainterCairo::select(bool mono, double size) {
  // Nothing to select before attach; the font sizes are still recorded in font_sizes_.
  if (context_ == nullptr) return;
  cairo_set_font_face(context_, mono ? mono_face_ : text_face_);
  cairo_set_font_size(context_, size);
}

void PainterCairo::use_font_mono() { select(true, font_sizes_.small); }
void PainterCairo::use_font_large() { select(false, font_sizes_.large); }
void PainterCairo::use_font_medium() { select(false, font_sizes_.medium); }
void PainterCairo::use_font_small() { select(false, font_sizes_.small); }

void PainterCairo::set_area(double x, double y, double w, double h) {
  area_width_ = w;
  area_height_ = h;
  origin_x_ = x + margin_x_;
  origin_y_ = y + margin_y_;
  size_fonts();
  clip_to_area();
}

// The clip is reset and any leftover path dropped first: cairo_clip intersects with the existing
// clip and consumes the current path. A zero rectangle clips everything, so a bad area draws
// nothing.
void PainterCairo::clip_to_area() {
  if (context_ == nullptr) return;
  cairo_reset_clip(context_);
  cairo_new_path(context_);
  // cairo would take a negative side as a rectangle drawn the other way.
  if (finite({origin_x_, origin_y_, area_width_, area_height_}) && area_width_ >= 0 && area_height_ >= 0)
    cairo_rectangle(context_, origin_x_, origin_y_, area_width_, area_height_);
  else
    cairo_rectangle(context_, 0, 0, 0, 0);
  cairo_clip(context_);
}

// Callers reach this only with a context, through to_surface or clear.
void PainterCairo::set_colour(const rgba_t& colour) {
  cairo_set_source_rgba(context_, colour.r, colour.g, colour.b, colour.a);
}

// The ink height of "A" stands for every line, so line spacing does not depend on what a line
// contains.
double PainterCairo::line_height() {
  cairo_text_extents_t extents;
  cairo_text_extents(context_, "A", &extents);
  return extents.height;
}

extent_t PainterCairo::measure_text(std::string_view text) {
  extent_t size;
  if (context_ == nullptr) return size;
  std::string dotted = trenka::str::valid_utf8(text);
  // Spaces have no ink, so cairo's ink extents would leave out leading and trailing spaces; dots
  // stand in for them while measuring.
  std::replace(dotted.begin(), dotted.end(), ' ', '.');
  for_each_line(dotted, [&](const std::string& line) {
    cairo_text_extents_t extents;
    cairo_text_extents(context_, line.c_str(), &extents);
    // From the pen position to the ink's right end: a box of this width from
    // where the text is drawn holds its last glyph whole.
    size.width = std::max(size.width, extents.x_bearing + extents.width);
    size.height += extents.height + line_gap;
  });
  return size;
}

// The reference_wrappers let this shift the caller's own coordinate parameters in place, so after
// it returns they are in surface units. Sizes are only checked, never shifted.
bool PainterCairo::to_surface(std::initializer_list<std::reference_wrapper<double>> xs,
                              std::initializer_list<std::reference_wrapper<double>> ys,
                              std::initializer_list<double> sizes) const {
  if (context_ == nullptr) return false;
  for (double& x : xs) x += origin_x_;
  for (double& y : ys) y += origin_y_;
  const auto is_finite = [](double v) { return std::isfinite(v); };
  return std::all_of(xs.begin(), xs.end(), is_finite) && std::all_of(ys.begin(), ys.end(), is_finite) &&
         std::all_of(sizes.begin(), sizes.end(), is_finite);
}

// cairo_stroke and cairo_fill consume the current path.
void PainterCairo::stroke(const rgba_t& colour, double line_width) {
  set_colour(colour);
  cairo_set_line_width(context_, line_width);
  cairo_stroke(context_);
}

void PainterCairo::fill(const rgba_t& colour) {
  set_colour(colour);
  cairo_fill(context_);
}

void PainterCairo::text(const rgba_t& colour, double x, double y, std::string_view text) {
  if (!to_surface({x}, {y}, {})) return;
  const double h = line_height();
  set_colour(colour);
  int k = 0;
  for_each_line(trenka::str::valid_utf8(text), [&](const std::string& line) {
    ++k;
    // The k-th baseline is y + k*h + line_gap*(k - 0.5). With h = 9 the lines sit at y + 10.5 and
    // y + 22.5, one h + line_gap apart, matching measure_text's per-line height.
    cairo_move_to(context_, x, y + k * h + line_gap * (k - 0.5));
    cairo_show_text(context_, line.c_str());
    // show_text leaves a current point at the text's end; clearing it keeps the next line or
    // primitive from starting there.
    cairo_new_path(context_);
  });
}

void PainterCairo::circle(const rgba_t& colour, double x, double y, double radius, double line_width) {
  if (!to_surface({x}, {y}, {radius, line_width})) return;
  // cairo_arc adds a line from any current point to the arc's start, so the path is cleared first.
  cairo_new_path(context_);
  cairo_arc(context_, x, y, radius, 0, 2 * std::numbers::pi);
  stroke(colour, line_width);
}

void PainterCairo::dashed_line(const rgba_t& colour, double x1, double y1, double x2, double y2, double line_width) {
  if (!to_surface({x1, x2}, {y1, y2}, {line_width})) return;
  cairo_new_path(context_);
  // Dashes off the surface are left out; the others keep their places.
  const double pad = std::abs(line_width) + dash_step;
  // An exact comparison after the origin shift; any other pair of ends goes to the horizontal
  // branch.
  if (x1 == x2) {
    for (const auto& dash : dash_spans(y1, y2, dash_length, dash_step, -pad, surface_height_ + pad)) {
      cairo_move_to(context_, x1, dash.from);
      cairo_line_to(context_, x2, dash.to);
    }
  } else {
    for (const auto& dash : dash_spans(x1, x2, dash_length, dash_step, -pad, surface_width_ + pad)) {
      cairo_move_to(context_, dash.from, y1);
      cairo_line_to(context_, dash.to, y2);
    }
  }
  stroke(colour, line_width);
}

void PainterCairo::line(const rgba_t& colour, double x1, double y1, double x2, double y2, double line_width) {
  if (!to_surface({x1, x2}, {y1, y2}, {line_width})) return;
  cairo_new_path(context_);
  cairo_move_to(context_, x1, y1);
  cairo_line_to(context_, x2, y2);
  stroke(colour, line_width);
}

// Counter-clockwise on the screen is cairo's positive direction with the
// angles negated, hence the arc from -to to -from.
void PainterCairo::pie_path(double x, double y, double radius, double from, double to) {
  // More than one turn covers the same pixels as one; cairo would trace up to
  // 65536 turns of a huge span, taking minutes and gigabytes.
  if (to - from > 2 * std::numbers::pi) to = from + 2 * std::numbers::pi;
  cairo_new_path(context_);
  // Starting at the centre makes close_path draw the second radius back to it, giving the pie
  // outline.
  cairo_move_to(context_, x, y);
  cairo_arc(context_, x, y, radius, -to, -from);
  cairo_close_path(context_);
}

void PainterCairo::arc(const rgba_t& colour, double x, double y, double radius, double from, double to,
                       double line_width) {
  if (!to_surface({x}, {y}, {radius, from, to, line_width})) return;
  pie_path(x, y, radius, from, to);
  stroke(colour, line_width);
}

void PainterCairo::fill_pie(const rgba_t& colour, double x, double y, double radius, double from, double to) {
  if (!to_surface({x}, {y}, {radius, from, to})) return;
  pie_path(x, y, radius, from, to);
  fill(colour);
}

void PainterCairo::square(const rgba_t& colour, double x, double y, double size) {
  if (!to_surface({x}, {y}, {size})) return;
  cairo_new_path(context_);
  // A stroke of width size straddles the edges by size/2. With size 4 at (10, 10) it covers 8..16
  // on both axes, a square of side 8 centred on (12, 12).
  cairo_rectangle(context_, x, y, size, size);
  stroke(colour, size);
}

void PainterCairo::rectangle(const rgba_t& colour, double x, double y, double w, double h, double line_width) {
  if (!to_surface({x}, {y}, {w, h, line_width})) return;
  cairo_new_path(context_);
  cairo_rectangle(context_, x, y, w, h);
  // The stroke is centred on the edge, so half the width straddles it: line_width 2 puts 0.5 on
  // each side.
  stroke(colour, line_width / 2);
}

void PainterCairo::fill_rectangle(const rgba_t& colour, double x, double y, double w, double h) {
  if (!to_surface({x}, {y}, {w, h})) return;
  cairo_new_path(context_);
  cairo_rectangle(context_, x, y, w, h);
  fill(colour);
}

void PainterCairo::fill_triangle(const rgba_t& colour, double x1, double y1, double x2, double y2, double x3,
                                 double y3) {
  if (!to_surface({x1, x2, x3}, {y1, y2, y3}, {})) return;
  cairo_new_path(context_);
  cairo_move_to(context_, x1, y1);
  cairo_line_to(context_, x2, y2);
  cairo_line_to(context_, x3, y3);
  cairo_close_path(context_);
  fill(colour);
}

void PainterCairo::clear(const rgba_t& colour) {
  if (context_ == nullptr || !finite({surface_width_, surface_height_})) return;
  // The clip is reset so the fill covers the whole surface in surface coordinates, regardless of
  // origin and area; the area clip is restored afterwards.
  cairo_reset_clip(context_);
  cairo_new_path(context_);
  cairo_rectangle(context_, 0, 0, surface_width_, surface_height_);
  set_colour(colour);
  cairo_fill(context_);
  clip_to_area();
}

}  // namespace selkar::gfx

#pragma once
// The one drawing interface of charts, chart objects, block diagrams and
// printed pages. The screen painter draws into the current ImGui window; the
// cairo painters draw into files or the clipboard.
//
// Units are the painter's surface units; angles are radians, 0 pointing right,
// positive angles turning counter-clockwise on the screen; y grows downwards.
// Every coordinate given to an operation is relative to the area origin.
#include <cstdint>
#include <string_view>

#include "ui/charts/gfx.h"

namespace selkar::gfx {

// The size of a measured text.
struct extent_t {
  double width = 0.0;
  double height = 0.0;
};

class Painter {
 public:
  Painter() = default;
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // The operations, in slot order.
  virtual ~Painter() = default;
  virtual double font_size_large() = 0;
  virtual double font_size_medium() = 0;
  virtual double font_size_small() = 0;
  // The monospace font at the small size.
  virtual void use_font_mono() = 0;
  // The proportional font at the large, medium or small size.
  virtual void use_font_large() = 0;
  virtual void use_font_medium() = 0;
  virtual void use_font_small() = 0;
  // An area of w x h whose origin is (x + margin x, y + margin y).
  virtual void set_area(double x, double y, double w, double h) = 0;
  // Ends the current page and starts a blank one.
  virtual void new_page() = 0;
  // Ends the last page.
  virtual void finish() = 0;
  // Width and height of a multi-line text ('\n' between lines) in the current font.
  virtual extent_t measure_text(std::string_view text) = 0;
  virtual void circle(const rgba_t& colour, double x, double y, double radius, double line_width) = 0;
  // Horizontal, or vertical when x1 equals x2; dashes run from the start
  // towards larger coordinates only.
  virtual void dashed_line(const rgba_t& colour, double x1, double y1, double x2, double y2, double line_width) = 0;
  virtual void line(const rgba_t& colour, double x1, double y1, double x2, double y2, double line_width) = 0;
  // Pie-slice outline: centre, the arc from `from` to `to`, back to the centre.
  virtual void arc(const rgba_t& colour, double x, double y, double radius, double from, double to,
                   double line_width) = 0;
  // A marker covering a square of side 2 x size centred on the given square's middle.
  virtual void square(const rgba_t& colour, double x, double y, double size) = 0;
  virtual void rectangle(const rgba_t& colour, double x, double y, double w, double h, double line_width) = 0;
  // Multi-line text with its top-left at (x, y).
  virtual void text(const rgba_t& colour, double x, double y, std::string_view text) = 0;
  // Fills the whole surface, ignoring origin and area.
  virtual void clear(const rgba_t& colour) = 0;
  virtual void fill_pie(const rgba_t& colour, double x, double y, double radius, double from, double to) = 0;
  virtual void fill_rectangle(const rgba_t& colour, double x, double y, double w, double h) = 0;
  virtual void fill_triangle(const rgba_t& colour, double x1, double y1, double x2, double y2, double x3,
                             double y3) = 0;

  // 0 dark, 1 light: chooses the background and stamp colours.
  std::int32_t theme() const { return theme_; }
  double surface_width() const { return surface_width_; }
  double surface_height() const { return surface_height_; }
  double margin_x() const { return margin_x_; }
  double margin_y() const { return margin_y_; }
  double area_width() const { return area_width_; }
  double area_height() const { return area_height_; }
  double origin_x() const { return origin_x_; }
  double origin_y() const { return origin_y_; }

 protected:
  std::int32_t theme_ = 0;
  double surface_width_ = 0.0;
  double surface_height_ = 0.0;
  double margin_x_ = 0.0;
  double margin_y_ = 0.0;
  double area_width_ = 0.0;
  double area_height_ = 0.0;
  double origin_x_ = 0.0;
  double origin_y_ = 0.0;
};

}  // namespace selkar::gfx

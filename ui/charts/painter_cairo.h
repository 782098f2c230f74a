#pragma once
// The painters that draw on cairo surfaces: the common construction, page
// rules and primitives. The kinds (PDF, PNG, clipboard) make the surface and
// decide what a page's end writes.
//
//   construction -> surface -> context -> set_margins (fonts, background)
//   -> set_area and drawing ... -> new_page ... -> finish or destruction
//
// A primitive whose coordinates or sizes are not finite is skipped, and text
// that is not valid UTF-8 is drawn with '?' in place of the bad bytes: either
// would otherwise put the context into cairo's sticky error state and blank
// the rest of the page.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "ui/charts/painter.h"
#include "ui/charts/painter_rules.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace selkar::gfx {

// cairo's largest image side, in pixels.
inline constexpr double image_side_max = 32767.0;

class PainterCairo : public Painter {
 public:
  ~PainterCairo() override;

  double font_size_large() override { return font_sizes_.large; }
  double font_size_medium() override { return font_sizes_.medium; }
  double font_size_small() override { return font_sizes_.small; }
  void use_font_mono() override;
  void use_font_large() override;
  void use_font_medium() override;
  void use_font_small() override;
  // Also sizes the fonts for the new height and clips to the area; an area
  // with a negative or non-finite side draws nothing.
  void set_area(double x, double y, double w, double h) override;
  extent_t measure_text(std::string_view text) override;
  void circle(const rgba_t& colour, double x, double y, double radius, double line_width) override;
  void dashed_line(const rgba_t& colour, double x1, double y1, double x2, double y2, double line_width) override;
  void line(const rgba_t& colour, double x1, double y1, double x2, double y2, double line_width) override;
  void arc(const rgba_t& colour, double x, double y, double radius, double from, double to, double line_width) override;
  void square(const rgba_t& colour, double x, double y, double size) override;
  void rectangle(const rgba_t& colour, double x, double y, double w, double h, double line_width) override;
  void text(const rgba_t& colour, double x, double y, std::string_view text) override;
  void clear(const rgba_t& colour) override;
  void fill_pie(const rgba_t& colour, double x, double y, double radius, double from, double to) override;
  void fill_rectangle(const rgba_t& colour, double x, double y, double w, double h) override;
  void fill_triangle(const rgba_t& colour, double x1, double y1, double x2, double y2, double x3, double y3) override;

  // Margins from the whole surface, the area inside them, fonts for its
  // height, then the theme's background.
  void set_margins();
  // Font sizes from the area height; selects the proportional font at the small size.
  void size_fonts();
  // These font sizes instead, until the next set_area, set_margins or page;
  // selects the proportional font at the small size.
  void set_font_sizes(const font_sizes_t& sizes);
  // "ombrix" and the version at the bottom left in the theme's faint colour,
  // on surfaces at least 350 high. Leaves the whole surface as the area.
  void stamp();

 protected:
  // Theme from the export theme, the given surface size, fonts 24/12/8; no
  // surface yet. Throws trenka::exc::error_t when a font file is missing.
  PainterCairo(double width, double height);

  // Takes the surface, makes its context with `scale` surface units to the
  // unit of the painter, then applies the margins. Throws output_error_t
  // naming `path` when the surface or the context is in error.
  void attach(cairo_surface_t* surface, double scale, const std::filesystem::path& path);
  // A 32-bit ARGB image surface of (int)width x (int)height pixels. Throws
  // output_error_t naming `path` for a side outside 1..32767 pixels.
  static cairo_surface_t* image_surface(double width, double height, const std::filesystem::path& path);
  // Destroys the context and the surface.
  void release();
  // cairo's text for the first error of the surface or the context; empty when none.
  std::string failure() const;
  // Throws output_error_t naming `path` with `failure()` when there is one.
  void check(const std::filesystem::path& path) const;
  // The theme's page background.
  rgba_t background() const;

  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
  font_sizes_t font_sizes_;

 private:
  void clip_to_area();
  void select(bool mono, double size);
  // Moves the coordinates by the origin; false when there is no context or a
  // coordinate or size is not finite, and the primitive is skipped.
  bool to_surface(std::initializer_list<std::reference_wrapper<double>> xs,
                  std::initializer_list<std::reference_wrapper<double>> ys, std::initializer_list<double> sizes) const;
  void set_colour(const rgba_t& colour);
  // Strokes or fills the current path in the colour.
  void stroke(const rgba_t& colour, double line_width);
  void fill(const rgba_t& colour);
  void pie_path(double x, double y, double radius, double from, double to);
  // Line height of text: the ink height of "A" in the current font.
  double line_height();

  cairo_font_face_t* text_face_ = nullptr;
  cairo_font_face_t* mono_face_ = nullptr;
};

}  // namespace selkar::gfx

#pragma once
// The screen painter: draws into the draw list of the ImGui window that is
// current when each operation runs, offset by the area origin (screen
// coordinates). A short-lived value built for one chart or panel in one frame;
// it owns nothing, and new_page and finish do nothing.
//
// Fonts come from the UI font set (DejaVu) at the UI's large, medium and small
// text sizes; a size the set lacks draws with ImGui's default font. Nothing is
// drawn for a primitive with a coordinate or size that is not finite, nor for
// text, circles and triangles whose packed alpha is 0, nor for circles with a
// radius below 0.5.
#include <imgui.h>

#include <string_view>

#include "ui/charts/painter.h"

namespace selkar::gfx {

class PainterImGui : public Painter {
 public:
  // An area of width x height with its top-left at (x, y) on the screen; the
  // proportional font at the small size.
  PainterImGui(double x, double y, double width, double height);

  double font_size_large() override;
  double font_size_medium() override;
  double font_size_small() override;
  void use_font_mono() override;
  void use_font_large() override;
  void use_font_medium() override;
  void use_font_small() override;
  void set_area(double x, double y, double w, double h) override;
  void new_page() override {}
  void finish() override {}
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

  // The selected font (null: ImGui's default font) and its pixel size.
  ImFont* font() const { return font_; }
  float font_size() const { return font_size_; }

 private:
  void use_font(int family, float size);
  // The selected font, or ImGui's default one.
  const ImFont* drawing_font() const;
  // A point relative to the area as a screen position; false when it is not finite.
  bool place(double x, double y, ImVec2& out) const;

  ImFont* font_ = nullptr;
  float font_size_ = 0.0f;
};

}  // namespace selkar::gfx

#pragma once
// A painter for benchmark programs that draws nothing and counts what it is
// handed: primitives (one per call) and their vertices (a line 2, a triangle
// 3, a rectangle, square or text box 4, a circle, arc or pie 1).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/charts/painter.h"

namespace ombrix::bench {

class CountingPainter : public selkar::gfx::Painter {
 public:
  using rgba_t = selkar::gfx::rgba_t;

  CountingPainter(double width, double height) {
    area_width_ = surface_width_ = width;
    area_height_ = surface_height_ = height;
  }
  double font_size_large() override { return 24; }
  double font_size_medium() override { return 12; }
  double font_size_small() override { return 8; }
  void use_font_mono() override {}
  void use_font_large() override {}
  void use_font_medium() override {}
  void use_font_small() override {}
  void set_area(double, double, double, double) override {}
  void new_page() override {}
  void finish() override {}
  // Six units per character, ten per line: labels get a size to be placed by.
  selkar::gfx::extent_t measure_text(std::string_view text) override {
    return {6.0 * static_cast<double>(text.size()), 10.0};
  }
  void circle(const rgba_t&, double, double, double, double) override { count(1); }
  void dashed_line(const rgba_t&, double, double, double, double, double) override { count(2); }
  void line(const rgba_t&, double, double, double, double, double) override { count(2); }
  void arc(const rgba_t&, double, double, double, double, double, double) override { count(1); }
  void square(const rgba_t&, double, double, double) override { count(4); }
  void rectangle(const rgba_t&, double, double, double, double, double) override { count(4); }
  void text(const rgba_t&, double, double, std::string_view) override { count(4); }
  void clear(const rgba_t&) override {}
  void fill_pie(const rgba_t&, double, double, double, double, double) override { count(1); }
  void fill_rectangle(const rgba_t&, double, double, double, double) override { count(4); }
  void fill_triangle(const rgba_t&, double, double, double, double, double, double) override { count(3); }

  std::size_t primitives = 0;
  std::uint64_t vertices = 0;

 private:
  void count(std::uint64_t corners) {
    ++primitives;
    vertices += corners;
  }
};

}  // namespace ombrix::bench

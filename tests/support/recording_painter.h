#pragma once
// A painter that draws nothing and records every call with its arguments, for
// tests of drawing code (charts, chart objects, block diagrams, pages). It
// keeps the painter state as a painter would: set_area moves the origin by the
// margins. Font sizes and text measures are set by the test.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/charts/painter.h"

namespace ombrix::test {

struct painter_call_t {
  std::string op;                // the operation's name, e.g. "fill_rectangle"
  selkar::gfx::rgba_t colour{};  // for operations that take a colour
  std::vector<double> args;      // the numbers, in the operation's order
  std::string text;              // for text and measure_text
  std::string font;              // font in use: "mono", "large", "medium" or "small"
};

class RecordingPainter : public selkar::gfx::Painter {
 public:
  RecordingPainter(double width = 800.0, double height = 600.0, std::int32_t theme = 0);

  // Sets the margins; the area becomes the surface inside them.
  void set_margins(double x, double y);

  // Font sizes returned by the getters.
  double large = 24.0;
  double medium = 12.0;
  double small = 8.0;
  // Measures: the widest line's characters (code points) x char_width, and
  // line_height per line ("" and "\n" have one and two lines).
  double char_width = 6.0;
  double line_height = 10.0;
  // Replaces the rule above when set.
  std::function<selkar::gfx::extent_t(std::string_view)> measure;

  std::vector<painter_call_t> calls;
  std::string font = "small";

  // The calls of one operation, in order.
  std::vector<painter_call_t> of(std::string_view op) const;
  std::size_t count(std::string_view op) const;
  // One line per call: `op rgba(r,g,b,a) args... "text"`.
  std::string log() const;
  static std::string line_of(const painter_call_t& call);

  double font_size_large() override;
  double font_size_medium() override;
  double font_size_small() override;
  void use_font_mono() override;
  void use_font_large() override;
  void use_font_medium() override;
  void use_font_small() override;
  void set_area(double x, double y, double w, double h) override;
  void new_page() override;
  void finish() override;
  selkar::gfx::extent_t measure_text(std::string_view text) override;
  void circle(const selkar::gfx::rgba_t& colour, double x, double y, double radius, double line_width) override;
  void dashed_line(const selkar::gfx::rgba_t& colour, double x1, double y1, double x2, double y2,
                   double line_width) override;
  void line(const selkar::gfx::rgba_t& colour, double x1, double y1, double x2, double y2, double line_width) override;
  void arc(const selkar::gfx::rgba_t& colour, double x, double y, double radius, double from, double to,
           double line_width) override;
  void square(const selkar::gfx::rgba_t& colour, double x, double y, double size) override;
  void rectangle(const selkar::gfx::rgba_t& colour, double x, double y, double w, double h, double line_width) override;
  void text(const selkar::gfx::rgba_t& colour, double x, double y, std::string_view text) override;
  void clear(const selkar::gfx::rgba_t& colour) override;
  void fill_pie(const selkar::gfx::rgba_t& colour, double x, double y, double radius, double from, double to) override;
  void fill_rectangle(const selkar::gfx::rgba_t& colour, double x, double y, double w, double h) override;
  void fill_triangle(const selkar::gfx::rgba_t& colour, double x1, double y1, double x2, double y2, double x3,
                     double y3) override;

 private:
  void record(std::string op, std::vector<double> args = {}, std::string text = {});
  void record(std::string op, const selkar::gfx::rgba_t& colour, std::vector<double> args, std::string text = {});
};

}  // namespace ombrix::test

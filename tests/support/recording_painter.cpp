/*
 * Records each Painter call as a painter_call_t in `calls` through the two record overloads, which
 * also stamp the font in use at the moment of the call. The origin and area are kept in the base
 * painter's fields, so drawing code that reads them sees what a real painter would hold. Font
 * getters return the test's sizes, and measure_text derives extents from char_width and
 * line_height unless `measure` is set. of, count, log and line_of read the record back for
 * assertions.
 */
#include "tests/support/recording_painter.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ombrix::test {

namespace {

// %g gives the shortest form, so 43 prints as "43" and 81.5 as "81.5", which keeps log lines short
// and stable.
std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%g", value);
  return buffer;
}

// Only these operations print a colour in line_of; a name here must match the string its method
// passes to record, or its colour is left out of the log.
bool takes_colour(std::string_view op) {
  static const std::string_view coloured[] = {"circle",   "dashed_line",    "line",         "arc",
                                              "square",   "rectangle",      "text",         "clear",
                                              "fill_pie", "fill_rectangle", "fill_triangle"};
  return std::find(std::begin(coloured), std::end(coloured), op) != std::end(coloured);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is the number of code
// points: "10²" is four bytes but three code points, so it measures 3 x char_width.
std::size_t code_points(std::string_view line) {
  return static_cast<std::size_t>(
      std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// Until set_margins is called, the area is the whole surface and the origin keeps the base class's
// value.
RecordingPainter::RecordingPainter(double width, double height, std::int32_t theme) {
  theme_ = theme;
  surface_width_ = width;
  surface_height_ = height;
  area_width_ = width;
  area_height_ = height;
}

// Each margin is taken off both sides: an 800 x 600 surface with margins 20 and 10 gets a 760 x
// 580 area whose origin is at (20, 10).
void RecordingPainter::set_margins(double x, double y) {
  margin_x_ = x;
  margin_y_ = y;
  origin_x_ = x;
  origin_y_ = y;
  area_width_ = surface_width_ - 2 * x;
  area_height_ = surface_height_ - 2 * y;
}

std::vector<painter_call_t> RecordingPainter::of(std::string_view op) const {
  std::vector<painter_call_t> found;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(found), [&](const auto& c) { return c.op == op; });
  return found;
}

std::size_t RecordingPainter::count(std::string_view op) const {
  return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.op == op; }));
}

// Static, so a test can also format a call it copied out of of(); the text and font are printed
// only for text and measure_text.
std::string RecordingPainter::line_of(const painter_call_t& call) {
  std::string line = call.op;
  if (takes_colour(call.op)) {
    line += " rgba(" + number(call.colour.r) + "," + number(call.colour.g) + "," + number(call.colour.b) + "," +
            number(call.colour.a) + ")";
  }
  for (const double value : call.args) line += " " + number(value);
  if (call.op == "text" || call.op == "measure_text") line += " \"" + call.text + "\" [" + call.font + "]";
  return line;
}

std::string RecordingPainter::log() const {
  std::string text;
  for (const auto& call : calls) text += line_of(call) + "\n";
  return text;
}

// Calls without a colour store a value-initialised rgba_t, and line_of prints it only for the
// operations takes_colour lists.
void RecordingPainter::record(std::string op, std::vector<double> args, std::string text) {
  calls.push_back({std::move(op), {}, std::move(args), std::move(text), font});
}

void RecordingPainter::record(std::string op, const selkar::gfx::rgba_t& colour, std::vector<double> args,
                              std::string text) {
  calls.push_back({std::move(op), colour, std::move(args), std::move(text), font});
}

// The font getters are recorded as calls too, so they show up in `calls` and in log() beside the
// drawing.
double RecordingPainter::font_size_large() {
  record("font_size_large");
  return large;
}

double RecordingPainter::font_size_medium() {
  record("font_size_medium");
  return medium;
}

double RecordingPainter::font_size_small() {
  record("font_size_small");
  return small;
}

// The font changes before the call is recorded, so the use_font call itself already carries the
// new font name.
void RecordingPainter::use_font_mono() {
  font = "mono";
  record("use_font_mono");
}

void RecordingPainter::use_font_large() {
  font = "large";
  record("use_font_large");
}

void RecordingPainter::use_font_medium() {
  font = "medium";
  record("use_font_medium");
}

void RecordingPainter::use_font_small() {
  font = "small";
  record("use_font_small");
}

// x and y are relative to the margins: with margins (20, 10), set_area(5, 5, w, h) puts the origin
// at (25, 15), and the margins themselves stay.
void RecordingPainter::set_area(double x, double y, double w, double h) {
  area_width_ = w;
  area_height_ = h;
  origin_x_ = x + margin_x_;
  origin_y_ = y + margin_y_;
  record("set_area", {x, y, w, h});
}

void RecordingPainter::new_page() { record("new_page"); }

void RecordingPainter::finish() { record("finish"); }

selkar::gfx::extent_t RecordingPainter::measure_text(std::string_view text) {
  // The call is recorded before `measure` runs, so a custom measure still leaves its trace in
  // `calls`.
  record("measure_text", {}, std::string(text));
  if (measure) return measure(text);
  selkar::gfx::extent_t size;
  // Splits at every newline, and a trailing newline yields a final empty line. With the defaults,
  // "ab\nc" is max(2 x 6, 1 x 6) = 12 wide and 2 x 10 = 20 high; "" is 0 wide and 10 high.
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    size.width = std::max(size.width, char_width * static_cast<double>(code_points(line)));
    size.height += line_height;
    if (end == std::string_view::npos) return size;
    start = end + 1;
  }
}

void RecordingPainter::circle(const selkar::gfx::rgba_t& colour, double x, double y, double radius, double line_width) {
  record("circle", colour, {x, y, radius, line_width});
}

void RecordingPainter::dashed_line(const selkar::gfx::rgba_t& colour, double x1, double y1, double x2, double y2,
                                   double line_width) {
  record("dashed_line", colour, {x1, y1, x2, y2, line_width});
}

void RecordingPainter::line(const selkar::gfx::rgba_t& colour, double x1, double y1, double x2, double y2,
                            double line_width) {
  record("line", colour, {x1, y1, x2, y2, line_width});
}

void RecordingPainter::arc(const selkar::gfx::rgba_t& colour, double x, double y, double radius, double from, double to,
                           double line_width) {
  record("arc", colour, {x, y, radius, from, to, line_width});
}

void RecordingPainter::square(const selkar::gfx::rgba_t& colour, double x, double y, double size) {
  record("square", colour, {x, y, size});
}

void RecordingPainter::rectangle(const selkar::gfx::rgba_t& colour, double x, double y, double w, double h,
                                 double line_width) {
  record("rectangle", colour, {x, y, w, h, line_width});
}

void RecordingPainter::text(const selkar::gfx::rgba_t& colour, double x, double y, std::string_view text) {
  record("text", colour, {x, y}, std::string(text));
}

void RecordingPainter::clear(const selkar::gfx::rgba_t& colour) { record("clear", colour, {}); }

void RecordingPainter::fill_pie(const selkar::gfx::rgba_t& colour, double x, double y, double radius, double from,
                                double to) {
  record("fill_pie", colour, {x, y, radius, from, to});
}

void RecordingPainter::fill_rectangle(const selkar::gfx::rgba_t& colour, double x, double y, double w, double h) {
  record("fill_rectangle", colour, {x, y, w, h});
}

void RecordingPainter::fill_triangle(const selkar::gfx::rgba_t& colour, double x1, double y1, double x2, double y2,
                                     double x3, double y3) {
  record("fill_triangle", colour, {x1, y1, x2, y2, x3, y3});
}

}  // namespace ombrix::test

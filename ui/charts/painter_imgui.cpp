/*
 * Draws into the current ImGui window's draw list, in its screen coordinates. The constructor
 * takes the window position as the origin and the size as the surface. set_area only moves the
 * origin by the margins, which stay zero here; it neither clips nor resizes fonts. Every primitive
 * goes through place, which adds the origin and rejects values that are not finite as floats. Some
 * primitives also skip fully transparent colours. Font sizes come from the shell metrics, and
 * glyphs from Fonts::maps with fallbacks in drawing_font.
 */
#include "ui/charts/painter_imgui.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "ui/charts/painter_rules.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/theme.h"

namespace selkar::gfx {

namespace {

// Circles are closed polylines of this many points.
constexpr int circle_segments = 48;
// Arcs and pies get the same density, at most this many turns' worth.
constexpr double max_arc_turns = 8.0;
constexpr double full_turn = 2.0 * std::numbers::pi;
// Circles smaller than this are skipped; the check also rejects NaN.
constexpr double min_circle_radius = 0.5;
// Screen dashes: 8 on, 8 off.
constexpr double dash_length = 8.0;
constexpr double dash_step = 16.0;

float large_size() { return metrics::font_heading; }
float medium_size() { return metrics::font_large; }
float small_size() { return metrics::font_text; }

ImU32 packed(const rgba_t& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }
// True when the packed alpha byte is zero.
bool transparent(ImU32 col) { return (col & IM_COL32_A_MASK) == 0; }

// Finite as doubles and still finite as the floats the draw list takes.
bool finite_float(double v) { return std::isfinite(static_cast<float>(v)); }

// GetWindowDrawList needs a current window, so these calls belong between ImGui::Begin and End.
ImDrawList& draw_list() { return *ImGui::GetWindowDrawList(); }

// Segments for an arc from a to b: the circle's density, at least one.
int arc_segments(double a, double b) {
  // A half turn gives 0.5 x 48 = 24 segments. Twenty turns are capped at 8, giving 384. A zero
  // span still gives 1.
  const double turns = std::min(std::abs(b - a) / full_turn, max_arc_turns);
  return std::max(1, static_cast<int>(std::ceil(turns * circle_segments)));
}

// The pie path: centre, the arc counter-clockwise on screen, (closed by the caller).
void pie_path(ImDrawList& dl, ImVec2 centre, double radius, double from, double to) {
  dl.PathLineTo(centre);
  // ImGui angles grow clockwise with y down, so negating them turns counter-clockwise on screen: 0
  // to pi/2 goes from the right to straight up.
  dl.PathArcTo(centre, static_cast<float>(radius), static_cast<float>(-from), static_cast<float>(-to),
               arc_segments(from, to));
}

}  // namespace

PainterImGui::PainterImGui(double x, double y, double width, double height) {
  theme_ = theme::live_index();
  surface_width_ = width;
  surface_height_ = height;
  area_width_ = width;
  area_height_ = height;
  origin_x_ = x;
  origin_y_ = y;
  // The margins keep their zero defaults; nothing in this painter sets them.
  use_font_small();
}

double PainterImGui::font_size_large() { return large_size(); }
double PainterImGui::font_size_medium() { return medium_size(); }
double PainterImGui::font_size_small() { return small_size(); }

void PainterImGui::use_font(int family, float size) {
  // at throws std::out_of_range for an unknown family. A size missing from the map leaves font_
  // null for drawing_font to replace, while font_size_ still keeps the requested size.
  const Fonts::map_t& map = Fonts::maps.at(family);
  const auto it = map.find(size);
  font_ = it != map.end() ? it->second : nullptr;
  font_size_ = size;
}

void PainterImGui::use_font_mono() { use_font(Fonts::mono, small_size()); }
void PainterImGui::use_font_large() { use_font(Fonts::text, large_size()); }
void PainterImGui::use_font_medium() { use_font(Fonts::text, medium_size()); }
void PainterImGui::use_font_small() { use_font(Fonts::text, small_size()); }

void PainterImGui::set_area(double x, double y, double w, double h) {
  area_width_ = w;
  area_height_ = h;
  origin_x_ = x + margin_x_;
  origin_y_ = y + margin_y_;
}

const ImFont* PainterImGui::drawing_font() const {
  // Fallbacks: the chosen font, then ImGui's default font, then the atlas's first font, else null,
  // and text is skipped.
  if (font_ != nullptr) return font_;
  const ImGuiIO& io = ImGui::GetIO();
  if (io.FontDefault != nullptr) return io.FontDefault;
  return io.Fonts->Fonts.Size > 0 ? io.Fonts->Fonts[0] : nullptr;
}

bool PainterImGui::place(double x, double y, ImVec2& out) const {
  const double sx = x + origin_x_;
  const double sy = y + origin_y_;
  if (!finite_float(sx) || !finite_float(sy)) return false;
  out = ImVec2(static_cast<float>(sx), static_cast<float>(sy));
  return true;
}

extent_t PainterImGui::measure_text(std::string_view text) {
  const ImFont* font = drawing_font();
  if (font == nullptr) return {};
  // An empty string_view may have a null data pointer, so a literal supplies a valid begin.
  const char* begin = text.empty() ? "" : text.data();
  // FLT_MAX and -1 mean no width limit and no wrapping; newlines still add lines to the height.
  const ImVec2 size = font->CalcTextSizeA(font_size_, FLT_MAX, -1.0f, begin, begin + text.size());
  return {size.x, size.y};
}

void PainterImGui::circle(const rgba_t& colour, double x, double y, double radius, double line_width) {
  const ImU32 col = packed(colour);
  ImVec2 centre;
  if (transparent(col) || !(radius >= min_circle_radius) || !finite_float(radius) || !finite_float(line_width) ||
      !place(x, y, centre))
    return;
  // The draw list strokes the circle at radius - 0.5, inside the pixel edge.
  draw_list().AddCircle(centre, static_cast<float>(radius), col, circle_segments, static_cast<float>(line_width));
}

void PainterImGui::dashed_line(const rgba_t& colour, double x1, double y1, double x2, double y2, double line_width) {
  ImVec2 a, b;
  if (!place(x1, y1, a) || !place(x2, y2, b) || !finite_float(line_width)) return;
  ImDrawList& dl = draw_list();
  const ImU32 col = packed(colour);
  const float width = static_cast<float>(line_width);
  // Dashes outside the window's clip rectangle are left out; the others keep their places.
  const ImVec2 clip_min = dl.GetClipRectMin();
  const ImVec2 clip_max = dl.GetClipRectMax();
  // Pads by one dash step beyond the line width, as the cairo painter does, but around the
  // window's clip rectangle instead of the surface.
  const double pad = std::abs(line_width) + dash_step;
  if (x1 == x2) {
    for (const auto& dash : dash_spans(a.y, b.y, dash_length, dash_step, clip_min.y - pad, clip_max.y + pad))
      dl.AddLine(ImVec2(a.x, static_cast<float>(dash.from)), ImVec2(b.x, static_cast<float>(dash.to)), col, width);
  } else {
    for (const auto& dash : dash_spans(a.x, b.x, dash_length, dash_step, clip_min.x - pad, clip_max.x + pad))
      dl.AddLine(ImVec2(static_cast<float>(dash.from), a.y), ImVec2(static_cast<float>(dash.to), b.y), col, width);
  }
}

void PainterImGui::line(const rgba_t& colour, double x1, double y1, double x2, double y2, double line_width) {
  ImVec2 a, b;
  if (!place(x1, y1, a) || !place(x2, y2, b) || !finite_float(line_width)) return;
  draw_list().AddLine(a, b, packed(colour), static_cast<float>(line_width));
}

void PainterImGui::arc(const rgba_t& colour, double x, double y, double radius, double from, double to,
                       double line_width) {
  ImVec2 centre;
  if (!place(x, y, centre) || !finite_float(radius) || !finite_float(from) || !finite_float(to) ||
      !finite_float(line_width))
    return;
  ImDrawList& dl = draw_list();
  pie_path(dl, centre, radius, from, to);
  // Closed, so the stroke returns from the arc's end to the centre, matching the cairo pie
  // outline.
  dl.PathStroke(packed(colour), ImDrawFlags_Closed, static_cast<float>(line_width));
}

void PainterImGui::square(const rgba_t& colour, double x, double y, double size) {
  // The size doubles as the stroke width, like the cairo marker.
  rectangle(colour, x, y, size, size, size);
}

void PainterImGui::rectangle(const rgba_t& colour, double x, double y, double w, double h, double line_width) {
  ImVec2 a, b;
  if (!place(x, y, a) || !place(x + w, y + h, b) || !finite_float(line_width)) return;
  draw_list().AddRect(a, b, packed(colour), 0.0f, 0, static_cast<float>(line_width));
}

void PainterImGui::text(const rgba_t& colour, double x, double y, std::string_view text) {
  const ImU32 col = packed(colour);
  const ImFont* font = drawing_font();
  ImVec2 at;
  // Empty text and text starting with '\0' are skipped, as are transparent colours and a missing
  // font.
  if (transparent(col) || text.empty() || text.front() == '\0' || font == nullptr || !place(x, y, at)) return;
  draw_list().AddText(font, font_size_, at, col, text.data(), text.data() + text.size());
}

void PainterImGui::clear(const rgba_t& colour) {
  // Fills from draw-list point (0, 0), without the origin, over the surface size.
  if (!finite_float(surface_width_) || !finite_float(surface_height_)) return;
  draw_list().AddRectFilled(ImVec2(0.0f, 0.0f),
                            ImVec2(static_cast<float>(surface_width_), static_cast<float>(surface_height_)),
                            packed(colour));
}

void PainterImGui::fill_pie(const rgba_t& colour, double x, double y, double radius, double from, double to) {
  ImVec2 centre;
  if (!place(x, y, centre) || !finite_float(radius) || !finite_float(from) || !finite_float(to)) return;
  ImDrawList& dl = draw_list();
  pie_path(dl, centre, radius, from, to);
  // PathFillConvex fills the pie path and clears it.
  dl.PathFillConvex(packed(colour));
}

void PainterImGui::fill_rectangle(const rgba_t& colour, double x, double y, double w, double h) {
  ImVec2 a, b;
  if (!place(x, y, a) || !place(x + w, y + h, b)) return;
  draw_list().AddRectFilled(a, b, packed(colour));
}

void PainterImGui::fill_triangle(const rgba_t& colour, double x1, double y1, double x2, double y2, double x3,
                                 double y3) {
  const ImU32 col = packed(colour);
  ImVec2 a, b, c;
  if (transparent(col) || !place(x1, y1, a) || !place(x2, y2, b) || !place(x3, y3, c)) return;
  draw_list().AddTriangleFilled(a, b, c, col);
}

}  // namespace selkar::gfx

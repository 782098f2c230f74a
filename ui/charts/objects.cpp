/*
 * Base behaviour for chart objects, plus the circle, rectangle, text, flag, mark and data-tip
 * objects and the constructors of the gauge and panel objects. Each object holds a shared obj2d_t:
 * value coordinates x, y, w, h on the chart scales, a pixel box px, py, pw, ph, and a colour, text
 * and flags. layout derives the pixel box from the values through the chart's scalers, or from
 * panel_box for label-like objects, and interact uses that box as the hit area. move_by drags
 * either the values (move_values) or the pixel box (move_pixels). write_script emits one call per
 * object, with color_suffix added only for an object's own colour.
 */
#include "ui/charts/objects.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/python/script_text.h"
#include "base/services/format.h"
#include "base/services/num.h"
#include "base/services/str.h"
#include "base/services/sys.h"
#include "base/services/tag.h"
#include "base/services/utc.h"
#include "ui/charts/axes_2d.h"
#include "ui/charts/chart.h"
#include "ui/charts/number_text.h"
#include "ui/charts/painter.h"
#include "ui/charts/painter_imgui.h"
#include "ui/charts/tick_labels.h"
#include "ui/shell/theme.h"
#include "ui/workspace/tb4.h"

namespace selkar::tb4::ch {
namespace {

// This scales a 0..1 component to 0..255 for the script; 0.5 truncates to 127.
constexpr float full_channel = 255.0f;
// Data-tip coordinates are written to a thousandth of the visible span on each axis.
constexpr double text_resolution = 0.001;
constexpr double fit_box_position = 5.0;
constexpr double legend_box_x = 20.0;
constexpr double shape_line_width = 2.0;
constexpr double flag_line_width = 2.0;
constexpr float mark_alpha = 0.33f;
// The mark's hit box stops this many pixels short of the area's bottom, while its fill covers the
// full height.
constexpr double mark_hit_inset = 20.0;
// Contrast rule: luminance weights for components 0..1 and the threshold.
constexpr double luminance_r = 76.245;
constexpr double luminance_g = 149.685;
constexpr double luminance_b = 29.07;
constexpr double luminance_threshold = 128.0;
constexpr gfx::rgba_t dark_text{0.12f, 0.12f, 0.12f, 1.0f};
constexpr gfx::rgba_t light_text{0.94f, 0.94f, 0.94f, 1.0f};

// A negative component counts as unset; (-1, -1, -1) is the unset colour.
bool component_set(float c) { return c >= 0.0f; }
bool component_usable(float c) { return !std::isnan(c) && c <= 1.0f; }

double x_pixel(const Chart& chart, double v, double width) { return chart.scaler_x->to_pixel(v, width, 1.0, 0.0); }
double y_pixel(const Scaler& sy, double v, double height) { return sy.to_pixel(v, height, -1.0, 1.0); }

// A flag's box: the text measured in the small font when it changed.
gfx::extent_t flag_extent(gfx::Painter& painter, TextSizes& sizes, const std::string& text) {
  painter.use_font_small();
  return sizes.measure(painter, painter.font_size_small(), text);
}

}  // namespace

// interact sets these two. dragged_object names the object being dragged until a button release
// clears it.
Object* hovered_object = nullptr;
Object* dragged_object = nullptr;

std::shared_ptr<obj2d_t> make_obj2d() { return std::make_shared<obj2d_t>(); }

// A colour counts as the object's own when no component is NaN or above 1 and at least one is
// non-negative. So (-1, -1, -1) is not own, while (0.5, -1, -1) is, and own_color turns it into
// (0.5, 0, 0).
bool is_own_color(const gfx::rgba_t& color) {
  const bool usable = component_usable(color.r) && component_usable(color.g) && component_usable(color.b);
  const bool any_set = component_set(color.r) || component_set(color.g) || component_set(color.b);
  return usable && any_set;
}

gfx::rgba_t own_color(const gfx::rgba_t& color) {
  return {std::max(color.r, 0.0f), std::max(color.g, 0.0f), std::max(color.b, 0.0f), color.a};
}

gfx::rgba_t contrast_color(const gfx::rgba_t& box) {
  const double luminance = luminance_r * box.r + luminance_g * box.g + luminance_b * box.b;
  return luminance > luminance_threshold ? dark_text : light_text;
}

gfx::rgba_t object_color(int theme) {
  const ImVec4& c = theme::black[static_cast<std::size_t>(theme::index(theme))];
  return {c.x, c.y, c.z, c.w};
}

gfx::rgba_t flag_color(int theme) {
  gfx::rgba_t c = chart_colours(theme).text;
  c.a = 1.0f;
  return c;
}

// The object gets a new id and its own geometry. An own colour sets has_color and has its negative
// components clamped to 0, while any other colour is stored as given but stays unused until
// has_color is set.
Object::Object(Chart* chart, const gfx::rgba_t& color)
    : Item(trenka::num::create_id()), chart(chart), geometry(make_obj2d()) {
  geometry->has_color = is_own_color(color) ? 1 : 0;
  geometry->color = geometry->has_color != 0 ? own_color(color) : color;
}

// These defaults do nothing, so an object that overrides none of them neither draws, moves nor
// writes a script line. The base mark_deleted flags the geometry as deleted.
void Object::write_script(trenka::sys::File&, std::string_view, bool) {}
void Object::draw(gfx::Painter&) {}
void Object::mark_deleted() { geometry->deleted = 1; }
void Object::grab(double, double) {}
void Object::move_by(double, double) {}
void Object::track(double, double) {}
void Object::layout(gfx::Painter&, double, double) {}

void Object::update_geometry(double width, double height) {
  // Without an ImGui context, layout is skipped and the previous pixel box stays. The painter
  // spans the area from (0, 0), so layout measures in chart-area pixels.
  if (ImGui::GetCurrentContext() == nullptr) return;
  gfx::PainterImGui painter(0.0, 0.0, width, height);
  layout(painter, width, height);
}

gfx::rgba_t Object::unset_color(int theme) const { return chart_colours(theme).text; }

bool Object::panel(gfx::Painter&, double, double, panel_t&) { return false; }

// panel_box decides where the panel finally sits, and that box becomes the hit box.
void Object::layout_as_panel(gfx::Painter& painter, double width, double height) {
  const area_box_t box = chart->panel_box(painter, *this, width, height);
  geometry->px = box.x;
  geometry->py = box.y;
  geometry->pw = box.width;
  geometry->ph = box.height;
}

gfx::rgba_t Object::color_or(const gfx::rgba_t& fallback) const {
  return geometry->has_color != 0 ? geometry->color : fallback;
}

// Shapes follow the right scale only when all_right() holds, and the left scale otherwise.
const Scaler& Object::shape_scaler_y() const { return chart->all_right() ? *chart->scaler_right : *chart->scaler_left; }

// The sign flips on y because ImGui's y grows downward, against the value axis.
void Object::move_values(double width, double height) {
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  geometry->x += chart->scaler_x->pixel_to_length(delta.x, width);
  geometry->y -= shape_scaler_y().pixel_to_length(delta.y, height);
}

// Gauges and panels move by the raw pointer delta, with no scale conversion.
void Object::move_pixels() {
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  geometry->px += delta.x;
  geometry->py += delta.y;
}

std::string Object::color_suffix() const {
  if (geometry->has_color == 0) return {};
  const auto channel = [](float c) { return static_cast<int>(c * full_channel); };
  return trenka::format(", red={:d}, green={:d}, blue={:d}", channel(geometry->color.r), channel(geometry->color.g),
                        channel(geometry->color.b));
}

ObjectCircle::ObjectCircle(Chart* chart, const gfx::rgba_t& color, double x, double y, double radius)
    : Object(chart, color) {
  geometry->x = x;
  geometry->y = y;
  geometry->w = radius;
  // w holds the radius, and the script writes the diameter, 2 × w.
  value_labels = {"X [eu]", "Y [eu]", "Radius [eu]", ""};
}

void ObjectCircle::write_script(trenka::sys::File& file, std::string_view chart_ref, bool) {
  file.print("ombrix.circle(chart={:s}, xcenter={:s}, ycenter={:s}, diameter={:s}{:s})", chart_ref,
             python::python_number(geometry->x), python::python_number(geometry->y),
             python::python_number(2.0 * geometry->w), color_suffix());
}

// The radius is converted with the x scaler for both axes, so the hit box is always square.
void ObjectCircle::layout(gfx::Painter&, double width, double height) {
  const double r = chart->scaler_x->length_to_pixel(geometry->w, width);
  geometry->px = x_pixel(*chart, geometry->x, width) - r;
  geometry->py = y_pixel(shape_scaler_y(), geometry->y, height) - r;
  geometry->pw = 2.0 * r;
  geometry->ph = 2.0 * r;
}

void ObjectCircle::draw(gfx::Painter& painter) {
  const double width = painter.area_width(), height = painter.area_height();
  const gfx::rgba_t colour = color_or(unset_color(painter.theme()));
  painter.circle(colour, x_pixel(*chart, geometry->x, width), y_pixel(shape_scaler_y(), geometry->y, height),
                 chart->scaler_x->length_to_pixel(geometry->w, width), shape_line_width);
}

void ObjectCircle::move_by(double width, double height) { move_values(width, height); }

ObjectQuad::ObjectQuad(Chart* chart, const gfx::rgba_t& color, double x, double y, double w, double h)
    : Object(chart, color) {
  geometry->x = x;
  geometry->y = y;
  geometry->w = w;
  geometry->h = h;
  value_labels = {"X [eu]", "Y [eu]", "Width [eu]", "Height [eu]"};
}

void ObjectQuad::write_script(trenka::sys::File& file, std::string_view chart_ref, bool) {
  // The keywords carry the top-left corner the rectangle is stored with.
  file.print("ombrix.rectangle(chart={:s}, xcenter={:s}, ycenter={:s}, width={:s}, height={:s}{:s})", chart_ref,
             python::python_number(geometry->x), python::python_number(geometry->y), python::python_number(geometry->w),
             python::python_number(geometry->h), color_suffix());
}

void ObjectQuad::layout(gfx::Painter&, double width, double height) {
  const Scaler& sy = shape_scaler_y();
  geometry->px = x_pixel(*chart, geometry->x, width);
  geometry->py = y_pixel(sy, geometry->y, height);
  geometry->pw = chart->scaler_x->length_to_pixel(geometry->w, width);
  geometry->ph = sy.length_to_pixel(geometry->h, height);
}

void ObjectQuad::draw(gfx::Painter& painter) {
  // Layout is run again with the painter's area, so the drawn rectangle matches the current
  // scales.
  layout(painter, painter.area_width(), painter.area_height());
  painter.rectangle(color_or(unset_color(painter.theme())), geometry->px, geometry->py, geometry->pw,
                    geometry->ph, shape_line_width);
}

void ObjectQuad::move_by(double width, double height) { move_values(width, height); }

ObjectText::ObjectText(Chart* chart, const gfx::rgba_t& color, double x, double y, std::string_view text)
    : Object(chart, color) {
  geometry->x = x;
  geometry->y = y;
  geometry->text = text;
  value_labels = {"X [eu]", "Y [eu]", "", ""};
  text_label = "Text";
}

void ObjectText::write_script(trenka::sys::File& file, std::string_view chart_ref, bool) {
  file.print("ombrix.text(chart={:s}, x={:s}, y={:s}, text={:s}{:s})", chart_ref, python::python_number(geometry->x),
             python::python_number(geometry->y), python::python_literal(geometry->text), color_suffix());
}

// The box is measured in the medium font, the one draw uses.
void ObjectText::layout(gfx::Painter& painter, double width, double height) {
  painter.use_font_medium();
  const gfx::extent_t size = painter.measure_text(geometry->text);
  geometry->px = x_pixel(*chart, geometry->x, width);
  geometry->py = y_pixel(shape_scaler_y(), geometry->y, height);
  geometry->pw = size.width;
  geometry->ph = size.height;
}

void ObjectText::draw(gfx::Painter& painter) {
  const double width = painter.area_width(), height = painter.area_height();
  painter.use_font_medium();
  painter.text(color_or(unset_color(painter.theme())), x_pixel(*chart, geometry->x, width),
               y_pixel(shape_scaler_y(), geometry->y, height), geometry->text);
}

void ObjectText::move_by(double width, double height) { move_values(width, height); }

ObjectFlagEW::ObjectFlagEW(Chart* chart, const gfx::rgba_t& color, double y, std::string_view text)
    : Object(chart, color) {
  geometry->y = y;
  geometry->text = text;
  value_labels = {"", "Y [eu]", "", ""};
  text_label = "Text";
}

void ObjectFlagEW::write_script(trenka::sys::File& file, std::string_view chart_ref, bool) {
  file.print("ombrix.flag(chart={:s}, y={:s}, text={:s}{:s})", chart_ref, python::python_number(geometry->y),
             python::python_literal(geometry->text), color_suffix());
}

// The label is centred vertically on the flag line at the area's left edge and may slide only
// along x.
bool ObjectFlagEW::panel(gfx::Painter& painter, double, double height, panel_t& out) {
  const gfx::extent_t size = flag_extent(painter, text_sizes_, geometry->text);
  const double y = y_pixel(shape_scaler_y(), geometry->y, height);
  out = {{0.0, y - size.height / 2.0, size.width, size.height}, slide_t::along_x};
  return true;
}

void ObjectFlagEW::layout(gfx::Painter& painter, double width, double height) {
  layout_as_panel(painter, width, height);
}

void ObjectFlagEW::draw(gfx::Painter& painter) {
  const double width = painter.area_width(), height = painter.area_height();
  const area_box_t label = chart->panel_box(painter, *this, width, height);
  const double y = y_pixel(shape_scaler_y(), geometry->y, height);
  const gfx::rgba_t colour = color_or(unset_color(painter.theme()));
  painter.use_font_small();
  painter.fill_rectangle(colour, label.x, label.y, label.width, label.height);
  // The line spans the full area width at the flag's y.
  painter.line(colour, 0.0, y, width, y, flag_line_width);
  painter.text(contrast_color(colour), label.x, label.y, geometry->text);
}

void ObjectFlagEW::move_by(double width, double height) { move_values(width, height); }

// When a shared geometry is passed, it replaces this object's own, so every object holding it
// reads and writes the same values.
ObjectFlagNS::ObjectFlagNS(Chart* chart, std::shared_ptr<obj2d_t> shared) : Object(chart, no_color) {
  if (shared) geometry = std::move(shared);
  value_labels = {"X [eu]", "", "", ""};
  text_label = "Text";
}

// The label is centred on the flag line's x at the area's top and may slide only along y.
bool ObjectFlagNS::panel(gfx::Painter& painter, double width, double, panel_t& out) {
  const gfx::extent_t size = flag_extent(painter, text_sizes_, geometry->text);
  const double x = x_pixel(*chart, geometry->x, width);
  out = {{x - size.width / 2.0, 0.0, size.width, size.height}, slide_t::along_y};
  return true;
}

void ObjectFlagNS::layout(gfx::Painter& painter, double width, double height) {
  layout_as_panel(painter, width, height);
}

void ObjectFlagNS::draw(gfx::Painter& painter) {
  const double width = painter.area_width(), height = painter.area_height();
  const area_box_t label = chart->panel_box(painter, *this, width, height);
  const double x = x_pixel(*chart, geometry->x, width);
  const gfx::rgba_t colour = color_or(unset_color(painter.theme()));
  painter.use_font_small();
  painter.fill_rectangle(colour, label.x, label.y, label.width, label.height);
  painter.line(colour, x, 0.0, x, height, flag_line_width);
  painter.text(contrast_color(colour), label.x, label.y, geometry->text);
}

void ObjectFlagNS::move_by(double width, double height) { move_values(width, height); }

ObjectMark::ObjectMark(Chart* chart, std::shared_ptr<obj2d_t> shared) : Object(chart, no_color) {
  if (shared) geometry = std::move(shared);
  value_labels = {"X [eu]", "", "Width [eu]", ""};
}

// The hit box starts at the mark's x, spans its width in pixels and runs from the top to
// mark_hit_inset above the bottom.
void ObjectMark::layout(gfx::Painter&, double width, double height) {
  geometry->px = x_pixel(*chart, geometry->x, width);
  geometry->py = 0.0;
  geometry->pw = chart->scaler_x->length_to_pixel(geometry->w, width);
  geometry->ph = height - mark_hit_inset;
}

void ObjectMark::draw(gfx::Painter& painter) {
  const double width = painter.area_width(), height = painter.area_height();
  gfx::rgba_t colour = color_or(unset_color(painter.theme()));
  colour.a = mark_alpha;
  painter.fill_rectangle(colour, x_pixel(*chart, geometry->x, width), 0.0,
                         chart->scaler_x->length_to_pixel(geometry->w, width), height);
}

void ObjectMark::move_by(double width, double height) { move_values(width, height); }

ObjectDataTip::ObjectDataTip(Chart* chart, const gfx::rgba_t& color, double x, dco_t* series) : Object(chart, color) {
  geometry->color.a = tip_alpha;
  value_labels = {"X [eu]", "", "", ""};
  place(series, x);
}

// The tip snaps to the sample at the lower bound of x, clamped to the last one both buffers hold.
// With no series or an empty x buffer, the stored x and y stay as they were.
void ObjectDataTip::place(dco_t* on, double x) {
  series = on;
  if (series != nullptr && !series->x.empty()) {
    const std::uint64_t n = std::min(series->x.size(), series->y.size());
    if (n > 0) {
      const std::uint64_t index = std::min(lower_bound_of(*series, x), n - 1);
      geometry->x = series->x[index];
      geometry->y = series->y[index];
    }
  }
  update_text();
}

// The time format in use is recorded. text_views_known holds only when both spans are finite and
// positive. For example, an x span of 10 gives a time resolution of 0.01.
void ObjectDataTip::update_text() {
  text_format = tb4::time_format;
  if (chart == nullptr || series == nullptr) return;
  const Scaler& xs = *chart->scaler_x;
  const Scaler& ys = series != nullptr && series->side != 0 ? *chart->scaler_right : *chart->scaler_left;
  const double x_span = xs.view_max - xs.view_min, y_span = ys.view_max - ys.view_min;
  text_views_known = std::isfinite(x_span) && x_span > 0.0 && std::isfinite(y_span) && y_span > 0.0;
  const std::string x_text = format_tick_time(geometry->x, text_resolution * x_span, text_format);
  const std::string y_text = resolution_text(geometry->y, text_resolution * y_span);
  geometry->text = trenka::format(" X: {:s} \n Y: {:s} ", x_text, y_text);
  // A nonempty tag for the series at this y value is appended in parentheses.
  if (const std::string tag = trenka::tag::get(series->name, geometry->y); !tag.empty())
    geometry->text += "(" + tag + ") ";
}

// A colour whose red component is negative gives way to default_color. For a gauge, x and y hold
// the range minimum and maximum.
ObjectGauge::ObjectGauge(Chart* chart, const gfx::rgba_t& color, double px, double py, double width, double min,
                         double max, std::shared_ptr<dco_t> series)
    : Object(chart, color.r < 0.0f ? default_color : color), series(std::move(series)) {
  geometry->x = min;
  geometry->y = max;
  geometry->px = px;
  geometry->py = py;
  geometry->pw = width;
  geometry->ph = height;
  value_labels = {"Min [eu]", "Max [eu]", "", ""};
  pixel_labels = {"X [px]", "Y [px]", "Width [px]", ""};
}

// Deleting a gauge removes its series from the chart; there is no geometry flag.
void ObjectGauge::mark_deleted() {
  if (chart != nullptr && series) chart->remove_series(series);
}

ObjectFit::ObjectFit(Chart* chart) : Object(chart, no_color), fit_kind(flag_fit_exponential) {
  geometry->px = fit_box_position;
  geometry->py = fit_box_position;
  pixel_labels = {"X [px]", "Y [px]", "", ""};
}

void ObjectFit::mark_deleted() {
  // Deleting the fit clears the chart flag of its current kind.
  if (chart != nullptr) chart->clear_flag(fit_kind);
}

// A legend is hidden rather than deleted and has no colour picker. The check item toggles full
// names through geometry flag.
ObjectLegend::ObjectLegend(Chart* chart) : Object(chart, no_color) {
  geometry->px = legend_box_x;
  geometry->py = 0.0;
  pixel_labels = {"X [px]", "Y [px]", "", ""};
  check_label = "Show Full Name";
  delete_label = "Hide";
  color_label = {};
}

void ObjectLegend::mark_deleted() {
  if (chart != nullptr) chart->clear_flag(flag_legend_shown);
}

// Deleting the statistics panel clears the chart's statistics flag, and the popup calls this
// "Hide".
ObjectStatistics::ObjectStatistics(Chart* chart) : Object(chart, no_color) { delete_label = "Hide"; }

void ObjectStatistics::mark_deleted() {
  if (chart != nullptr) chart->clear_flag(flag_statistics_shown);
}

}  // namespace selkar::tb4::ch

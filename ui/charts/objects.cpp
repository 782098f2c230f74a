#include "ui/charts/objects.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/services/format.h"
#include "base/services/num.h"
#include "base/services/str.h"
#include "base/services/tag.h"
#include "base/services/utc.h"
#include "ui/charts/chart.h"
#include "ui/charts/charts_standin.h"

namespace selkar::tb4::ch {
namespace {

constexpr float full_channel = 255.0f;
constexpr double text_resolution = 0.001;
constexpr double fit_box_position = 5.0;
constexpr double legend_box_x = 20.0;
constexpr int time_hhmmss = 1;
constexpr int time_unix = 2;
constexpr int time_gps = 3;

bool component_set(float c) { return c >= 0.0f; }
bool component_usable(float c) { return !std::isnan(c) && c <= 1.0f; }

// The x text of a data tip in the given time format.
std::string time_text(double x, double resolution, int format) {
  switch (format) {
    case time_hhmmss:
      return trenka::utc::to_string_as_hhmmss(x, resolution);
    case time_unix:
      return trenka::utc::to_string_as_unixtime(x, resolution);
    case time_gps:
      return trenka::utc::to_string_as_gpstime(x, resolution);
    default:
      return trenka::str::from_flt(x, resolution);
  }
}

}  // namespace

Object* hovered_object = nullptr;
Object* dragged_object = nullptr;

std::shared_ptr<obj2d_t> make_obj2d() { return std::make_shared<obj2d_t>(); }

bool is_own_color(const gfx::rgba_t& color) {
  const bool usable = component_usable(color.r) && component_usable(color.g) && component_usable(color.b);
  const bool any_set = component_set(color.r) || component_set(color.g) || component_set(color.b);
  return usable && any_set;
}

gfx::rgba_t own_color(const gfx::rgba_t& color) {
  return {std::max(color.r, 0.0f), std::max(color.g, 0.0f), std::max(color.b, 0.0f), color.a};
}

Object::Object(Chart* chart, const gfx::rgba_t& color)
    : Item(trenka::num::create_id()), chart(chart), geometry(make_obj2d()) {
  geometry->has_color = is_own_color(color) ? 1 : 0;
  geometry->color = geometry->has_color != 0 ? own_color(color) : color;
}

void Object::write_script(trenka::sys::File&, std::string_view) {}
void Object::draw(gfx::Painter&) {}
void Object::mark_deleted() { geometry->deleted = 1; }
void Object::grab(double, double) {}
void Object::move_by(double, double) {}
void Object::track(double, double) {}
void Object::update_geometry(double, double) {}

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
  value_labels = {"X [eu]", "Y [eu]", "Radius [eu]", ""};
}

ObjectQuad::ObjectQuad(Chart* chart, const gfx::rgba_t& color, double x, double y, double w, double h)
    : Object(chart, color) {
  geometry->x = x;
  geometry->y = y;
  geometry->w = w;
  geometry->h = h;
  value_labels = {"X [eu]", "Y [eu]", "Width [eu]", "Height [eu]"};
}

ObjectText::ObjectText(Chart* chart, const gfx::rgba_t& color, double x, double y, std::string_view text)
    : Object(chart, color) {
  geometry->x = x;
  geometry->y = y;
  geometry->text = text;
  value_labels = {"X [eu]", "Y [eu]", "", ""};
  text_label = "Text";
}

ObjectFlagEW::ObjectFlagEW(Chart* chart, const gfx::rgba_t& color, double y, std::string_view text)
    : Object(chart, color) {
  geometry->y = y;
  geometry->text = text;
  value_labels = {"", "Y [eu]", "", ""};
  text_label = "Text";
}

ObjectFlagNS::ObjectFlagNS(Chart* chart, std::shared_ptr<obj2d_t> shared) : Object(chart, no_color) {
  if (shared) geometry = std::move(shared);
  value_labels = {"X [eu]", "", "", ""};
  text_label = "Text";
}

ObjectMark::ObjectMark(Chart* chart, std::shared_ptr<obj2d_t> shared) : Object(chart, no_color) {
  if (shared) geometry = std::move(shared);
  value_labels = {"X [eu]", "", "Width [eu]", ""};
}

ObjectDataTip::ObjectDataTip(Chart* chart, const gfx::rgba_t& color, double x, dco_t* series) : Object(chart, color) {
  geometry->color.a = tip_alpha;
  value_labels = {"X [eu]", "", "", ""};
  place(series, x);
}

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

void ObjectDataTip::update_text() {
  text_format = tb4::time_format;
  if (chart == nullptr || series == nullptr) return;
  const Scaler& xs = *chart->scaler_x;
  const Scaler& ys = series != nullptr && series->side != 0 ? *chart->scaler_right : *chart->scaler_left;
  const std::string x_text = time_text(geometry->x, text_resolution * (xs.view_max - xs.view_min), text_format);
  const std::string y_text = trenka::str::from_flt(geometry->y, text_resolution * (ys.view_max - ys.view_min));
  geometry->text = trenka::format(" X: {:s} \n Y: {:s} ", x_text, y_text);
  if (const std::string tag = trenka::tag::get(series->name, geometry->y); !tag.empty())
    geometry->text += "(" + tag + ") ";
}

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

void ObjectGauge::mark_deleted() {
  if (chart != nullptr && series) chart->remove_series(series);
}

ObjectFit::ObjectFit(Chart* chart) : Object(chart, no_color), fit_kind(flag_fit_exponential) {
  geometry->px = fit_box_position;
  geometry->py = fit_box_position;
  pixel_labels = {"X [px]", "Y [px]", "", ""};
}

void ObjectFit::mark_deleted() {
  if (chart != nullptr) chart->clear_flag(fit_kind);
}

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

ObjectStatistics::ObjectStatistics(Chart* chart) : Object(chart, no_color) { delete_label = "Hide"; }

void ObjectStatistics::mark_deleted() {
  if (chart != nullptr) chart->clear_flag(flag_statistics_shown);
}

}  // namespace selkar::tb4::ch

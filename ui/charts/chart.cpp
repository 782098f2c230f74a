/*
 * Implements what every chart kind shares: the constructor builds the four linear scalers and the
 * built-in panels, and draw runs the fixed template that calls the kinds' slots in order. Object
 * creation goes through add_undoable, whose undo closures, like set_soft's, hold the chart weakly
 * and look objects up by key. Palette colours are handed out by assign_color in table order or
 * renumbered by reassign_colors. layout_panels caches where panels go, and panel_box reuses that
 * cache for one panel.
 */
#include "ui/charts/chart.h"
#include "ui/charts/number_text.h"

#include <algorithm>
#include <utility>

#include "base/services/format.h"
#include "base/services/str.h"
#include "base/services/sys.h"
#include "ui/charts/console.h"
#include "ui/charts/painter.h"
#include "ui/shell/theme.h"
#include "ui/shell/undo.h"

namespace selkar::tb4::ch {
namespace {

constexpr double x_tick_step = 0.0;
// Given to the two y scalers, while x_tick_step goes to the x and third scalers.
constexpr double y_tick_step = -1.0;
// Handed to the built-in data tip at construction; each component lies outside the 0 to 1 range
// that rgb() yields.
constexpr gfx::rgba_t unset_tip_color{-1.0f, -1.0f, -1.0f, -1.0f};

// Scales 0-255 channels to 0-1 floats with full alpha, e.g. rgb(178, 0, 0) gives {0.698, 0, 0, 1}.
constexpr gfx::rgba_t rgb(int r, int g, int b) {
  constexpr float full = 255.0f;
  return {static_cast<float>(r) / full, static_cast<float>(g) / full, static_cast<float>(b) / full, 1.0f};
}

// The order matters: assign_color takes the first unused entry and reassign_colors gives series i
// entry i, so the first series of a chart gets the "red" entry.
constexpr palette_t palette_table = {{
    {"red", rgb(178, 89, 89), rgb(178, 0, 0)},          {"blue", rgb(89, 89, 178), rgb(0, 0, 178)},
    {"green", rgb(70, 140, 70), rgb(0, 140, 0)},        {"teal", rgb(127, 127, 255), rgb(0, 128, 255)},
    {"turquoise", rgb(70, 140, 140), rgb(0, 140, 140)}, {"orange", rgb(255, 127, 127), rgb(255, 128, 0)},
    {"purple", rgb(128, 64, 128), rgb(128, 0, 128)},    {"pink", rgb(255, 127, 127), rgb(255, 0, 128)},
    {"olive", rgb(128, 128, 64), rgb(128, 128, 0)},     {"gray", rgb(170, 170, 170), rgb(128, 128, 128)},
    {"salmon", rgb(255, 191, 191), rgb(255, 128, 128)}, {"jade", rgb(108, 216, 108), rgb(0, 216, 114)},
    {"purple2", rgb(127, 127, 255), rgb(128, 0, 255)},  {"pink2", rgb(255, 127, 255), rgb(255, 0, 255)},
    {"teal2", rgb(102, 204, 204), rgb(0, 204, 204)},    {"green2", rgb(108, 216, 108), rgb(0, 216, 0)},
    {"red2", rgb(255, 127, 127), rgb(255, 0, 0)},       {"neon", rgb(108, 216, 108), rgb(128, 216, 0)},
    {"yellow", rgb(216, 216, 108), rgb(216, 216, 0)},   {"blue2", rgb(89, 89, 255), rgb(0, 0, 255)},
}};

gfx::rgba_t text_color(std::int32_t theme_index) {
  // Copies the ImGui text colour of the theme's row into gfx::rgba_t, component by component.
  const ImVec4& c = theme::text[theme::index(theme_index)];
  return {c.x, c.y, c.z, c.w};
}

}  // namespace

const palette_t& default_palette() { return palette_table; }

// Every scaler is made here as a ScalerLinear, so the draw template and the kinds' casts never
// meet a null or different scaler.
Chart::Chart(std::uint64_t key)
    : Item(key),
      scaler_x(std::make_unique<ScalerLinear>(x_tick_step)),
      scaler_left(std::make_unique<ScalerLinear>(y_tick_step)),
      scaler_right(std::make_unique<ScalerLinear>(y_tick_step)),
      scaler_third(std::make_unique<ScalerLinear>(x_tick_step)),
      datatip(this, unset_tip_color, 0.0, nullptr),
      fit(this),
      legend(this),
      statistics(this),
      palette(palette_table) {
  // The name is the key in hexadecimal with a prefix, e.g. key 255 gives "0xff".
  name = trenka::format("{:#x}", key);
  flags = flags_at_construction;
}

Chart::~Chart() = default;

void Chart::rotate(double, double) {}

std::string Chart::text_x(double px, double width) {
  // The pixel is turned into a value by the scaler, then written at the scaler's step by
  // resolution_text.
  return resolution_text(scaler_x->to_value(px, width, 1.0, 0.0), scaler_x->step);
}

std::string Chart::text_y(double px, double height, int axis) {
  // Any axis other than axis_right reads the left scaler.
  const Scaler& scaler = axis == axis_right ? *scaler_right : *scaler_left;
  return resolution_text(scaler.to_value(px, height, -1.0, 1.0), scaler.step);
}

std::int64_t Chart::count_samples(double a, double b) { return count_samples_in(a, b, series); }

void Chart::remove_series(const std::shared_ptr<dco_t>& item) {
  // Matches by shared_ptr identity: a different series with equal contents is not found.
  const auto found = std::find(series.begin(), series.end(), item);
  if (!item || found == series.end()) {
    console_write(trenka::format("Object '{:s}' not found", item ? item->name : std::string()));
    return;
  }
  remove_series_at(static_cast<std::size_t>(found - series.begin()));
}

void Chart::prepare_frame(gfx::Painter&) {}

void Chart::set_soft(axis_t axis, double min, double max) {
  Scaler& scaler = axis == axis_left ? *scaler_left : *scaler_right;
  const std::uint64_t bit = axis == axis_left ? flag_left_limits_auto : flag_right_limits_auto;
  // The old bit and view are captured before anything changes, so undo can restore exactly the
  // state before this call.
  const bool was_auto = (flags & bit) != 0;
  const double old_min = scaler.view_min;
  const double old_max = scaler.view_max;
  scaler.set_view_range(min, max);
  clear_flag(bit);
  undo::push([weak = weak_from_this(), axis, bit, was_auto, old_min, old_max] {
    const auto chart = weak.lock();
    if (!chart) return;
    // The bit is set again only if it was set before; the view is restored in every case.
    if (was_auto) chart->set_flag(bit);
    Scaler& restored = axis == axis_left ? *chart->scaler_left : *chart->scaler_right;
    restored.set_view_range(old_min, old_max);
  });
}

void Chart::add_undoable(std::shared_ptr<Object> object) {
  // The key is read before the move, since the object is gone from `object` afterwards.
  const std::uint64_t object_key = object->key;
  objects.push_back(std::move(object));
  undo::push([weak = weak_from_this(), object_key] {
    const auto chart = weak.lock();
    if (!chart) return;
    // Undo looks the object up by key, not by index, because sorting and later additions move it;
    // if it has already been erased, undo does nothing.
    const auto at = std::find_if(chart->objects.begin(), chart->objects.end(),
                                 [object_key](const auto& candidate) { return candidate->key == object_key; });
    if (at != chart->objects.end()) chart->objects.erase(at);
  });
  // Sorting after the push keeps objects in ascending layers; the stable sort keeps insertion
  // order within a layer.
  sort_objects();
}

void Chart::create_circle(const gfx::rgba_t& color, double x, double y, double r) {
  add_undoable(std::make_shared<ObjectCircle>(this, color, x, y, r));
}

void Chart::create_quad(const gfx::rgba_t& color, double x, double y, double w, double h) {
  add_undoable(std::make_shared<ObjectQuad>(this, color, x, y, w, h));
}

void Chart::create_text(const gfx::rgba_t& color, double x, double y, std::string_view text) {
  add_undoable(std::make_shared<ObjectText>(this, color, x, y, text));
}

void Chart::create_flag(const gfx::rgba_t& color, double y, std::string_view text) {
  add_undoable(std::make_shared<ObjectFlagEW>(this, color, y, text));
}

void Chart::create_datatip(const gfx::rgba_t& color, double x, std::string_view series_name) {
  // The script names a file's series by its full name.
  const auto found = std::find_if(series.begin(), series.end(), [series_name](const auto& item) {
    // Null entries are skipped and an empty full name never matches; the first match wins.
    return item && (item->name == series_name || (!item->full_name.empty() && item->full_name == series_name));
  });
  if (found == series.end()) return;
  add_undoable(std::make_shared<ObjectDataTip>(this, color, x, found->get()));
}

void Chart::add_flag_ns(std::shared_ptr<obj2d_t> shared) {
  // Unlike the create_ calls, these additions push no undo action.
  objects.push_back(std::make_shared<ObjectFlagNS>(this, std::move(shared)));
  sort_objects();
}

void Chart::add_mark(std::shared_ptr<obj2d_t> shared) {
  objects.push_back(std::make_shared<ObjectMark>(this, std::move(shared)));
  sort_objects();
}

std::uint64_t Chart::pin_datatip() {
  // Copies the built-in tip's colour, x and series into a new object; the returned key lets the
  // caller find it after sorting has moved it.
  auto tip = std::make_shared<ObjectDataTip>(this, datatip.geometry->color, datatip.geometry->x, datatip.series);
  const std::uint64_t object_key = tip->key;
  objects.push_back(std::move(tip));
  sort_objects();
  return object_key;
}

void Chart::erase_object(std::size_t index) {
  // An index past the end is ignored.
  if (index < objects.size()) objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(index));
}

void Chart::sort_objects() {
  std::stable_sort(objects.begin(), objects.end(),
                   [](const auto& a, const auto& b) { return a->layer() < b->layer(); });
}

void Chart::assign_color(std::size_t index) {
  // Null series and indexes past the end are ignored; once all 20 entries are used the loop finds
  // none and the colour stays.
  if (index >= series.size() || !series[index]) return;
  for (auto& entry : palette) {
    if (entry.used != 0) continue;
    series[index]->color = entry;
    entry.used = 1;
    return;
  }
}

void Chart::reassign_colors() {
  for (auto& entry : palette) entry.used = 0;
  // The loop stops at the shorter of the series list and the palette, so series past the 20th keep
  // their colours.
  for (std::size_t i = 0; i < series.size() && i < palette.size(); ++i) {
    if (series[i]) series[i]->color = palette[i];
    palette[i].used = 1;
  }
}

void Chart::calc_x_data_range(const series_list_t& list) {
  // Starting from the sentinels lets the first non-empty series set both ends; with no non-empty
  // series the minimum stays above the maximum.
  x_data_min = unknown_min;
  x_data_max = unknown_max;
  for (const auto& item : list) {
    if (!item || item->x.empty()) continue;
    // Only the first and last x of each series are read.
    x_data_min = std::min(x_data_min, item->x[0]);
    x_data_max = std::max(x_data_max, item->x.back());
  }
}

void Chart::write_objects(trenka::sys::File& file, std::string_view chart_ref, bool full) {
  const std::string_view ref = chart_ref.empty() ? std::string_view(name) : chart_ref;
  if ((flags & flag_legend_offered) != 0) legend.write_script(file, ref, full);
  for (const auto& object : objects) object->write_script(file, ref, full);
  if (!file.stage.empty()) {
    // Text the objects left in the file's stage is printed once, without its last newline, and the
    // stage is emptied.
    std::string pending = std::exchange(file.stage, {});
    if (pending.back() == '\n') pending.pop_back();
    file.print("{:s}", pending);
  }
  file.print("");
}

void Chart::draw(gfx::Painter& painter) {
  // A cell smaller than its margins leaves no area: whatever it drew would
  // land on its neighbours.
  if (!(painter.area_width() > 0.0 && painter.area_height() > 0.0)) return;
  if (series.empty()) {
    draw_message(painter, "No data to display");
    return;
  }
  if (!(scaler_x->valid() && scaler_left->valid() && scaler_right->valid())) {
    draw_message(painter, "Data is not valid");
    return;
  }
  // Written as a negated comparison so that a NaN span also stops the drawing.
  if (!(scaler_x->view_max - scaler_x->view_min > 0.0)) return;
  const bool x_axis = (flags & flag_x_axis_shown) != 0;
  const bool y_axes = (flags & flag_y_axes_shown) != 0;
  const bool z_axis = (flags & flag_z_axis_shown) != 0;
  prepare_frame(painter);
  // Panels are laid out before any label, because draw_labels_y leaves out labels that would meet
  // the placed panel boxes.
  layout_panels(painter, painter.area_width(), painter.area_height());
  if (x_axis) draw_axis_x(painter);
  if (y_axes) draw_axis_y(painter);
  if (z_axis) draw_axis_z(painter);
  // Series come after the grids so their lines lie over them; objects and panels come last, over
  // everything.
  draw_series(painter);
  if (x_axis) draw_labels_x(painter);
  if (y_axes) draw_labels_y(painter);
  if (z_axis) draw_labels_z(painter);
  for (const auto& object : objects) object->draw(painter);
  if ((flags & flag_datatip_shown) != 0) datatip.draw(painter);
  if ((flags & flags_fit) != 0) fit.draw(painter);
  if ((flags & flag_legend_shown) != 0) legend.draw(painter);
  if ((flags & flag_statistics_shown) != 0) statistics.draw(painter);
}

std::vector<Object*> Chart::panel_order() {
  std::vector<Object*> order;
  if ((flags & flag_legend_shown) != 0) order.push_back(&legend);
  if ((flags & flag_statistics_shown) != 0) order.push_back(&statistics);
  if ((flags & flags_fit) != 0) order.push_back(&fit);
  for (const auto& object : objects) order.push_back(object.get());
  return order;
}

void Chart::layout_panels(gfx::Painter& painter, double width, double height) {
  std::vector<Object*> shown;
  std::vector<panel_t> wanted;
  for (Object* object : panel_order()) {
    panel_t panel;
    if (!object->panel(painter, width, height, panel)) continue;
    // The slot is the panel's index among the shown ones, which panel_box uses to check that the
    // cache still belongs to it.
    object->panel_slot = shown.size();
    shown.push_back(object);
    wanted.push_back(panel);
  }
  const area_box_t area{0.0, 0.0, width, height};
  // Panels are placed again only when the area, a wanted box or their count changed; the counts
  // are reset so they describe this placement alone.
  if (!(area == panels_.area && wanted == panels_.wanted && panels_.placed.size() == wanted.size())) {
    panels_.counts = {};
    panels_.placed = place_panels(wanted, area, &panels_.counts);
  }
  // The area, objects and wanted boxes are refreshed on every call, even when the placement is
  // kept.
  panels_.area = area;
  panels_.objects = std::move(shown);
  panels_.wanted = std::move(wanted);
}

area_box_t Chart::panel_box(gfx::Painter& painter, Object& panel, double width, double height) {
  panel_t wanted;
  // A panel with nothing to show gets an empty box.
  if (!panel.panel(painter, width, height, wanted)) return {};
  const auto current = [&] {
    const std::size_t slot = panel.panel_slot;
    return slot < panels_.objects.size() && panels_.objects[slot] == &panel && panels_.wanted[slot] == wanted &&
           panels_.area == area_box_t{0.0, 0.0, width, height};
  };
  // The first check can fail because the layout is old; after one new layout a second failure
  // means the panel is not among the shown ones.
  if (!current()) layout_panels(painter, width, height);
  if (current()) return panels_.placed[panel.panel_slot];
  // Not shown: after the shown ones.
  std::vector<panel_t> panels = panels_.wanted;
  panels.push_back(wanted);
  // A throwaway placement with this panel after the shown ones; the cached layout is left
  // untouched.
  return place_panels(panels, {0.0, 0.0, width, height}).back();
}

void Chart::draw_message(gfx::Painter& painter, std::string_view text) {
  painter.use_font_large();
  const gfx::extent_t size = painter.measure_text(text);
  // Centred by halving the spare room, e.g. text 150 wide in an area 400 wide starts at x 125.
  painter.text(text_color(painter.theme()), (painter.area_width() - size.width) / 2.0,
               (painter.area_height() - size.height) / 2.0, text);
}

}  // namespace selkar::tb4::ch

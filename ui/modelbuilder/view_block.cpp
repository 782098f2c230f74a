/*
 * Draws a block view, fits its texts into the room the block leaves them, sets up new block
 * properties, and stores and undoes the block's geometry. fit_text, fit_port_name and fit_number
 * shorten a text either by binary search over its UTF-8 character boundaries or by dropping
 * significant digits, measuring each try in the painter's current font. draw uses these for the
 * port names and the label. Port centres come from port_position and outport_position, which draw
 * and the input hit test share. The destructor clears the global dragged and hovered pointers so
 * neither outlives its view, and undo actions hold the view only weakly.
 */
#include "ui/modelbuilder/view_block.h"

#include <algorithm>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "base/services/format.h"
#include "base/services/num.h"
#include "base/services/str.h"
#include "blocks/blocks.h"
#include "ui/charts/painter.h"
#include "ui/modelbuilder/editor_context.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/theme.h"
#include "ui/shell/undo.h"

namespace selkar::tb3 {

ViewBlock* dragged_block = nullptr;
ViewBlock* hovered_block = nullptr;
bool block_dragged = false;
hovered_port_t hovered_port;

namespace {

// Length of the random id given to each view's menu popup.
constexpr std::size_t widget_id_length = 8;
// The selection or error frame sits 2 units outside the outline.
constexpr float highlight_margin = 2.0f;
constexpr double highlight_line = 1.0;
constexpr double outline_line = 2.0;

gfx::rgba_t rgba(const ImVec4& c) { return {c.x, c.y, c.z, c.w}; }

// Centre of port `index` of `count` spread over a block side of height h.
float port_centre_y(float y, float h, float g, std::uint64_t count, std::int16_t index) {
  // Ports are spaced so the gaps between them and the top and bottom edges are equal: y 0, h 60, g
  // 10 and two ports give gaps of (60 - 20) / 3 = 13.33 and centres 18.33 and 41.67.
  const float n = static_cast<float>(count);
  const float i = static_cast<float>(index);
  return y + (i + 0.5f) * g + (h - n * g) / (n + 1.0f) * (i + 1.0f);
}

// Three full stops: the fonts carry no ellipsis glyph.
constexpr std::string_view ellipsis = "...";

}  // namespace

namespace {

// The longest head of `text` (whole UTF-8 characters) that fits with "..."
// and `tail` after it; empty when not even the stops and the tail fit.
fitted_text_t fit_head(gfx::Painter& painter, std::string_view text, std::string_view tail, double room) {
  // Heads that end on a character boundary, shortest first.
  std::vector<std::size_t> heads;
  // Every byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character, so a cut there
  // never splits one; the whole text is no candidate, since callers try it first.
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) heads.push_back(i);
  // An empty text still gets one candidate, the bare "..." plus tail.
  if (heads.empty()) heads.push_back(0);
  // The longest head whose shortened text fits: heads[lo - 1] once the search ends.
  std::size_t lo = 0;
  std::size_t hi = heads.size();
  fitted_text_t fitted;
  // Relies on a longer head never measuring narrower: for "Gain", heads 0..3, mid 2 gives "Ga..."
  // which fits (lo 3), then "Gai..." does not (hi 3), leaving "Ga...".
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    std::string shown = std::string(text.substr(0, heads[mid])) + std::string(ellipsis) + std::string(tail);
    const gfx::extent_t size = painter.measure_text(shown);
    if (size.width <= room) {
      // Keeps the longest fitting try; fitted stays empty when even head 0 is too wide.
      if (shown.size() > fitted.text.size()) fitted = {std::move(shown), size};
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return fitted;
}

// The digits that end a text, such as a port's number.
std::string_view trailing_digits(std::string_view text) {
  // Walks back over ASCII digits: "in12" gives "12", "in" gives an empty tail.
  std::size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  return text.substr(start);
}

// Six significant digits is what "{:g}" prints by default, so the first try matches the
// unshortened form.
constexpr int most_digits = 6;  // as "{:g}"

}  // namespace

fitted_text_t fit_text(gfx::Painter& painter, std::string_view text, double room) {
  // A text that fits is returned whole with its measured size; only a wider one is shortened.
  fitted_text_t fitted{std::string(text), painter.measure_text(text)};
  if (fitted.size.width <= room) return fitted;
  return fit_head(painter, text, {}, room);
}

fitted_text_t fit_port_name(gfx::Painter& painter, std::string_view text, double room) {
  const std::string_view tail = trailing_digits(text);
  // A name with no trailing number, or one made only of digits, has nothing to keep apart and is
  // shortened as plain text.
  if (tail.empty() || tail.size() == text.size()) return fit_text(painter, text, room);
  fitted_text_t fitted{std::string(text), painter.measure_text(text)};
  if (fitted.size.width <= room) return fitted;
  // The head is searched without the digits, which are appended whole after the stops.
  fitted = fit_head(painter, text.substr(0, text.size() - tail.size()), tail, room);
  if (!fitted.text.empty()) return fitted;
  // Not even the stops fit: the number alone, when it does.
  const gfx::extent_t size = painter.measure_text(tail);
  return size.width <= room ? fitted_text_t{std::string(tail), size} : fitted_text_t{};
}

fitted_text_t fit_number(gfx::Painter& painter, double value, double room) {
  fitted_text_t fitted;
  // Drops one significant digit per try: 123456.7 gives "123457" at 6 and "1.23e+05" at 3. When
  // nothing fits, the loop ends on the one-digit text, wider than the room.
  for (int digits = most_digits; digits >= 1; --digits) {
    fitted.text = trenka::format("{:.{}g}", value, digits);
    fitted.size = painter.measure_text(fitted.text);
    if (fitted.size.width <= room) break;
  }
  return fitted;
}

fitted_text_t ViewBlock::fit_label(gfx::Painter& painter, double room) const {
  // A plain label is shortened with "...". A numeric one keeps its full text when it fits;
  // otherwise it is reformatted from label_value, so no cut lands inside the exponent.
  if (!label_value) return fit_text(painter, label, room);
  const gfx::extent_t size = painter.measure_text(label);
  if (size.width <= room) return {label, size};
  return fit_number(painter, *label_value, room);
}

float grid() { return metrics::model_spacing_wide; }
float small_spacing() { return metrics::gap; }

std::int16_t port_limit(std::uint64_t count) {
  // Counts beyond INT16_MAX are capped, so the int16 loops over ports always end.
  return static_cast<std::int16_t>(std::min<std::uint64_t>(count, INT16_MAX));
}

ViewBlock::ViewBlock(std::uint64_t n_in, std::uint64_t n_out)
    : widget_id(trenka::str::random(widget_id_length)), properties(std::make_shared<trenka::PropertiesBlock>()) {
  trenka::PropertiesBlock& p = *properties;
  p.id = trenka::num::create_id();
  p.n_in = n_in;
  p.n_out = n_out;
  p.w = block_width;
  // Height follows the larger port count: 3 inputs and 1 output give 3 * 26 + 8 = 86.
  p.h = static_cast<float>(std::max(n_in, n_out)) * port_pitch + block_padding;
}

ViewBlock::~ViewBlock() {
  // A view being destroyed is no longer under the pointer or being dragged.
  if (dragged_block == this) dragged_block = nullptr;
  if (hovered_block == this) hovered_block = nullptr;
}

std::unique_ptr<trenka::IMetaBlock> ViewBlock::create_meta_block() {
  // The factory is passed the same shared properties, not a copy.
  return trenka::factory::create(type(), properties);
}

// A plain block has no children to search.
ViewBlock* ViewBlock::find_block(std::uint64_t) { return nullptr; }

void ViewBlock::for_each(const std::function<void(ViewBlock*)>& f) { f(this); }

void ViewBlock::update_from_properties() {}

void ViewBlock::set_value(std::size_t, const var_t&) {}

void ViewBlock::on_double_click() {}

// An empty name means draw shows no text beside that port.
std::string_view ViewBlock::inport_name(std::size_t) { return {}; }

std::string_view ViewBlock::outport_name(std::size_t) { return {}; }

ImVec2 ViewBlock::port_position(std::int16_t index) const {
  const trenka::PropertiesBlock& p = *properties;
  const float g = grid();
  // Any negative index is the enable port, centred horizontally half a grid step below the top
  // edge.
  if (index < 0) return {p.x + p.w / 2.0f, p.y + g / 2.0f};
  // Inputs sit half a grid step inside the left side.
  return {p.x + g / 2.0f, port_centre_y(p.y, p.h, g, p.n_in, index)};
}

ImVec2 ViewBlock::outport_position(std::int16_t index) const {
  const trenka::PropertiesBlock& p = *properties;
  const float g = grid();
  return {p.x + p.w - g / 2.0f, port_centre_y(p.y, p.h, g, p.n_out, index)};
}

void ViewBlock::draw(gfx::Painter& painter) {
  const trenka::PropertiesBlock& p = *properties;
  const int t = theme::index(painter.theme());
  const double g = grid();
  painter.use_font_small();
  // Selection outranks an error: a selected block with an error shows only the orange frame.
  if (selected) {
    painter.rectangle(rgba(theme::orange), p.x - highlight_margin, p.y - highlight_margin, p.w + 2 * highlight_margin,
                      p.h + 2 * highlight_margin, highlight_line);
  } else if (error) {
    painter.rectangle(rgba(theme::red[t]), p.x - highlight_margin, p.y - highlight_margin, p.w + 2 * highlight_margin,
                      p.h + 2 * highlight_margin, highlight_line);
  }
  // A zero alpha leaves the block unfilled.
  if (p.a > 0.0f) painter.fill_rectangle({p.r, p.g, p.b, p.a}, p.x, p.y, p.w, p.h);
  const gfx::rgba_t fg = rgba(theme::text[t]);
  painter.rectangle(fg, p.x, p.y, p.w, p.h, outline_line);
  // The enable port is a filled grid square centred on the top edge, at port_position(-1).
  if (has_enable_port) painter.fill_rectangle(fg, p.x + p.w / 2.0 - g / 2.0, p.y, g, g);
  // Port names run inwards from 1.5 grid steps inside each side; with names on
  // both sides each side keeps half of that room, half a step apart.
  const std::int16_t n_in = port_limit(p.n_in);
  const std::int16_t n_out = port_limit(p.n_out);
  bool in_named = false;
  bool out_named = false;
  // Stops at the first named port; one name makes that side named.
  for (std::int16_t k = 0; k < n_in && !in_named; ++k) in_named = !inport_name(static_cast<std::size_t>(k)).empty();
  for (std::int16_t k = 0; k < n_out && !out_named; ++k)
    out_named = !outport_name(static_cast<std::size_t>(k)).empty();
  const bool both_named = in_named && out_named;
  const double names_room = p.w - 3.0 * g;
  // With w 70 and g 10, names get 40 units, or (40 - 5) / 2 = 17.5 on each side when both sides
  // are named.
  const double port_room = both_named ? (names_room - g / 2.0) / 2.0 : names_room;
  for (std::int16_t i = 0; i < n_in; ++i) {
    const ImVec2 c = port_position(i);
    painter.fill_rectangle(fg, c.x - g / 2.0, c.y - g / 2.0, g, g);
    const std::string_view name = inport_name(static_cast<std::size_t>(i));
    if (name.empty()) continue;
    const fitted_text_t shown = fit_port_name(painter, name, port_room);
    // c.x is p.x + g / 2, so input names start 1.5 grid steps inside the left side, one grid step
    // above the port centre.
    if (!shown.text.empty()) painter.text(fg, c.x - g / 2.0 + 1.5 * g, c.y - g / 2.0 - 0.5 * g, shown.text);
  }
  for (std::int16_t j = 0; j < n_out; ++j) {
    const ImVec2 c = outport_position(j);
    painter.fill_rectangle(fg, c.x - g / 2.0, c.y - g / 2.0, g, g);
    const std::string_view name = outport_name(static_cast<std::size_t>(j));
    if (name.empty()) continue;
    const fitted_text_t shown = fit_port_name(painter, name, port_room);
    if (!shown.text.empty())
      painter.text(fg, p.x + p.w - g - g / 2.0 - shown.size.width, c.y - g / 2.0 - g / 2.0, shown.text);
  }
  if (!label.empty()) {
    // Centred in the block; a label wider than the room that leaves both
    // sides' ports clear is centred between the ports, and shortened when
    // even that room is too small.
    const double left = n_in > 0 ? g : outline_line;
    const double right = n_out > 0 ? g : outline_line;
    const double room = p.w - left - right;
    const fitted_text_t shown = fit_label(painter, room);
    double x = (p.w - shown.size.width) / 2.0;
    // For w 70, g 10 and inputs only: left 10, right 2, room 58. A 52-wide label exceeds 70 - 20 =
    // 50, so x = 10 + (58 - 52) / 2 = 13 instead of the plain centre 9.
    if (shown.size.width > p.w - 2.0 * std::max(left, right)) x = left + (p.w - left - right - shown.size.width) / 2.0;
    if (!shown.text.empty()) painter.text(fg, x + p.x, (p.h - shown.size.height) / 2.0 + p.y, shown.text);
  }
  if (!p.name.empty()) {
    const gfx::extent_t size = painter.measure_text(p.name);
    // The name is drawn unshortened, centred just under the bottom edge.
    painter.text(fg, (p.w - size.width) / 2.0 + p.x, p.y + p.h, p.name);
  }
}

void ViewBlock::export_json(nlohmann::json& model) const {
  nlohmann::json entry;
  properties->export_json(entry);
  nlohmann::json& blocks = model["blocks"];
  // The first block turns a null "blocks" into an array; later ones append to it.
  if (blocks.is_null()) blocks = nlohmann::json::array();
  nlohmann::json item = nlohmann::json::object();
  // Each entry is a one-key object keyed by the block's type.
  item[std::string(type())] = std::move(entry);
  blocks.emplace_back(std::move(item));
}

void ViewBlock::push_properties_to_undo() {
  raise_frames_2();
  // The copy is taken before the caller changes anything, so the action returns to the state
  // before this step.
  auto saved = std::make_shared<const trenka::PropertiesBlock>(*properties);
  // The view is held weakly: a block deleted, or a model replaced, since the
  // push makes the action do nothing.
  undo::push([view = weak_from_this(), saved] {
    const std::shared_ptr<ViewBlock> block = view.lock();
    if (!block) return;
    trenka::PropertiesBlock& p = *block->properties;
    // Only geometry, style and colour are restored; the other properties keep their current
    // values.
    p.x = saved->x;
    p.y = saved->y;
    p.w = saved->w;
    p.h = saved->h;
    p.style = saved->style;
    p.r = saved->r;
    p.g = saved->g;
    p.b = saved->b;
    p.a = saved->a;
    // Links are rerouted to fit the restored geometry.
    editor().route_block_in_holder(*block);
    raise_frames_2();
  });
}

void ViewBlock::move_by(float dx, float dy) {
  // The snapshot comes first so undo restores the position before the move; the links are then
  // rerouted to the new place.
  push_properties_to_undo();
  properties->x += dx;
  properties->y += dy;
  editor().route_block(*this);
}

}  // namespace selkar::tb3
